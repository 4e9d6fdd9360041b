#include "sim/cli/runner.h"

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>

#include "sim/cli/commands.h"
#include "sim/cli/run_options.h"
#include "sim/flight/run_scenario.h"

namespace sim {

namespace {

// The run command's options after the scenario, in the order of the help: each a text, a number,
// the seed or a flag, set into one field of RunOptions.
enum class OptionKind { text, number, seed, flag };
struct RunOption {
  const char* name;
  const char* description;
  OptionKind kind;
  std::string RunOptions::*text = nullptr;
  double RunOptions::*number = nullptr;
  bool RunOptions::*flag = nullptr;
};
const RunOption kRunOptions[] = {
    {"--dt", "Frame length in seconds", OptionKind::number, nullptr, &RunOptions::dt},
    {"--duration", "Simulated seconds to run", OptionKind::number, nullptr, &RunOptions::duration},
    {"--until", "Stop early: 'landed'", OptionKind::text, &RunOptions::until},
    {"--events", "Scripted crew input", OptionKind::text, &RunOptions::events_file},
    {"--save", "Write the scenario at the end", OptionKind::text, &RunOptions::save_file},
    {"--dump", "Write the JSON state dump at the end", OptionKind::text, &RunOptions::dump_file},
    {"--trace", "CSV time series of the focus vessel", OptionKind::text, &RunOptions::trace_file},
    {"--trace-every", "Trace interval in seconds", OptionKind::number, nullptr, &RunOptions::trace_every},
    {"--hud", "HUD size WxH for hud events", OptionKind::text, &RunOptions::hud},
    {"--log", "Write the host log", OptionKind::text, &RunOptions::log_file},
    {"--replay", "Write a web page that replays the run in 3D", OptionKind::text, &RunOptions::replay_file},
    {"--target", "Vessel or base the trace and replay measure against", OptionKind::text,
     &RunOptions::target},
    {"--seed", "Seed of the random generator", OptionKind::seed},
    {"--modules", "Folder of the modules and class configurations", OptionKind::text,
     &RunOptions::modules_dir},
    {"--quiet", "No progress output", OptionKind::flag, nullptr, nullptr, &RunOptions::quiet},
    {"--event-outputs-anywhere",
     "Let save, dump and hud events write outside the current folder and the events file's folder",
     OptionKind::flag, nullptr, nullptr, &RunOptions::event_outputs_anywhere},
};
// Every command of the line (run here, the others in add_tool_commands): a plain value names none.
const char* const kCommands[] = {"run", "campaign", "campaign-merge", "campaign-compare", "plot"};

// The command line: the run command (its options into o) and, unless only a run is parsed, the
// others. defaults_shown: every option records its default for the help (work a run never needs).
struct CommandLine {
  CLI::App app{"orbhost: headless host for the vessel modules", "orbhost"};
  RunOptions o;
  CLI::App* run_cmd = nullptr;
  std::shared_ptr<ToolCommands> tools;

  CommandLine(bool run_only, bool defaults_shown) {
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("orbhost ") + ORBHOST_VERSION);
    if (defaults_shown) app.option_defaults()->always_capture_default();
    run_cmd = app.add_subcommand("run", "Fly a scenario");
    run_cmd->add_option("SCENARIO", o.scenario, "Scenario file")->required();
    for (const RunOption& r : kRunOptions) {
      switch (r.kind) {
        case OptionKind::text:
          run_cmd->add_option(r.name, o.*r.text, r.description);
          break;
        case OptionKind::number:
          run_cmd->add_option(r.name, o.*r.number, r.description);
          break;
        case OptionKind::seed:
          add_seed_option(*run_cmd, o.seed, r.description);
          break;
        case OptionKind::flag:
          run_cmd->add_flag(r.name, o.*r.flag, r.description);
          break;
      }
    }
    // campaign, campaign-merge, plot; a run needs none of them (they are many options to set up).
    if (!run_only) tools = add_tool_commands(app);
  }
};

// The arguments last to first, without the program name (the parser takes them off the end).
std::vector<std::string> reversed_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> rev(args.rbegin(), args.rend());
  if (!rev.empty()) rev.pop_back();
  return rev;
}

}  // namespace

std::optional<RunOptions> read_plain_run_line(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[1] != "run") return std::nullopt;
  const auto plain_value = [](const std::string& v) {
    if (v.empty() || v[0] == '-' || v[0] == '[') return false;
    for (const char* c : kCommands)
      if (v == c) return false;
    return true;
  };
  RunOptions o;
  bool have_scenario = false;
  bool given[std::size(kRunOptions)] = {};
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.empty() || a[0] != '-') {
      if (have_scenario || !plain_value(a)) return std::nullopt;
      o.scenario = a;
      have_scenario = true;
      continue;
    }
    size_t k = 0;
    while (k < std::size(kRunOptions) && a != kRunOptions[k].name) ++k;
    if (k == std::size(kRunOptions) || given[k]) return std::nullopt;
    given[k] = true;
    const RunOption& r = kRunOptions[k];
    if (r.kind == OptionKind::flag) {
      o.*r.flag = true;
      continue;
    }
    if (++i == args.size() || !plain_value(args[i])) return std::nullopt;
    const std::vector<std::string> value{args[i]};
    const bool converted =
        r.kind == OptionKind::text
            ? CLI::detail::lexical_conversion<std::string, std::string>(value, o.*r.text)
        : r.kind == OptionKind::number
            ? CLI::detail::lexical_conversion<double, double>(value, o.*r.number)
            : seed_text_error(args[i]).empty() &&
                  CLI::detail::lexical_conversion<std::uint64_t, std::uint64_t>(value, o.seed);
    if (!converted) return std::nullopt;
  }
  if (!have_scenario) return std::nullopt;
  return o;
}

RunOptions parse_run_line(const std::vector<std::string>& args) {
  CommandLine cl(/*run_only=*/true, /*defaults_shown=*/false);
  std::vector<std::string> rev = reversed_arguments(args);
  cl.app.parse(rev);
  return cl.o;
}

int orbhost_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Most runs are plain lines: read without the parser.
  if (std::optional<RunOptions> plain = read_plain_run_line(args))
    return exit_status_of([&] { return run_scenario(*plain, out, err); }, err);
  const bool run_only = args.size() > 1 && args[1] == "run";
  CommandLine cl(run_only, /*defaults_shown=*/false);
  try {
    std::vector<std::string> rev = reversed_arguments(args);
    cl.app.parse(rev);
  } catch (const CLI::CallForHelp&) {
    // The help shows every default: the same command line again on a parser that records them
    // (it stops at the same request for help). The subcommand's help when one was named.
    CommandLine shown(run_only, /*defaults_shown=*/true);
    try {
      std::vector<std::string> rev = reversed_arguments(args);
      shown.app.parse(rev);
    } catch (const CLI::ParseError&) {
    }
    out << shown.app.help();
    return 0;
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    err << "orbhost: " << excerpt(e.what(), 400) << "\n"
        << "usage: orbhost run SCENARIO [options] (orbhost --help)\n";
    return 2;
  }
  if (!cl.run_cmd->parsed()) return cl.tools != nullptr ? run_tool_command(*cl.tools, out, err) : 1;
  return exit_status_of([&] { return run_scenario(cl.o, out, err); }, err);
}

}  // namespace sim
