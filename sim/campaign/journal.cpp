// The journal of a campaign and the forms a run's results take in it.
#include "sim/campaign/journal.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "sim/campaign/folder.h"
#include "sim/campaign/row_check.h"
#include "sim/campaign/track_sample.h"

namespace sim::campaign {

namespace fs = std::filesystem;

std::string track_text(int index, const std::vector<TrackPoint>& track) {
  std::string s;
  for (const TrackPoint& p : track) {
    // Written whole however large a figure is.
    const int n =
        std::max(0, std::snprintf(nullptr, 0, "%d,%.2f,%.1f,%.1f\n", index, p.t_s, p.alt_m, p.dist_m));
    const size_t at = s.size();
    s.resize(at + static_cast<size_t>(n) + 1);
    std::snprintf(s.data() + at, static_cast<size_t>(n) + 1, "%d,%.2f,%.1f,%.1f\n", index, p.t_s, p.alt_m,
                  p.dist_m);
    s.resize(at + static_cast<size_t>(n));
  }
  return s;
}

std::string run_name(int index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "run_%06d", index);
  return buf;
}

std::string csv_row(const RunResult& r) {
  std::ostringstream os;
  write_runs_csv(os, {r});
  const std::string s = os.str();
  return s.substr(s.find('\n') + 1);
}

RunResult parse_row(const std::string& row, const std::string& file, int line, const RowCheck& check) {
  std::ostringstream text;
  write_runs_csv(text, {});
  std::istringstream is(text.str() + row);
  // Messages name the row's line in its file, not in the text read here.
  std::vector<RunResult> rows;
  try {
    rows = read_runs_csv(is, file, [&](const RunResult& r, int) {
      if (check) check(r, line);
    });
  } catch (const InputError& e) {
    if (e.line == line) throw;
    std::string what = e.what();
    const std::string at = e.file + ":" + std::to_string(e.line) + ": ";
    if (what.rfind(at, 0) == 0) what.erase(0, at.size());
    throw InputError(file, line, what);
  }
  if (rows.size() != 1) throw InputError(file, line, "expected one row of runs.csv");
  return rows.front();
}

// The campaign parameters that differ between two campaign.json objects, named.
std::string differing_keys(const nlohmann::json& a, const nlohmann::json& b) {
  std::string keys;
  for (const auto& [k, v] : a.items())
    if (!b.contains(k) || b[k] != v) keys += (keys.empty() ? "" : ", ") + k;
  for (const auto& [k, v] : b.items())
    if (!a.contains(k)) keys += (keys.empty() ? "" : ", ") + k;
  return keys;
}

nlohmann::json journal_header(const nlohmann::json& campaign, const Config& c) {
  return {{"campaign", campaign}, {"scenario_text", c.scenario_text}};
}

std::map<int, Finished> read_journal(const fs::path& file, const nlohmann::json& header,
                                     const std::set<int>& runs, long long& whole_bytes) {
  const std::string text = read_input_file(file);
  // Every row as a merge checks it: the journal is a file like any other of the folder.
  const RowCheck check = campaign_row_check(header["campaign"], file.string());
  const auto seed = header["campaign"]["seed"].get<std::uint64_t>();
  const int planned = header["campaign"]["runs"].get<int>();
  std::map<int, Finished> done;
  size_t pos = 0;
  int line = 0;
  whole_bytes = 0;
  while (pos < text.size()) {
    ++line;
    const size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;  // cut by a kill: that run flies again
    const auto j = nlohmann::json::parse(text.substr(pos, end - pos), nullptr, false);
    pos = end + 1;
    if (line == 1) {
      if (!j.is_object() || !j.contains("campaign"))
        throw InputError(file.string(), 1, "not the journal of a campaign");
      if (j["campaign"] != header["campaign"])
        throw InputError(file.string(), 1,
                         "--resume: the campaign in the folder was started with other parameters (" +
                             differing_keys(j["campaign"], header["campaign"]) + ")");
      if (j.value("scenario_text", "") != header["scenario_text"])
        throw InputError(file.string(), 1,
                         "--resume: the scenario text differs from the one the campaign was started with");
    } else {
      Finished f;
      try {
        f.row = j.at("row").get<std::string>();
        f.keep_track = j.contains("track");
        if (f.keep_track) f.track = j.at("track").get<std::string>();
        f.log = j.value("log", "");
        f.scenario = j.value("scenario", "");
      } catch (const nlohmann::json::exception&) {
        throw InputError(file.string(), line, "damaged journal line");
      }
      f.result = parse_row(f.row, file.string(), line, check);
      if (runs.count(f.result.index) == 0 || j.value("index", -1) != f.result.index)
        throw InputError(file.string(), line, "a run that is not one of this campaign's");
      // The row as the campaign writes it, and a trajectory of this run alone.
      if (csv_row(f.result) != f.row)
        throw InputError(file.string(), line, "the row is not in the form runs.csv holds");
      std::istringstream track(f.track);
      for (std::string l; std::getline(track, l);) {
        int index = -1;
        if (!read_track_line(l, index) || index != f.result.index)
          throw InputError(file.string(), line, "a trajectory line that is not one of this run's");
      }
      if (!f.track.empty() && f.track.back() != '\n')
        throw InputError(file.string(), line, "a trajectory line that is not one of this run's");
      // Every run of the sample was written with its trajectory (none is drawn again).
      const bool sampled = in_track_sample(seed, planned, f.result.index);
      if (sampled && !f.keep_track)
        throw InputError(file.string(), line,
                         "run " + std::to_string(f.result.index) +
                             " is one whose trajectory the report keeps, and the line has none");
      // An earlier orbhost's journal holds every run's trajectory: those the report does not keep
      // are not held in memory.
      if (!sampled && !failed_flight(f.result)) {
        f.keep_track = false;
        f.track.clear();
      }
      // A run whose process failed flies again: its failure may have been the machine's (a file
      // size limit, no memory), not the flight's, and a flight that fails by itself fails again.
      if (f.result.outcome != "failed") done.emplace(f.result.index, std::move(f));
    }
    whole_bytes = static_cast<long long>(pos);
  }
  if (line == 0) throw InputError(file.string(), 0, "the journal is empty");
  return done;
}

}  // namespace sim::campaign
