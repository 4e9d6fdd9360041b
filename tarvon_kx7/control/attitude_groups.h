// Rebuilding the rocket's six attitude groups from another set of thrusters.
#pragma once

#include <initializer_list>

#include "tarvon_kx7/tarvon_kx7.h"

// One attitude group to create: the att_group slot it goes to, its type and its thrusters.
struct attitude_group_spec {
  int slot;
  THGROUP_TYPE type;
  int count;
  THRUSTER_HANDLE thrusters[2];
};

// Clears and deletes the present attitude groups (their thrusters stay), then creates the six
// groups of spec in the order given.
inline void rebuild_attitude_groups(tarvon_kx7& v, const attitude_group_spec (&spec)[6]) {
  for (THGROUP_HANDLE g : v.att_group) v.SetThrusterGroupLevel(g, 0.0);
  // Slot order: PITCHUP, PITCHDOWN, BANKRIGHT, BANKLEFT, YAWRIGHT, YAWLEFT.
  const THGROUP_TYPE slot_type[6] = {THGROUP_ATT_PITCHUP,  THGROUP_ATT_PITCHDOWN, THGROUP_ATT_BANKRIGHT,
                                     THGROUP_ATT_BANKLEFT, THGROUP_ATT_YAWRIGHT,  THGROUP_ATT_YAWLEFT};
  for (int i = 0; i < 6; ++i) v.DelThrusterGroup(v.att_group[i], slot_type[i], false);
  for (const attitude_group_spec& g : spec) {
    for (int k = 0; k < g.count; ++k) v.group_scratch[k] = g.thrusters[k];
    v.att_group[g.slot] = v.CreateThrusterGroup(v.group_scratch, g.count, g.type);
  }
}
