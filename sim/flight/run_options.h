// The options of one run of a scenario with its outputs (`orbhost run`).
#pragma once

#include <cstdint>
#include <string>

namespace sim {

struct RunOptions {
  std::string scenario;
  double dt = 0.02;         // frame length, s
  double duration = 600.0;  // time limit, s
  std::string until;        // "landed": also stop when the focus vessel stands still on the ground
  std::string events_file, save_file, dump_file, trace_file, log_file, modules_dir, replay_file, target;
  double trace_every = 0.5;  // s between trace rows
  std::string hud = "1024x768";
  std::uint64_t seed = 1;
  bool quiet = false;
  bool event_outputs_anywhere = false;
};

}  // namespace sim
