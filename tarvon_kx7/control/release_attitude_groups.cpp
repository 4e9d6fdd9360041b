#include <initializer_list>

#include "tarvon_kx7/tarvon_kx7.h"

// Sets every attitude group to level 0, whichever thrusters form the groups now.
void tarvon_kx7::release_attitude_groups() {
  for (THGROUP_TYPE g : {THGROUP_ATT_PITCHUP, THGROUP_ATT_PITCHDOWN, THGROUP_ATT_BANKRIGHT,
                         THGROUP_ATT_BANKLEFT, THGROUP_ATT_YAWRIGHT, THGROUP_ATT_YAWLEFT}) {
    SetThrusterGroupLevel(g, 0.0);
  }
}
