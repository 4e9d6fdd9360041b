// The outputs of a campaign's runs in its folder, and the summary printed at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "sim/campaign/engine.h"

namespace sim::campaign {

// The failed runs' files in DIR/failed: the scenario and log of each failed run (failed: by index),
// the replay pages of the failed runs of `runs` that select_replay_pages chooses, each run flown
// again (write_failed_replay), and the script those pages share. Removes the scenarios and logs of
// runs that no longer failed, the pages of runs no longer chosen and, without pages, the shared
// script (orbhost's own files only). A page that cannot be made is reported on err; the campaign's
// results stand without it.
void write_failed(const std::filesystem::path& dir,
                  const std::map<int, std::pair<std::string, std::string>>& failed,
                  const std::vector<RunResult>& runs, const nlohmann::json& campaign,
                  const std::string& modules_dir, std::ostream& err);

// A failed run's replay page: the run flown again alone from its scenario (DIR/failed/run_NNNNNN.scn)
// with its seed and the campaign's time step, duration and target (the same flight), as `orbhost run`
// does with --replay. In the campaign's folder (page empty: beside the scenario) the page reads the
// shared script beside it; elsewhere it stands alone. A page that cannot be made is reported on err.
// Returns 0 when the page was written, else the exit status of its failure (2: bad input).
int write_failed_replay(const std::filesystem::path& scenario, std::uint64_t seed,
                        const nlohmann::json& campaign, const std::string& modules_dir, std::ostream& err,
                        const std::filesystem::path& page = {});

// The script the failed runs' pages share, written whole into DIR/failed (kReplaySharedScript).
// Throws OutputError when it cannot be written; false (said on err) when its parts cannot be read.
bool write_replay_shared_script(const std::filesystem::path& dir, std::ostream& err);

// Writes the outputs of a set of runs (sorted by index): campaign.json, runs.csv, trajectories.csv
// and summary.json, prints the summary, and with `report` draws report.html. Exit status.
int write_outputs(const std::filesystem::path& dir, const nlohmann::json& campaign,
                  const std::vector<RunResult>& runs, const std::map<int, std::string>& tracks, bool report,
                  const ReportDrawer& draw_report, std::ostream& out, std::ostream& err);

}  // namespace sim::campaign
