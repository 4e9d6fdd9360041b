#include "sim/cli/runner.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <ostream>

#include "sim/cli/commands.h"
#include "sim/cli/fly_command.h"
#include "sim/flight/run_options.h"
#include "sim/flight/run_scenario.h"

namespace sim {

namespace {

// What `orbhost run` does, as its help says.
constexpr const char* kRunDescription = "Fly a scenario";

// The options of `orbhost run` into o.
void add_run_options(CLI::App& run, RunOptions& o) {
  run.add_option("SCENARIO", o.scenario, "Scenario file")->required();
  run.add_option("--dt", o.dt_s, "Frame length in seconds");
  run.add_option("--duration", o.duration_s, "Simulated seconds to run");
  run.add_option("--until", o.until, "Stop early: 'landed'");
  run.add_option("--events", o.events_file, "Scripted crew input");
  run.add_option("--save", o.save_file, "Write the scenario at the end");
  run.add_option("--dump", o.dump_file, "Write the JSON state dump at the end");
  run.add_option("--trace", o.trace_file, "CSV time series of the focus vessel");
  run.add_option("--trace-every", o.trace_every_s, "Trace interval in seconds");
  run.add_option("--hud", o.hud, "HUD size WxH for hud events");
  run.add_option("--log", o.log_file, "Write the host log");
  run.add_option("--replay", o.replay_file, "Write a web page that replays the run in 3D");
  run.add_option("--target", o.target, "Vessel or base the trace and replay measure against");
  add_seed_option(run, o.seed, "Seed of the random generator");
  run.add_option("--modules", o.modules_dir, "Folder of the modules and class configurations");
  run.add_flag("--quiet", o.quiet, "No progress output");
  run.add_flag("--event-outputs-anywhere", o.event_outputs_anywhere,
               "Let save, dump and hud events write outside the current folder and the events "
               "file's folder");
}

// The command line. A run line (`orbhost run ...`) is read by the run command alone, an app of its
// own over the arguments after `run`: a run sets up none of the other commands (they are many
// options) nor the program's version. Any other line is read by the whole program: the run command
// and the others as its subcommands. defaults_shown: every option records its default for the help
// (work a run never needs).
struct CommandLine {
  CLI::App app;
  RunOptions o;
  CLI::App* run_cmd = nullptr;
  std::shared_ptr<ToolCommands> tools;

  CommandLine(bool run_only, bool defaults_shown)
      : app(run_only ? kRunDescription : "orbhost: headless host for the vessel modules",
            run_only ? "orbhost run" : "orbhost") {
    if (defaults_shown) app.option_defaults()->always_capture_default();
    if (run_only) {
      run_cmd = &app;
    } else {
      app.require_subcommand(1);
      app.set_version_flag("--version", std::string("orbhost ") + ORBHOST_VERSION);
      run_cmd = app.add_subcommand("run", kRunDescription);
      // Listed for the help: a fly line never reaches this parser (orbhost_main hands it over).
      app.add_subcommand("fly", "Fly a scenario yourself, in real time, from a cockpit page in the browser");
      tools = add_tool_commands(app);
    }
    add_run_options(*run_cmd, o);
  }

  // Reads the command line (the program's name and, on a run line, `run` not counted).
  void parse(const std::vector<std::string>& args) {
    // The arguments last to first (the parser takes them off the end).
    const std::size_t skipped = std::min(args.size(), std::size_t{run_cmd == &app ? 2u : 1u});
    std::vector<std::string> rev(args.rbegin(), args.rend() - static_cast<std::ptrdiff_t>(skipped));
    app.parse(rev);
  }
};

// The usage line of the command a refused command line names (its first word): its positional
// arguments and required options; the program's own without a command it knows.
std::string usage_of(const CLI::App& app, bool run_only, const std::vector<std::string>& args) {
  const CLI::App* cmd = nullptr;
  std::string name;
  if (run_only) {
    cmd = &app;
    name = "run";
  } else if (args.size() > 1) {
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
      if (sub->get_name() == args[1]) cmd = sub, name = args[1];
  }
  if (cmd == nullptr) return "orbhost COMMAND [options] (orbhost --help)";
  std::string u = "orbhost " + name;
  for (const CLI::Option* o : cmd->get_options())
    if (o->get_positional()) u += " " + o->get_name() + (o->get_expected_max() > 1 ? "..." : "");
  for (const CLI::Option* o : cmd->get_options())
    if (!o->get_positional() && o->get_required()) u += " " + o->get_name() + " " + o->get_type_name();
  return u + " [options] (orbhost " + name + " --help)";
}

}  // namespace

int orbhost_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // A fly line is the program orbhost-fly's, which holds the cockpit's web server.
  if (args.size() > 1 && args[1] == "fly") return hand_over_to_fly(args, err);
  const bool run_only = args.size() > 1 && args[1] == "run";
  CommandLine cl(run_only, /*defaults_shown=*/false);
  try {
    cl.parse(args);
  } catch (const CLI::CallForHelp&) {
    // The help shows every default: the same command line again on a parser that records them
    // (it stops at the same request for help). The subcommand's help when one was named.
    CommandLine shown(run_only, /*defaults_shown=*/true);
    try {
      shown.parse(args);
    } catch (const CLI::ParseError&) {
    }
    out << shown.app.help();
    return 0;
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    err << "orbhost: " << excerpt(e.what(), 400) << "\n"
        << "usage: " << usage_of(cl.app, run_only, args) << "\n";
    return 2;
  }
  if (!cl.run_cmd->parsed()) {
    return cl.tools != nullptr ? run_tool_command(*cl.tools, out, err) : 1;
  }
  return exit_status_of([&] { return run_scenario(cl.o, out, err); }, err);
}

}  // namespace sim
