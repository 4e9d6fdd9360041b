// The journal of a campaign, DIR/journal.jsonl: a first line with the campaign's parameters and
// scenario text, then one line per finished run (Finished::entry), appended and flushed to the
// disk as the run finishes, in the order the runs finish. A complete campaign rewrites it in the
// order of the runs, so that it is the same however the campaign was flown. A line holds a run's
// trajectory only when the campaign keeps it for the report (track_sample.h): a million runs'
// trajectories would make a journal of gigabytes that nothing reads.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "sim/campaign/campaign.h"

namespace sim::campaign {

constexpr const char* kJournal = "journal.jsonl";

// What a run hands back, as kept in the journal: its runs.csv row, its trajectory when it is kept
// (keep_track), and for a failed run its dispersed scenario and host log.
struct Finished {
  RunResult result;
  std::string row, track, log, scenario;
  bool keep_track = false;

  nlohmann::json entry() const {
    nlohmann::json j = {{"index", result.index}, {"row", row}};
    if (keep_track) j["track"] = track;
    if (!result.success) {
      j["log"] = log;
      j["scenario"] = scenario;
    }
    return j;
  }
};

// The name of run `index` in file names: run_NNNNNN.
std::string run_name(int index);
// The trajectories.csv lines of one run.
std::string track_text(int index, const std::vector<TrackPoint>& track);
// The runs.csv row of one run (without the header), and the run read back from such a row.
std::string csv_row(const RunResult& r);
// The row is checked by `check` (given `line`) where one is given.
RunResult parse_row(const std::string& row, const std::string& file, int line, const RowCheck& check = {});

// The campaign parameters that differ between two campaign.json objects, named.
std::string differing_keys(const nlohmann::json& a, const nlohmann::json& b);

nlohmann::json journal_header(const nlohmann::json& campaign, const Config& c);

// Reads the journal of a campaign to resume: the runs it holds, and the length of its whole lines
// (a line cut by a kill is dropped). Every row is checked as a merge checks runs.csv; a run whose
// process failed is left out (it flies again). A run's trajectory is kept (keep_track) when the
// run is in the seeded sample or a failed flight; a journal of an earlier orbhost, whose every line
// holds a trajectory, is read the same way (the others are dropped). Throws InputError when it
// belongs to another campaign, a line other than the last is damaged, a row is not one the campaign
// could write, or a run of the sample has no trajectory.
std::map<int, Finished> read_journal(const std::filesystem::path& file, const nlohmann::json& header,
                                     const std::set<int>& runs, long long& whole_bytes);

}  // namespace sim::campaign
