// Reading a campaign folder back for a merge or a comparison, every file checked.
#include "sim/campaign/read_folder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "sim/campaign/folder.h"
#include "sim/campaign/journal.h"

namespace sim::campaign {

namespace fs = std::filesystem;

namespace {

// The line of a JSON text where a key first appears (0: not found), for messages.
int line_of_key(const std::string& text, const std::string& key) {
  const size_t at = text.find("\"" + key + "\"");
  return at == std::string::npos ? 0
                                 : 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

// Reads and checks the campaign.json of a campaign folder: every parameter of the type and in the
// range the campaign command gives it.
nlohmann::json read_campaign_json(const fs::path& dir) {
  const fs::path file = dir / "campaign.json";
  const std::string text = read_input_file(file);
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    const size_t byte = std::min(e.byte, text.size());
    throw InputError(file.string(), 1 + static_cast<int>(std::count(text.begin(), text.begin() + byte, '\n')),
                     "not valid JSON");
  }
  auto bad = [&](const std::string& key, const std::string& what) {
    return InputError(file.string(), line_of_key(text, key), "'" + key + "' must be " + what);
  };
  if (!j.is_object()) throw InputError(file.string(), 1, "not the campaign.json of a campaign");
  auto positive = [&](const nlohmann::json& o, const std::string& key) {
    if (!o.contains(key) || !o[key].is_number() || !(o[key].get<double>() > 0.0) ||
        !std::isfinite(o[key].get<double>()))
      throw bad(key, "a positive number");
  };
  for (const char* key : {"scenario", "scenario_fnv1a", "target"})
    if (!j.contains(key) || !j[key].is_string()) throw bad(key, "a string");
  if (!j.contains("runs") || !j["runs"].is_number_integer() || j["runs"].get<long long>() < 1 ||
      j["runs"].get<long long>() > std::numeric_limits<int>::max())
    throw bad("runs", "a whole number from 1 to " + std::to_string(std::numeric_limits<int>::max()));
  if (!j.contains("seed") || !j["seed"].is_number_unsigned()) throw bad("seed", "a whole number from 0");
  positive(j, "duration_s");
  positive(j, "dt_s");
  if (!j.contains("criteria") || !j["criteria"].is_object()) throw bad("criteria", "an object");
  for (const char* key : {"max_vspeed_m_s", "max_miss_m", "max_tilt_deg"}) positive(j["criteria"], key);
  if (!j.contains("dispersion") || !j["dispersion"].is_object()) throw bad("dispersion", "an object");
  for (const char* key : {"alt_m", "offset_m", "vspeed_m_s", "wind_m_s"}) {
    const nlohmann::json& r = j["dispersion"].contains(key) ? j["dispersion"][key] : nlohmann::json();
    if (r.is_null()) continue;
    if (!r.is_array() || r.size() != 2 || !r[0].is_number() || !r[1].is_number() ||
        !std::isfinite(r[0].get<double>()) || !std::isfinite(r[1].get<double>()) ||
        r[0].get<double>() > r[1].get<double>())
      throw bad(key, "null or [MIN, MAX]");
  }
  const nlohmann::json& s = j.contains("shard") ? j["shard"] : nlohmann::json();
  if (!s.is_array() || s.size() != 2 || !s[0].is_number_integer() || !s[1].is_number_integer() ||
      s[1].get<long long>() < 1 || s[1].get<long long>() > std::numeric_limits<int>::max() ||
      s[0].get<long long>() < 0 || s[0].get<long long>() >= s[1].get<long long>())
    throw bad("shard", "[K, N] with 0 <= K < N");
  return j;
}

}  // namespace

CampaignFolder read_campaign_folder(const fs::path& d, bool with_tracks) {
  CampaignFolder f;
  f.dir = d;
  f.campaign = read_campaign_json(d);
  f.shard = f.campaign["shard"][0].get<int>();
  f.shard_count = f.campaign["shard"][1].get<int>();
  const int planned = f.campaign["runs"].get<int>();
  const auto seed = f.campaign["seed"].get<std::uint64_t>();
  Criteria criteria;
  criteria.max_vspeed_m_s = f.campaign["criteria"]["max_vspeed_m_s"].get<double>();
  criteria.max_miss_m = f.campaign["criteria"]["max_miss_m"].get<double>();
  criteria.max_tilt_deg = f.campaign["criteria"]["max_tilt_deg"].get<double>();
  const nlohmann::json& disp = f.campaign["dispersion"];
  const fs::path csv_file = d / "runs.csv";
  std::istringstream csv(read_input_file(csv_file));
  std::set<int> indices;
  f.runs = read_runs_csv(csv, csv_file.string(), [&](const RunResult& r, int line) {
    auto bad = [&](const std::string& what) { return InputError(csv_file.string(), line, what); };
    if (r.index >= planned)
      throw bad("run " + std::to_string(r.index) + " is beyond the campaign's " + std::to_string(planned) +
                " runs");
    if (r.index % f.shard_count != f.shard)
      throw bad("run " + std::to_string(r.index) + " is not one of shard " + std::to_string(f.shard) + "/" +
                std::to_string(f.shard_count));
    if (!indices.insert(r.index).second)
      throw bad("run " + std::to_string(r.index) + " is in the file twice");
    if (r.seed != run_seed(seed, r.index))
      throw bad("the seed of run " + std::to_string(r.index) + " is not the campaign's (" +
                std::to_string(run_seed(seed, r.index)) + ")");
    // Each drawn quantity within its range (to the rounding of the file), the others absent.
    const std::pair<const char*, const std::optional<double>*> draws[] = {{"alt_m", &r.draw.alt_m},
                                                                          {"offset_m", &r.draw.offset_m},
                                                                          {"vspeed_m_s", &r.draw.vspeed_m_s},
                                                                          {"wind_m_s", &r.draw.wind_m_s}};
    for (const auto& [key, v] : draws) {
      const nlohmann::json& range = disp.contains(key) ? disp[key] : nlohmann::json();
      if (range.is_null() != !v->has_value() ||
          (v->has_value() && (**v < range[0].get<double>() - 5e-4 || **v > range[1].get<double>() + 5e-4)))
        throw bad(std::string("the draw ") + key + " is not within the campaign's range");
    }
    RunResult judged = r;
    judge(judged, criteria);
    if (judged.success != r.success || judged.fail_reason != r.fail_reason)
      throw bad("the success flag or causes of run " + std::to_string(r.index) +
                " do not follow from its figures and the campaign's limits");
  });

  std::map<int, bool> success_of;
  for (const RunResult& r : f.runs) success_of[r.index] = r.success;
  if (with_tracks) {
    const fs::path traj_file = d / "trajectories.csv";
    const std::string text = read_input_file(traj_file);
    std::istringstream is(text);
    std::string line;
    int ln = 1;
    if (!std::getline(is, line) || line != "index,t_s,alt_m,dist_m")
      throw InputError(traj_file.string(), 1, "not the trajectories.csv of a campaign (header differs)");
    while (std::getline(is, line)) {
      ++ln;
      int index = -1;
      double t = 0, alt = 0, dist = 0;
      int used = 0;
      if (std::sscanf(line.c_str(), "%9d,%lf,%lf,%lf%n", &index, &t, &alt, &dist, &used) != 4 ||
          used != static_cast<int>(line.size()) || !std::isfinite(t) || !std::isfinite(alt) ||
          !std::isfinite(dist) || dist < 0.0)
        throw InputError(traj_file.string(), ln, "expected INDEX,T_S,ALT_M,DIST_M");
      if (success_of.count(index) == 0)
        throw InputError(traj_file.string(), ln, "run " + std::to_string(index) + " is not in runs.csv");
      f.tracks[index] += line + "\n";
    }
  }

  // The scenario and log of each failed run, never through a link.
  const fs::path failed_dir = d / "failed";
  const auto st = fs::symlink_status(failed_dir);
  if (fs::is_symlink(st))
    throw InputError(failed_dir.string(), 0, "is a symbolic link (links in inputs are not followed)");
  for (const auto& [index, ok] : success_of) {
    if (ok || !fs::is_directory(st)) continue;
    auto& files = f.failed[index];
    for (auto [ext, text] : {std::pair{".scn", &files.first}, std::pair{".log", &files.second}}) {
      const fs::path p = failed_dir / (run_name(index) + ext);
      if (fs::exists(fs::symlink_status(p))) *text = read_input_file(p);
    }
    const fs::path page = failed_dir / (run_name(index) + ".html");
    if (fs::is_regular_file(fs::symlink_status(page))) f.replays[index] = read_input_file(page);
  }
  return f;
}

bool within(const fs::path& p, const fs::path& d) {
  const auto [end, _] = std::mismatch(d.begin(), d.end(), p.begin(), p.end());
  return end == d.end();
}

}  // namespace sim::campaign
