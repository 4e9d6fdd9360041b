#include <algorithm>
#include <cmath>

#include "tarvon_kx7/guidance/landing_laws.h"
#include "tarvon_kx7/guidance/precise_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"

namespace {

VECTOR3 horizontal(const VECTOR3& v) { return _V(v.x, 0.0, v.z); }

// Upward net acceleration that turns descent speed s into the touchdown speed over h (h > 0). A
// rocket going up (s < 0) gets a negative figure: it is to come down.
double plan_net_accel(double s_m_s, double h_m) {
  const double td = kx7::pd_touchdown_m_s;
  return (s_m_s * std::fabs(s_m_s) - td * td) / (2.0 * h_m);
}

// Thrust acceleration the plans may count on: all engines, within the acceleration cap.
double usable_accel(double thrust_max_n, double mass_kg) {
  if (!(mass_kg > 0.0) || !(thrust_max_n > 0.0)) return 0.0;
  return std::min(thrust_max_n / mass_kg, kx7::burn_accel_cap_m_s2);
}

}  // namespace

descent_plan descent_vertical_plan(double h_m, double vy_m_s) {
  descent_plan p{};
  const double td = kx7::pd_touchdown_m_s;
  p.descent_m_s = -vy_m_s;
  p.plan_height_m = std::max(h_m, kx7::pd_min_plan_height_m);
  p.net_accel_m_s2 = plan_net_accel(p.descent_m_s, p.plan_height_m);
  // Mean speed of a constant deceleration is the mean of its end speeds.
  p.t_go_s = 2.0 * p.plan_height_m / std::max(p.descent_m_s + td, td);
  const double up = kx7::pd_upright_height_m;
  double t_up = 0.0;
  if (p.plan_height_m > up) {
    const double s_up = std::sqrt(std::max(td * td + 2.0 * p.net_accel_m_s2 * up, 0.0));
    t_up = (p.plan_height_m - up) / std::max(0.5 * (p.descent_m_s + s_up), td);
  }
  p.t_go_upright_s = std::max(t_up, kx7::pd_min_time_to_go_s);
  return p;
}

double descent_tilt_limit_rad(double h_m) {
  const double up = kx7::pd_upright_height_m, hi = kx7::pd_tilt_high_height_m;
  double deg;
  if (h_m >= hi)
    deg = kx7::pd_tilt_max_deg;
  else if (h_m >= up)
    deg = kx7::pd_tilt_mid_deg + (kx7::pd_tilt_max_deg - kx7::pd_tilt_mid_deg) * (h_m - up) / (hi - up);
  else
    deg = kx7::pd_tilt_low_deg + (kx7::pd_tilt_mid_deg - kx7::pd_tilt_low_deg) * std::max(h_m, 0.0) / up;
  return deg * RAD;
}

double descent_cone_height_m(double r_m) {
  return std::clamp((r_m - kx7::pd_cone_edge_m) * kx7::pd_cone_slope, 0.0, kx7::pd_cone_max_m);
}

VECTOR3 zem_zev_accel(const VECTOR3& rel_pos_m, const VECTOR3& vel_m_s, double t_go_s) {
  const double t = std::max(t_go_s, kx7::pd_min_time_to_go_s);
  return horizontal(rel_pos_m) * (-6.0 / (t * t)) - horizontal(vel_m_s) * (4.0 / t);
}

VECTOR3 limit_horizontal_accel(const VECTOR3& a_h, double vertical_thrust_accel, double tilt_limit_rad,
                               double thrust_accel_max) {
  const double a_v = std::max(vertical_thrust_accel, 0.0);
  const double by_tilt = std::tan(std::clamp(tilt_limit_rad, 0.0, 80.0 * RAD)) * a_v;
  const double by_thrust = std::sqrt(std::max(thrust_accel_max * thrust_accel_max - a_v * a_v, 0.0));
  const double cap = std::min(by_tilt, by_thrust);
  const VECTOR3 h = horizontal(a_h);
  const double len = length(h);
  return len > cap && len > 0.0 ? h * (cap / len) : h;
}

double propellant_delta_v_m_s(double isp_m_s, double mass_kg, double propellant_kg) {
  const double dry = mass_kg - propellant_kg;
  if (!(isp_m_s > 0.0) || !(dry > 0.0) || !(propellant_kg > 0.0)) return 0.0;
  return isp_m_s * std::log(mass_kg / dry);
}

descent_command powered_descent_law(const descent_input& in) {
  descent_command c{};
  c.gear_state = in.gear_state;
  const double g = in.gravity_m_s2;
  const double a_full = in.mass_kg > 0.0 && in.thrust_max_n > 0.0 ? in.thrust_max_n / in.mass_kg : 0.0;
  const double a_use = usable_accel(in.thrust_max_n, in.mass_kg);
  const double h = in.clearance_m;
  const VECTOR3 rel = in.has_target ? horizontal(in.target_rel_m) * -1.0 : _V(0, 0, 0);
  const VECTOR3 v_h = horizontal(in.groundspeed_m_s);

  // Vertical plan, first with the cone; the divert and the cone only while the propellant covers
  // the vertical plan with its reserve on top of the divert's speed.
  const double cone = in.has_target ? descent_cone_height_m(length(rel)) : 0.0;
  descent_plan plan = descent_vertical_plan(h - cone, in.groundspeed_m_s.y);
  const double need_m_s = std::max(plan.descent_m_s, 0.0) + g * plan.t_go_s + length(v_h);
  c.divert = in.has_target && propellant_delta_v_m_s(in.isp_m_s, in.mass_kg, in.propellant_kg) >=
                                  kx7::pd_reserve_factor * need_m_s;
  if (!c.divert && cone > 0.0) plan = descent_vertical_plan(h, in.groundspeed_m_s.y);
  c.plan = plan;

  const double a_v = std::clamp(g + plan.net_accel_m_s2, 0.0, a_use);
  VECTOR3 a_h = c.divert ? zem_zev_accel(rel, v_h, plan.t_go_upright_s)
                         : v_h * (-kx7::pd_retro_velocity_gain / plan.t_go_upright_s);
  a_h = limit_horizontal_accel(a_h, a_v, descent_tilt_limit_rad(h), kx7::pd_thrust_margin * a_use);
  c.accel_m_s2 = _V(a_h.x, a_v, a_h.z);
  const double a_len = length(c.accel_m_s2);
  c.thrust_dir = a_len > 0.0 ? c.accel_m_s2 / a_len : _V(0, 1, 0);

  // Level for the asked acceleration. While the axis is still far from its goal (the flip from belly
  // first), thrust along it goes astray: only its share along the goal, but enough for the gimbals.
  double level = a_full > 0.0 ? a_len / a_full : 0.0;
  const double cos_err = dotp(unit(in.nose_dir), c.thrust_dir);
  if (cos_err < std::cos(kx7::pd_flip_angle_deg * RAD))
    level = std::max(level * std::max(cos_err, 0.0), kx7::pd_flip_level);
  level = std::clamp(level, kx7::pd_min_level, 1.0);
  c.level = std::clamp(slew_level(in.main_level, level, kx7::pd_level_slew_1_s, in.simdt_s), 0.0, 1.0);

  if (h < kx7::pd_gear_height_m && in.gear_state < 2) c.gear_state = 1;
  c.aero_off = h < kx7::pd_hover_height_m;
  return c;
}

bool descent_ignition(const descent_input& in) {
  const double h = in.clearance_m;
  if (h > kx7::pd_max_ignite_height_m) return false;
  const double s = -in.groundspeed_m_s.y;
  const double h_after_flip = h - std::max(s, 0.0) * kx7::pd_flip_time_s;
  if (h_after_flip <= kx7::pd_min_plan_height_m) return true;
  const double g = in.gravity_m_s2;
  const double a_margin = kx7::pd_thrust_margin * usable_accel(in.thrust_max_n, in.mass_kg);
  const double net = plan_net_accel(s, h_after_flip);
  if (net >= kx7::pd_ignite_share * (a_margin - g)) return true;
  if (!in.has_target) return false;

  const VECTOR3 v_h = horizontal(in.groundspeed_m_s);
  const VECTOR3 rel = horizontal(in.target_rel_m) * -1.0 + v_h * kx7::pd_flip_time_s;
  const descent_plan plan = descent_vertical_plan(h_after_flip, in.groundspeed_m_s.y);
  const double a_v = std::max(g + std::max(net, 0.0), 0.0);
  const VECTOR3 want = zem_zev_accel(rel, v_h, plan.t_go_upright_s);
  const double bound = length(limit_horizontal_accel(_V(1e9, 0, 0), a_v, kx7::pd_tilt_max_deg * RAD, a_margin));
  return length(want) >= kx7::pd_ignite_divert_share * bound;
}
