#include <cmath>

#include "tarvon_kx7/tarvon_kx7.h"

// The frame hub: throttle and empty-tank cut-off, the attitude groups, the control demands, the
// engaged autopilot, the flaps, thrust vector control, fuel dump, legs and ground dust, in that
// order. Keyboard requests set before this call take effect here and are cleared for the next frame.
void tarvon_kx7::clbkPreStep(double /*simt*/, double step_s, double /*mjd*/) {
  simdt = step_s;

  // An empty selected tank ends all thrust; the other tank cannot (so it is not asked).
  if ((prop_select == 0 && GetPropellantMass(main_tank) == 0.0) ||
      (prop_select == 1 && GetPropellantMass(reserve_tank) == 0.0)) {
    main_level = 0.0;
    SetThrusterGroupLevel(THGROUP_MAIN, 0.0);
    throttle_cmd = 0;
  }

  // Throttle; a one-step request overrides the level for this frame only.
  SetThrusterGroupLevel(THGROUP_MAIN, main_level);
  if (throttle_cmd == 1) SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
  if (throttle_cmd == 2) SetThrusterGroupLevel(THGROUP_MAIN, 0.0);

  // The attitude groups follow the commanded level: gimbal torque while it is positive, RCS at 0.
  const double level0 = main_level;
  if (level0 > 0.0 && tvc_attitude == 0) {
    use_gimbal_attitude_groups();
  } else if (level0 == 0.0 && tvc_attitude == 1) {
    use_rcs_attitude_groups();
  }

  // Control demands: from the host's attitude groups while a navigation mode flies, otherwise from
  // the joystick plus the held keys.
  if (navmode_active) {
    ctrl_pitch = GetThrusterGroupLevel(THGROUP_ATT_PITCHUP) - GetThrusterGroupLevel(THGROUP_ATT_PITCHDOWN);
    ctrl_bank = GetThrusterGroupLevel(THGROUP_ATT_BANKLEFT) - GetThrusterGroupLevel(THGROUP_ATT_BANKRIGHT);
    ctrl_yaw = GetThrusterGroupLevel(THGROUP_ATT_YAWLEFT) - GetThrusterGroupLevel(THGROUP_ATT_YAWRIGHT);
  } else {
    const THGROUP_TYPE manual_groups[6] = {THGROUP_ATT_PITCHUP,  THGROUP_ATT_PITCHDOWN,
                                           THGROUP_ATT_BANKLEFT, THGROUP_ATT_BANKRIGHT,
                                           THGROUP_ATT_YAWLEFT,  THGROUP_ATT_YAWRIGHT};
    for (int i = 0; i < 6; ++i)
      man_level[i] = GetManualControlLevel(manual_groups[i], MANCTRL_ANYMODE, MANCTRL_JOYSTICK);
    ctrl_pitch = man_level[0] - man_level[1] + key_att[0] - key_att[1];
    ctrl_bank = man_level[2] - man_level[3] + key_att[2] - key_att[3];
    ctrl_yaw = man_level[4] - man_level[5] + key_att[4] - key_att[5];
  }
  gimbal_cmd[0] = ctrl_pitch;
  gimbal_cmd[1] = ctrl_bank;
  gimbal_cmd[2] = ctrl_yaw;

  // The engaged autopilot overwrites the demands. The skydive autopilot wins over retro landing; a
  // landing burn engaged by the flyback guidance runs in the same frame.
  // The precise guidance replaces the three laws, not the order in which they run.
  const bool precise = guidance_mode == kx7::guidance_precise;
  if (skydive_land > 0) {
    precise ? precise_glide_guidance() : flyback_guidance();
    retro_landing = 0;
  }
  if (landing_burn > 0) {
    precise ? powered_descent_guidance() : landing_burn_guidance();
    retro_landing = 0;
  }
  if (retro_landing > 0) {
    precise ? powered_descent_guidance() : retro_landing_guidance();
    landing_burn = 0;
    skydive_land = 0;
  }
  // The precise descent measures the air's push from one step to the next: a step without it ends
  // the measurement.
  if (landing_burn == 0 && retro_landing == 0) disturbance_primed = false;

  update_aerosurfaces();
  for (double& k : key_att) k = 0.0;

  if (throttle_cmd == 1 || (level0 > 0.0 && throttle_cmd == 0)) vector_main_thrust();
  throttle_cmd = 0;

  // The fuel dump vents main propellant only while the engines are off.
  SetThrusterLevel(fuel_dump, fuel_dump_on == 1 && GetThrusterGroupLevel(THGROUP_MAIN) == 0.0 ? 1.0 : 0.0);

  // Legs: 2 s from one end to the other; the touchdown points follow while they move.
  switch (gear_state) {
    case 0:
      gear_pos = 0.0;
      break;
    case 1:
      gear_pos += kx7::gear_rate_1_s * simdt;
      if (gear_pos > 1.0) {
        gear_pos = 1.0;
        gear_state = 2;
      }
      update_touchdown_points();
      break;
    case 2:
      gear_pos = 1.0;
      break;
    case 3:
      gear_pos -= kx7::gear_rate_1_s * simdt;
      if (gear_pos < 0.0) {
        gear_pos = 0.0;
        gear_state = 0;
      }
      update_touchdown_points();
      break;
    default:
      break;
  }
  SetAnimation(anim_gear, gear_pos);

  // Ground dust where the exhaust axis meets the ground, while the rocket stands steep above it; the
  // pitch matters only that low.
  const double h_m = GetAltitude(ALTMODE_GROUND, nullptr);
  dust_level = 0.0;
  if (h_m < kx7::dust_max_alt_m) {
    const double sin_pitch = std::sin(GetPitch());
    if (sin_pitch > kx7::dust_min_sin_pitch) {
      dust_level = GetThrusterGroupLevel(THGROUP_MAIN);
      SetThrusterRef(ground_dust, _V(0, 0, -h_m / sin_pitch));
    }
  }
  SetThrusterLevel(ground_dust, dust_level);
}
