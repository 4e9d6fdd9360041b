#include "sim/cli/runner.h"

#include <CLI/CLI.hpp>
#include <ostream>

#include "sim/cli/commands.h"
#include "sim/flight/run_options.h"
#include "sim/flight/run_scenario.h"

namespace sim {

namespace {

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
    run_cmd->add_option("--dt", o.dt_s, "Frame length in seconds");
    run_cmd->add_option("--duration", o.duration_s, "Simulated seconds to run");
    run_cmd->add_option("--until", o.until, "Stop early: 'landed'");
    run_cmd->add_option("--events", o.events_file, "Scripted crew input");
    run_cmd->add_option("--save", o.save_file, "Write the scenario at the end");
    run_cmd->add_option("--dump", o.dump_file, "Write the JSON state dump at the end");
    run_cmd->add_option("--trace", o.trace_file, "CSV time series of the focus vessel");
    run_cmd->add_option("--trace-every", o.trace_every_s, "Trace interval in seconds");
    run_cmd->add_option("--hud", o.hud, "HUD size WxH for hud events");
    run_cmd->add_option("--log", o.log_file, "Write the host log");
    run_cmd->add_option("--replay", o.replay_file, "Write a web page that replays the run in 3D");
    run_cmd->add_option("--target", o.target, "Vessel or base the trace and replay measure against");
    add_seed_option(*run_cmd, o.seed, "Seed of the random generator");
    run_cmd->add_option("--modules", o.modules_dir, "Folder of the modules and class configurations");
    run_cmd->add_flag("--quiet", o.quiet, "No progress output");
    run_cmd->add_flag("--event-outputs-anywhere", o.event_outputs_anywhere,
                      "Let save, dump and hud events write outside the current folder and the events "
                      "file's folder");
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

int orbhost_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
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
