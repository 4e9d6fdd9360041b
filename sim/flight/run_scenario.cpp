#include "sim/flight/run_scenario.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include "sim/flight/flight.h"
#include "sim/flight/frame_limit.h"
#include "sim/flight/output_paths.h"
#include "sim/flight/target.h"
#include "sim/output/atomic_file.h"
#include "sim/output/dump_file.h"
#include "sim/output/flight_phase.h"
#include "sim/output/replay_page.h"
#include "sim/output/run_summary.h"
#include "sim/output/trace.h"
#include "sim/world/frames.h"

namespace sim {

namespace {

// The HUD size "WxH" in pixels; false for any other text or a size out of range.
bool read_hud_size(const std::string& text, int& w, int& h) {
  const char* b = text.data();
  const char* e = b + text.size();
  const auto rw = std::from_chars(b, e, w);
  const auto rh = rw.ec == std::errc() && rw.ptr != e && *rw.ptr == 'x'
                      ? std::from_chars(rw.ptr + 1, e, h)
                      : std::from_chars_result{b, std::errc::invalid_argument};
  if (rw.ec != std::errc() || rh.ec != std::errc() || rh.ptr != e) w = h = 0;
  return w > 0 && h > 0 && w <= 100000 && h <= 100000;
}

// The message refusing the options, or empty.
std::string options_error(const RunOptions& o) {
  if (!(o.dt_s > 0.0) || !(o.dt_s <= 10.0)) return "--dt must be in (0, 10]";
  if (!(o.duration_s >= 0.0) || !(o.trace_every_s > 0.0))
    return "--duration must be >= 0 and --trace-every > 0";
  if (!o.until.empty() && o.until != "landed") return "--until takes only 'landed'";
  return frames_beyond_limit(o.duration_s, o.dt_s);
}

// The run's file outputs with their options.
std::array<std::pair<const char*, const std::string*>, 5> output_files(const RunOptions& o) {
  return {{{"--save", &o.save_file},
           {"--dump", &o.dump_file},
           {"--trace", &o.trace_file},
           {"--log", &o.log_file},
           {"--replay", &o.replay_file}}};
}

}  // namespace

int run_scenario(const RunOptions& o, std::ostream& out, std::ostream& err) {
  FlightRules rules;
  if (!read_hud_size(o.hud, rules.hud_width_px, rules.hud_height_px)) {
    err << "orbhost: --hud expects WxH, got '" << excerpt(o.hud) << "'\n";
    return 2;
  }
  if (const std::string e = options_error(o); !e.empty()) {
    err << "orbhost: " << e << "\n";
    return 2;
  }
  // Every output is checked before the run, so that a long flight never ends in a lost result.
  for (const auto& [option, file] : output_files(o))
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
  FlightTarget target;
  try {
    if (!o.events_file.empty()) {
      rules.events = parse_events(read_file(o.events_file), o.events_file);
      if (!o.event_outputs_anywhere) confine_event_outputs(rules.events, o.events_file);
    }
    check_output_paths(o, rules.events);
    sim.load_scenario_file(o.scenario);
    target = find_target(sim, o.target, o.scenario);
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
    write_trace_row(row, sim, *sim.focus(), phase, target.where(sim));
    trace->write(row.str());
  };
  // The phase is followed frame by frame (it depends on the way there) for the trace and replay.
  const bool follow_phase = !o.trace_file.empty() || !o.replay_file.empty();
  FlightPhase phase = FlightPhase::Glide;
  auto update_phase = [&](bool first) {
    HostVessel* f = sim.focus();
    if (!follow_phase || f == nullptr) return;
    phase = next_flight_phase(first ? FlightPhase::Glide : phase, phase_inputs(*f));
  };
  update_phase(true);
  std::optional<ReplayRecorder> replay;
  if (!o.replay_file.empty()) {
    replay.emplace(
        sim, [&sim](HostVessel& v, int w, int h) { return sim.draw_hud(v, w, h); }, rules.hud_width_px,
        rules.hud_height_px, o.target);
    replay->record(sim, phase);
  }
  if (trace && sim.focus() != nullptr) write_trace(phase);
  if (!o.quiet) out << "orbhost: loaded " << o.scenario << " (" << sim.vessels().size() << " vessels)\n";

  rules.dt_s = o.dt_s;
  rules.duration_s = o.duration_s;
  rules.until = o.until == "landed" ? FlightRules::Until::standing_still : FlightRules::Until::time_limit;
  Flight flight(sim, std::move(rules), out, err);
  int status = 0;
  double next_trace = o.trace_every_s;
  double next_progress = o.duration_s / 10.0;
  while (!flight.finished()) {
    flight.step();
    if (flight.end() == FlightEnd::nonfinite_state) {
      status = 1;  // what the flight reached so far is still written below
      break;
    }
    update_phase(false);
    const bool trace_row = trace && sim.focus() != nullptr && sim.time() >= next_trace - kSameTime_s;
    if (replay) replay->record(sim, phase, trace_row);
    if (trace_row) {
      write_trace(phase);
      next_trace += o.trace_every_s;
    }
    if (!o.quiet && sim.time() >= next_progress - kSameTime_s) {
      HostVessel* f = sim.focus();
      char buf[256];
      std::snprintf(buf, sizeof buf, "t=%8.2f s  %s alt=%.1f m", sim.time(),
                    f != nullptr ? excerpt(f->name).c_str() : "-",
                    f != nullptr && f->ref != nullptr ? altitude_ground(*f) : 0.0);
      out << buf << "\n";
      next_progress += o.duration_s / 10.0;
    }
    if (flight.end() == FlightEnd::standing_still && !o.quiet)
      out << "orbhost: " << excerpt(sim.focus()->name) << " stands still on the ground\n";
  }
  // Events due at the very end (a final dump or save) still apply.
  flight.finish();
  bool outputs_ok = flight.outputs_ok();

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
  if (!o.dump_file.empty()) output("--dump", [&] { write_dump_file(sim, o.dump_file); });
  if (!o.log_file.empty())
    output("--log", [&] {
      std::string text;
      for (const auto& l : sim.log()) text += l + "\n";
      write_file_atomically(o.log_file, text);
    });
  print_run_summary(sim, out);
  // Last: a replay that cannot be made (no focus vessel) loses none of the other outputs.
  const std::string title = std::filesystem::path(o.scenario).filename().string();
  if (replay) output("--replay", [&] { replay->write(sim, o.replay_file, title); });
  return outputs_ok ? status : 1;
}

}  // namespace sim
