// A vessel's flight state in surface terms, as the outputs of the host show it (the dump, the
// trace, the run summary and the replay): one computation for all of them.
#pragma once

#include <cmath>
#include <limits>

#include "sim/world/world.h"

namespace sim {

struct FlightSample {
  double lon_deg = 0.0, lat_deg = 0.0;
  double alt_meanrad_m = 0.0, alt_ground_m = 0.0;
  double heading_deg = 0.0, pitch_deg = 0.0, bank_deg = 0.0;
  VECTOR3 groundspeed_horizon_m_s{0, 0, 0};  // east, up, north
  VECTOR3 airspeed_horizon_m_s{0, 0, 0};     // east, up, north; through the wind and the gust
  VECTOR3 gust_horizon_m_s{0, 0, 0};         // east, up, north: the turbulence's gust (0 without)
  VECTOR3 nose_horizon{0, 0, 1};             // the vessel's +z axis: east, up, north
  double mass_kg = 0.0, empty_mass_kg = 0.0;
  const char* status = "flying";  // attached, landed, flying, orbiting
};

// "attached" while the vessel hangs on a parent, otherwise its flight status.
const char* status_name(const HostVessel& v);

// The vessel's sample at the simulation's present time (zeros where it has no reference body).
FlightSample flight_sample(const World& world, const HostVessel& v);

// Angle of attack (deg, 0..180) between a vessel's +z axis (nose) and its motion through the air:
// 0 when it moves nose first, 90 broadside (belly first), 180 tail first. 0 when it does not move
// through the air.
double angle_of_attack_deg(const VECTOR3& nose, const VECTOR3& airspeed_m_s);

// A number as an output line shows it: a non-finite one as nan, whatever its sign.
inline double finite_or_nan(double x) {
  return std::isfinite(x) ? x : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace sim
