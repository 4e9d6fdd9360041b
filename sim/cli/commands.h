// The commands of orbhost beside `run`: campaign, campaign-merge and plot.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "sim/cli/campaign.h"
#include "sim/cli/campaign_folder.h"
#include "sim/flight/frame_limit.h"

namespace CLI {
class App;
}

namespace sim {

struct ToolCommands;

// Adds the subcommands to the command line; the returned object holds their options.
std::shared_ptr<ToolCommands> add_tool_commands(CLI::App& app);

// Runs the subcommand that was parsed (exit status), or -1 if none of them was.
int run_tool_command(const ToolCommands& tools, std::ostream& out, std::ostream& err);

// The most runs a campaign may hold: beyond it a command line is refused rather than left to
// exhaust the memory.
constexpr int kMaxCampaignRuns = 1000000;

// Adds the option --seed: a whole number from 0 to 2^64 - 1, written in decimal digits; anything
// else (a sign, a fraction, a number out of range) is refused.
void add_seed_option(CLI::App& cmd, std::uint64_t& seed, const std::string& description);
// What the option --seed finds wrong with its text (empty when nothing).
std::string seed_text_error(const std::string& text);

// Runs a command body and turns what it throws into the exit status: bad input (InputError) is
// reported on err and gives 2, any other failure 1.
int exit_status_of(const std::function<int()>& body, std::ostream& err);

// Runs a Python script of the project's tools/ folder with the system's Python (the one with the
// plotting library from the distribution's packages; ORBHOST_PYTHON overrides it). Returns the
// script's exit status, or 1 when it could not be started.
int run_python_tool(const std::string& script, const std::vector<std::string>& args, std::ostream& err);

namespace campaign {

// How a campaign is spread: jobs at a time on this machine, and only the runs i with
// i mod shard_count = shard.
struct Plan {
  std::filesystem::path out_dir;
  int jobs = 1;
  int shard = 0, shard_count = 1;
  bool progress = false;                 // a progress bar on the error stream
  Existing existing = Existing::refuse;  // what to do with a campaign already in out_dir
};

// The signal (SIGINT, SIGTERM, SIGHUP) that asked a running campaign to stop, or 0.
int stop_signal();

// In a process forked by a campaign: the stop signals the campaign catches back to their default
// action (the ones it was started ignoring stay ignored).
void reset_stop_signals();

// Flies the campaign's runs, each in a process and world of its own, and writes runs.csv,
// trajectories.csv, campaign.json, summary.json, the scenarios and logs of failed runs, and
// report.html into the output folder. Each finished run goes into the folder's journal at once;
// a stop signal ends the runs in flight and keeps the journal (exit status 128 + the signal), which
// --resume (plan.existing) continues. Exit status as the command line's.
int run_campaign(const Config& c, const Plan& plan, std::ostream& out, std::ostream& err);

// Joins the results of shards of one campaign into one output folder, after checking every file
// of every shard (InputError naming the file and line); never writes into a shard.
int merge_campaigns(const std::vector<std::filesystem::path>& dirs, const std::filesystem::path& out_dir,
                    Existing existing, std::ostream& out, std::ostream& err);

// Compares two campaigns flown on the same draws (same runs, seed and dispersion): the success
// rate of each with its interval, and the runs whose outcome differs (compare.json, differing.csv,
// compare.html in out_dir).
int compare_campaigns(const std::filesystem::path& a, const std::filesystem::path& b,
                      const std::filesystem::path& out_dir, Existing existing, std::ostream& out,
                      std::ostream& err);

}  // namespace campaign

}  // namespace sim
