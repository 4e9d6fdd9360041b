#include "sim/flight/run_setup.h"

#include <array>
#include <charconv>

#include "sim/flight/frame_limit.h"
#include "sim/flight/output_paths.h"
#include "sim/output/replay_page.h"
#include "sim/world/input_error.h"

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

Options simulation_options(const RunOptions& o) {
  Options opts;
  if (!o.modules_dir.empty()) opts.modules_dir = o.modules_dir;
  opts.seed = o.seed;
  return opts;
}

int set_up_run(const RunOptions& o, Simulation& sim, FlightRules& rules, FlightTarget& target,
               std::ostream& err) {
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
    if (const std::string why = file->empty() ? "" : output_problem(*file); !why.empty()) {
      err << "orbhost: " << option << ": cannot write " << excerpt(*file) << ": " << excerpt(why, 300)
          << "\n";
      return 2;
    }
  std::string missing;
  if (!o.replay_file.empty() && !ReplayRecorder::parts_present(missing)) {
    err << "orbhost: --replay: cannot read " << missing << " (scripts/setup.sh installs libjs-three)\n";
    return 1;
  }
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
  rules.dt_s = o.dt_s;
  rules.duration_s = o.duration_s;
  rules.until = o.until == "landed" ? FlightRules::Until::standing_still : FlightRules::Until::time_limit;
  return 0;
}

}  // namespace sim
