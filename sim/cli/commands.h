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

namespace CLI {
class App;
}

namespace sim {

struct ToolCommands;

// Adds the subcommands to the command line; the returned object holds their options.
std::shared_ptr<ToolCommands> add_tool_commands(CLI::App& app);

// Runs the subcommand that was parsed (exit status), or -1 if none of them was.
int run_tool_command(const ToolCommands& tools, std::ostream& out, std::ostream& err);

// The most frames a run may take, and the most runs a campaign may hold: beyond them a command line
// is refused rather than left to run for ever or to exhaust the memory.
constexpr double kMaxFrames = 1e8;
constexpr int kMaxCampaignRuns = 1000000;

// Empty when a run of duration_s seconds in frames of dt_s takes at most kMaxFrames frames, else
// the message that refuses it (the figure and the limit).
std::string frames_beyond_limit(double duration_s, double dt_s);

// Adds the option --seed: a whole number from 0 to 2^64 - 1, written in decimal digits; anything
// else (a sign, a fraction, a number out of range) is refused.
void add_seed_option(CLI::App& cmd, std::uint64_t& seed, const std::string& description);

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
  bool progress = false;  // a progress bar on the error stream
};

// Flies the campaign's runs, each in a process and world of its own, and writes runs.csv,
// trajectories.csv, campaign.json, summary.json, the scenarios and logs of failed runs, and
// report.html into the output folder. Exit status as the command line's.
int run_campaign(const Config& c, const Plan& plan, std::ostream& out, std::ostream& err);

// Joins the results of shards of one campaign into one output folder.
int merge_campaigns(const std::vector<std::filesystem::path>& dirs, const std::filesystem::path& out_dir,
                    std::ostream& out, std::ostream& err);

}  // namespace campaign

}  // namespace sim
