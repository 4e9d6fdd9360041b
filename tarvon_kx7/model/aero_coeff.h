// Lift, moment and drag coefficients of the rocket's airfoils: lift from the table, interpolated
// linearly between its 22.5-degree steps; no moment; profile plus induced drag. Inline: the host asks
// for them through the airfoil callbacks seven times in each force evaluation.
#pragma once

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "tarvon_kx7/tarvon_kx7.h"

// Host coefficient callbacks: vertical-lift and horizontal-lift airfoils (the same model).
void vlift_coeff(VESSEL* v, double aoa, double M, double Re, void* context, double* cl, double* cm,
                 double* cd);
void hlift_coeff(VESSEL* v, double aoa, double M, double Re, void* context, double* cl, double* cm,
                 double* cd);

// Index of the table step at f table steps from its start: f truncated towards zero, kept within the
// table (clamped before the conversion, so that no angle outside -pi..pi can make it undefined).
// Between 0 and 15 the conversion itself truncates; below 0 (and for NaN) the index is 0, above 15 it
// is 15. Where the processor has them, a maximum and a minimum instruction clamp without branches
// (the maximum of NaN and 0 is 0).
inline int lift_table_index(double f) {
#if defined(__SSE2__)
  const __m128d within = _mm_min_sd(_mm_max_sd(_mm_set_sd(f), _mm_setzero_pd()), _mm_set_sd(15.0));
  return _mm_cvttsd_si32(within);
#else
  return f > 15.0 ? 15 : (f >= 0.0 ? static_cast<int>(f) : 0);
#endif
}

// Lift coefficient from the table at the angle of attack aoa_rad (rad, -pi..pi).
inline double table_lift_coeff(double aoa_rad) {
  constexpr double step_rad = kx7::lift_table_step_deg * RAD;
  constexpr double inv_step = 1.0 / step_rad;

  const double f = (aoa_rad + PI) * inv_step;
  const int i = lift_table_index(f);
  return kx7::lift_table[i] + (kx7::lift_table[i + 1] - kx7::lift_table[i]) * (f - i);
}

// The three coefficients at the angle of attack aoa_rad (rad): the table's lift, no moment, profile
// plus induced drag.
inline void aero_coeff(double aoa_rad, double* cl, double* cm, double* cd) {
  const double lift = table_lift_coeff(aoa_rad);
  *cl = lift;
  *cm = 0.0;
  *cd = kx7::drag_factor * (kx7::profile_drag +
                            oapiGetInducedDrag(lift, kx7::induced_drag_aspect, kx7::induced_drag_efficiency));
}
