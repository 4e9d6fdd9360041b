// The pad's light rule: day or night at the pad, and whether a vessel near it calls for the
// floodlight.
#pragma once

#include <cmath>

#include "dorrick/pad_constants.h"

enum class pad_sky { night, day, horizon };

// From the height of the Sun in the pad's frame: below the pad's plane is night.
inline pad_sky sky_at_pad(double sun_local_y) {
  if (sun_local_y < 0.0) return pad_sky::night;
  if (sun_local_y > 0.0) return pad_sky::day;
  return pad_sky::horizon;
}

// r_m: the vessel's position in the pad's frame. A vessel within range counts when it is above the
// minimum height (and below the maximum), or lower than that and close to the pad's centre
// horizontally. Exactly at the minimum height it does not count.
inline bool vessel_calls_for_light(const VECTOR3& r_m) {
  const double d = std::sqrt(r_m.x * r_m.x + r_m.y * r_m.y + r_m.z * r_m.z);
  const double h = r_m.y;
  const double s = std::sqrt(r_m.x * r_m.x + r_m.z * r_m.z);
  if (!(d <= pad_k::approach_range_m)) return false;
  if (h > pad_k::approach_min_height_m && h < pad_k::approach_max_height_m) return true;
  return h < pad_k::approach_min_height_m && s < pad_k::ground_radius_m;
}

// offset_m: the vessel's position less the pad's, in the global frame. True when the vessel lies
// so far beyond the approach range that vessel_calls_for_light is false for it in any frame the
// pad may have: the pad's frame differs from the global one by a rotation, which keeps lengths
// (to rounding, some 1e-15 of them), and the quarter of margin is far more than any rounding.
// Not a number gives false (such a vessel goes to the exact test); a length whose square
// overflows is beyond the range in every frame.
inline bool surely_beyond_approach_range(const VECTOR3& offset_m) {
  constexpr double bound_m = 1.25 * pad_k::approach_range_m;
  return offset_m.x * offset_m.x + offset_m.y * offset_m.y + offset_m.z * offset_m.z > bound_m * bound_m;
}

// N: shown (0) and hidden (1) swap; any other value stays as it is.
inline int toggled_mesh_hidden(int mesh_hidden) {
  if (mesh_hidden == 0) return 1;
  if (mesh_hidden == 1) return 0;
  return mesh_hidden;
}
