// Pure arithmetic of the rocket's thrust vector control and flap control: inputs in, commands out, no host
// calls. The vessel's operations read the host, call these and write the host; the tests check these alone
// with tables.
#pragma once

#include "host/vecmat.h"

// --- Thrust vector control ---

// Level the engines are steered at this step: the commanded main level, or the one-step throttle
// request (1 full, 2 cut) in its place.
double tvc_level(double main_level, int throttle_cmd);

// Thrust of one main engine for this step.
struct tvc_engine {
  VECTOR3 thrust_n;  // wanted thrust vector, vessel frame
  VECTOR3 dir;       // its direction (unit); meaningful only when steer is true
  double level;      // 0..1
  bool steer;        // false: no direction can be formed; keep the engine's present one
};

struct tvc_solution {
  tvc_engine engine[3];
};

// Directions and levels of the three main engines so that their side forces reproduce the turning
// capability of the gimbal-torque groups for the demands (pitch up, bank left, yaw left), scaled by
// the level and the engine count. tm_n, tp_n, tr_n: present ratings of a main engine, of the pitch
// gimbal-torque thruster and of a roll-couple thruster. All three engines get the same axial
// component, so the axial thrusts add no torque. Where the side forces exceed what the engine
// can give, the axial component is 0 rather than imaginary. An engine whose thrust vector has no
// finite non-zero length (zero level, no rating, a non-finite demand) keeps its direction and gets
// level 0.
tvc_solution tvc_law(const double demand[3], double level, int engine_count, double tm_n, double tp_n,
                     double tr_n);

// --- Flap control ---

// The three control demands as the flaps see them.
struct flap_demand {
  double pitch, bank, yaw;
};

// Flow from below (airspeed y > 0) reverses pitch and bank; demands under the dead band are dropped;
// with the host's control surfaces off (surface mode 0) the flaps follow only the trim.
flap_demand flap_demands(const flap_demand& in, double airspeed_y_m_s, bool surfaces_on);

// Flap commands F0..F3 (cosine of the wanted fold of forward left, forward right, aft left, aft right)
// after mixing, trim and limits, and the trim as the mixer leaves it (SKYDIVE allows no negative trim).
struct flap_commands {
  double command[4];
  double trim;
};
flap_commands flap_mix(const flap_demand& d, int aero_mode, double trim);

// Wanted fold fraction 0..1 of flap i for its command.
double flap_target(int i, double command);

// The flap moved towards its target at the flap rate for one step of simdt_s, never past it.
double flap_step(double pos, double target, double simdt_s);

// Reference point and wing area of flap i's airfoil at fold fraction pos.
struct flap_airfoil {
  VECTOR3 ref_m;
  double area_m2;
};
flap_airfoil flap_airfoil_shape(int i, double pos);

// Fin area shown by the folded aft flaps: the fin folds by the mean fold of the aft flaps.
double fin_area_m2(double aft_left_pos, double aft_right_pos);

// Side force of the yawing couple for the drag (N) and the yaw demand: (F, 0, 0) acts at z = -9 m and
// (-F, 0, 0) at z = +9 m.
double drag_couple_n(double drag_n, double yaw_demand);

// One step of the flap control.
struct aerosurface_input {
  flap_demand demand;
  double airspeed_y_m_s;
  bool surfaces_on;  // the host's aerodynamic control-surface mode is not 0
  int aero_mode;
  double trim;
  double simdt_s;
  double flap_pos[4];
  double drag_n;
};
struct aerosurface_output {
  flap_demand demand;  // the demands after sign, dead band and surface mode
  double trim;
  double flap_pos[4];  // the new folds; the airfoils take their shapes from them
  double couple_n;
};
aerosurface_output aerosurface_law(const aerosurface_input& in);
