// Pure arithmetic of the precision guidance: the wind-aware glide and the powered descent with
// divert. Inputs in, commands out, no host calls; every vector is in the local horizon frame (x east,
// y up, z north). Nothing non-finite comes out for finite input. docs/guidance.md derives the laws.
#pragma once

#include <limits>

#include "host/vecmat.h"
#include "tarvon_kx7/guidance/guidance_laws.h"

// --- Powered descent ---

// What the powered descent reads in one step.
struct descent_input {
  bool has_target;          // false: land where the rocket comes down (retro landing)
  bool divert_allowed;      // false once a step found the propellant short: it stays short
  bool flip_done;           // the thrust axis has come round to its goal since the ignition
  VECTOR3 target_rel_m;     // landing point relative to the rocket (its vertical part is not used)
  VECTOR3 groundspeed_m_s;  // ground velocity
  VECTOR3 nose_dir;         // the vessel's +z axis, unit
  double clearance_m;       // height of the extended leg feet above the ground
  double mass_kg;
  double gravity_m_s2;       // weight / mass
  double thrust_max_n;       // all main engines at full level
  double propellant_kg;      // left in the selected tank
  double isp_m_s;            // exhaust speed of the main engines
  double main_level;         // level commanded last step
  VECTOR3 disturbance_m_s2;  // horizontal acceleration beyond thrust (filtered_disturbance_m_s2)
  int gear_state;
  double simdt_s;
};

// The vertical plan: a descent-speed profile over clearance, a constant deceleration in two parts
// (hard braking down to the upright height, gentle below it, ending at the touchdown speed on the
// ground), tracked with a speed gain.
struct descent_plan {
  double descent_m_s;     // present descent speed, positive down
  double plan_height_m;   // clearance the profile is read at (cone removed), at least 0
  double profile_m_s;     // the profile's descent speed there
  double net_accel_m_s2;  // upward net acceleration asked for (thrust less gravity)
  double t_go_s;          // time to touchdown along the profile
  double t_go_upright_s;  // time to the upright height along it, at least pd_min_time_to_go_s
};

// The profile's descent speed at clearance h_m, and (when decel_m_s2 is not null) its deceleration.
double descent_profile_speed_m_s(double h_m, double* decel_m_s2);

// The plan from clearance h_m (cone already removed) and vertical ground speed vy_m_s.
descent_plan descent_vertical_plan(double h_m, double vy_m_s);

// Largest tilt of the thrust axis from the vertical (rad) at clearance h_m: pd_tilt_max_deg high up,
// pd_tilt_mid_deg at the upright height, pd_tilt_low_deg at the ground, linear between.
double descent_tilt_limit_rad(double h_m);

// Clearance the glide-slope cone asks for at horizontal distance r_m from the pad centre.
double descent_cone_height_m(double r_m);

// Horizontal thrust acceleration of the divert: zero-effort-miss / zero-effort-velocity feedback
// that brings position and velocity to zero in t_go_s: a = -6 r / t^2 - 4 v / t (y ignored).
VECTOR3 zem_zev_accel(const VECTOR3& rel_pos_m, const VECTOR3& vel_m_s, double t_go_s);

// Least time (s) to bring one axis of a double integrator from x_m, v_m_s to rest at 0 with
// |acceleration| <= a_m_s2 (full push, then full brake), and no push beyond the speed v_max_m_s
// towards 0 (full push up to it, a coast, full brake).
double axis_min_time_s(double x_m, double v_m_s, double a_m_s2,
                       double v_max_m_s = std::numeric_limits<double>::infinity());

// Least time (s) of a divert at horizontal acceleration bound accel_bound_m_s2: along the gap and
// across it, each axis with the bound's share 1 / sqrt 2, neither pushed beyond speed_max_m_s.
double bang_bang_divert_time_s(const VECTOR3& rel_pos_m, const VECTOR3& vel_m_s, double accel_bound_m_s2,
                               double speed_max_m_s = std::numeric_limits<double>::infinity());

// The horizontal acceleration cut to the tilt limit and to what the thrust margin leaves beside the
// vertical demand (vertical first: accuracy never takes thrust from a soft touchdown).
VECTOR3 limit_horizontal_accel(const VECTOR3& a_h, double vertical_thrust_accel, double tilt_limit_rad,
                               double thrust_accel_max);

// Velocity change (m/s) the propellant gives: isp ln(m / (m - prop)); 0 without a finite ratio.
double propellant_delta_v_m_s(double isp_m_s, double mass_kg, double propellant_kg);

// The horizontal acceleration the rocket met beyond its thrust over the last frame (the air's push,
// mostly the wind's): the change of ground velocity from last_groundspeed_m_s to groundspeed_m_s over
// dt_s less the thrust acceleration thrust_accel_m_s2, horizontal parts only, filtered with the time
// constant pd_disturbance_time_s into estimate_m_s2 (the thrust axis swings within a frame).
VECTOR3 filtered_disturbance_m_s2(const VECTOR3& estimate_m_s2, const VECTOR3& last_groundspeed_m_s,
                                  const VECTOR3& groundspeed_m_s, const VECTOR3& thrust_accel_m_s2,
                                  double dt_s);

// The tilt limit of the thrust axis at clearance h_m with a steady horizontal push of disturbance_m_s2
// to stand against: the tilt that cancels it (at gravity_m_s2 of vertical thrust) added to
// descent_tilt_limit_rad, up to pd_tilt_hold_max_deg (never below descent_tilt_limit_rad).
double descent_hold_tilt_limit_rad(double h_m, double disturbance_m_s2, double gravity_m_s2);

// Share (0 to 1) of the drift hold the propellant pays for. Holding the rocket up while a drift of
// drift_m_s is braked at brake_accel_m_s2 (what the tilt limit leaves beside the air's push) costs
// gravity over the braking time, times pd_drift_hold_cost_margin; spare_m_s is the velocity change
// the tank gives beyond a straight landing along the profile. 1 with no drift beyond
// pd_drift_free_m_s; 0 when nothing is spare or the tilt cannot brake at all (the hold would only
// hover until the tank is dry).
double descent_drift_hold_share(double drift_m_s, double spare_m_s, double brake_accel_m_s2,
                                double gravity_m_s2);

// Time (s) a drift that is not held up for may take to brake: the time to touchdown t_go_s less
// pd_drift_settle_s for the axis to come back upright, at least pd_drift_settle_s.
double descent_drift_brake_time_s(double t_go_s);

// Tilt (rad) that brakes the drift beyond pd_drift_free_m_s within descent_drift_brake_time_s while
// standing against a push of push_m_s2, at most pd_tilt_max_deg; 0 without a drift to brake, and 0
// within pd_drift_settle_s of touchdown (the axis comes back upright then, NaN counted so). Where
// the hold is not paid for, the tilt limit widens to it: the drift is braked by leaning (which costs
// little) instead of hovering (which costs gravity every second).
double descent_drift_brake_tilt_rad(double drift_m_s, double t_go_s, double push_m_s2, double gravity_m_s2);

struct descent_command {
  VECTOR3 thrust_dir;  // goal of +z, unit
  VECTOR3 accel_m_s2;  // thrust acceleration asked for
  double level;        // main level, slewed, within [0, 1]
  int gear_state;
  bool aero_off;       // the last metres: aerodynamic surfaces off
  bool divert;         // false when the propellant only suffices for a landing where it is
  double need_m_s;     // velocity change the landing on the target needs (with a target)
  double reserve_m_s;  // the landing straight down with its reserve, the least the divert keeps
  double delta_v_m_s;  // velocity change the selected tank gives
  bool aligned;        // the thrust axis is within pd_flip_angle_deg of its goal
  descent_plan plan;
};

descent_command powered_descent_law(const descent_input& in);

// Whether to light the engines now (never above pd_max_ignite_height_m): the descent speed reaches
// the profile's at the height the flip ends at, or (with a target, low enough) the divert begun after
// the flip would need nearly its whole bound.
bool descent_ignition(const descent_input& in);

// --- Glide ---

// What the precise glide reads in one step.
struct glide_state {
  VECTOR3 target_m;         // target relative to the rocket
  VECTOR3 groundspeed_m_s;  // ground velocity
  VECTOR3 airspeed_m_s;     // velocity through the air
  double height_m;          // height above the target
  int turn_side;
};

// The wind (ground less air velocity) carries the rocket for the time of the glide; the glide steers
// through the air onto the target moved against that drift. Returns the flyback command computed in
// the air's frame, with no hand-over of its own (descent_ignition decides that).
flyback_command precise_glide_law(const glide_state& s);

// Where the glide aims, relative to the rocket: the target less the drift expected until hand-over.
VECTOR3 glide_aim_m(const glide_state& s);
