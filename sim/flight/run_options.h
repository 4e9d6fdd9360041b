// The options of one run of a scenario with its outputs (`orbhost run`).
#pragma once

#include <cstdint>
#include <string>

namespace sim {

struct RunOptions {
  std::string scenario;
  double dt_s = 0.02;         // frame length
  double duration_s = 600.0;  // time limit
  std::string until;          // "landed": also stop when the focus vessel stands still on the ground
  std::string events_file, save_file, dump_file, trace_file, log_file, modules_dir, replay_file, target;
  double trace_every_s = 0.5;  // between trace rows
  std::string hud = "1024x768";
  std::uint64_t seed = 1;
  bool quiet = false;
  bool event_outputs_anywhere = false;
  // The replay page reads three.js and its scripts from the shared script beside it (a campaign's
  // failed runs) rather than inlining them.
  bool replay_shared_script = false;
};

}  // namespace sim
