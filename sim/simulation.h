// The headless host: a world of celestial bodies and vessels (sim/world/), the vessel modules that
// drive them (sim/plugins/), the crew's input (sim/input/), and the frame loop that flies them
// (sim/physics/). Simulation owns these and ties them together; docs/architecture.md draws the
// layers.
//
// One Simulation is the current host at a time (the interface's free functions in sim/host_api/
// act on it). Tests, benchmarks, fuzz targets and the command line use this API (and, for the
// arithmetic alone, sim/world/frames.h and sim/physics/force_laws.h); modules only see the vessel
// interface.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "sim/input/crew_input.h"
#include "sim/output/hud.h"
#include "sim/plugins/modules.h"
#include "sim/world/world.h"

namespace sim {

struct Options {
  std::filesystem::path modules_dir;  // modules (*.so) and class configurations (*.cfg)
  std::filesystem::path config_dir;   // planet and base data
  std::uint64_t seed = 1;
};

// Default folders of this build.
std::filesystem::path default_modules_dir();
std::filesystem::path default_config_dir();

// A world (its state: bodies, vessels, clock, log; see sim/world/world.h) with its modules, its
// crew input and its step.
class Simulation : public World {
 public:
  explicit Simulation(Options opts = {});
  ~Simulation();
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  // The simulation the interface's free functions act on (inline: every call of the interface
  // asks for it).
  static Simulation* current() { return current_; }
  // Makes s the current simulation; returns the one that was.
  static Simulation* swap_current(Simulation* s) {
    Simulation* was = current_;
    current_ = s;
    return was;
  }

  // --- Loading ---
  // Parses a scenario, loads its modules, creates its vessels (class caps, saved state), restores
  // attachments and runs post-creation. Throws InputError; nothing is left half-created.
  void load_scenario_file(const std::filesystem::path& file);
  void load_scenario_text(std::string_view text, const std::string& filename = "<scenario>");

  // Creates a vessel whose interface object comes from make(handle) instead of a module (test
  // vessels), at rest in the global frame at pos, and runs its clbkSetClassCaps. destroy deletes
  // the object when the simulation ends.
  HostVessel& create_vessel(const std::string& name, Body* ref, const VECTOR3& global_pos,
                            const std::function<VESSEL*(OBJHANDLE)>& make,
                            const std::function<void(VESSEL*)>& destroy);

  // --- Running ---
  // One frame of length dt: crew input, the host's attitude modes, the modules' clbkPreStep,
  // forces and integration with ground contact, the environment, clbkPostStep.
  void step(double dt);

  // --- Crew input (applied to the focus vessel; sim/input/) ---
  // Press and release a key: clbkConsumeBufferedKey, host default handling when not consumed.
  void press_key(DWORD key, bool ctrl = false, bool shift = false, bool alt = false);
  // Hold a key down in the direct key state for the given simulated time.
  void hold_key(DWORD key, double seconds, bool ctrl = false, bool shift = false) {
    input_.hold_key(key, simt_ + seconds, ctrl, shift);
  }
  // Confirm the open input box with text; false if no box was open or the callback refused it.
  bool type_text(const std::string& text);
  void set_focus(const std::string& vessel_name);
  void set_joystick(double pitch, double yaw, double bank) { input_.set_joystick(pitch, yaw, bank); }
  void set_time_acceleration(double x) { time_accel_ = x; }
  void set_navmode(HostVessel& v, int mode, bool on);
  void set_afcmode(HostVessel& v, DWORD mode) { v.adctrl_mode = mode; }
  const InputBox& input_box() const { return input_.input_box(); }
  CrewInput& input() { return input_; }
  // Draws the vessel's HUD on a W x H surface and returns what it drew (sim/output/hud.h).
  std::vector<HudText> draw_hud(HostVessel& v, int W, int H);

  // --- Output ---
  std::string save_scenario_text();
  void save_scenario_file(const std::filesystem::path& file);
  nlohmann::json dump() const;
  // One vessel's object of the dump.
  nlohmann::json dump_vessel(const HostVessel& v) const;

  const Options& options() const { return opts_; }

  // Attaches child's point to parent's point and places the child; false if either is taken.
  bool attach(HostVessel& parent, HostAttachment* parent_point, HostVessel& child,
              HostAttachment* child_point);
  bool detach(HostVessel& parent, HostAttachment* parent_point, double vel);

  // File and line of the scenario line a vessel is reading now (for error messages).
  std::string current_scenario_file() const {
    return reading_file_ != nullptr ? *reading_file_ : std::string();
  }
  int current_scenario_line() const { return reading_line_ != nullptr ? *reading_line_ : 0; }

 private:
  static inline Simulation* current_ = nullptr;

  void unload();

  Options opts_;
  ModuleSet modules_;
  CrewInput input_;
  const std::string* reading_file_ = nullptr;
  const int* reading_line_ = nullptr;
};

}  // namespace sim
