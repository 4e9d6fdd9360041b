#include <algorithm>
#include <cmath>

#include "tarvon_kx7/control/control_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"

// Steers with the four flaps: turns the demands into a fold for each flap, moves the flaps towards
// it, shows them, re-edits the flap airfoils and the fin to the new folds and adds the yawing couple
// that grows with the drag. The demands are left as the flaps saw them (sign, dead band, surface
// mode); the trim as the mode allows it.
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
  for (int i = 0; i < 4; ++i) {
    flap_pos[i] = out.flap_pos[i];
    SetAnimation(anim_flap[i], flap_pos[i]);
  }

  // Only the reference point and the area take effect; chord and aspect ratio are passed as built.
  const DWORD edit = AIRFOIL_EDIT_REF | AIRFOIL_EDIT_AREA;
  const double canard_chord_m = std::sqrt(kx7::canard_area_m2);
  const double wing_chord_m = std::sqrt(kx7::wing_area_m2);
  const AIRFOILHANDLE flaps[4] = {canard_airfoil[0], canard_airfoil[1], wing_airfoil[0], wing_airfoil[1]};
  for (int i = 0; i < 4; ++i) {
    EditAirfoil(flaps[i], edit, out.flap[i].ref_m, nullptr, i < 2 ? canard_chord_m : wing_chord_m,
                out.flap[i].area_m2, kx7::flap_aspect);
  }
  EditAirfoil(fin_airfoil, edit, kx7::fin_ref_m, nullptr, std::sqrt(std::max(0.0, out.fin_area_m2)),
              out.fin_area_m2, kx7::flap_aspect);

  // The yawing couple: the pair acts 9 m aft and 9 m forward of the origin.
  static constexpr VECTOR3 aft_arm_m{0, 0, -kx7::drag_couple_arm_m}, fwd_arm_m{0, 0, kx7::drag_couple_arm_m};
  AddForce(_V(out.couple_n, 0, 0), aft_arm_m);
  AddForce(_V(-out.couple_n, 0, 0), fwd_arm_m);
}
