// The rocket's frame in the host: one-step throttle requests, the control demands from the joystick,
// the keyboard and the host's navigation modes, the autopilot hand-over, touchdown, fuel dump and the
// leg cycle. Requests the crew's key handlers would make are set in the fields before a frame, as
// those handlers do before the rocket's pre-step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "tarvon_kx7/tarvon_kx7.h"
#include "tests/support/rocket_world.h"

namespace {

constexpr double kDt = 0.02;
const std::string kVacuum =
    "  STATUS Flying Earth\n  POS -80.6 28.6\n  ALT 600000\n  ATT 0 0 0\n  GSPEED 0 0 0\n";
const std::string kLanded = "  STATUS Landed Earth\n  POS -80.6 28.6\n  HEADING 0\n";

struct World : test_support::RocketWorld {
  explicit World(test_support::RocketWorld loaded) : RocketWorld(std::move(loaded)) {}

  double engine_level(int i) const { return rocket->GetThrusterLevel(rocket->main_engine[i]); }
  VECTOR3 engine_dir(int i) const {
    VECTOR3 d;
    rocket->GetThrusterDir(rocket->main_engine[i], d);
    return d;
  }
};

World load(const std::string& lines) { return World(test_support::load_rocket(lines)); }

// --- One-step throttle requests ---

// Numpad + with main_level 0: full thrust for the frame, steered at level 1, while the attitude
// groups stay on the RCS because main_level is still 0. Without the request the engines are off again.
TEST(ThrottleRequest, FullForOneFrameLeavesTheRcsGroups) {
  World w = load(kVacuum);
  w.sim->set_joystick(1, 0, 0);
  w.rocket->throttle_cmd = 1;
  w.sim->step(kDt);
  for (int i = 0; i < 3; ++i) {
    EXPECT_LT(w.engine_level(i), 1.0);  // steered: the pitch tilt takes some of the full level
    EXPECT_LT(w.engine_dir(i).y, 0.0);
  }
  EXPECT_EQ(w.rocket->tvc_attitude, 0);
  EXPECT_EQ(w.rocket->GetGroupThruster(THGROUP_ATT_PITCHUP, 0), w.rocket->rcs[2]);
  EXPECT_EQ(w.rocket->throttle_cmd, 0);
  EXPECT_EQ(w.rocket->main_level, 0.0);

  w.sim->step(kDt);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w.engine_level(i), 0.0);
  EXPECT_EQ(w.sim->nonfinite_calls(), 0);
}

// Numpad - with the engines on: no thrust for the frame and no thrust vector control, so the
// gimbal-torque thrusters fire as the host drove them from the joystick, and the engines keep
// their direction. The frame after, the engines burn and steer again.
TEST(ThrottleRequest, CutForOneFrameLeavesTheGimbalThrustersToTheHost) {
  World w = load(kVacuum + "  THR 1 0\n");
  w.sim->step(kDt);  // engines on, groups rebuilt
  ASSERT_EQ(w.rocket->tvc_attitude, 1);

  w.sim->set_joystick(1, 0, 0);
  w.rocket->throttle_cmd = 2;
  w.sim->step(kDt);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(w.engine_level(i), 0.0);
    EXPECT_EQ(w.engine_dir(i).y, 0.0);
  }
  EXPECT_EQ(w.rocket->GetThrusterLevel(w.rocket->tvc_pitch_up), 1.0);
  EXPECT_EQ(w.rocket->main_level, 1.0);

  w.sim->step(kDt);
  EXPECT_EQ(w.rocket->GetThrusterLevel(w.rocket->tvc_pitch_up), 0.0);
  for (int i = 0; i < 3; ++i) EXPECT_LT(w.engine_dir(i).y, 0.0);
  EXPECT_EQ(w.sim->nonfinite_calls(), 0);
}

// --- Control demands ---

TEST(Demands, JoystickPlusHeldKeysThenKeysCleared) {
  World w = load(kVacuum);
  w.sim->set_joystick(0.5, -0.25, 0.75);  // pitch up, yaw right, bank left
  w.rocket->key_att[0] = 1.0;             // Numpad 2: pitch up
  w.rocket->key_att[3] = 1.0;             // Numpad 6: bank right
  w.sim->step(kDt);
  EXPECT_EQ(w.rocket->man_level[0], 0.5);
  EXPECT_EQ(w.rocket->man_level[2], 0.75);
  EXPECT_EQ(w.rocket->man_level[5], 0.25);
  EXPECT_EQ(w.rocket->gimbal_cmd[0], 1.5);
  EXPECT_EQ(w.rocket->gimbal_cmd[1], -0.25);
  EXPECT_EQ(w.rocket->gimbal_cmd[2], -0.25);
  for (double k : w.rocket->key_att) EXPECT_EQ(k, 0.0);
}

// While a navigation mode flies the rocket, the demands are the levels the host set on the attitude
// groups; held keys are ignored but still cleared.
TEST(Demands, NavigationModeLevelsReplaceJoystickAndKeys) {
  World w = load(kVacuum + "  VROT 5 0 0\n");  // pitching up
  w.rocket->navmode_active = true;
  w.sim->set_navmode(*w.v, NAVMODE_KILLROT, true);
  w.rocket->key_att[0] = 1.0;
  w.sim->step(kDt);
  // Kill-rotation brakes the pitch-up rate with the pitch-down group; the levels stay for the frame
  // (engines off: no thrust vector control).
  const double down = w.rocket->GetThrusterGroupLevel(THGROUP_ATT_PITCHDOWN);
  EXPECT_GT(down, 0.0);
  EXPECT_EQ(w.rocket->gimbal_cmd[0], w.rocket->GetThrusterGroupLevel(THGROUP_ATT_PITCHUP) - down);
  EXPECT_EQ(w.rocket->key_att[0], 0.0);
}

// --- Autopilot hand-over ---

// The skydive autopilots need a target that resolves, or they end themselves at once: the planet's
// centre serves, far below.
const std::string kTargetEarth = "  TGT Earth\n";

TEST(Autopilots, SkydiveLandingWinsOverRetroLanding) {
  // AUT: landing_burn, aero_mode, skydive_land, turn_side, retro_landing.
  const char* cases[] = {"  AUT 0 0 1 0 1\n", "  AUT 1 0 0 0 1\n"};
  for (const char* aut : cases) {
    SCOPED_TRACE(aut);
    World w = load(kVacuum + kTargetEarth + aut);
    w.sim->step(kDt);
    EXPECT_EQ(w.rocket->retro_landing, 0);
    EXPECT_EQ(w.rocket->skydive_land + w.rocket->landing_burn, 1);
  }
}

// --- Touchdown ---

TEST(Touchdown, EndsTheLandingAutopilots) {
  struct Case {
    const char* aut;  // landing_burn, aero_mode, skydive_land, turn_side, retro_landing
    int landing_burn, retro_landing;
    double level;    // main_level after the frame
    bool by_driver;  // ended by the driver's check after the step: trim 0, kill-rotation on
  };
  // With the planet's centre as target the landing burn is in its upper phase, which leaves ground
  // contact to the driver's check after the step. While it runs it slews the level up towards full
  // thrust (a fully tanked rocket): 0.5 per second for 0.02 s.
  const Case cases[] = {
      {"  AUT 1 0 0 0 0\n", 0, 0, 0.0, true},
      {"  AUT 2 0 0 0 0\n", 2, 0, 0.31, false},  // only phase 1 of the landing burn ends on the ground
      // A burning retro landing that starts on the ground sees the contact in its own step, before
      // the driver's check: it ends there with level 0, and the check finds nothing left to end.
      {"  AUT 0 0 0 0 2\n", 0, 0, 0.0, false},
      {"  AUT 1 0 0 0 1\n", 0, 0, 0.0, true},  // retro landing is dropped at once; the burn ends
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aut);
    World w = load(kLanded + "  THR 0.3 0\n  WNG 0 0 0.5\n" + kTargetEarth + c.aut);
    w.sim->step(kDt);
    ASSERT_TRUE(w.rocket->GroundContact());
    EXPECT_EQ(w.rocket->landing_burn, c.landing_burn);
    EXPECT_EQ(w.rocket->retro_landing, c.retro_landing);
    EXPECT_NEAR(w.rocket->main_level, c.level, 1e-12);
    EXPECT_EQ(w.rocket->trim, c.by_driver ? 0.0 : 0.5);
    EXPECT_EQ(w.v->navmode[NAVMODE_KILLROT], c.by_driver);
    if (c.level == 0.0) {
      // The zero level reaches the engines in the next frame.
      w.sim->step(kDt);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(w.engine_level(i), 0.0);
      EXPECT_EQ(w.rocket->tvc_attitude, 0);
    }
    EXPECT_EQ(w.sim->nonfinite_calls(), 0);
  }
}

// Both landing autopilots ending on the ground release every attitude group, whatever fires them.
TEST(Touchdown, ReleasesTheAttitudeGroups) {
  World w = load(kLanded + "  AUT 1 0 0 0 1\n");
  w.sim->step(kDt);
  w.rocket->landing_burn = 1;
  w.rocket->retro_landing = 2;
  for (THGROUP_TYPE g : {THGROUP_ATT_PITCHUP, THGROUP_ATT_PITCHDOWN, THGROUP_ATT_BANKLEFT,
                         THGROUP_ATT_BANKRIGHT, THGROUP_ATT_YAWLEFT, THGROUP_ATT_YAWRIGHT}) {
    w.rocket->SetThrusterGroupLevel(g, 0.6);
  }
  static_cast<VESSEL2*>(w.v->iface)->clbkPostStep(w.sim->time(), kDt, w.sim->mjd());  // as the host calls it
  for (THRUSTER_HANDLE th : w.rocket->rcs) EXPECT_EQ(w.rocket->GetThrusterLevel(th), 0.0);
  EXPECT_EQ(w.rocket->landing_burn, 0);
  EXPECT_EQ(w.rocket->retro_landing, 0);
}

// --- Fuel dump ---

// The dump vents 500 kg/s of main propellant (thrust 500 N at an Isp of 1 m/s), only with the engines
// off, and from the main tank even when the engines run on the reserve.
TEST(FuelDump, VentsMainPropellantWhileTheEnginesAreOff) {
  struct Case {
    const char* thr;
    double dump_level;
    double main_kg_after_1s;
  };
  const Case cases[] = {
      {"  THR 0 1\n", 1.0, 1175000.0 - 500.0},
      {"  THR 1 1\n", 0.0, 1175000.0},  // engines on the reserve: the main tank is untouched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thr);
    World w = load(kVacuum + c.thr);
    w.rocket->fuel_dump_on = 1;
    test_support::run_for(*w.sim, 1.0, kDt);
    EXPECT_EQ(w.rocket->GetThrusterLevel(w.rocket->fuel_dump), c.dump_level);
    EXPECT_NEAR(w.rocket->GetPropellantMass(w.rocket->main_tank), c.main_kg_after_1s, 1e-6);
    EXPECT_EQ(w.sim->nonfinite_calls(), 0);
  }
}

// --- Legs ---

TEST(Legs, CycleByState) {
  struct Case {
    const char* leg;  // gear_state gear_pos
    double seconds;
    int state;
    double pos;
    double foot_z;  // z of the leg touchdown points
  };
  const Case cases[] = {
      {"  LEG 3 0.3\n", 0.6, 0, 0.0, -16.78},  // retracting: stowed after 0.6 s, points follow
      {"  LEG 1 0.9\n", 0.1, 1, 0.95, -16.78 - 0.95 * 2.15},
      {"  LEG 0 0.7\n", kDt, 0, 0.0, -16.78 - 0.7 * 2.15},  // up: position snaps to 0, points stay
      {"  LEG 2 0.4\n", kDt, 2, 1.0, -16.78 - 0.4 * 2.15},  // down: position snaps to 1
      {"  LEG 7 0.4\n", kDt, 7, 0.4, -16.78 - 0.4 * 2.15},  // unknown state: nothing moves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leg);
    World w = load(kVacuum + c.leg);
    test_support::run_for(*w.sim, c.seconds, kDt);
    EXPECT_EQ(w.rocket->gear_state, c.state);
    EXPECT_NEAR(w.rocket->gear_pos, c.pos, 1e-12);
    EXPECT_EQ(w.v->animations[w.rocket->anim_gear].state, w.rocket->gear_pos);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(w.v->touchdown[i].pos.z, c.foot_z, 1e-12);
  }
}

}  // namespace
