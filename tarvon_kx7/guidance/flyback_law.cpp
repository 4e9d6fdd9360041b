#include <algorithm>
#include <cmath>

#include "tarvon_kx7/guidance/guidance_laws.h"
#include "tarvon_kx7/guidance/landing_laws.h"
#include "tarvon_kx7/model/rocket_math.h"
#include "tarvon_kx7/tarvon_kx7.h"

namespace {

double clamped_asin(double s) { return std::asin(std::clamp(s, -1.0, 1.0)); }

// Angle of a direction from the downward vertical; a vector without length counts as straight down.
double angle_from_down_rad(const VECTOR3& v) {
  const double len = length(v);
  return len > 0.0 ? clamped_acos(-v.y / len) : 0.0;
}

VECTOR3 unit_or(const VECTOR3& v, const VECTOR3& fallback) {
  const double len = length(v);
  return len > 0.0 ? v / len : fallback;
}

}  // namespace

double flyback_aoa_cmd_rad(double aim_angle_rad, double path_error_rad, bool high) {
  if (high) return kx7::aoa_high_deg * RAD;
  const double theta =
      kx7::aoa_base_deg * RAD - kx7::aoa_aim_gain * aim_angle_rad - kx7::aoa_path_error_gain * path_error_rad;
  if (theta < kx7::aoa_min_deg * RAD) return kx7::aoa_min_deg * RAD;
  if (theta > kx7::aoa_max_deg * RAD) return kx7::aoa_max_deg * RAD;
  return theta;
}

double flyback_trim(double aoa_cmd_rad) {
  return std::clamp((aoa_cmd_rad - kx7::trim_zero_aoa_deg * RAD) / (kx7::trim_span_aoa_deg * RAD), 0.0, 1.0);
}

double flyback_heading_lead_rad(double sin_e_psi, bool high, double gamma_v_rad) {
  // The lead turns against the heading error; high up it shrinks with the sine of the path angle.
  const double lead_max = kx7::heading_lead_max_deg * RAD;
  double lead = clamped_asin(-sin_e_psi);
  if (high) lead = kx7::heading_lead_high_gain * lead * std::sin(gamma_v_rad);
  return std::clamp(lead, -lead_max, lead_max);
}

flyback_aim flyback_aim_point(const VECTOR3& target_m, const VECTOR3& target_wind_m_s,
                              double target_windspeed_m_s) {
  // Aim point below the target, deeper by the head wind expected above it.
  const VECTOR3& p = target_m;
  flyback_aim a{};
  a.aim_m = _V(p.x, p.y - kx7::aim_depth_m, p.z);
  a.beta_rad = azimuth_rad(p);
  if (target_windspeed_m_s > 0.0) {
    const double psi_w = azimuth_rad(target_wind_m_s);
    a.wind_allowance_m = kx7::wind_allowance_s * target_windspeed_m_s * std::cos(psi_w - a.beta_rad);
    a.aim_m.y -= a.wind_allowance_m;
  }
  a.height_m = std::fabs(a.aim_m.y);
  a.high = a.height_m > kx7::aim_height_m;
  return a;
}

flyback_command flyback_law(const flyback_state& s) {
  return flyback_steer(s, flyback_aim_point(s.target_m, s.target_wind_m_s, s.target_windspeed_m_s));
}

flyback_command flyback_steer(const flyback_state& s, const flyback_aim& ap) {
  flyback_command c{};
  const VECTOR3& p = s.target_m;
  const VECTOR3& g = s.groundspeed_m_s;
  const double ground_speed_m_s = length(g);
  const double psi = azimuth_rad(g);  // ground track; north when there is no horizontal motion

  const VECTOR3& aim = ap.aim_m;
  const double beta = ap.beta_rad;
  const double d_w = ap.wind_allowance_m;
  c.wind_allowance_m = d_w;

  const double gamma_v = angle_from_down_rad(g);
  const double gamma_a = angle_from_down_rad(aim);

  // The side of the approach arc: first by north or south, then by the bearing's quadrant.
  int side = s.turn_side;
  if (side == 0) side = p.z <= 0.0 ? 1 : -1;
  const double b_deg = beta * DEG;
  if (b_deg > 180.0 && b_deg < 270.0) side = 1;
  if (b_deg > 270.0 && b_deg < 360.0) side = -1;
  c.turn_side = side;

  // Arc angle. The range the present path covers while losing the height is H tan(gamma_v); a
  // vertical fall covers none, so the path never carries past the target and no arc is flown (q = 1).
  // The arc is flown only high up with the aim line near the vertical.
  const double range_m = std::sqrt(p.x * p.x + p.z * p.z);
  const double height_m = ap.height_m;
  const bool high = ap.high;
  const double tan_gamma_v = std::tan(gamma_v);
  double delta = 0.0;
  if (high && !(gamma_a > kx7::arc_max_aim_angle_deg * RAD)) {
    const double reach_m = height_m * tan_gamma_v;
    const double q = reach_m > 0.0 ? std::clamp(range_m / reach_m, 0.0, 1.0) : (reach_m < 0.0 ? 0.0 : 1.0);
    delta = kx7::arc_gain * side * clamped_acos(q);
  }
  c.arc_rad = delta;

  const double e_psi = wrap_2pi(beta - psi + delta);
  // The flight-path error steers the final phase only (high up the command is fixed).
  const double e_gamma = high ? 0.0 : gamma_a - gamma_v * std::cos(e_psi);

  // Heading lead, and the turn of the nose about the airflow.
  double rho = flyback_heading_lead_rad(std::sin(e_psi), high, gamma_v) - e_psi;

  const double v_h = std::sqrt(g.x * g.x + g.z * g.z);

  // Crosswind at the rocket, in the final phase only: the nose turns against the drift it gives, the
  // more the stronger the wind is against the ground speed. Without ground speed there is no drift
  // to fix (a turn of 0).
  if (!high) {
    double cross = 0.0;
    if (ground_speed_m_s > 0.0) {
      const double psi_l = azimuth_rad(s.local_wind_m_s);
      cross =
          -kx7::crosswind_gain_deg * RAD * (s.local_windspeed_m_s / ground_speed_m_s) * std::sin(psi - psi_l);
    }
    rho += std::clamp(cross, -kx7::crosswind_max_deg * RAD, kx7::crosswind_max_deg * RAD);
    c.low = true;
  }

  c.guid_out[0] = beta;
  c.guid_out[1] = psi;
  c.guid_out[2] = range_m;
  c.guid_out[3] = std::fabs(p.y) * tan_gamma_v;

  const double theta = flyback_aoa_cmd_rad(gamma_a, e_gamma, high);
  c.aoa_cmd_rad = theta;
  c.trim = flyback_trim(theta);

  // Nose goal: the airflow pitched up by theta in its vertical plane, then turned about the airflow by
  // rho. Without airspeed the airflow counts as straight down. A vertical airflow has no vertical plane
  // of its own: take the one of the ground track psi, the limit of an airflow leaning towards it.
  const VECTOR3 a = unit_or(s.airspeed_m_s, _V(0.0, -1.0, 0.0));
  // The ground track's plane is formed only when the airflow's own is missing.
  const VECTOR3 k_air = _V(-a.z, 0.0, a.x);
  const double k_air_len = length(k_air);
  const VECTOR3 k = k_air_len > 0.0 ? k_air / k_air_len : _V(-std::cos(psi), 0.0, std::sin(psi));
  const VECTOR3 f = unit_or(mul(axis_rotation(k, theta), a), a);
  rho = wrap_pi(rho);
  c.turn_rad = rho;
  c.nose_goal = unit_or(mul(axis_rotation(a, rho), f), f);

  c.hand_over = (kx7::handover_lookahead_s * v_h + d_w > range_m && length(p) < kx7::handover_max_range_m) ||
                -p.y < kx7::handover_height_m;
  return c;
}
