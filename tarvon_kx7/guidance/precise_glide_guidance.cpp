#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarvon_kx7/guidance/descent_state.h"
#include "tarvon_kx7/guidance/target_geometry.h"

// The precise glide: the skydive attitude steered through the air onto the target moved against
// the wind's drift, until the powered descent's ignition test says light.
void tarvon_kx7::precise_glide_guidance() {
  OBJHANDLE target = resolve_target(target_name);
  if (target == nullptr) {
    std::strcpy(target_name, "NULL");
    skydive_land = 0;
    return;
  }
  if (guidance_primed == 0) {
    guidance_primed = 1;
    return;
  }
  for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode) DeactivateNavmode(mode);

  const descent_input in = read_descent_input(*this, target);
  if (descent_ignition(in)) {
    if (getenv("PD_DEBUG"))
      fprintf(stderr, "IGN h=%.0f s=%.1f r=%.0f vh=%.1f rv=%.2f\n", in.clearance_m, -in.groundspeed_m_s.y,
              std::hypot(in.target_rel_m.x, in.target_rel_m.z),
              std::hypot(in.groundspeed_m_s.x, in.groundspeed_m_s.z),
              (in.target_rel_m.x * in.groundspeed_m_s.x + in.target_rel_m.z * in.groundspeed_m_s.z) /
                  std::max(1.0, std::hypot(in.target_rel_m.x, in.target_rel_m.z) *
                                    std::hypot(in.groundspeed_m_s.x, in.groundspeed_m_s.z)));
    landing_burn = 1;
    divert_lost = 0;
    skydive_land = 0;
    release_attitude_groups();
    return;
  }

  glide_state s{};
  s.target_m = in.target_rel_m;
  s.groundspeed_m_s = in.groundspeed_m_s;
  GetAirspeedVector(FRAME_HORIZON, s.airspeed_m_s);
  s.height_m = -s.target_m.y;
  s.turn_side = turn_side;
  const flyback_command c = precise_glide_law(s);
  turn_side = c.turn_side;
  if (c.low) skydive_land = 2;
  for (int i = 0; i < 4; ++i) guid_out[i] = c.guid_out[i];
  set_horizon_goal(*this, c.nose_goal);
  hold_skydive_attitude();
  trim = c.trim;
  landing_burn = 0;
}
