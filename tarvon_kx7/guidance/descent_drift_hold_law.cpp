#include <algorithm>
#include <cmath>

#include "tarvon_kx7/guidance/precise_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"

double descent_drift_hold_share(double drift_m_s, double spare_m_s, double brake_accel_m_s2,
                                double gravity_m_s2) {
  const double excess_m_s = drift_m_s - kx7::pd_drift_free_m_s;
  if (!(excess_m_s > 0.0)) return 1.0;  // nothing to brake: no hold asked for, nothing to pay
  // A tilt that cannot even stand against the push never brakes the drift: holding only hovers.
  if (!(brake_accel_m_s2 > 0.0) || !(gravity_m_s2 > 0.0) || !(spare_m_s > 0.0)) return 0.0;
  // Held up, the rocket hovers while it brakes: gravity over the braking time is what it costs.
  const double cost_m_s = kx7::pd_drift_hold_cost_margin * gravity_m_s2 * excess_m_s / brake_accel_m_s2;
  return std::clamp(spare_m_s / cost_m_s, 0.0, 1.0);
}

double descent_drift_brake_time_s(double t_go_s) {
  const double settle = kx7::pd_drift_settle_s;
  return std::max(std::isfinite(t_go_s) ? t_go_s - settle : settle, settle);
}

double descent_drift_brake_tilt_rad(double drift_m_s, double t_go_s, double push_m_s2, double gravity_m_s2) {
  const double excess_m_s = drift_m_s - kx7::pd_drift_free_m_s;
  if (!(excess_m_s > 0.0) || !(gravity_m_s2 > 0.0)) return 0.0;
  // The last seconds are the axis's to come back upright: a lean held into them touches down tilted
  // (a drift left then lands on the upright legs instead).
  if (!(t_go_s > kx7::pd_drift_settle_s)) return 0.0;
  // Braking the drift within the time left, while standing against the push, takes this much thrust
  // sideways for every g of it upward.
  const double accel = excess_m_s / descent_drift_brake_time_s(t_go_s) + std::max(push_m_s2, 0.0);
  return std::min(std::atan(accel / gravity_m_s2), kx7::pd_tilt_max_deg * RAD);
}
