// The campaign engine: a campaign's runs flown in processes of their own, its output folder with
// journal and resume, and the merge and comparison of campaigns. No command line: the caller
// says what to fly (Config) and how (Plan).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "sim/campaign/campaign.h"
#include "sim/campaign/folder.h"

namespace sim::campaign {

// Draws report.html in a campaign folder from its outputs; returns the exit status of the drawing.
using ReportDrawer = std::function<int(const std::filesystem::path& dir, std::ostream& err)>;

// A progress display: runs done of total, the successes, the seconds since the campaign started.
using ProgressDisplay =
    std::function<void(std::size_t done, std::size_t total, int successes, double elapsed_s)>;

// How a campaign is spread: jobs at a time on this machine, and only the runs i with
// i mod shard_count = shard.
struct Plan {
  std::filesystem::path out_dir;
  int jobs = 1;
  int shard = 0, shard_count = 1;
  ProgressDisplay progress;              // none: no progress shown
  ReportDrawer draw_report;              // draws the report of an unsharded campaign
  Existing existing = Existing::refuse;  // what to do with a campaign already in out_dir
};

// The signal (SIGINT, SIGTERM, SIGHUP) that asked a running campaign to stop, or 0.
int stop_signal();

// In a process forked by a campaign: the stop signals the campaign catches back to their default
// action (the ones it was started ignoring stay ignored).
void reset_stop_signals();

// Flies the campaign's runs, each in a process and world of its own, and writes runs.csv,
// trajectories.csv, campaign.json, summary.json, the scenarios, logs and replays of failed runs,
// and report.html into the output folder. Each finished run goes into the folder's journal at once;
// a stop signal ends the runs in flight and keeps the journal (exit status 128 + the signal), which
// --resume (plan.existing) continues. Exit status as the command line's.
int run_campaign(const Config& c, const Plan& plan, std::ostream& out, std::ostream& err);

// Joins the results of shards of one campaign into one output folder, after checking every file
// of every shard (InputError naming the file and line); never writes into a shard.
int merge_campaigns(const std::vector<std::filesystem::path>& dirs, const std::filesystem::path& out_dir,
                    Existing existing, const ReportDrawer& draw_report, std::ostream& out, std::ostream& err);

// Writes the replay page of failed run `run` (its index, in decimal digits) of the campaign in dir,
// the run flown again from dir/failed/run_NNNNNN.scn with its seed: the page a campaign writes for
// the failed runs it gives one. Without out_file into dir/failed beside the scenario, reading the
// pages' shared script (written there too; the folder locked meanwhile); with it, a page standing
// alone at out_file, outside dir. Exit status as the command line's.
int replay_campaign_run(const std::filesystem::path& dir, const std::string& run,
                        const std::filesystem::path& out_file, const std::string& modules_dir,
                        std::ostream& out, std::ostream& err);

// Compares two campaigns flown on the same draws (same runs, seed and dispersion): the success
// rate of each with its interval, and the runs whose outcome differs (compare.json, differing.csv,
// compare.html in out_dir).
int compare_campaigns(const std::filesystem::path& a, const std::filesystem::path& b,
                      const std::filesystem::path& out_dir, Existing existing, std::ostream& out,
                      std::ostream& err);

}  // namespace sim::campaign
