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

// Writes the failed runs' scenarios and logs (by index) into DIR/failed, and removes those of runs
// that no longer failed (orbhost's own files only).
void write_failed(const std::filesystem::path& dir,
                  const std::map<int, std::pair<std::string, std::string>>& failed);

// A failed run's replay page beside its scenario (DIR/failed/run_NNNNNN.scn): the run flown again
// alone from that scenario with its seed and the campaign's time step, duration and target (the
// same flight), as `orbhost run` does with --replay. A page that cannot be made is reported on err;
// the campaign's results stand without it.
void write_failed_replay(const std::filesystem::path& scenario, std::uint64_t seed,
                         const nlohmann::json& campaign, const std::string& modules_dir, std::ostream& err);

// Writes the outputs of a set of runs (sorted by index): campaign.json, runs.csv, trajectories.csv
// and summary.json, prints the summary, and with `report` draws report.html. Exit status.
int write_outputs(const std::filesystem::path& dir, const nlohmann::json& campaign,
                  const std::vector<RunResult>& runs, const std::map<int, std::string>& tracks, bool report,
                  const ReportDrawer& draw_report, std::ostream& out, std::ostream& err);

}  // namespace sim::campaign
