#include <algorithm>

#include "tarvon_kx7/guidance/precise_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"

VECTOR3 glide_aim_m(const glide_state& s) {
  const VECTOR3 wind = s.groundspeed_m_s - s.airspeed_m_s;
  const double descent = std::max(-s.groundspeed_m_s.y, kx7::glide_min_descent_m_s);
  const double t_glide = std::max(s.height_m - kx7::glide_handover_guess_m, 0.0) / descent;
  return _V(s.target_m.x - wind.x * t_glide, s.target_m.y, s.target_m.z - wind.z * t_glide);
}

flyback_command precise_glide_law(const glide_state& s) {
  flyback_state f{};
  f.target_m = glide_aim_m(s);
  f.groundspeed_m_s = s.airspeed_m_s;
  f.airspeed_m_s = s.airspeed_m_s;
  f.turn_side = s.turn_side;
  flyback_command c = flyback_law(f);
  c.hand_over = false;
  return c;
}
