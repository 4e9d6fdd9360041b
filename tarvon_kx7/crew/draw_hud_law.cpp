#include <climits>
#include <cmath>

#include "tarvon_kx7/crew/crew_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"

int hud_int(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

hud_layout hud_layout_for(int W, int H) {
  const double s = H * kx7::hud_height_scale;
  hud_layout lay{};
  int x_off = 0, y0 = 0;
  // H / W as doubles: a zero width gives infinity or NaN, neither of which counts as wide.
  if (static_cast<double>(H) / static_cast<double>(W) < kx7::hud_wide_ratio) {
    x_off = hud_int(10.0 * static_cast<double>((16LL * W) / 1024));
    y0 = hud_int(kx7::hud_wide_shift_up * s);
  }
  lay.x = hud_int(static_cast<double>(x_off) + kx7::hud_left_px);
  for (int i = 0; i < 13; ++i) {
    const double k = i == 0 ? kx7::hud_first_line_k : kx7::hud_second_line_k + kx7::hud_line_step_k * (i - 1);
    lay.y[i] = hud_int(static_cast<double>(y0) + static_cast<double>(hud_int(k * s)));
  }
  return lay;
}

double main_tank_delta_v_m_s(double isp_m_s, double empty_kg, double rcs_kg, double main_kg) {
  const double dry_kg = empty_kg + rcs_kg;
  if (!(dry_kg > 0.0)) return 0.0;
  const double dv = isp_m_s * std::log((dry_kg + main_kg) / dry_kg);
  return std::isfinite(dv) ? dv : 0.0;
}

int trim_percent(double trim) { return hud_int(trim * 100.0); }

double trim_aoa_deg(double trim) {
  return trim >= 0.0 ? kx7::trim_aoa_zero_deg + kx7::trim_aoa_up_deg * trim
                     : kx7::trim_aoa_zero_deg + kx7::trim_aoa_down_deg * trim;
}

int whole_degrees(double angle_rad) { return hud_int(angle_rad * 57.29577951308232); }
