// The replay of a run: the focus vessel sampled as the run goes (position, attitude, thruster
// levels, animation states, HUD text, phase), the other vessels and their lights, written at the
// end as a web page (tools/replay/ template, three.js from the distribution) that plays the flight
// in 3D: self-contained, or beside a script it shares with other pages.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sim/output/flight_phase.h"
#include "sim/output/flight_sample.h"
#include "sim/output/hud.h"
#include "sim/output/replay_scene.h"
#include "sim/world/world.h"

namespace sim {

// The name of the shared script a page written with shared_script reads from its own folder.
inline constexpr const char* kReplaySharedScript = "replay_scene.js";

// Samples at least every base_s seconds, and every dense_s seconds in the flip and near the ground
// (below dense_alt_m, until dense_after_touchdown_s after the touchdown); the HUD every hud_s.
struct ReplayRates {
  double base_s = 0.1;
  double dense_s = 0.04;
  double dense_alt_m = 60.0;
  double dense_after_touchdown_s = 3.0;
  double hud_s = 0.5;
};

// Draws a vessel's HUD on a W x H screen (the vessel's module draws it).
using HudDrawer = std::function<std::vector<HudText>(HostVessel& v, int w, int h)>;

class ReplayRecorder {
 public:
  // target_name: the vessel or surface base the scene is centred on (empty: where the focus
  // vessel ends).
  ReplayRecorder(World& world, HudDrawer draw_hud, int hud_w, int hud_h, std::string target_name,
                 ReplayRates rates = {});
  // After each frame (and once before the first): keeps a sample when one is due, or when keep is
  // set (the runner keeps one wherever it writes a trace row, so that the page shows the trace's
  // values at the trace's times whatever its interval).
  void record(World& world, FlightPhase phase, bool keep = false);
  // The page, written whole or not at all: self-contained (three.js and the scripts inlined), or
  // with shared_script its data alone, the rest read from the shared script (kReplaySharedScript)
  // beside it, so that many pages in one folder hold one copy of it. Throws std::runtime_error when
  // the template or three.js cannot be read, OutputError when the file cannot be written.
  void write(World& world, const std::string& file, const std::string& title,
             bool shared_script = false) const;
  // The shared script of such pages: three.js, its orbit controls, the scene script and the
  // replay's own, one after the other. Throws std::runtime_error when a part cannot be read.
  static std::string shared_script();

  // Whether the page's parts (template, three.js) are where the writer looks for them; the message
  // says what is missing.
  static bool parts_present(std::string& missing);

 private:
  struct HudFrame {
    double t;
    std::vector<HudText> texts;
  };
  struct LightChange {
    double t;
    int vessel;           // index in the simulation's vessels
    std::vector<int> on;  // beacons then spotlights, 0/1
  };

  void take(World& world, const HostVessel& v, FlightPhase phase);

  HudDrawer draw_hud_;
  int hud_w_, hud_h_;
  std::string target_name_;
  ReplayRates rates_;
  std::string focus_name_;
  std::vector<int> drawn_;  // indices of the focus vessel's thrusters drawn: main engines and flames
  std::vector<std::pair<double, double>> flames_;  // their longest flame seen: length, width (m)
  std::vector<SceneSample> samples_;
  std::vector<HudFrame> hud_;
  std::vector<LightChange> lights_;
  std::vector<std::vector<int>> last_lights_;
  std::vector<std::pair<double, std::string>> marks_;
  int last_phase_ = -1;
  double next_base_ = 0.0, next_hud_ = 0.0, last_t_ = -1.0;
};

}  // namespace sim
