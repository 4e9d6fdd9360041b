#include "sim/world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/world/finite.h"

namespace sim {

namespace {

// World constants.
constexpr double kSunMass = 1.98855e30;        // kg
constexpr double kSunRadius = 6.96e8;          // m
constexpr double kEarthMass = 5.973698968e24;  // kg
constexpr double kEarthRadius = 6371010.0;     // m
constexpr double kEarthPeriod = 86164.10;      // sidereal rotation period, s
constexpr double kEarthDistance = 1.496e11;    // m, along global +x from the Sun

}  // namespace

void World::create_solar_system(const std::filesystem::path& config_dir) {
  auto sun = std::make_unique<Body>("Sun");
  sun->mass = kSunMass;
  sun->radius = kSunRadius;
  auto earth = std::make_unique<Body>("Earth");
  earth->mass = kEarthMass;
  earth->radius = kEarthRadius;
  earth->rot_period = kEarthPeriod;
  earth->pos = _V(kEarthDistance, 0, 0);
  earth->has_atmosphere = true;
  // Bases of the planet from the project's configuration: "NAME = longitude latitude" (degrees).
  const auto bases_file = config_dir / "planets" / "Earth.cfg";
  if (std::filesystem::exists(bases_file)) {
    int ln = 0;
    bool in_bases = false;
    for (const std::string& line : text_lines(read_file(bases_file))) {
      ++ln;
      const std::string t = trim_copy(line);
      if (t.empty() || t[0] == ';') continue;
      if (t == "BEGIN_BASES") {
        in_bases = true;
      } else if (t == "END_BASES") {
        in_bases = false;
      } else if (in_bases) {
        const auto eq = t.find('=');
        double lon = 0, lat = 0;
        if (eq == std::string::npos || std::sscanf(t.c_str() + eq + 1, "%lf %lf", &lon, &lat) != 2)
          throw InputError(bases_file.string(), ln, "expected 'NAME = longitude latitude'");
        earth->bases.push_back(
            std::make_unique<SurfaceBase>(trim_copy(t.substr(0, eq)), earth.get(), lon * RAD, lat * RAD));
      }
    }
  }
  bodies_.push_back(std::move(sun));
  bodies_.push_back(std::move(earth));
}

namespace {

inline bool state_finite(const HostVessel& v) { return all_finite(v.pos, v.vel, v.omega, v.rot); }

}  // namespace

const HostVessel* World::nonfinite_vessel() const {
  for (const auto& v : vessels_)
    if (!state_finite(*v)) return v.get();
  return nullptr;
}

Body* World::body(std::string_view name) {
  for (auto& b : bodies_)
    if (b->name == name) return b.get();
  return nullptr;
}

double World::mjd() const { return mjd0_ + simt_ / 86400.0; }

void World::write_log(const std::string& line) { log_.push_back(line); }

void World::report_nonfinite(const HostVessel* v, const char* operation) {
  ++nonfinite_calls_;
  const std::string key = (v != nullptr ? v->name : std::string("?")) + "/" + operation;
  if (!nonfinite_seen_.insert(key).second) return;
  write_log("host: refused a non-finite value from vessel '" + (v != nullptr ? v->name : std::string("?")) +
            "' in " + operation);
}

double World::rand_uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_); }

SURFHANDLE World::texture(const std::string& name, bool particle) {
  for (auto& t : textures_)
    if (t->name == name && t->particle == particle) return t.get();
  auto t = std::make_unique<HostTexture>();
  t->name = name;
  t->particle = particle;
  textures_.push_back(std::move(t));
  return textures_.back().get();
}

}  // namespace sim
