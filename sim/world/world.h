// The world's state: the celestial bodies, the vessels, the wind, the clock and the host log.
//
// Everything the layers above (physics, scenario, input, output, the host interface) read and move
// lives here; the world itself calls no module and knows no layer above it. Simulation (the owner
// that adds the modules and the step) is a World.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "sim/world/atmosphere.h"
#include "sim/world/input_error.h"
#include "sim/world/named_list.h"
#include "sim/world/records.h"
#include "sim/world/turbulence.h"

namespace sim {

struct DynamicsWork;

class World {
 public:
  explicit World(std::uint64_t seed) : seed_(seed), rng_(seed) {}

  // The Sun and the Earth, with the Earth's bases from config_dir/planets/Earth.cfg
  // ("NAME = longitude latitude" in degrees, between BEGIN_BASES and END_BASES).
  void create_solar_system(const std::filesystem::path& config_dir);

  std::vector<std::unique_ptr<Body>>& bodies() { return bodies_; }
  Body* body(std::string_view name);
  // The vessels in the order they were made; by name in constant time (named_list.h).
  NamedList<HostVessel>& vessels() { return vessels_; }
  const NamedList<HostVessel>& vessels() const { return vessels_; }
  HostVessel* vessel(std::string_view name) const { return vessels_.find(name); }
  HostVessel* focus() { return focus_; }
  const HostVessel* focus() const { return focus_; }
  std::vector<WindLayer>& wind() { return wind_; }
  const std::vector<WindLayer>& wind() const { return wind_; }
  // The scenario's turbulence (off without a TURBULENCE line) and the run's seed its noise starts from.
  TurbulenceSetting& turbulence() { return turbulence_; }
  const TurbulenceSetting& turbulence() const { return turbulence_; }
  std::uint64_t seed() const { return seed_; }
  // The scenario's description (the text between BEGIN_DESC and END_DESC).
  const std::string& description() const { return description_; }

  double time() const { return simt_; }
  double mjd() const;
  double start_mjd() const { return mjd0_; }
  double last_dt() const { return last_dt_; }
  double time_acceleration() const { return time_accel_; }
  double rand_uniform();

  std::vector<std::string>& log() { return log_; }
  const std::vector<std::string>& log() const { return log_; }
  void write_log(const std::string& line);
  // Counts and logs (once per vessel and operation) a non-finite number handed to the host.
  void report_nonfinite(const HostVessel* v, const char* operation);
  int nonfinite_calls() const { return nonfinite_calls_; }
  // The first vessel whose position, velocity, attitude or rotation is not finite, if any.
  const HostVessel* nonfinite_vessel() const;

  HostVessel& vessel_of(OBJHANDLE h) const { return *static_cast<HostVessel*>(h); }
  HostVessel& vessel_of(const VESSEL* v) const { return vessel_of(v->GetHandle()); }
  // The texture record of a name (one per name and kind, made on first use).
  SURFHANDLE texture(const std::string& name, bool particle);

  // Scratch memory the physics keeps with the world (opaque here; see sim/physics/dynamics.h).
  std::shared_ptr<DynamicsWork>& physics_scratch() { return dynamics_work_; }

 protected:
  std::vector<std::unique_ptr<Body>> bodies_;
  NamedList<HostVessel> vessels_;
  std::vector<std::unique_ptr<HostTexture>> textures_;
  std::vector<WindLayer> wind_;
  TurbulenceSetting turbulence_;
  HostVessel* focus_ = nullptr;
  double simt_ = 0.0;
  double simt_carry_ = 0.0;  // rounding carried by the compensated time sum
  double mjd0_ = 51544.5;
  double last_dt_ = 0.0;
  double time_accel_ = 1.0;
  std::uint64_t seed_;
  std::mt19937_64 rng_;
  std::vector<std::string> log_;
  std::unordered_set<std::string> nonfinite_seen_;  // vessel/operation pairs already logged
  int nonfinite_calls_ = 0;
  std::string description_;
  std::shared_ptr<DynamicsWork> dynamics_work_;
};

}  // namespace sim
