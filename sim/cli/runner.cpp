#include "sim/cli/runner.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>

#include "sim/cli/commands.h"
#include "sim/cli/events.h"
#include "sim/cli/run_options.h"
#include "sim/output/atomic_file.h"
#include "sim/output/flight_phase.h"
#include "sim/output/flight_sample.h"
#include "sim/output/hud_picture.h"
#include "sim/output/replay_page.h"
#include "sim/output/trace.h"
#include "sim/simulation.h"
#include "sim/world/frames.h"

namespace sim {

namespace {

namespace fs = std::filesystem;

std::string fs_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Whether a file can be written without writing it: an existing file must be writable, a new one
// needs a writable folder.
bool writable(const std::string& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path p(file);
  if (fs::is_directory(p, ec)) return false;
  if (fs::exists(p, ec)) return ::access(p.c_str(), W_OK) == 0;
  const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  return fs::is_directory(dir, ec) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

// The file a path names, for comparing paths: absolute, with '.', '..' and the symbolic links of
// its existing part resolved.
fs::path file_identity(const std::string& file) {
  std::error_code ec;
  const fs::path abs = fs::absolute(file, ec);
  if (ec) return fs::path(file).lexically_normal();
  const fs::path real = fs::weakly_canonical(abs, ec);
  return ec ? abs.lexically_normal() : real;
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) || file_identity(a) == file_identity(b);  // hard links, then names
}

bool inside(const fs::path& file, const fs::path& dir) {
  const fs::path rel = file.lexically_relative(dir);
  return !rel.empty() && *rel.begin() != "..";
}

// A path of the run's inputs or outputs, what it is for the messages, and the events line that
// names it (none for the command line's).
struct NamedPath {
  std::string what, file;
  const std::string* events_file = nullptr;
  int line = 0;
};

// Refuses (InputError) an output that is one of the inputs or an earlier output: a trace written
// over its own scenario, or a dump and a trace into one file, would destroy what the run reads or
// garble both. Event outputs may name one file more than once (a later save replaces an earlier
// one), but no input and no output of the run itself.
void check_output_paths(const std::vector<NamedPath>& inputs, const std::vector<NamedPath>& outputs,
                        const std::vector<NamedPath>& event_outputs) {
  auto refuse = [](const NamedPath& out, const NamedPath& other) {
    const std::string why = "; an output never replaces an input or another output";
    if (out.events_file != nullptr)
      throw InputError(*out.events_file, out.line,
                       "'" + excerpt(out.file) + "' names the same file as " + other.what + why);
    throw InputError(out.file, 0, out.what + " names the same file as " + other.what + why);
  };
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (const NamedPath& in : inputs)
      if (same_file(outputs[i].file, in.file)) refuse(outputs[i], in);
    for (size_t j = 0; j < i; ++j)
      if (same_file(outputs[i].file, outputs[j].file)) refuse(outputs[i], outputs[j]);
  }
  for (const NamedPath& e : event_outputs) {
    for (const NamedPath& in : inputs)
      if (same_file(e.file, in.file)) refuse(e, in);
    for (const NamedPath& out : outputs)
      if (same_file(e.file, out.file)) refuse(e, out);
  }
}

// Event outputs are written relative to the current folder and must stay inside it or inside the
// events file's folder: a shared scenario and events pair cannot write elsewhere (a save copies the
// scenario's description verbatim) unless --event-outputs-anywhere allows it.
void confine_event_outputs(const std::vector<Event>& events, const std::string& events_file) {
  std::error_code ec;
  const fs::path cwd = file_identity(fs::current_path(ec).string());
  const fs::path events_dir = file_identity(events_file).parent_path();
  for (const Event& e : events) {
    if (e.text.empty() ||
        (e.kind != Event::Kind::Save && e.kind != Event::Kind::Dump && e.kind != Event::Kind::Hud))
      continue;
    const fs::path target = file_identity(e.text);
    if (!inside(target, cwd) && !inside(target, events_dir))
      throw InputError(events_file, e.line,
                       "'" + excerpt(e.text) +
                           "' lies outside the current folder and the events file's folder "
                           "(--event-outputs-anywhere allows it)");
  }
}

std::vector<NamedPath> event_output_paths(const std::vector<Event>& events, const std::string& events_file) {
  std::vector<NamedPath> out;
  for (const Event& e : events)
    if (!e.text.empty() &&
        (e.kind == Event::Kind::Save || e.kind == Event::Kind::Dump || e.kind == Event::Kind::Hud))
      out.push_back({"events line " + std::to_string(e.line), e.text, &events_file, e.line});
  return out;
}

// A number of a row; a non-finite one prints as nan, whatever its sign.
double fin(double x) { return std::isfinite(x) ? x : std::numeric_limits<double>::quiet_NaN(); }

// What the run is measured against (--target): a vessel (where it is now) or a surface base.
struct RunTarget {
  const HostVessel* vessel = nullptr;
  const SurfaceBase* base = nullptr;
  bool where(const Simulation& sim, double& lon_deg, double& lat_deg) const {
    if (base != nullptr) {
      lon_deg = base->lng * DEG;
      lat_deg = base->lat * DEG;
      return true;
    }
    if (vessel == nullptr || vessel->ref == nullptr) return false;
    const FlightSample s = flight_sample(sim, *vessel);
    lon_deg = s.lon_deg;
    lat_deg = s.lat_deg;
    return true;
  }
};

RunTarget find_run_target(Simulation& sim, const std::string& name, const std::string& scenario) {
  RunTarget t;
  if (name.empty()) return t;
  t.vessel = sim.vessel(name);
  if (t.vessel != nullptr) return t;
  for (const auto& body : sim.bodies())
    for (const auto& b : body->bases)
      if (b->name == name) {
        t.base = b.get();
        return t;
      }
  throw InputError(scenario, 0, "no vessel or base named '" + excerpt(name) + "' for --target");
}

void write_dump(Simulation& sim, const std::string& file) {
  // Names and log lines come from input and modules: bytes that are not UTF-8 are replaced, so
  // the dump is always written.
  write_file_atomically(file,
                        sim.dump().dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

// Applies one event; false when it was an output that could not be written (reported on err and in
// the log; the flight goes on).
bool apply_event(Simulation& sim, const Event& e, std::ostream& out, std::ostream& err, int W, int H) {
  switch (e.kind) {
    case Event::Kind::Key:
      sim.press_key(e.key, e.ctrl, e.shift, e.alt);
      break;
    case Event::Kind::Hold:
      sim.hold_key(e.key, e.seconds, e.ctrl, e.shift);
      break;
    case Event::Kind::Type:
      sim.type_text(e.text);
      break;
    case Event::Kind::Focus:
      sim.set_focus(e.text);
      break;
    case Event::Kind::Navmode:
      if (sim.focus() != nullptr) sim.set_navmode(*sim.focus(), e.mode, e.on);
      break;
    case Event::Kind::Joystick:
      sim.set_joystick(e.values[0], e.values[1], e.values[2]);
      break;
    case Event::Kind::TimeAccel:
      sim.set_time_acceleration(e.values[0]);
      break;
    case Event::Kind::AfcMode:
      if (sim.focus() != nullptr) sim.set_afcmode(*sim.focus(), static_cast<DWORD>(e.mode));
      break;
    case Event::Kind::Hud:
    case Event::Kind::Save:
    case Event::Kind::Dump:
      // An output of the run that cannot be written is reported; the flight goes on.
      try {
        if (e.kind == Event::Kind::Hud && e.text.empty())
          print_hud(sim, out, W, H);
        else if (e.kind == Event::Kind::Hud)
          write_hud_svg(sim, e.text, W, H);
        else if (e.kind == Event::Kind::Save)
          sim.save_scenario_file(e.text);
        else
          write_dump(sim, e.text);
      } catch (const std::exception& x) {
        const std::string msg = "events line " + std::to_string(e.line) + ": " + x.what();
        err << "orbhost: " << excerpt(msg, 400) << "\n";
        sim.write_log("host: " + msg);
        return false;
      }
      break;
  }
  return true;
}

void print_summary(Simulation& sim, std::ostream& out) {
  HostVessel* v = sim.focus();
  if (v == nullptr) return;
  const FlightSample s = flight_sample(sim, *v);
  const VECTOR3& gs = s.groundspeed_horizon_m_s;
  char buf[512];
  std::snprintf(
      buf, sizeof buf,
      "summary: t=%.2f s vessel=%s status=%s alt=%.2f m lon=%.6f lat=%.6f vspeed=%.2f m/s hspeed=%.2f m/s "
      "mass=%.1f kg ground_contact=%s",
      sim.time(), excerpt(v->name).c_str(), s.status, fin(s.alt_ground_m), fin(s.lon_deg), fin(s.lat_deg),
      fin(gs.y), std::hypot(fin(gs.x), fin(gs.z)), fin(s.mass_kg), v->ground_contact ? "yes" : "no");
  out << buf << "\n";
  if (v->touchdown_record) {
    const Touchdown& t = *v->touchdown_record;
    std::snprintf(buf, sizeof buf,
                  "touchdown: t=%.2f s vspeed=%.2f m/s hspeed=%.2f m/s lon=%.6f lat=%.6f pitch=%.2f "
                  "bank=%.2f tilt=%.2f%s",
                  t.t, t.vspeed, t.hspeed, t.lon, t.lat, t.pitch, t.bank, t.tilt,
                  t.crashed ? " CRASHED" : "");
    out << buf << "\n";
  } else {
    out << "touchdown: none\n";
  }
}

int run(const RunOptions& o, std::ostream& out, std::ostream& err) {
  int W = 1024, H = 768;
  {
    const char* b = o.hud.data();
    const char* e = b + o.hud.size();
    const auto rw = std::from_chars(b, e, W);
    const auto rh = rw.ec == std::errc() && rw.ptr != e && *rw.ptr == 'x'
                        ? std::from_chars(rw.ptr + 1, e, H)
                        : std::from_chars_result{b, std::errc::invalid_argument};
    if (rw.ec != std::errc() || rh.ec != std::errc() || rh.ptr != e) W = H = 0;
  }
  if (W <= 0 || H <= 0 || W > 100000 || H > 100000) {
    err << "orbhost: --hud expects WxH, got '" << excerpt(o.hud) << "'\n";
    return 2;
  }
  if (!(o.dt > 0.0) || !(o.dt <= 10.0)) {
    err << "orbhost: --dt must be in (0, 10]\n";
    return 2;
  }
  if (!(o.duration >= 0.0) || !(o.trace_every > 0.0)) {
    err << "orbhost: --duration must be >= 0 and --trace-every > 0\n";
    return 2;
  }
  if (!o.until.empty() && o.until != "landed") {
    err << "orbhost: --until takes only 'landed'\n";
    return 2;
  }
  if (const std::string e = frames_beyond_limit(o.duration, o.dt); !e.empty()) {
    err << "orbhost: " << e << "\n";
    return 2;
  }
  // Every output is checked before the run, so that a long flight never ends in a lost result.
  for (const auto& [option, file] : {std::pair{"--save", &o.save_file}, std::pair{"--dump", &o.dump_file},
                                     std::pair{"--trace", &o.trace_file}, std::pair{"--log", &o.log_file},
                                     std::pair{"--replay", &o.replay_file}})
    if (!file->empty() && !writable(*file)) {
      err << "orbhost: " << option << ": cannot write " << excerpt(*file) << "\n";
      return 2;
    }
  std::string missing;
  if (!o.replay_file.empty() && !ReplayRecorder::parts_present(missing)) {
    err << "orbhost: --replay: cannot read " << missing << " (scripts/setup.sh installs libjs-three)\n";
    return 1;
  }
  Options opts;
  if (!o.modules_dir.empty()) opts.modules_dir = o.modules_dir;
  opts.seed = o.seed;
  Simulation sim(opts);
  std::vector<Event> events;
  RunTarget target;
  try {
    std::vector<NamedPath> inputs{{"the scenario", o.scenario}}, outputs;
    if (!o.events_file.empty()) inputs.push_back({"the events file", o.events_file});
    for (const auto& [option, file] : {std::pair{"--save", &o.save_file}, std::pair{"--dump", &o.dump_file},
                                       std::pair{"--trace", &o.trace_file}, std::pair{"--log", &o.log_file},
                                       std::pair{"--replay", &o.replay_file}})
      if (!file->empty()) outputs.push_back({option, *file});
    if (!o.events_file.empty()) {
      events = parse_events(read_file(o.events_file), o.events_file);
      if (!o.event_outputs_anywhere) confine_event_outputs(events, o.events_file);
    }
    check_output_paths(inputs, outputs, event_output_paths(events, o.events_file));
    sim.load_scenario_file(o.scenario);
    target = find_run_target(sim, o.target, o.scenario);
  } catch (const InputError& e) {
    err << "orbhost: " << e.what() << "\n";
    return 2;
  }

  // The trace is written as the flight goes and put in place at the end.
  std::optional<AtomicFile> trace;
  if (!o.trace_file.empty()) {
    try {
      trace.emplace(o.trace_file);
    } catch (const OutputError& e) {
      err << "orbhost: --trace: " << excerpt(e.what(), 400) << "\n";
      return 2;
    }
    trace->write(std::string(kTraceHeader) + "\n");
  }
  std::ostringstream row;
  auto write_trace = [&](FlightPhase phase) {
    row.str("");
    std::optional<SurfacePoint> at;
    if (double lon = 0.0, lat = 0.0; target.where(sim, lon, lat)) at = SurfacePoint{lon, lat};
    write_trace_row(row, sim, *sim.focus(), phase, at);
    trace->write(row.str());
  };
  // The phase is followed frame by frame (it depends on the way there) for the trace and replay.
  const bool follow_phase = !o.trace_file.empty() || !o.replay_file.empty();
  FlightPhase phase = FlightPhase::Glide;
  auto update_phase = [&](bool first) {
    HostVessel* f = sim.focus();
    if (!follow_phase || f == nullptr) return;
    const PhaseInputs in = phase_inputs(*f);
    phase = next_flight_phase(first ? FlightPhase::Glide : phase, in);
  };
  update_phase(true);
  std::optional<ReplayRecorder> replay;
  if (!o.replay_file.empty()) {
    replay.emplace(sim, W, H, o.target);
    replay->record(sim, phase);
  }
  if (trace && sim.focus() != nullptr) write_trace(phase);
  if (!o.quiet) out << "orbhost: loaded " << o.scenario << " (" << sim.vessels().size() << " vessels)\n";

  int status = 0;
  bool outputs_ok = true;
  size_t next_event = 0;
  double next_trace = o.trace_every;
  double next_progress = o.duration / 10.0;
  double still_since = -1.0;
  const double eps = 1e-9;
  const bool until_landed = o.until == "landed";  // compared once, not every frame
  while (sim.time() < o.duration - eps) {
    while (next_event < events.size() && events[next_event].t <= sim.time() + eps)
      outputs_ok &= apply_event(sim, events[next_event++], out, err, W, H);
    sim.step(o.dt);
    if (const HostVessel* bad = sim.nonfinite_vessel()) {
      // The flight cannot go on; what it reached so far is still written below.
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.3f", sim.time());
      const std::string msg = "vessel '" + bad->name + "' reached a non-finite state at t=" + buf + " s";
      err << "orbhost: " << excerpt(msg) << "; the run stops here\n";
      sim.write_log("host: " + msg);
      status = 1;
      break;
    }
    update_phase(false);
    const bool trace_row = trace && sim.focus() != nullptr && sim.time() >= next_trace - eps;
    if (replay) replay->record(sim, phase, trace_row);
    if (trace_row) {
      write_trace(phase);
      next_trace += o.trace_every;
    }
    if (!o.quiet && sim.time() >= next_progress - eps) {
      HostVessel* f = sim.focus();
      char buf[256];
      std::snprintf(buf, sizeof buf, "t=%8.2f s  %s alt=%.1f m", sim.time(),
                    f != nullptr ? excerpt(f->name).c_str() : "-",
                    f != nullptr && f->ref != nullptr ? altitude_ground(*f) : 0.0);
      out << buf << "\n";
      next_progress += o.duration / 10.0;
    }
    if (until_landed && sim.focus() != nullptr) {
      HostVessel& f = *sim.focus();
      const bool still = f.ground_contact && length(groundspeed_global(f)) < 0.05 && length(f.omega) < 0.01;
      if (!still)
        still_since = -1.0;
      else if (still_since < 0.0)
        still_since = sim.time();
      if (still && sim.time() - still_since >= 1.0 - eps) {
        if (!o.quiet) out << "orbhost: " << excerpt(f.name) << " stands still on the ground\n";
        break;
      }
    }
  }
  // Events due at the very end (a final dump or save) still apply.
  while (next_event < events.size() && events[next_event].t <= sim.time() + eps)
    outputs_ok &= apply_event(sim, events[next_event++], out, err, W, H);

  // Each output on its own: one that cannot be written is reported and the others are still written.
  auto output = [&](const char* option, const std::function<void()>& write) {
    try {
      write();
    } catch (const std::exception& x) {
      err << "orbhost: " << option << ": " << excerpt(x.what(), 400) << "\n";
      outputs_ok = false;
    }
  };
  if (trace) output("--trace", [&] { trace->commit(); });
  if (!o.save_file.empty()) output("--save", [&] { sim.save_scenario_file(o.save_file); });
  if (!o.dump_file.empty()) output("--dump", [&] { write_dump(sim, o.dump_file); });
  if (!o.log_file.empty())
    output("--log", [&] {
      std::string text;
      for (const auto& l : sim.log()) text += l + "\n";
      write_file_atomically(o.log_file, text);
    });
  print_summary(sim, out);
  // Last: a replay that cannot be made (no focus vessel) loses none of the other outputs.
  if (replay) output("--replay", [&] { replay->write(sim, o.replay_file, fs_name(o.scenario)); });
  return outputs_ok ? status : 1;
}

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
    return exit_status_of([&] { return run(*plain, out, err); }, err);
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
  return exit_status_of([&] { return run(cl.o, out, err); }, err);
}

}  // namespace sim
