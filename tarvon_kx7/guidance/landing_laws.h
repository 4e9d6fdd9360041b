// Pure arithmetic of the rocket's two powered landings: the landing burn that ends the skydive onto a
// target, and the retro landing without a target. Inputs in, commands out, no host calls; every
// vector is in the local horizon frame (x east, y up, z north). Nothing non-finite comes out, whatever
// the geometry.
#pragma once

#include "host/vecmat.h"

// Level at which thrust_n gives the thrust-acceleration cap to mass_kg, within [0, 1]; 1 when there is
// no thrust.
double thrust_accel_cap_level(double mass_kg, double thrust_n);

// Fraction of the available acceleration an acceleration asks for. With none available: 1 if any is
// asked for, else 0.
double level_for_accel(double accel_m_s2, double accel_max_m_s2);

// Deceleration beyond gravity that brings a descent (vertical ground speed vy_m_s, negative down)
// still faster than touchdown_m_s down to it over span_m (at least min_span_m); 0 when it is already
// that slow. The hover of both landing autopilots uses it in the last metres.
double hover_braking_accel(double vy_m_s, double touchdown_m_s, double span_m, double min_span_m);

// --- Landing burn ---

// What the landing burn reads from the vessel in one step.
struct landing_burn_input {
  VECTOR3 target_rel_m;     // the target's position relative to the rocket
  VECTOR3 groundspeed_m_s;  // ground velocity
  VECTOR3 nose_dir;         // the vessel's +z axis (used, and read, in the lower phase only)
  double mass_kg;
  double weight_n;      // magnitude of the weight vector
  double engine_max_n;  // present rating of one main engine
  double main_level;    // level commanded by the module
  int engine_count;     // 1 to 3
  int gear_state;       // 0 up, 1 extending, 2 down, 3 retracting
  double simdt_s;
};

// Phases by height difference; at exactly the boundary neither phase runs.
enum class landing_burn_phase { none, upper, lower };

// Commands of one landing-burn step. Goal and level are valid unless phase is none.
struct landing_burn_command {
  landing_burn_phase phase;
  bool engine_count_changed;
  int engine_count;
  int gear_state;
  VECTOR3 goal_dir;     // wanted direction of the thrust axis (+z), unit
  double level_target;  // level the slew heads for
  double main_level;    // the slewed level
  bool aero_off;        // hovering: the aerodynamic control surfaces are switched off
  double clearance_m;   // height of the extended leg feet above the target
};

landing_burn_command landing_burn_law(const landing_burn_input& in);

// --- Retro landing ---

// What the retro landing reads from the vessel in one step.
struct retro_landing_input {
  VECTOR3 groundspeed_m_s;  // ground velocity
  VECTOR3 nose_dir;         // the vessel's +z axis
  double mass_kg;
  double weight_n;      // magnitude of the weight vector
  double engine_max_n;  // present rating of one main engine
  double alt_ground_m;  // altitude of the vessel origin above ground
  int engine_count;     // 1 to 3
  int gear_state;
  int retro_landing;  // 1 armed, 2 burning
};

struct retro_landing_command {
  VECTOR3 goal_dir;  // wanted direction of the thrust axis (+z), unit
  int gear_state;
  int retro_landing;  // 2 from the step of ignition on
  bool level_set;     // burning: main_level is set to level
  double level;       // within [0, 1]
  double height_m;    // altitude above ground less the leg reference
};

retro_landing_command retro_landing_law(const retro_landing_input& in);
