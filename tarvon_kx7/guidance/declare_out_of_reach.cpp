#include <cmath>
#include <cstdio>

#include "tarvon_kx7/tarvon_kx7.h"

// The target cannot be reached with the propellant of the tank feeding the engines: the divert ends
// for good, the rocket lands softly where it comes down, the HUD says so, and the host log gets one
// line with the time of the verdict ("out of reach at t=... s"), which campaigns read.
void tarvon_kx7::declare_out_of_reach(double need_m_s, double delta_v_m_s) {
  divert_lost = 1;
  reach_verdict = kx7::reach_out;
  char line[256];
  std::snprintf(
      line, sizeof line,
      "%s: target %s out of reach at t=%.2f s: the landing on it needs %.0f m/s, the tank gives %.0f m/s",
      GetName(), target_name, oapiGetSimTime(), std::isfinite(need_m_s) ? need_m_s : 0.0,
      std::isfinite(delta_v_m_s) ? delta_v_m_s : 0.0);
  oapiWriteLog(line);
}
