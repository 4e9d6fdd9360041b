#include "tarvon_kx7/control/attitude_groups.h"

// While the main engines burn, the attitude groups are made of the gimbal-torque thrusters at the
// engine plane.
void tarvon_kx7::use_gimbal_attitude_groups() {
  const attitude_group_spec spec[6] = {
      {0, THGROUP_ATT_PITCHUP, 1, {tvc_pitch_up, nullptr}},
      {1, THGROUP_ATT_PITCHDOWN, 1, {tvc_pitch_down, nullptr}},
      {2, THGROUP_ATT_BANKRIGHT, 2, {tvc_roll_c, tvc_roll_d}},
      {3, THGROUP_ATT_BANKLEFT, 2, {tvc_roll_a, tvc_roll_b}},
      {4, THGROUP_ATT_YAWRIGHT, 1, {tvc_yaw_b, nullptr}},
      {5, THGROUP_ATT_YAWLEFT, 1, {tvc_yaw_a, nullptr}},
  };
  rebuild_attitude_groups(*this, spec);
  tvc_attitude = 1;
}
