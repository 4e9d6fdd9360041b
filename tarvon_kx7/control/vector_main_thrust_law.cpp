#include <algorithm>
#include <cmath>

#include "tarvon_kx7/control/control_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"

double tvc_level(double main_level, int throttle_cmd) {
  if (throttle_cmd == 1) return 1.0;
  if (throttle_cmd == 2) return 0.0;
  return main_level;
}

tvc_solution tvc_law(const double demand[3], double level, int engine_count, double tm_n, double tp_n,
                     double tr_n) {
  // Side forces: pitch and yaw share the pitch thruster's rating over three engines, roll acts on
  // the two lower engines as a couple.
  const double k = engine_count * kx7::engine_count_factor;
  const double a = (tp_n / 3.0) * demand[0] * level * k;  // pitch
  const double c = (tp_n / 3.0) * demand[2] * level * k;  // yaw
  const double r = level * tr_n * demand[1] * k;          // roll
  const double lateral[3][2] = {{c, -a}, {c, -a - r}, {c, r - a}};

  // Axial room each engine has left; the smallest is given to all three.
  const double t = tm_n * level;
  auto room = [t](double side_sq) { return std::sqrt(std::max(0.0, t * t - side_sq)); };
  const double s0 = room(c * c + a * a);
  const double s1 = room((a + r) * (a + r) + a * a);
  const double s2 = room((r - a) * (r - a) + a * a);
  const double z = std::min({s0, s1, s2});

  tvc_solution out{};
  for (int i = 0; i < 3; ++i) {
    tvc_engine& e = out.engine[i];
    e.thrust_n = _V(lateral[i][0], lateral[i][1], z);
    const double n = length(e.thrust_n);
    e.steer = n > 0.0 && std::isfinite(n) && tm_n > 0.0;
    if (e.steer) {
      e.dir = e.thrust_n / n;
      e.level = std::min(n / tm_n, 1.0);
    } else {
      e.dir = _V(0, 0, 1);
      e.level = 0.0;
    }
  }
  return out;
}
