// Small angle and level helpers shared by the rocket's laws: guidance, attitude control and landings.
#pragma once

#include <algorithm>
#include <cmath>

#include "host/vecmat.h"

// acos with its argument kept within [-1, 1], so that rounding cannot make it undefined.
inline double clamped_acos(double x) { return std::acos(std::clamp(x, -1.0, 1.0)); }

// An angle brought into [-pi, pi] by one turn at most: every angle the laws wrap (an atan2, or a sum of
// an angle in [0, 2 pi] and leads of a few tens of degrees) lies within one turn of that range.
inline double wrap_pi(double a_rad) {
  if (a_rad > PI) a_rad -= PI2;
  if (a_rad < -PI) a_rad += PI2;
  return a_rad;
}

// An angle brought into [0, 2 pi] by one turn at most: 2 pi added once if negative, then taken off
// once if above 2 pi.
inline double wrap_2pi(double a_rad) {
  if (a_rad < 0.0) a_rad += PI2;
  if (a_rad > PI2) a_rad -= PI2;
  return a_rad;
}

// Azimuth of a horizon vector (x east, z north), from north towards east, in [0, 2 pi]; 0 for a
// vertical vector.
inline double azimuth_rad(const VECTOR3& v) { return wrap_2pi(std::atan2(v.x, v.z)); }

// Moves a level towards its target by at most rate_1_s x dt_s; the last step is cut to the target.
inline double slew_level(double level, double target, double rate_1_s, double dt_s) {
  const double step = rate_1_s * dt_s;
  if (target > level) return std::min(level + step, target);
  if (target < level) return std::max(level - step, target);
  return level;
}
