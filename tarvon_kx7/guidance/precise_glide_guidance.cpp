#include <algorithm>

#include "tarvon_kx7/guidance/attitude_state.h"
#include "tarvon_kx7/guidance/descent_state.h"
#include "tarvon_kx7/guidance/target_geometry.h"

// The precise glide: the skydive attitude steered through the air onto the target moved against
// the wind's drift, until the powered descent's ignition test says light.
void tarvon_kx7::precise_glide_guidance() {
  const OBJHANDLE target = glide_target();
  if (target == nullptr) return;

  const descent_input in = read_descent_input(*this, target);
  if (descent_ignition(in)) {
    // The verdict on reach, made here at the latest: the divert law's count of what the landing on the
    // target needs against what the tank feeding the engines gives.
    descent_input hand_over = in;
    hand_over.divert_allowed = true;
    const descent_command c = powered_descent_law(hand_over);
    landing_burn = 1;
    divert_lost = 0;
    flip_done = 0;
    reach_verdict = kx7::reach_in;
    if (!c.divert) declare_out_of_reach(std::max(c.need_m_s, c.reserve_m_s), c.delta_v_m_s);
    skydive_land = 0;
    release_attitude_groups();
    return;
  }

  reach_verdict = kx7::reach_open;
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
  hold_skydive_attitude(attitude_reads{nullptr, &in.mass_kg});
  trim = c.trim;
  landing_burn = 0;
}
