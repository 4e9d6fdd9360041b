#include "tarvon_kx7/control/control_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"

// Steers with the four flaps: turns the demands into a fold for each flap, moves the flaps towards
// it, shows those that moved, re-edits their airfoils and the fin to the new folds and adds the
// yawing couple that grows with the drag. The demands are left as the flaps saw them (sign, dead
// band, surface mode); the trim as the mode allows it.
void tarvon_kx7::update_aerosurfaces() {
  aerosurface_input in{};
  in.demand = {ctrl_pitch, ctrl_bank, ctrl_yaw};
  VECTOR3 airspeed;
  GetAirspeedVector(FRAME_LOCAL, airspeed);
  in.airspeed_y_m_s = airspeed.y;
  in.surfaces_on = GetADCtrlMode() != 0;
  in.aero_mode = aero_mode;
  in.trim = trim;
  in.simdt_s = simdt;
  for (int i = 0; i < 4; ++i) in.flap_pos[i] = flap_pos[i];
  in.drag_n = GetDrag();

  const aerosurface_output out = aerosurface_law(in);
  ctrl_pitch = out.demand.pitch;
  ctrl_bank = out.demand.bank;
  ctrl_yaw = out.demand.yaw;
  trim = out.trim;
  // A flap that kept its fold keeps its animation state and its airfoil. The airfoils are created as
  // built, not to the folds, so the first step shapes them all.
  bool moved[4];
  for (int i = 0; i < 4; ++i) {
    moved[i] = !flap_airfoils_shaped || out.flap_pos[i] != flap_pos[i];
    if (!moved[i]) continue;
    flap_pos[i] = out.flap_pos[i];
    SetAnimation(anim_flap[i], flap_pos[i]);
  }
  shape_flap_airfoils(moved);
  flap_airfoils_shaped = true;

  // The yawing couple: the pair acts 9 m aft and 9 m forward of the origin.
  static constexpr VECTOR3 aft_arm_m{0, 0, -kx7::drag_couple_arm_m}, fwd_arm_m{0, 0, kx7::drag_couple_arm_m};
  AddForce(_V(out.couple_n, 0, 0), aft_arm_m);
  AddForce(_V(-out.couple_n, 0, 0), fwd_arm_m);
}
