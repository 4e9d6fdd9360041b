#include <algorithm>
#include <cmath>

#include "tarvon_kx7/control/control_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"

// Edits the airfoil of each flap that moved to the shape of its present fold, and the fin's when an
// aft flap moved: the shapes are functions of the folds, so an airfoil whose flap kept its fold
// keeps its shape. Only the reference point and the area take effect; chord and aspect ratio are
// passed as built.
void tarvon_kx7::shape_flap_airfoils(const bool (&moved)[4]) {
  const DWORD edit = AIRFOIL_EDIT_REF | AIRFOIL_EDIT_AREA;
  const double canard_chord_m = std::sqrt(kx7::canard_area_m2);
  const double wing_chord_m = std::sqrt(kx7::wing_area_m2);
  const AIRFOILHANDLE flaps[4] = {canard_airfoil[0], canard_airfoil[1], wing_airfoil[0], wing_airfoil[1]};
  for (int i = 0; i < 4; ++i) {
    if (!moved[i]) continue;
    const flap_airfoil shape = flap_airfoil_shape(i, flap_pos[i]);
    EditAirfoil(flaps[i], edit, shape.ref_m, nullptr, i < 2 ? canard_chord_m : wing_chord_m, shape.area_m2,
                kx7::flap_aspect);
  }
  if (moved[2] || moved[3]) {
    const double fin_m2 = fin_area_m2(flap_pos[2], flap_pos[3]);
    EditAirfoil(fin_airfoil, edit, kx7::fin_ref_m, nullptr, std::sqrt(std::max(0.0, fin_m2)), fin_m2,
                kx7::flap_aspect);
  }
}
