#include "tarvon_kx7/control/attitude_groups.h"

// With the main engines off, the attitude groups are made of the RCS thrusters, as the rocket is
// built.
void tarvon_kx7::use_rcs_attitude_groups() {
  const attitude_group_spec spec[6] = {
      {0, THGROUP_ATT_PITCHUP, 2, {rcs[2], rcs[3]}},  {1, THGROUP_ATT_PITCHDOWN, 2, {rcs[0], rcs[1]}},
      {3, THGROUP_ATT_BANKLEFT, 2, {rcs[1], rcs[3]}}, {2, THGROUP_ATT_BANKRIGHT, 2, {rcs[0], rcs[2]}},
      {5, THGROUP_ATT_YAWLEFT, 1, {rcs[4], nullptr}}, {4, THGROUP_ATT_YAWRIGHT, 1, {rcs[5], nullptr}},
  };
  rebuild_attitude_groups(*this, spec);
  tvc_attitude = 0;
}
