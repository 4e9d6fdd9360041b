// Reading a campaign folder back for a merge or a comparison, every file checked.
#include "sim/campaign/read_folder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>

#include "sim/campaign/folder.h"
#include "sim/campaign/journal.h"
#include "sim/campaign/row_check.h"

namespace sim::campaign {

namespace fs = std::filesystem;

namespace {

// The line of a JSON text where a key first appears (0: not found), for messages.
int line_of_key(const std::string& text, const std::string& key) {
  const size_t at = text.find("\"" + key + "\"");
  return at == std::string::npos ? 0
                                 : 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

}  // namespace

// Parses the file read through read_input_file, then checks the parameters one by one, and the
// first that fails throws with the line of its key (0 when the key is absent). On success it
// returns the parsed object as it stands.
nlohmann::json read_campaign_json(const fs::path& dir) {
  const fs::path file = dir / "campaign.json";
  const std::string text = read_input_file(file);
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The byte of a parse error can lie at or past the end of the text, so it is clamped before
    // the newlines ahead of it are counted.
    const size_t byte = std::min(e.byte, text.size());
    throw InputError(file.string(), 1 + static_cast<int>(std::count(text.begin(), text.begin() + byte, '\n')),
                     "not valid JSON");
  }
  // Builds the error without throwing it, so each caller writes throw bad(...); the line is where
  // the key first appears.
  auto bad = [&](const std::string& key, const std::string& what) {
    return InputError(file.string(), line_of_key(text, key), "'" + key + "' must be " + what);
  };
  if (!j.is_object()) throw InputError(file.string(), 1, "not the campaign.json of a campaign");
  // The test is written as !(x > 0.0), so a value that is not a number fails as well as zero and
  // negatives, and infinities fail through isfinite.
  auto positive = [&](const nlohmann::json& o, const std::string& key) {
    if (!o.contains(key) || !o[key].is_number() || !(o[key].get<double>() > 0.0) ||
        !std::isfinite(o[key].get<double>()))
      throw bad(key, "a positive number");
  };
  // Only the parameters the campaign command writes: a key it does not know is no campaign of its.
  static const std::set<std::string> known = {
      "scenario", "scenario_fnv1a", "runs",       "seed", "target",           "dispersion", "criteria",
      "guidance", "turbulence",     "duration_s", "dt_s", "tank_capacity_kg", "shard"};
  // Unknown keys are rejected before any other check, so a misspelt key is reported as unknown
  // rather than as a missing one.
  for (const auto& [key, v] : j.items())
    if (known.count(key) == 0)
      throw InputError(file.string(), line_of_key(text, key), "unknown parameter '" + excerpt(key) + "'");
  for (const char* key : {"scenario", "scenario_fnv1a", "target"})
    if (!j.contains(key) || !j[key].is_string()) throw bad(key, "a string");
  // runs must be an integer that fits an int, because readers of the folder later call get<int>()
  // on it.
  if (!j.contains("runs") || !j["runs"].is_number_integer() || j["runs"].get<long long>() < 1 ||
      j["runs"].get<long long>() > std::numeric_limits<int>::max())
    throw bad("runs", "a whole number from 1 to " + std::to_string(std::numeric_limits<int>::max()));
  // is_number_unsigned rejects negative, fractional and string seeds alike.
  if (!j.contains("seed") || !j["seed"].is_number_unsigned()) throw bad("seed", "a whole number from 0");
  positive(j, "duration_s");
  positive(j, "dt_s");
  // The key is required even when null; the row check treats null as no bound on the propellant.
  if (!j.contains("tank_capacity_kg") ||
      !(j["tank_capacity_kg"].is_null() ||
        (j["tank_capacity_kg"].is_number() && j["tank_capacity_kg"].get<double>() >= 0.0 &&
         j["tank_capacity_kg"].get<double>() <= 1e10)))
    throw bad("tank_capacity_kg", "null or a number of kg from 0");
  if (!j.contains("guidance") || !j["guidance"].is_string() ||
      (j["guidance"] != "scenario" && j["guidance"] != "specified" && j["guidance"] != "precise"))
    throw bad("guidance", "scenario, specified or precise");
  // A value other than scenario passes only when turbulence_word gives back exactly the same text,
  // so it must already be in the form that function writes.
  if (!j.contains("turbulence") || !j["turbulence"].is_string() ||
      (j["turbulence"] != "scenario" &&
       turbulence_word(j["turbulence"].get<std::string>()) != j["turbulence"].get<std::string>()))
    throw bad("turbulence", "scenario, light, moderate, severe or an intensity in m/s");
  // An object of exactly these keys.
  auto object_of = [&](const char* name, std::vector<const char*> keys) {
    if (!j.contains(name) || !j[name].is_object()) throw bad(name, "an object");
    for (const auto& item : j[name].items()) {
      const std::string& key = item.key();  // not a structured binding: clang 14 cannot capture one
      // Each key of the object must be one of keys. The lambda returns keys so that the caller
      // loops over all of them and checks every value, including absent ones.
      if (std::find_if(keys.begin(), keys.end(), [&](const char* k) { return key == k; }) == keys.end())
        throw InputError(file.string(), line_of_key(text, key),
                         "unknown parameter '" + excerpt(key) + "' in '" + name + "'");
    }
    return keys;
  };
  for (const char* key : object_of("criteria", {"max_vspeed_m_s", "max_miss_m", "max_tilt_deg"}))
    positive(j["criteria"], key);
  for (const char* key : object_of("dispersion", {"alt_m", "offset_m", "vspeed_m_s", "wind_m_s"})) {
    // Every dispersion key must be present, and null means the quantity is not drawn.
    if (!j["dispersion"].contains(key)) throw bad(key, "null or [MIN, MAX]");
    const nlohmann::json& r = j["dispersion"][key];
    if (r.is_null()) continue;
    // The ranges the campaign command takes: finite, in order, within what a run can fly, and
    // not negative but for the descent speed.
    const double limit = dispersion_limit(key), lowest = std::string(key) == "vspeed_m_s" ? -limit : 0.0;
    // Requires an array of two numbers with lowest <= MIN <= MAX <= limit. With limit L,
    // vspeed_m_s accepts [-L, L] and the others accept [0, L].
    if (!r.is_array() || r.size() != 2 || !r[0].is_number() || !r[1].is_number() ||
        !(r[0].get<double>() >= lowest) || !(r[1].get<double>() <= limit) ||
        r[0].get<double>() > r[1].get<double>())
      throw bad(key, "null or [MIN, MAX] within what a run can fly");
  }
  // An absent shard becomes a null value and fails the array test, so shard is required: [2, 4]
  // passes, while [4, 4] and [-1, 4] fail.
  const nlohmann::json& s = j.contains("shard") ? j["shard"] : nlohmann::json();
  if (!s.is_array() || s.size() != 2 || !s[0].is_number_integer() || !s[1].is_number_integer() ||
      s[1].get<long long>() < 1 || s[1].get<long long>() > std::numeric_limits<int>::max() ||
      s[0].get<long long>() < 0 || s[0].get<long long>() >= s[1].get<long long>())
    throw bad("shard", "[K, N] with 0 <= K < N");
  return j;
}

// campaign.json is read first because the row check built from it is needed to read runs.csv, and
// the runs must be known before the trajectories and failed files are read.
CampaignFolder read_campaign_folder(const fs::path& d, bool with_tracks) {
  CampaignFolder f;
  f.dir = d;
  f.campaign = read_campaign_json(d);
  // Already range-checked by read_campaign_json, so get<int> cannot overflow here.
  f.shard = f.campaign["shard"][0].get<int>();
  f.shard_count = f.campaign["shard"][1].get<int>();
  const fs::path csv_file = d / "runs.csv";
  std::istringstream csv(read_input_file(csv_file));
  f.runs = read_runs_csv(csv, csv_file.string(), campaign_row_check(f.campaign, csv_file.string()));

  // Ordered by index, so the failed files are read in index order. The row check has already
  // rejected duplicate indices.
  std::map<int, bool> success_of;
  for (const RunResult& r : f.runs) success_of[r.index] = r.success;
  if (with_tracks) {
    const fs::path traj_file = d / "trajectories.csv";
    const std::string text = read_input_file(traj_file);
    std::istringstream is(text);
    std::string line;
    int ln = 1;
    // ln starts at 1 for the header, so the line numbers in messages are those of the file.
    if (!std::getline(is, line) || line != "index,t_s,alt_m,dist_m")
      throw InputError(traj_file.string(), 1, "not the trajectories.csv of a campaign (header differs)");
    while (std::getline(is, line)) {
      ++ln;
      int index = -1;
      if (!read_track_line(line, index))
        throw InputError(traj_file.string(), ln, "expected INDEX,T_S,ALT_M,DIST_M");
      // A track line of a run that is not in runs.csv is an error, not skipped.
      if (success_of.count(index) == 0)
        throw InputError(traj_file.string(), ln, "run " + std::to_string(index) + " is not in runs.csv");
      // Each run's lines are appended in file order with their newline restored, so tracks[index]
      // holds that run's part of the file.
      f.tracks[index] += line + "\n";
    }
  }

  // The scenario and log of each failed run, never through a link.
  const fs::path failed_dir = d / "failed";
  // symlink_status does not follow a link, so a link named failed is caught here rather than
  // treated as the folder it points to.
  const auto st = fs::symlink_status(failed_dir);
  if (fs::is_symlink(st))
    throw InputError(failed_dir.string(), 0, "is a symbolic link (links in inputs are not followed)");
  for (const auto& [index, ok] : success_of) {
    // A successful run gets no entry. When failed is absent or not a directory, no failed run gets
    // one either.
    if (ok || !fs::is_directory(st)) continue;
    auto& files = f.failed[index];
    // Each extension is paired with a pointer into the same map entry, so one loop fills both the
    // scenario and the log. The entry exists even when neither file does, and then both strings
    // are empty.
    for (auto [ext, text] : {std::pair{".scn", &files.first}, std::pair{".log", &files.second}}) {
      const fs::path p = failed_dir / (run_name(index) + ext);
      if (fs::exists(fs::symlink_status(p))) *text = read_input_file(p);
    }
  }
  return f;
}

// Compares path elements, not characters. With d = /a/b, the path /a/b/c is within it and /a/bc is
// not. The comparison is lexical, so callers pass normalised paths.
bool within(const fs::path& p, const fs::path& d) {
  const auto [end, _] = std::mismatch(d.begin(), d.end(), p.begin(), p.end());
  return end == d.end();
}

}  // namespace sim::campaign
