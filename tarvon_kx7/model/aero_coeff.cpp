#include <cmath>

#include "tarvon_kx7/tarvon_kx7.h"

// Lift from the table, interpolated linearly between its 22.5-degree steps; no moment; profile plus
// induced drag.
void aero_coeff(double aoa_rad, double* cl, double* cm, double* cd) {
  static const double step_rad = kx7::lift_table_step_deg * RAD;
  static const double inv_step = 1.0 / step_rad;

  const double f = (aoa_rad + PI) * inv_step;
  // Index of the table step: f truncated towards zero, kept within the table (clamped before the
  // conversion, so that no angle outside -pi..pi can make it undefined). Between 0 and 15 the
  // conversion itself truncates; below 0 (and for NaN) the index is 0, above 15 it is 15.
  const int i = f > 15.0 ? 15 : (f >= 0.0 ? static_cast<int>(f) : 0);
  const double lift = kx7::lift_table[i] + (kx7::lift_table[i + 1] - kx7::lift_table[i]) * (f - i);
  *cl = lift;
  *cm = 0.0;
  *cd = kx7::drag_factor * (kx7::profile_drag +
                            oapiGetInducedDrag(lift, kx7::induced_drag_aspect, kx7::induced_drag_efficiency));
}
