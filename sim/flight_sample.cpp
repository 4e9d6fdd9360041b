#include "sim/flight_sample.h"

#include <algorithm>
#include <cmath>

#include "sim/dynamics.h"
#include "sim/frames.h"

namespace sim {

const char* status_name(const HostVessel& v) {
  if (v.parent() != nullptr) return "attached";
  switch (v.status) {
    case FlightStatus::Landed:
      return "landed";
    case FlightStatus::Orbiting:
      return "orbiting";
    default:
      return "flying";
  }
}

FlightSample flight_sample(const Simulation& sim, const HostVessel& v) {
  FlightSample s;
  s.mass_kg = v.mass();
  s.empty_mass_kg = v.empty_mass;
  s.status = status_name(v);
  if (v.ref == nullptr) return s;
  double lng = 0, lat = 0, rad = 0, h = 0, p = 0, b = 0;
  global_to_equ(*v.ref, sim.time(), v.pos, lng, lat, rad);
  hpb_from_attitude(vessel_to_horizon(v), h, p, b);
  const MATRIX3 hb = horizon_basis(*v.ref, v.pos);
  s.groundspeed_horizon_m_s = tmul(hb, groundspeed_global(v));
  s.airspeed_horizon_m_s =
      tmul(hb, airspeed_global(v, wind_at(const_cast<Simulation&>(sim).wind(), altitude_meanrad(v))));
  s.lon_deg = lng * DEG;
  s.lat_deg = lat * DEG;
  s.alt_meanrad_m = altitude_meanrad(v);
  s.alt_ground_m = altitude_ground(v);
  s.heading_deg = h * DEG;
  s.pitch_deg = p * DEG;
  s.bank_deg = b * DEG;
  return s;
}

double angle_of_attack_deg(const HostVessel& v, const VECTOR3& airspeed_horizon_m_s) {
  const double speed = length(airspeed_horizon_m_s);
  if (!(speed > 1e-9) || v.ref == nullptr) return 0.0;
  const MATRIX3 to_horizon = vessel_to_horizon(v);
  const VECTOR3 nose{to_horizon.m13, to_horizon.m23, to_horizon.m33};

  const double c = std::clamp(dotp(nose, airspeed_horizon_m_s) / speed, -1.0, 1.0);
  return std::acos(c) * DEG;
}

}  // namespace sim
