#include <algorithm>
#include <cstring>

#include "tarvon_kx7/guidance/attitude_state.h"
#include "tarvon_kx7/guidance/descent_state.h"
#include "tarvon_kx7/guidance/target_geometry.h"

descent_input read_descent_input(tarvon_kx7& v, OBJHANDLE target) {
  descent_input in{};
  in.has_target = target != nullptr;
  in.divert_allowed = v.divert_lost == 0;
  in.flip_done = v.flip_done == 1;
  if (target != nullptr) in.target_rel_m = horizon_position_m(v, target);
  in.groundspeed_m_s = horizon_groundspeed_m_s(v);
  in.nose_dir = horizon_nose_dir(v);
  in.clearance_m = v.GetAltitude(ALTMODE_GROUND, nullptr) - kx7::burn_leg_length_m;
  in.mass_kg = v.GetMass();
  in.gravity_m_s2 = in.mass_kg > 0.0 ? weight_n(v) / in.mass_kg : 0.0;
  in.thrust_max_n = 3.0 * v.read_engine_max_n();
  in.propellant_kg = v.GetPropellantMass(v.prop_select == 1 ? v.reserve_tank : v.main_tank);
  in.isp_m_s = v.GetThrusterIsp(v.main_engine[0]);
  in.main_level = v.main_level;
  in.gear_state = v.gear_state;
  in.simdt_s = v.simdt;
  return in;
}

// The powered end of a precise landing: the skydive landing's burn onto its target, or the retro
// landing's burn where it comes down. All three engines; touchdown ends it. A skydive target that no
// longer resolves turns the burn into a landing without target.
void tarvon_kx7::powered_descent_guidance() {
  OBJHANDLE target = nullptr;
  if (landing_burn > 0) {
    target = resolve_target(target_name);
    if (target == nullptr) std::strcpy(target_name, "NULL");
  }
  switch_off_navmodes(*this);
  if (engine_count != 3) {
    engine_count = 3;
    apply_engine_count();
  }
  descent_input in = read_descent_input(*this, target);
  in.disturbance_m_s2 = update_disturbance(in.groundspeed_m_s, in.mass_kg);
  if (retro_landing == 1) {
    // Armed: the thrust axis held against the fall until the plan says light.
    if (!descent_ignition(in)) {
      const VECTOR3 g = in.groundspeed_m_s;
      set_horizon_goal(*this, length(g) > 0.0 ? g * -1.0 : _V(0, 1, 0));
      point_nose(attitude_reads{nullptr, &in.mass_kg});
      return;
    }
    retro_landing = 2;
  }
  const descent_command c = powered_descent_law(in);
  // A shortage found once the thrust axis has come round after the ignition stays: the flip's sideways
  // push must not end the divert for good, but a later swing of the axis (the air's loads on the body
  // at speed) must not hide a tank running low either.
  // In the last metres (and after a touchdown that bounced) there is no reach left to judge: the
  // count there measures only the hover of the touchdown itself.
  if (c.aligned) flip_done = 1;
  if (in.has_target && !c.divert && flip_done == 1 && divert_lost == 0 && !c.aero_off)
    declare_out_of_reach(std::max(c.need_m_s, c.reserve_m_s), c.delta_v_m_s);
  gear_state = c.gear_state;
  set_horizon_goal(*this, c.thrust_dir);
  point_nose(attitude_reads{nullptr, &in.mass_kg});
  if (c.aero_off) SetADCtrlMode(0);
  main_level = c.level;
  if (GroundContact()) {
    main_level = 0.0;
    landing_burn = 0;
    retro_landing = 0;
    trim = 0.0;
    release_attitude_groups();
  }
}
