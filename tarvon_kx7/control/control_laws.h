// Pure arithmetic of the rocket's thrust vector control and flap control: inputs in, commands out, no host
// calls. The vessel's operations read the host, call these and write the host; the tests check these alone
// with tables.
#pragma once

#include <bit>
#include <cstdint>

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

// Where flap i at pos is sure to move a whole step of simdt_s towards its command's target (the
// target lies beyond that step, by a bound on the cosine that needs no acos), the position
// flap_step gives, in next_pos, and true; false where the target has to be formed to know.
bool flap_full_step(int i, double pos, double command, double simdt_s, double& next_pos);

// The flap moved towards its target at the flap rate for one step of simdt_s, never past it.
double flap_step(double pos, double target, double simdt_s);

// Reference point and wing area of flap i's airfoil at fold fraction pos.
struct flap_airfoil {
  VECTOR3 ref_m;
  double area_m2;
};
flap_airfoil flap_airfoil_shape(int i, double pos);

// Fin area shown by the folded aft flaps: the fin's fold angle (rad, the mean fold of the aft flaps)
// and the area at that angle.
double fin_area_m2(double aft_left_pos, double aft_right_pos);
double fin_fold_rad(double aft_left_pos, double aft_right_pos);
double fin_area_of_fold_m2(double fold_rad);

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
  double flap_pos[4];
  flap_airfoil flap[4];
  double fin_area_m2;
  double couple_n;
};
aerosurface_output aerosurface_law(const aerosurface_input& in);

// Results kept with the exact inputs (bit for bit) they came from, for the last two different
// inputs: a flap that dithers between two commands or two folds finds both. Empty entries never
// match; a new input takes the place of the one used longer ago.
template <typename Result, int Inputs>
class recent_results {
 public:
  // The result for x: the kept one when x matches an entry, else compute(), then kept.
  template <typename Compute>
  Result get(const double (&x)[Inputs], Compute compute) {
    Result r;
    if (find(x, r)) [[likely]]
      return r;
    return put(x, compute());
  }

  // Whether x matches an entry; its result in r if so.
  bool find(const double (&x)[Inputs], Result& r) {
    if (first_.holds(x)) [[likely]] {
      first_used_last_ = true;
      r = first_.result;
      return true;
    }
    if (second_.holds(x)) {
      first_used_last_ = false;
      r = second_.result;
      return true;
    }
    return false;
  }

  // Keeps result as the one for x (which matches no entry) and returns it.
  Result put(const double (&x)[Inputs], const Result& result) {
    entry& e = first_used_last_ ? second_ : first_;
    first_used_last_ = !first_used_last_;
    e.set = true;
    for (int k = 0; k < Inputs; ++k) e.bits[k] = std::bit_cast<std::uint64_t>(x[k]);
    e.result = result;
    return e.result;
  }

 private:
  struct entry {
    bool set = false;
    std::uint64_t bits[Inputs] = {};
    Result result{};
    bool holds(const double (&x)[Inputs]) const {
      for (int k = 0; k < Inputs; ++k)
        if (bits[k] != std::bit_cast<std::uint64_t>(x[k])) return false;
      return set;
    }
  };
  entry first_, second_;
  bool first_used_last_ = false;
};

// The trigonometry of the flap control: the fold target of each flap's command, the airfoil shape
// of each flap's fold and the fin area of the aft flaps' mean fold, each kept for its last two inputs.
struct aerosurface_memo {
  recent_results<double, 1> target[4];
  recent_results<flap_airfoil, 1> shape[4];
  recent_results<double, 1> fin_area_m2;
  // The last step that left the flaps at rest: its inputs (all but the drag, which only the couple
  // uses; numbers by their exact bits, the folds first) and its results. A step with the same
  // inputs (a fall without steering) takes them as they are.
  bool steady_set = false;
  std::uint64_t steady_key[12] = {};
  aerosurface_output steady{};
  // The results of the last step (the steady ones when last_is_steady, the couple apart).
  aerosurface_output last{};
  bool last_is_steady = false;
};

// aerosurface_law, taking what memo holds for unchanged inputs and keeping this step's results in it.
aerosurface_output aerosurface_law(const aerosurface_input& in, aerosurface_memo& memo);
// The same, the results left in memo (memo.last) and handed out from there, without a copy: valid
// until the next step with memo.
const aerosurface_output& aerosurface_step(const aerosurface_input& in, aerosurface_memo& memo);
