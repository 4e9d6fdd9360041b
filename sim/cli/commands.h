// The commands of orbhost beside `run`: campaign, campaign-merge and plot.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "sim/campaign/engine.h"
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

}  // namespace sim
