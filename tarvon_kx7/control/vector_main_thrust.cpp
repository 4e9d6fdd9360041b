#include <initializer_list>

#include "tarvon_kx7/control/control_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"

// Steers with the main engines: each engine gets the direction and level that make the side forces
// of the three together turn the rocket as the gimbal-torque groups would for the demands in
// gimbal_cmd. The attitude groups are then cleared, so the gimbal-torque thrusters do not push as
// well. An engine without a usable direction (zero level) keeps its direction at level 0.
void tarvon_kx7::vector_main_thrust() {
  const double tm_n = GetThrusterMax(main_engine[0]);
  const double tp_n = GetThrusterMax(tvc_pitch_up);
  const double tr_n = GetThrusterMax(tvc_roll_d);
  const tvc_solution s =
      tvc_law(gimbal_cmd, tvc_level(main_level, throttle_cmd), engine_count, tm_n, tp_n, tr_n);

  for (int i = 0; i < 3; ++i) {
    if (s.engine[i].steer) SetThrusterDir(main_engine[i], s.engine[i].dir);
    SetThrusterLevel(main_engine[i], s.engine[i].level);
  }
  for (THGROUP_TYPE g : {THGROUP_ATT_PITCHUP, THGROUP_ATT_PITCHDOWN, THGROUP_ATT_YAWRIGHT,
                         THGROUP_ATT_YAWLEFT, THGROUP_ATT_BANKLEFT, THGROUP_ATT_BANKRIGHT}) {
    SetThrusterGroupLevel(g, 0.0);
  }
}
