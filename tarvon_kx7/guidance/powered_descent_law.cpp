#include <algorithm>
#include <cmath>

#include "tarvon_kx7/guidance/landing_laws.h"
#include "tarvon_kx7/guidance/precise_laws.h"
#include "tarvon_kx7/model/rocket_math.h"
#include "tarvon_kx7/tarvon_kx7.h"

namespace {

VECTOR3 horizontal(const VECTOR3& v) { return _V(v.x, 0.0, v.z); }

// Thrust acceleration the plans may count on: all engines, within the acceleration cap.
double usable_accel(double thrust_max_n, double mass_kg) {
  if (!(mass_kg > 0.0) || !(thrust_max_n > 0.0)) return 0.0;
  return std::min(thrust_max_n / mass_kg, kx7::burn_accel_cap_m_s2);
}

// Descent speed of the profile where the final part starts.
double upright_speed_m_s() {
  const double td = kx7::pd_touchdown_m_s;
  return std::sqrt(td * td + 2.0 * kx7::pd_final_decel_m_s2 * kx7::pd_upright_height_m);
}

}  // namespace

double descent_profile_speed_m_s(double h_m, double* decel_m_s2) {
  const double td = kx7::pd_touchdown_m_s, up = kx7::pd_upright_height_m;
  const double h = std::max(h_m, 0.0);
  if (h <= up) {
    if (decel_m_s2 != nullptr) *decel_m_s2 = kx7::pd_final_decel_m_s2;
    return std::sqrt(td * td + 2.0 * kx7::pd_final_decel_m_s2 * h);
  }
  if (decel_m_s2 != nullptr) *decel_m_s2 = kx7::pd_brake_decel_m_s2;
  const double s_up = upright_speed_m_s();
  return std::sqrt(s_up * s_up + 2.0 * kx7::pd_brake_decel_m_s2 * (h - up));
}

descent_plan descent_vertical_plan(double h_m, double vy_m_s) {
  descent_plan p{};
  const double td = kx7::pd_touchdown_m_s, up = kx7::pd_upright_height_m;
  p.descent_m_s = -vy_m_s;
  p.plan_height_m = std::max(h_m, 0.0);
  double decel = 0.0;
  p.profile_m_s = descent_profile_speed_m_s(p.plan_height_m, &decel);
  // On the profile the speed falls by decel x s / s_profile per second; off it, the gain pulls the
  // speed back onto it. A rocket slower than the profile is let fall (a negative figure).
  p.net_accel_m_s2 = decel * std::max(p.descent_m_s, 0.0) / p.profile_m_s +
                     kx7::pd_speed_gain_1_s * (p.descent_m_s - p.profile_m_s);
  // Times along the profile: each part at the mean of its end speeds; the braking part starts from
  // the present speed where that is the faster.
  const double s_up = upright_speed_m_s();
  const double h_final = std::min(p.plan_height_m, up);
  const double t_final = 2.0 * h_final / (descent_profile_speed_m_s(h_final, nullptr) + td);
  double t_brake = 0.0;
  if (p.plan_height_m > up)
    t_brake = (p.plan_height_m - up) / (0.5 * (std::max(p.descent_m_s, p.profile_m_s) + s_up));
  p.t_go_s = t_brake + t_final;
  p.t_go_upright_s = std::max(t_brake, kx7::pd_min_time_to_go_s);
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

double axis_min_time_s(double x_m, double v_m_s, double a_m_s2, double v_max_m_s) {
  const double a = std::max(a_m_s2, 1e-3);
  // Where it would stop braking now; from the side it is on, full push towards 0, then full brake.
  const double stop = x_m + v_m_s * std::fabs(v_m_s) / (2.0 * a);
  if (stop == 0.0) return std::fabs(v_m_s) / a;
  // Mirrored so that the push goes towards -x: u is the speed towards 0 (negative: moving away).
  const double x = stop > 0.0 ? x_m : -x_m, u = stop > 0.0 ? -v_m_s : v_m_s;
  const double peak = std::sqrt(std::max(a * x + 0.5 * u * u, 0.0));
  const double cap = std::max(v_max_m_s, 1e-3);
  if (peak <= cap || u > cap) return (2.0 * peak - u) / a;
  // The speed cap cuts the push short: up to the cap, a coast at it, the brake from it.
  const double push_m = (cap * cap - u * u) / (2.0 * a), brake_m = cap * cap / (2.0 * a);
  return (cap - u) / a + std::max(x - push_m - brake_m, 0.0) / cap + cap / a;
}

double bang_bang_divert_time_s(const VECTOR3& rel_pos_m, const VECTOR3& vel_m_s, double accel_bound_m_s2,
                               double speed_max_m_s) {
  // Along the gap and across it, each with the bound's share 1/sqrt 2; the slower axis decides.
  const VECTOR3 r = horizontal(rel_pos_m), v = horizontal(vel_m_s);
  const double r_len = length(r);
  const VECTOR3 along = r_len > 1e-9 ? r / r_len : (length(v) > 1e-9 ? unit(v) : _V(1, 0, 0));
  const VECTOR3 cross = _V(-along.z, 0.0, along.x);
  const double a = accel_bound_m_s2 / std::sqrt(2.0);
  return std::max(axis_min_time_s(r_len, dotp(v, along), a, speed_max_m_s),
                  axis_min_time_s(0.0, dotp(v, cross), a, speed_max_m_s));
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

  // Low down the thrust also stands against the air's steady push (the wind's, mostly), which the
  // feedback below would answer only with a standing miss of push t^2 / 6 (10.7 m per m/s^2 at the
  // least time to go); the tilt limit widens by what that takes.
  VECTOR3 push = _V(0, 0, 0);
  if (h < kx7::pd_disturbance_height_m) {
    push = horizontal(in.disturbance_m_s2);
    const double push_len = length(push);
    if (push_len > kx7::pd_disturbance_max_m_s2) push *= kx7::pd_disturbance_max_m_s2 / push_len;
  }
  double tilt = descent_hold_tilt_limit_rad(h, length(push), g);
  const descent_plan straight_down = descent_vertical_plan(h, in.groundspeed_m_s.y);
  c.delta_v_m_s = propellant_delta_v_m_s(in.isp_m_s, in.mass_kg, in.propellant_kg);
  // The vertical plan is read at the clearance less the glide-slope cone; a rocket still drifting
  // fast is held up as well, so that the drift dies before the legs touch, as far as the tank pays
  // for the hover: beyond that (a strong wind the low tilt cannot stand against, a tank nearly dry)
  // it comes down along the profile with what drift is left rather than hover until it falls.
  const double spare_m_s = c.delta_v_m_s - std::max(-in.groundspeed_m_s.y, 0.0) - g * straight_down.t_go_s;
  const double hold_share =
      descent_drift_hold_share(length(v_h), spare_m_s, std::tan(tilt) * g - length(push), g);
  const double drift_hold =
      hold_share *
      std::clamp(kx7::pd_drift_hold_s * (length(v_h) - kx7::pd_drift_free_m_s), 0.0, kx7::pd_cone_max_m);
  const double cone = std::max(in.has_target ? descent_cone_height_m(length(rel)) : 0.0, drift_hold);
  descent_plan plan = descent_vertical_plan(h - cone, in.groundspeed_m_s.y);
  // Velocity change to finish: the descent speed, and gravity over the longer of the landing
  // straight down with the drift braked, and the divert (bang-bang at the full tilt, as the cone lets
  // it be flown) followed by the profile from where the cone holds the rocket.
  const double a_tilt = std::max(std::tan(kx7::pd_tilt_max_deg * RAD) * g, 1e-3);
  const double t_div_full = in.has_target
                                ? kx7::pd_divert_time_margin *
                                      bang_bang_divert_time_s(rel, v_h, a_tilt, kx7::pd_divert_speed_max_m_s)
                                : 0.0;
  const double h_rest = std::min(h, cone + kx7::pd_upright_height_m);
  const double t_rest = descent_vertical_plan(h_rest, -descent_profile_speed_m_s(h_rest, nullptr)).t_go_s;
  const double straight_m_s =
      std::max(plan.descent_m_s, 0.0) + g * (straight_down.t_go_s + length(v_h) / a_tilt);
  const double need_m_s = std::max(straight_m_s, std::max(plan.descent_m_s, 0.0) + g * (t_div_full + t_rest));
  c.need_m_s = need_m_s;
  // Under way the count is conservative (gravity over the whole bang-bang time at the full tilt); the
  // divert goes on down to a share of it, but never below the landing straight down with a reserve
  // (that count is optimistic for a rocket held up at rest or swinging its axis as it gives up).
  c.reserve_m_s = kx7::pd_straight_reserve * straight_m_s;
  c.divert = in.has_target && in.divert_allowed &&
             c.delta_v_m_s >= std::max(kx7::pd_divert_need_share * need_m_s, c.reserve_m_s);
  if (!c.divert && cone > drift_hold) plan = descent_vertical_plan(h - drift_hold, in.groundspeed_m_s.y);
  // The divert's time to go is the vertical plan's time to the upright height: the fall is never
  // held up for it (hovering costs more than the cone's slower approach).
  const double t_h = plan.t_go_upright_s;
  c.plan = plan;

  VECTOR3 a_h = c.divert ? zem_zev_accel(rel, v_h, t_h) : v_h * (-kx7::pd_retro_velocity_gain / t_h);
  if (hold_share < 1.0) {
    // The hold is not paid for in full: the drift is braked by leaning, within the time left.
    const double t_brake = descent_drift_brake_time_s(plan.t_go_s);
    if (!c.divert) a_h = v_h * -std::max(kx7::pd_retro_velocity_gain / t_h, 1.0 / t_brake);
    tilt = std::max(tilt, descent_drift_brake_tilt_rad(length(v_h), plan.t_go_s, length(push), g));
  }
  // No faster sideways than the divert can still brake, at half the full tilt's acceleration, before
  // the pad (and never beyond the speed cap): beyond that, no push along the motion.
  const double v_len = length(v_h);
  const double v_cap = std::min(kx7::pd_divert_speed_max_m_s, std::sqrt(a_tilt * length(rel)));
  if (v_len > v_cap && dotp(a_h, v_h) > 0.0) a_h -= v_h * (dotp(a_h, v_h) / (v_len * v_len));
  a_h -= push;
  // The vertical thrust follows the profile, but not below what the tilt limit needs for the divert:
  // a rocket let fall while it diverts brakes a little early instead (held up like the drift hold,
  // as far as the tank pays for it). That floor holds at most the weight, and less while the rocket
  // climbs (the speed gain pulls the climb back): at exactly the weight the body's lift in a
  // crosswind would carry it upwards unchecked.
  const double divert_floor = hold_share * length(a_h) / std::tan(std::max(tilt, 1e-3));
  const double floor_cap = g + kx7::pd_speed_gain_1_s * std::min(plan.descent_m_s, 0.0);
  const double a_v =
      std::clamp(std::max(g + plan.net_accel_m_s2, std::min(divert_floor, floor_cap)), 0.0, a_use);
  a_h = limit_horizontal_accel(a_h, a_v, tilt, kx7::pd_thrust_margin * a_use);
  c.accel_m_s2 = _V(a_h.x, a_v, a_h.z);
  const double a_len = length(c.accel_m_s2);
  c.thrust_dir = a_len > 0.0 ? c.accel_m_s2 / a_len : _V(0, 1, 0);

  // Level for the asked acceleration. While the axis is still far from its goal (the flip from belly
  // first), thrust along it goes astray: only its share along the goal, but enough for the gimbals.
  double level = a_full > 0.0 ? a_len / a_full : 0.0;
  const double cos_err = dotp(unit(in.nose_dir), c.thrust_dir);
  c.aligned = cos_err >= std::cos(kx7::pd_flip_angle_deg * RAD);
  // After the flip the axis is off only when it swings under the air's loads: thrust then goes
  // sideways, and no more of it than the gimbals need.
  if (!c.aligned)
    level = std::max(level * std::max(cos_err, 0.0), in.flip_done ? kx7::pd_min_level : kx7::pd_flip_level);
  level = std::clamp(level, kx7::pd_min_level, 1.0);
  c.level = std::clamp(slew_level(in.main_level, level, kx7::pd_level_slew_1_s, in.simdt_s), 0.0, 1.0);

  if (h < kx7::pd_gear_height_m && in.gear_state < 2) c.gear_state = 1;
  c.aero_off = h < kx7::pd_hover_height_m;
  return c;
}

bool descent_ignition(const descent_input& in) {
  const double h = in.clearance_m;
  if (h > kx7::pd_max_ignite_height_m) return false;
  // Light once the profile, entered after the flip, asks to brake: the present speed reaches the
  // profile's speed at the height the rocket will have when thrust points up.
  const double s = -in.groundspeed_m_s.y;
  const double h_after_flip = h - std::max(s, 0.0) * kx7::pd_flip_time_s;
  if (s >= descent_profile_speed_m_s(h_after_flip, nullptr)) return true;
  if (!in.has_target || h > kx7::pd_divert_ignite_height_m) return false;

  // Or once the divert, started after the flip, would need nearly all it may have.
  const double g = in.gravity_m_s2;
  const double a_margin = kx7::pd_thrust_margin * usable_accel(in.thrust_max_n, in.mass_kg);
  const VECTOR3 v_h = horizontal(in.groundspeed_m_s);
  const VECTOR3 rel = horizontal(in.target_rel_m) * -1.0 + v_h * kx7::pd_flip_time_s;
  const descent_plan plan = descent_vertical_plan(h_after_flip, in.groundspeed_m_s.y);
  const VECTOR3 want = zem_zev_accel(rel, v_h, plan.t_go_upright_s);
  const double bound = std::min(std::tan(kx7::pd_tilt_max_deg * RAD) * g, a_margin);
  return length(want) >= kx7::pd_ignite_divert_share * bound;
}
