#include <algorithm>
#include <cmath>

#include "tarvon_kx7/guidance/precise_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"

VECTOR3 filtered_disturbance_m_s2(const VECTOR3& estimate_m_s2, const VECTOR3& last_groundspeed_m_s,
                                  const VECTOR3& groundspeed_m_s, const VECTOR3& thrust_accel_m_s2,
                                  double dt_s) {
  if (!(dt_s > 0.0)) return estimate_m_s2;
  // Newton's law over the frame, gravity left out with the vertical: what the velocity changed by
  // and the thrust did not account for.
  VECTOR3 measured = (groundspeed_m_s - last_groundspeed_m_s) / dt_s - thrust_accel_m_s2;
  measured.y = 0.0;
  // First order, x' = (m - x) / tau, stepped implicitly: the gain dt / (tau + dt) stays below 1 at any
  // frame length.
  const double gain = dt_s / (kx7::pd_disturbance_time_s + dt_s);
  VECTOR3 est = estimate_m_s2 + (measured - estimate_m_s2) * gain;
  est.y = 0.0;
  return est;
}

double descent_hold_tilt_limit_rad(double h_m, double disturbance_m_s2, double gravity_m_s2) {
  const double base = descent_tilt_limit_rad(h_m);
  if (!(gravity_m_s2 > 0.0)) return base;
  const double hold = std::atan(std::max(disturbance_m_s2, 0.0) / gravity_m_s2);
  return std::max(base, std::min(base + hold, kx7::pd_tilt_hold_max_deg * RAD));
}
