#include <algorithm>
#include <cmath>

#include "tarvon_kx7/guidance/landing_laws.h"
#include "tarvon_kx7/model/rocket_math.h"
#include "tarvon_kx7/tarvon_kx7.h"

retro_landing_command retro_landing_law(const retro_landing_input& in) {
  retro_landing_command c{};
  c.gear_state = in.gear_state;
  c.retro_landing = in.retro_landing;

  // Thrust axis against the velocity, leaned a little further from the vertical against the drift.
  // Where the lean axis has no direction (vertical motion) no lean applies; at rest the axis is
  // held straight up.
  const VECTOR3& g = in.groundspeed_m_s;
  const VECTOR3 v = unit(g);
  const VECTOR3 k{-v.z, 0.0, v.x};
  const double lean_rad = std::min(kx7::retro_lean_gain * clamped_acos(-v.y), kx7::retro_lean_max_deg * RAD);
  VECTOR3 w = length(k) > 1e-9 ? mul(axis_rotation(unit(k), lean_rad), v) : v;
  if (length(w) == 0.0) w = VECTOR3{0, -1, 0};
  c.goal_dir = unit(-w);

  const double g0 = in.mass_kg > 0.0 ? in.weight_n / in.mass_kg : 0.0;
  const double h = in.alt_ground_m - kx7::retro_leg_ref_m;
  c.height_m = h;
  const double a_max = in.mass_kg > 0.0 ? 3.0 * in.engine_max_n / in.mass_kg : 0.0;
  const double a_ign = in.engine_count > 0 ? a_max / in.engine_count : a_max;

  if (h < kx7::retro_gear_height_m && in.gear_state != 2) c.gear_state = 1;

  // Ignition once the distance to stop at the deceleration of one engine's share exceeds the height.
  // Without thrust there is no stopping distance to compare.
  if (a_ign > 0.0 && c.retro_landing == 1 && -0.5 * g.y * std::fabs(g.y) / a_ign > h) c.retro_landing = 2;
  if (c.retro_landing != 2) return c;

  // Constant deceleration to the touchdown speed over the height, plus gravity, through the thrust
  // axis's vertical share. In the last metres a hover: gravity balanced, and a descent still faster
  // than the touchdown speed braked down to it before the feet of the extended legs reach the ground.
  // (The law above reaches the touchdown speed only at its reference height, below the feet; a level
  // that merely balanced gravity here would carry the several metres per second it has at 2 m to the
  // ground.) An axis level or below the horizon gives no lift: the law's negative level becomes the
  // floor above the hover, 0 in it.
  const double c_z = unit(in.nose_dir).y;
  const double vertical_accel_max = c_z * a_max;
  const double v_td = kx7::retro_touchdown_speed_m_s;
  double lambda;
  if (h < kx7::retro_hover_height_m) {
    const double excess = hover_braking_accel(g.y, v_td, in.alt_ground_m - kx7::burn_leg_length_m,
                                              kx7::retro_min_braking_span_m);
    lambda = vertical_accel_max > 0.0 ? (g0 + excess) / vertical_accel_max : 0.0;
  } else {
    const double accel = 0.5 * (g.y * g.y - v_td * v_td) / h + g0;
    lambda = vertical_accel_max > 0.0 ? accel / vertical_accel_max : -1.0;
    if (lambda < 0.0) lambda = kx7::retro_level_floor;
  }
  c.level_set = true;
  c.level = std::clamp(lambda, 0.0, 1.0);
  return c;
}
