#include "sim/output/flight_sample.h"

#include <algorithm>
#include <cmath>

#include "sim/world/atmosphere.h"
#include "sim/world/frames.h"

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

FlightSample flight_sample(const World& world, const HostVessel& v) {
  FlightSample s;
  s.mass_kg = v.mass();
  s.empty_mass_kg = v.empty_mass;
  s.status = status_name(v);
  if (v.ref == nullptr) return s;
  double lng = 0, lat = 0, rad = 0, h = 0, p = 0, b = 0;
  global_to_equ(*v.ref, world.time(), v.pos, lng, lat, rad);
  const MATRIX3 to_horizon = vessel_to_horizon(v);
  hpb_from_attitude(to_horizon, h, p, b);
  s.nose_horizon = {to_horizon.m13, to_horizon.m23, to_horizon.m33};
  const MATRIX3 hb = horizon_basis(*v.ref, v.pos);
  s.groundspeed_horizon_m_s = tmul(hb, groundspeed_global(v));
  s.airspeed_horizon_m_s = tmul(hb, airspeed_global(v, wind_at(world.wind(), altitude_meanrad(v))));
  if (v.gusty) {  // the air moves with the wind plus the vessel's gust, as the aerodynamics take it
    s.gust_horizon_m_s = tmul(hb, v.gust_global);
    s.airspeed_horizon_m_s -= s.gust_horizon_m_s;
  }
  s.lon_deg = lng * DEG;
  s.lat_deg = lat * DEG;
  s.alt_meanrad_m = altitude_meanrad(v);
  s.alt_ground_m = altitude_ground(v);
  s.heading_deg = h * DEG;
  s.pitch_deg = p * DEG;
  s.bank_deg = b * DEG;
  return s;
}

double angle_of_attack_deg(const VECTOR3& nose, const VECTOR3& airspeed_m_s) {
  const double speed = length(airspeed_m_s), nose_len = length(nose);
  if (!(speed > 1e-9) || !(nose_len > 1e-12)) return 0.0;
  return std::acos(std::clamp(dotp(nose, airspeed_m_s) / (speed * nose_len), -1.0, 1.0)) * DEG;
}

}  // namespace sim
