#include "tarvon_kx7/guidance/attitude_state.h"
#include "tarvon_kx7/guidance/landing_laws.h"
#include "tarvon_kx7/guidance/target_geometry.h"

// Propulsive landing without a target. Armed, it holds the thrust axis against the ground velocity;
// once the stopping distance exceeds the height it burns a constant-deceleration descent to about
// 1 m/s, hovers in the last metres, and touchdown ends it.
void tarvon_kx7::retro_landing_guidance() {
  retro_landing_input in{};
  GetGroundspeedVector(FRAME_HORIZON, in.groundspeed_m_s);
  in.nose_dir = horizon_nose_dir(*this);
  in.mass_kg = GetMass();
  in.weight_n = weight_n(*this);
  in.engine_max_n = read_engine_max_n();
  in.alt_ground_m = GetAltitude(ALTMODE_GROUND, nullptr);
  in.engine_count = engine_count;
  in.gear_state = gear_state;
  in.retro_landing = retro_landing;
  const retro_landing_command c = retro_landing_law(in);

  set_horizon_goal(*this, c.goal_dir);
  point_nose(attitude_reads{nullptr, &in.mass_kg});

  gear_state = c.gear_state;
  retro_landing = c.retro_landing;
  if (!c.level_set) return;
  main_level = c.level;
  if (GroundContact()) {
    retro_landing = 0;
    main_level = 0.0;
  }
}
