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
