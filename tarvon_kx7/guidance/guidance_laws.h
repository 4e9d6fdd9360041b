// Pure arithmetic of the rocket's attitude controllers, flyback guidance, landing burn and retro landing:
// inputs in, commands out, no host calls. The vessel's operations read the host, call these and write the
// host; the tests check these alone with tables.
#pragma once

#include "host/vecmat.h"

// --- Attitude rate controllers ---

// What both attitude controllers read from the vessel in one step.
struct attitude_state {
  VECTOR3 goal;             // commanded direction of +z, vessel frame, any length
  VECTOR3 omega_rad_s;      // angular velocity, vessel frame
  VECTOR3 groundspeed_m_s;  // ground speed, vessel frame (skydive attitude only)
  double alt_mean_m;        // altitude above mean radius
  double main_level;        // level of the main group; the engines burn when it is not 0
  int landing_burn;
  int skydive_land;
  double torque_cap_nm[6];  // PITCHUP, PITCHDOWN, BANKLEFT, BANKRIGHT, YAWLEFT, YAWRIGHT
  double tvc_thrust_n;      // rating of the pitch gimbal-torque thruster
  double mass_kg;
  double simdt_s;
};

// Commands of one attitude controller step. Levels are those of the host's attitude groups; the
// demands go to the flaps (ctrl_*) and to thrust vector control (gimbal: pitch up, bank left, yaw
// left).
struct attitude_command {
  VECTOR3 goal;  // the commanded direction, normalised (unchanged when it has no length)
  double pitch_up, pitch_down, yaw_left, yaw_right;
  double ctrl_pitch, ctrl_yaw;
  // Bank: set only by the skydive attitude controller.
  bool bank_set;
  double ctrl_bank;
  double gimbal_bank;
  // Where +y should point (skydive attitude only); valid when roll_ref_set.
  bool roll_ref_set;
  VECTOR3 roll_ref;
};

// Turning capability of the attitude groups, N m: a positive and a negative figure per axis.
struct attitude_capability {
  double pitch_pos, pitch_neg, yaw_pos, yaw_neg, roll_pos, roll_neg;
};

// Rate limit (rad/s) of the nose-pointing controller (skydive false) or of the skydive attitude
// controller (skydive true).
double attitude_rate_limit_rad_s(bool skydive, double alt_mean_m, double main_level, int landing_burn);

// Capability from the attitude groups, or, while the engines burn, from the gimbal-torque rating
// scaled by the level.
attitude_capability attitude_capability_nm(const double torque_cap_nm[6], double main_level,
                                           double tvc_thrust_n);

// Rate change (rad/s) a full command gives in one step on an axis of mass-normalised moment
// inertia_m2 with capability cap_nm; 0 where it cannot be formed.
double attitude_step_accel_rad_s(double cap_nm, double inertia_m2, double mass_kg, double simdt_s);

// Turns +z towards the goal with pitch and yaw; rates weighted by their share of the total error.
attitude_command point_nose_law(const attitude_state& s);

// Holds the belly into the motion (roll), the nose at the goal's angle to the motion (pitch) and
// turns towards the goal (yaw), with one rate-limit factor shared by the three axes.
attitude_command hold_skydive_attitude_law(const attitude_state& s);

// --- Flyback guidance ---

// What the flyback guidance reads in one step, all in the local horizon frame (x east, y up, z north).
struct flyback_state {
  VECTOR3 target_m;         // target relative to the rocket
  VECTOR3 groundspeed_m_s;  // ground velocity
  VECTOR3 airspeed_m_s;     // motion through the air
  VECTOR3 target_wind_m_s;  // wind above the target (x east, z north)
  double target_windspeed_m_s;
  VECTOR3 local_wind_m_s;  // wind at the rocket (read for the low phase)
  double local_windspeed_m_s;
  int turn_side;  // 0 not chosen, else +1 or -1
};

// Goals of one flyback guidance step.
struct flyback_command {
  VECTOR3 nose_goal;   // unit goal of +z in the horizon frame
  double aoa_cmd_rad;  // angle-of-attack command theta
  double trim;         // 0..1
  int turn_side;
  bool low;            // below the aim height: the final phase
  bool hand_over;      // hand over to the landing burn
  double guid_out[4];  // bearing (rad), ground track (rad), range (m), predicted range (m)
  double arc_rad;      // arc angle delta
  double turn_rad;     // turn of the nose about the airflow, rho, wrapped into [-pi, pi]
  double wind_allowance_m;
};

// Angle-of-attack command from the aim-line angle and the flight-path error, limited, and 45 degrees
// high up.
double flyback_aoa_cmd_rad(double aim_angle_rad, double path_error_rad, bool high);

// Heading lead for the sine of the heading error e_psi: asin(-sin e_psi), high up times 1.5
// sin(gamma_v) (the path angle from the downward vertical), limited to 20 degrees either side. A lead
// sure to lie beyond the limit is the limit, found without the asin.
double flyback_heading_lead_rad(double sin_e_psi, bool high, double gamma_v_rad);

// Flap trim for an angle-of-attack command: 0 at 60 degrees, 1 at 80 degrees.
double flyback_trim(double aoa_cmd_rad);

// Steers the belly-first fall onto the target: nose goal, trim, turn side and the hand-over test.
// Every output is finite for any finite input (vertical fall, vertical airflow, standing still).
flyback_command flyback_law(const flyback_state& s);

// The first part of flyback_law: the aim point and with it the phase, which tells whether the wind
// at the rocket is needed (the low phase only). The rest is flyback_steer.
struct flyback_aim {
  VECTOR3 aim_m;            // aim point relative to the rocket, horizon frame
  double beta_rad;          // bearing of the target
  double wind_allowance_m;  // d_w, 0 without target wind
  double height_m;          // height above the aim point, H
  bool high;                // H above the aim height: the high phase
};
flyback_aim flyback_aim_point(const VECTOR3& target_m, const VECTOR3& target_wind_m_s,
                              double target_windspeed_m_s);
flyback_command flyback_steer(const flyback_state& s, const flyback_aim& aim);
