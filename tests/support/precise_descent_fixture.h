// The rocket the precise guidance's law tests fly: its descent input after the glide.
#pragma once

#include <cmath>

#include "tarvon_kx7/guidance/precise_laws.h"

namespace precise_fixture {

constexpr double g0 = 9.81;

inline bool finite(const VECTOR3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A rocket after the glide: 145 t, three engines of 2 MN, the reserve of 25 t.
inline descent_input rocket(double h_m, VECTOR3 vel, VECTOR3 target_rel = _V(0, 0, 0)) {
  descent_input in{};
  in.has_target = true;
  in.divert_allowed = true;
  in.target_rel_m = target_rel;
  in.groundspeed_m_s = vel;
  in.nose_dir = _V(0, 1, 0);
  in.clearance_m = h_m;
  in.mass_kg = 145000.0;
  in.gravity_m_s2 = g0;
  in.thrust_max_n = 6.0e6;
  in.propellant_kg = 25000.0;
  in.isp_m_s = 3250.0;
  in.main_level = 0.3;
  in.simdt_s = 0.02;
  return in;
}

}  // namespace precise_fixture
