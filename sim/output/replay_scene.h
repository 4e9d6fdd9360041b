// The 3D scene of a flight as the replay page and the live cockpit draw it: the focus vessel's shape
// from its own configuration, the other vessels as blocks with their lights, all placed in metres
// east, north and up of an origin on the surface.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/output/flight_phase.h"
#include "sim/world/world.h"

namespace sim {

// A vector as a JSON array; non-finite components (never expected) as 0, so the page stays JSON.
nlohmann::json json_vec(const VECTOR3& v);

// Whether t is one of v's main engines.
bool in_main_group(const HostVessel& v, const HostThruster* t);

// The indices of the thrusters the scene draws: the main engines, and every other thruster that shows
// a flame (the RCS).
std::vector<int> drawn_thrusters(const HostVessel& v);

// The scene's origin on a body's surface, and the flat map of the surface around it.
struct SceneOrigin {
  double lon_deg = 0.0, lat_deg = 0.0;
  double radius_m = 0.0;
  std::string name;  // the vessel or base it stands on, empty for a bare point

  double east_m(double lon_deg_of) const;
  double north_m(double lat_deg_of) const;
};

// The focus vessel at one moment as the scene shows it.
struct SceneSample {
  double t, lon_deg, lat_deg, alt_m, heading_deg, pitch_deg, bank_deg, vspeed, hspeed, main_level;
  int engines;
  double propellant_kg;
  int phase;
  std::vector<int> thruster_pct;   // the drawn thrusters' levels, percent
  std::vector<double> anim;        // animation states
  std::optional<double> gust_m_s;  // in turbulence: the speed of the gust it flies through
};

// The focus vessel v now (its drawn thrusters and their flames as for thruster_percent below).
SceneSample scene_sample(World& world, const HostVessel& v, FlightPhase phase, const std::vector<int>& drawn,
                         std::vector<std::pair<double, double>>& flames);

// The sample as the page reads it, appended to out: [t, east, north, up, heading, pitch, bank,
// vspeed, hspeed, main, engines, propellant, phase, [thruster %], [animation states]] and, in
// turbulence, the gust's speed after them, each number at the trace's precision (the JSON library
// would print every double in full).
void append_sample_row(std::string& out, const SceneSample& x, const SceneOrigin& origin);

// The drawn thrusters' levels in percent, 0 for one without a flame now (the module takes an engine's
// flames away when it runs with fewer engines); engines: how many main engines show. flames keeps the
// longest and widest flame seen of each.
std::vector<int> thruster_percent(const HostVessel& v, const std::vector<int>& drawn,
                                  std::vector<std::pair<double, double>>& flames, int& engines);

// The focus vessel's shape: body radius from its cross-section along z, length from its touchdown and
// attachment points and engines, the flaps (rotations that move on their own) and legs (a rotation
// carrying a translation), the drawn thrusters with their flames' sizes (length, width in m).
nlohmann::json focus_geometry(const HostVessel& v, const std::vector<int>& drawn,
                              const std::vector<std::pair<double, double>>& flames);

// A vessel's lights in the order the scene draws them: beacons that have a position, then spotlights;
// 1 on, 0 off.
std::vector<int> lights_of(const HostVessel& v);

// The origin at the target (a vessel or a base of body, by name), or at lon_deg, lat_deg when there
// is no target of that name.
SceneOrigin scene_origin(World& world, const Body& body, const std::string& target_name, double lon_deg,
                         double lat_deg);

// Another vessel of the scene: name, class, position from the origin, attitude, its block (its own
// points: origin, touchdown and attachment points) and its beacons and spotlights.
nlohmann::json other_vessel_json(World& world, const HostVessel& o, const SceneOrigin& origin);

// The Sun's height above the horizon at the vessel in degrees (the page draws day or night); none
// without a Sun other than the vessel's body.
std::optional<double> sun_elevation_deg(World& world, const HostVessel& v);

}  // namespace sim
