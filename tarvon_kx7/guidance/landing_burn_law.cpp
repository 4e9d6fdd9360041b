#include <algorithm>
#include <cmath>

#include "tarvon_kx7/guidance/landing_laws.h"
#include "tarvon_kx7/model/rocket_math.h"
#include "tarvon_kx7/tarvon_kx7.h"

double thrust_accel_cap_level(double mass_kg, double thrust_n) {
  // With no thrust at all the cap has no meaning: leave the level free.
  if (!(thrust_n > 0.0)) return 1.0;
  return std::clamp(kx7::burn_accel_cap_m_s2 * mass_kg / thrust_n, 0.0, 1.0);
}

double level_for_accel(double accel_m_s2, double accel_max_m_s2) {
  if (accel_max_m_s2 > 0.0) return accel_m_s2 / accel_max_m_s2;
  // No thrust to give: ask for all of it when any is wanted, so the figure stays finite.
  return accel_m_s2 > 0.0 ? 1.0 : 0.0;
}

double hover_braking_accel(double vy_m_s, double touchdown_m_s, double span_m, double min_span_m) {
  if (vy_m_s >= -touchdown_m_s) return 0.0;
  return 0.5 * (vy_m_s * vy_m_s - touchdown_m_s * touchdown_m_s) / std::max(span_m, min_span_m);
}

namespace {

// Unit vector along a, or zero where a is too short to give a direction: a cross product of two
// parallel unit vectors is rounding noise, not an axis.
VECTOR3 axis_of(const VECTOR3& a) { return length(a) > 1e-9 ? unit(a) : VECTOR3{0, 0, 0}; }

// Braking law towards a gate: the acceleration (up positive) that turns a vertical speed vy into
// -gate over span_m. The span is kept from reaching 0 or below (a target above the rocket).
double braking_accel(double vy_m_s, double gate_m_s, double span_m) {
  const double e = vy_m_s + gate_m_s;
  return -e * std::fabs(e) / std::max(span_m, kx7::burn_min_braking_span_m);
}

// Upper phase: brake the fall to the gate speed and steer the ground track onto the target.
void upper_phase(const landing_burn_input& in, double g0, double a_max, double cap, double h,
                 landing_burn_command& c) {
  const VECTOR3& p = in.target_rel_m;
  const VECTOR3& g = in.groundspeed_m_s;
  const double r_h = std::hypot(p.x, p.z);
  const double v_h = std::hypot(g.x, g.z);
  const double e_psi = wrap_2pi(azimuth_rad(p) - azimuth_rad(g));

  // The engines cannot pull the rocket down; a demand below zero is left to gravity.
  const double a_v =
      std::max(0.0, g0 + braking_accel(g.y, kx7::burn_upper_gate_m_s, h - kx7::burn_upper_ref_clearance_m));

  // Without horizontal speed the horizontal demand is 0 whatever the time to go.
  double t_go = kx7::burn_min_time_to_go_s;
  if (v_h > 0.0)
    t_go =
        std::max(2.0 * std::cos(e_psi) * (r_h - kx7::burn_stop_margin_m) / v_h, kx7::burn_min_time_to_go_s);
  double a_x = -g.x / t_go, a_z = -g.z / t_go;
  if (r_h > kx7::burn_cross_track_range_m) {
    a_x += std::sin(e_psi) * g.z;
    a_z -= std::sin(e_psi) * g.x;
  }

  // Tilt limit: the horizontal demand never exceeds the vertical one.
  const double a_hor = std::hypot(a_x, a_z);
  if (a_hor > 0.0 && a_v / a_hor < 1.0) {
    a_x *= a_v / a_hor;
    a_z *= a_v / a_hor;
  }

  const VECTOR3 f{a_x, a_v, a_z};
  const double f_len = length(f);
  c.goal_dir = f_len > 0.0 ? f / f_len : VECTOR3{0, 1, 0};
  c.level_target = std::clamp(std::min(level_for_accel(f_len, a_max), cap), 0.0, 1.0);
}

// Lower phase: thrust against the velocity with small tilts, the gear out, and the two-gate
// braking law down to a hover.
void lower_phase(const landing_burn_input& in, double g0, double a_max, double cap, double h,
                 landing_burn_command& c) {
  const VECTOR3& p = in.target_rel_m;
  const VECTOR3& g = in.groundspeed_m_s;
  const double height_m = std::fabs(p.y);
  const VECTOR3 v = unit(g);

  // Tilt from straight retrograde. Where the axis has no direction (velocity along the line of
  // sight or exactly vertical, or no velocity at all) no tilt applies.
  VECTOR3 axis{0, 0, 0};
  double tilt_rad = 0.0;
  if (height_m >= kx7::burn_target_tilt_height_m) {
    const VECTOR3 u = unit(p);
    axis = axis_of(crossp(v, u));
    tilt_rad = std::max(-kx7::burn_tilt_gain * clamped_acos(dotp(v, u)), -kx7::burn_target_tilt_deg * RAD);
  } else if (height_m < kx7::burn_drift_tilt_height_m) {
    axis = axis_of(VECTOR3{v.z, 0.0, -v.x});
    tilt_rad = std::max(-kx7::burn_tilt_gain * clamped_acos(-v.y), -kx7::burn_drift_tilt_deg * RAD);
  }
  if (length(axis) == 0.0) tilt_rad = 0.0;

  if (height_m < kx7::burn_gear_height_m && in.gear_state < 2) c.gear_state = 1;

  VECTOR3 w = tilt_rad != 0.0 ? mul(axis_rotation(axis, tilt_rad), v) : v;
  if (h < kx7::burn_upright_clearance_m || length(w) == 0.0) w = VECTOR3{0, -1, 0};
  c.goal_dir = unit(-w);

  // Vertical demand through the two gates. The last gate's law nears its speed only at its reference
  // clearance, below the hover's start, so the hover brakes a descent still faster than the gate speed
  // down to it over the remaining clearance; otherwise it asks for nothing beyond gravity.
  double d = 0.0;
  if (h < kx7::burn_hover_clearance_m) {
    c.aero_off = true;
    d = hover_braking_accel(g.y, kx7::burn_final_gate_m_s, h, kx7::burn_min_hover_span_m);
  } else if (h < kx7::burn_final_gate_clearance_m) {
    d = braking_accel(g.y, kx7::burn_final_gate_m_s, h - kx7::burn_final_ref_clearance_m);
  } else {
    d = braking_accel(g.y, kx7::burn_lower_gate_m_s, h - kx7::burn_lower_ref_clearance_m);
  }

  // Level for the vertical demand through the thrust axis's tilt, capped, and never below 0: a
  // rocket slower than the gate coasts rather than asking the engines to pull it down.
  const double c_z = std::fabs(unit(in.nose_dir).y);
  const double lambda = level_for_accel(g0 + d, c_z * a_max);
  c.level_target = std::max(0.0, std::min(lambda, cap));
}

}  // namespace

landing_burn_command landing_burn_law(const landing_burn_input& in) {
  landing_burn_command c{};
  c.engine_count = in.engine_count;
  c.gear_state = in.gear_state;
  c.main_level = c.level_target = in.main_level;

  const VECTOR3& p = in.target_rel_m;
  const double height_m = std::fabs(p.y);
  const double h = -p.y - kx7::burn_leg_length_m;
  c.clearance_m = h;

  // Thrust figures of the present count; a count change shows in them from the next step on.
  const double g0 = in.mass_kg > 0.0 ? in.weight_n / in.mass_kg : 0.0;
  const double thrust_n = 3.0 * in.engine_max_n;
  const double a_max = in.mass_kg > 0.0 ? thrust_n / in.mass_kg : 0.0;

  if (height_m < kx7::burn_phase_height_m && in.engine_count == 2 &&
      in.main_level < kx7::burn_one_engine_level) {
    c.engine_count = 1;
    c.engine_count_changed = true;
  } else if (height_m >= kx7::burn_phase_height_m && height_m < kx7::burn_two_engine_height_m &&
             in.main_level < kx7::burn_two_engine_level && in.engine_count > 2) {
    c.engine_count = 2;
    c.engine_count_changed = true;
  }

  const double cap = thrust_accel_cap_level(in.mass_kg, thrust_n);
  if (height_m > kx7::burn_phase_height_m) {
    c.phase = landing_burn_phase::upper;
    upper_phase(in, g0, a_max, cap, h, c);
  } else if (height_m < kx7::burn_phase_height_m) {
    c.phase = landing_burn_phase::lower;
    lower_phase(in, g0, a_max, cap, h, c);
  } else {
    c.phase = landing_burn_phase::none;
    return c;
  }
  c.main_level = slew_level(in.main_level, c.level_target, kx7::level_slew_1_s, in.simdt_s);
  return c;
}
