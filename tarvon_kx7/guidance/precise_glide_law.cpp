#include <algorithm>
#include <cmath>

#include "tarvon_kx7/guidance/precise_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"

VECTOR3 glide_aim_m(const glide_state& s) {
  const VECTOR3 wind = s.groundspeed_m_s - s.airspeed_m_s;
  const double descent = std::max(-s.groundspeed_m_s.y, kx7::glide_min_descent_m_s);
  const double t_glide = std::max(s.height_m - kx7::glide_handover_guess_m, 0.0) / descent;
  return _V(s.target_m.x - wind.x * t_glide, s.target_m.y, s.target_m.z - wind.z * t_glide);
}

namespace {

// Whether the aim lies beyond what the high-phase glide covers through the air down to hand-over.
bool glide_short(const glide_state& s, const VECTOR3& aim_m) {
  const double range_m = std::hypot(aim_m.x, aim_m.z);
  const double reach_m = std::max(s.height_m - kx7::glide_handover_guess_m, 0.0) * kx7::glide_high_lift_drag;
  return range_m > reach_m;
}

}  // namespace

flyback_command precise_glide_law(const glide_state& s) {
  flyback_state f{};
  f.target_m = glide_aim_m(s);
  f.groundspeed_m_s = s.airspeed_m_s;
  f.airspeed_m_s = s.airspeed_m_s;
  f.turn_side = s.turn_side;
  flyback_command c = flyback_law(f);
  c.hand_over = false;
  // High up the flyback law holds 45 degrees, the flaps' worst lift-to-drag angle; a glide that would
  // end short of the aim flies glide_short_aoa_deg instead (near the flaps' own trim point, so flaps
  // and attitude hold agree): the nose pitched further from the airflow, the same turn about it.
  if (!c.low && glide_short(s, f.target_m)) {
    const double airspeed = length(s.airspeed_m_s);
    if (airspeed > 0.0) {
      const VECTOR3 a = s.airspeed_m_s / airspeed;
      const VECTOR3 k = _V(-a.z, 0.0, a.x);
      const double k_len = length(k);
      if (k_len > 0.0) {
        const double theta = kx7::glide_short_aoa_deg * RAD;
        const VECTOR3 nose = mul(axis_rotation(a, c.turn_rad), mul(axis_rotation(k / k_len, theta), a));
        const double n_len = length(nose);
        if (n_len > 0.0) {
          c.nose_goal = nose / n_len;
          c.aoa_cmd_rad = theta;
          c.trim = flyback_trim(theta);
        }
      }
    }
  }
  return c;
}
