#include <cmath>

#include "tarvon_kx7/guidance/guidance_laws.h"
#include "tarvon_kx7/model/rocket_math.h"
#include "tarvon_kx7/tarvon_kx7.h"

double attitude_rate_limit_rad_s(bool skydive, double alt_mean_m, double main_level, int landing_burn) {
  double m_deg_s = kx7::att_rate_limit_deg_s;
  if (alt_mean_m > kx7::att_high_alt_m) m_deg_s = kx7::att_rate_limit_high_deg_s;
  if (main_level != 0.0)
    m_deg_s =
        skydive ? kx7::skydive_rate_limit_burn_deg_s : main_level * kx7::nose_rate_limit_per_level_deg_s;
  if (!skydive && landing_burn == 1) m_deg_s = kx7::nose_rate_limit_landing_deg_s;
  return m_deg_s * RAD;
}

attitude_capability attitude_capability_nm(const double torque_cap_nm[6], double main_level,
                                           double tvc_thrust_n) {
  attitude_capability c;
  if (main_level != 0.0) {
    const double axis = kx7::tvc_pitch_arm_m * tvc_thrust_n * main_level;
    const double roll = 2.0 * kx7::tvc_roll_arm_m * tvc_thrust_n * main_level;
    c.pitch_pos = c.yaw_pos = std::fabs(axis);
    c.pitch_neg = c.yaw_neg = -std::fabs(axis);
    c.roll_pos = std::fabs(roll);
    c.roll_neg = -std::fabs(roll);
  } else {
    c.pitch_pos = std::fabs(torque_cap_nm[0]);
    c.pitch_neg = -std::fabs(torque_cap_nm[1]);
    c.roll_pos = std::fabs(torque_cap_nm[3]);   // bank right turns +y towards +x: omega.z grows
    c.roll_neg = -std::fabs(torque_cap_nm[2]);  // bank left
    c.yaw_pos = std::fabs(torque_cap_nm[4]);
    c.yaw_neg = -std::fabs(torque_cap_nm[5]);
  }
  return c;
}

double attitude_step_accel_rad_s(double cap_nm, double inertia_m2, double mass_kg, double simdt_s) {
  const double a = cap_nm / (inertia_m2 * mass_kg) * simdt_s;
  return std::isfinite(a) ? a : 0.0;
}

namespace {

// Command for a rate error (rad/s) about an axis of inertia inertia_m2: the error over the step
// acceleration the capability on the side of its sign gives, at most 1. No capability on that side
// gives no command.
double rate_command(double error, double cap_pos_nm, double cap_neg_nm, double inertia_m2,
                    const attitude_state& s) {
  const double cap_nm = error > 0.0 ? cap_pos_nm : cap_neg_nm;
  const double a = attitude_step_accel_rad_s(cap_nm, inertia_m2, s.mass_kg, s.simdt_s);
  if (a == 0.0) return 0.0;
  const double u = error / a;
  return u > 1.0 ? 1.0 : u;
}

// The goal normalised; false when it has no finite length.
bool unit_goal(const VECTOR3& goal, VECTOR3& d) {
  const double len = length(goal);
  if (!(len > 0.0) || !std::isfinite(len)) return false;
  d = goal / len;
  return true;
}

// No turn demanded about any axis; the goal as given.
attitude_command no_command(const VECTOR3& goal) {
  attitude_command c{};
  c.goal = goal;
  return c;
}

}  // namespace

attitude_command point_nose_law(const attitude_state& s) {
  attitude_command c = no_command(s.goal);
  VECTOR3 d;
  if (!unit_goal(s.goal, d)) return c;
  c.goal = d;

  const double axis_len = std::sqrt(d.x * d.x + d.y * d.y);
  if (axis_len == 0.0) return c;  // straight ahead or behind: no axis to turn about
  const double ax = d.y / axis_len, ay = -d.x / axis_len;

  const double limit = attitude_rate_limit_rad_s(false, s.alt_mean_m, s.main_level, s.landing_burn);
  const double theta = std::fabs(clamped_acos(d.z));
  double rate = s.alt_mean_m < kx7::att_high_alt_m ? theta : kx7::nose_high_alt_gain * theta;
  if (rate > limit) rate = limit;

  const double ex = ax * rate - s.omega_rad_s.x;
  const double ey = ay * rate - s.omega_rad_s.y;
  const double e = std::sqrt(ex * ex + ey * ey);
  if (e == 0.0) return c;

  const attitude_capability cap = attitude_capability_nm(s.torque_cap_nm, s.main_level, s.tvc_thrust_n);
  auto weighted = [&](double err, double c_pos, double c_neg, double inertia) {
    double u = rate_command(err * std::fabs(err / e), c_pos, c_neg, inertia, s);
    return u < kx7::nose_min_command ? 0.0 : u;
  };

  const double up = weighted(ex, cap.pitch_pos, cap.pitch_neg, kx7::pmi_m2.x);
  if (ex > 0.0) {
    c.pitch_up = up;
    c.ctrl_pitch = up;
  } else if (ex < 0.0) {
    c.pitch_down = up;
    c.ctrl_pitch = -up;
  }
  const double uy = weighted(ey, cap.yaw_pos, cap.yaw_neg, kx7::pmi_m2.y);
  if (ey > 0.0) {
    c.yaw_left = uy;
    c.ctrl_yaw = uy;
  } else if (ey < 0.0) {
    c.yaw_right = uy;
    c.ctrl_yaw = -uy;
  }
  return c;
}

attitude_command hold_skydive_attitude_law(const attitude_state& s) {
  attitude_command c = no_command(s.goal);
  VECTOR3 d;
  if (!unit_goal(s.goal, d)) return c;
  c.goal = d;

  // Direction of motion. Without motion there is neither a pitch nor a roll reference: pitch holds
  // the present angle and roll is left alone; yaw still turns towards the goal.
  const double speed = length(s.groundspeed_m_s);
  const bool moving = speed > 0.0 && std::isfinite(speed);
  const VECTOR3 g = moving ? s.groundspeed_m_s / speed : _V(0, 0, 0);

  // Roll reference: +y opposite to the sideways part of the motion, so the belly (-y) faces it.
  const double side = std::sqrt(g.x * g.x + g.y * g.y);
  if (side > 0.0) {
    c.roll_ref_set = true;
    c.roll_ref = _V(-g.x / side, -g.y / side, 0.0);
  }

  // Pitch: the goal's angle from the motion less the nose's. Yaw: the goal's heading off the nose.
  // Roll: the roll reference's angle off +y.
  const double pitch_angle = moving ? clamped_acos(dotp(g, d)) - clamped_acos(g.z) : 0.0;
  const double yaw_angle = wrap_pi(-std::atan2(d.x, d.z));
  const double roll_angle = c.roll_ref_set ? wrap_pi(std::atan2(c.roll_ref.x, c.roll_ref.y)) : 0.0;

  // One limiting factor, shared in the order pitch, yaw, roll.
  const double limit = attitude_rate_limit_rad_s(true, s.alt_mean_m, s.main_level, s.landing_burn);
  double f = 1.0;
  auto limited = [&](double wish) {
    if (std::fabs(wish) > limit) f = limit / std::fabs(wish);
    return wish * f;
  };
  const double pitch_rate = limited(kx7::skydive_pitch_gain * pitch_angle);
  const double yaw_rate = limited(kx7::skydive_yaw_gain * yaw_angle);
  const double roll_rate = limited(kx7::skydive_roll_gain * roll_angle);

  const double ex = pitch_rate - s.omega_rad_s.x;
  const double ey = yaw_rate - s.omega_rad_s.y;
  const double ez = roll_rate - s.omega_rad_s.z;

  const attitude_capability cap = attitude_capability_nm(s.torque_cap_nm, s.main_level, s.tvc_thrust_n);
  const bool thrusters_off = s.skydive_land == 1;

  double up = rate_command(ex, cap.pitch_pos, cap.pitch_neg, kx7::pmi_m2.x, s);
  if (up < kx7::skydive_pitch_min_command) up = 0.0;
  const double pitch_level = (up >= kx7::skydive_pitch_thruster_command && !thrusters_off) ? up : 0.0;
  if (ex > 0.0) {
    c.pitch_up = pitch_level;
    c.ctrl_pitch = up;
  } else if (ex < 0.0) {
    c.pitch_down = pitch_level;
    c.ctrl_pitch = -up;
  }

  double uy = rate_command(ey, cap.yaw_pos, cap.yaw_neg, kx7::pmi_m2.y, s);
  if (uy < kx7::skydive_yaw_min_command) uy = 0.0;
  const double yaw_level = (uy == 1.0 && !thrusters_off) ? kx7::skydive_yaw_thruster_level : 0.0;
  if (ey > 0.0) {
    c.yaw_left = yaw_level;
    c.ctrl_yaw = uy;
  } else if (ey < 0.0) {
    c.yaw_right = yaw_level;
    c.ctrl_yaw = -uy;
  }

  // Roll, by flaps and engines alike: a positive error wants omega.z to grow, which is a bank to the
  // right, a negative bank demand for both.
  c.bank_set = true;
  if (c.roll_ref_set) {
    double ur = rate_command(ez, cap.roll_pos, cap.roll_neg, kx7::pmi_m2.z, s);
    if (ur < kx7::skydive_roll_min_command) ur = 0.0;
    if (ez > 0.0) {
      c.ctrl_bank = -ur;
      c.gimbal_bank = -ur;
    } else if (ez < 0.0) {
      c.ctrl_bank = ur;
      c.gimbal_bank = ur;
    }
  }
  return c;
}
