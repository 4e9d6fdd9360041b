// The flap control in the host: which way the flaps answer a demand for the airflow the rocket sees,
// the host's control-surface switch, the yawing couple that grows with the drag, and the flap and fin
// airfoils that always show the folds the rocket holds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tarvon_kx7/control/control_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"
#include "tests/support/rocket_world.h"

namespace {

constexpr double kDt = 0.02;

using World = test_support::RocketWorld;
using test_support::load_rocket;

// Fold fraction of an aft flap for its command (cosine of the fold over 70 deg).
double aft_fold(double command) { return std::acos(command) / (70.0 * RAD); }

// Lying level at 5 km: sinking, the rocket moves through the air towards -y (the flow meets it from
// below) and a pitch-up demand folds the aft pair in SKYDIVE; climbing, it moves towards +y, the demand
// is reversed and folds the forward pair. Thrust vector control keeps the demand as given.
TEST(FlapsInFlight, PitchDemandFollowsTheAirflowSide) {
  struct Case {
    const char* gspeed;  // east up north
    double ctrl_pitch;
    double forward_pos;  // after one frame: 0.25/s x 0.02 s where the flap folds
  };
  for (const Case& c : {Case{"0 -50 100", 1.0, 0.0}, Case{"0 50 100", -1.0, 0.005}}) {
    SCOPED_TRACE(c.gspeed);
    World w = load_rocket(
        std::string("  STATUS Flying Earth\n  POS -80.6 28.6\n  ALT 5000\n  ATT 0 0 0\n  GSPEED ") +
        c.gspeed + "\n");
    w.sim->set_joystick(1, 0, 0);
    w.sim->step(kDt);
    EXPECT_EQ(w.rocket->gimbal_cmd[0], 1.0);
    EXPECT_EQ(w.rocket->ctrl_pitch, c.ctrl_pitch);
    EXPECT_EQ(w.rocket->flap_pos[0], c.forward_pos);
    EXPECT_EQ(w.rocket->flap_pos[1], c.forward_pos);
    EXPECT_EQ(w.rocket->flap_pos[2], 0.005);  // the aft pair folds either way: by demand or by trim
    EXPECT_EQ(w.sim->nonfinite_calls(), 0);
  }
}

// With the host's control surfaces switched off the flaps follow only the trim and the demands read
// 0 after the flap control; switched on, a pitch demand of 1 folds the aft pair by the command
// 1 - 0.25 - 0.094788 x 0.09.
TEST(FlapsInFlight, SurfaceModeSwitchesSteeringOff) {
  for (DWORD mode : {0u, 7u}) {
    SCOPED_TRACE(mode);
    World w = load_rocket("  STATUS Landed Earth\n  POS -80.6 28.6\n  HEADING 0\n");
    w.sim->set_afcmode(*w.v, mode);
    w.sim->set_joystick(1, 0, 0);
    test_support::run_for(*w.sim, 5.0, kDt);
    const double trim_cmd = (0.5 - std::cos(70.0 * RAD)) * 0.6 * 0.09;
    const double aft = mode == 0 ? aft_fold(1.0 - trim_cmd) : aft_fold(0.75 - trim_cmd);
    EXPECT_EQ(w.rocket->ctrl_pitch, mode == 0 ? 0.0 : 1.0);
    EXPECT_EQ(w.rocket->flap_pos[0], 0.0);
    EXPECT_NEAR(w.rocket->flap_pos[2], aft, 1e-12);
    EXPECT_NEAR(w.rocket->flap_pos[3], aft, 1e-12);
  }
}

// A yaw demand adds a pure couple about the y axis: (F, 0, 0) at z = -9 m and (-F, 0, 0) at z = 9 m,
// F = drag x 0.25 x demand x 80 / 610. Its torque about y is 18 m x F, positive: the nose turns left.
TEST(FlapsInFlight, YawDemandAddsADragCouple) {
  World w = load_rocket(
      "  STATUS Flying Earth\n  POS -80.6 28.6\n  ALT 5000\n  ATT 0 -60 0\n  GSPEED 0 -173 100\n");
  w.sim->set_joystick(0, 1, 0);
  w.sim->step(kDt);  // the host measures the drag of a frame
  const double drag = w.v->drag;
  ASSERT_GT(drag, 1000.0);
  ASSERT_TRUE(w.v->added_forces.empty());

  static_cast<VESSEL2*>(w.v->iface)->clbkPreStep(w.sim->time(), kDt, w.sim->mjd());
  ASSERT_EQ(w.v->added_forces.size(), 2u);
  const double f = drag * 0.25 * 80.0 / 610.0;
  const auto& [f1, r1] = w.v->added_forces[0];
  const auto& [f2, r2] = w.v->added_forces[1];
  EXPECT_NEAR(f1.x, f, 1e-9 * f);
  EXPECT_EQ(f1.y, 0.0);
  EXPECT_EQ(f1.z, 0.0);
  EXPECT_EQ(r1.z, -9.0);
  EXPECT_EQ(f2.x, -f1.x);
  EXPECT_EQ(r2.z, 9.0);
  const VECTOR3 torque = crossp(f1, r1) + crossp(f2, r2);
  EXPECT_NEAR(torque.y, 18.0 * f, 1e-9 * f);
  EXPECT_EQ(torque.x, 0.0);
  EXPECT_EQ(torque.z, 0.0);
  EXPECT_EQ(w.sim->nonfinite_calls(), 0);
}

// From the first frame on, the flap airfoils and the fin show the shapes of the folds the rocket
// holds: after a load with folded flaps, after frames in which some flaps moved and others kept their
// fold, and after a first frame in which no flap moved (the fin is built with 30 m2; unfolded aft
// flaps show none of it).
TEST(FlapsInFlight, AirfoilsShowTheFolds) {
  struct Case {
    const char* name;
    const char* lines;    // the rocket's flap lines, if any
    double seconds;       // flown
    double pitch_demand;  // joystick
  };
  const Case cases[] = {
      {"unfolded, untrimmed, one frame without demand: no flap moves", "  WNG 0 0 0\n", kDt, 0.0},
      {"loaded folded, one frame", "  CAN 0.25 0.75\n  WNG 0.1 0.9 0\n", kDt, 1.0},
      {"loaded folded, flown", "  CAN 0.25 0.75\n  WNG 0.1 0.9 0\n", 1.0, 1.0},
      {"flown from unfolded", "", 1.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w = load_rocket(std::string("  STATUS Flying Earth\n  POS -80.6 28.6\n  ALT 5000\n  ATT 0 0 0\n"
                                      "  GSPEED 0 -50 100\n") +
                          c.lines);
    EXPECT_EQ(w.rocket->fin_airfoil->area, 30.0);  // as built until the first frame
    w.sim->set_joystick(c.pitch_demand, 0, 0);
    test_support::run_for(*w.sim, c.seconds, kDt);
    const tarvon_kx7& r = *w.rocket;
    const AIRFOILHANDLE flaps[4] = {r.canard_airfoil[0], r.canard_airfoil[1], r.wing_airfoil[0],
                                    r.wing_airfoil[1]};
    for (int i = 0; i < 4; ++i) {
      const flap_airfoil want = flap_airfoil_shape(i, r.flap_pos[i]);
      EXPECT_EQ(flaps[i]->area, want.area_m2) << i;
      EXPECT_EQ(flaps[i]->ref.x, want.ref_m.x) << i;
      EXPECT_EQ(flaps[i]->ref.z, want.ref_m.z) << i;
    }
    EXPECT_EQ(r.fin_airfoil->area, fin_area_m2(r.flap_pos[2], r.flap_pos[3]));
    EXPECT_EQ(w.sim->nonfinite_calls(), 0);
  }

  // A left canard folded by a quarter of its 60 deg: 20 m2 x cos 15 deg, 0.5 m inboard.
  const flap_airfoil quarter = flap_airfoil_shape(0, 0.25);
  EXPECT_NEAR(quarter.area_m2, 20.0 * std::cos(15.0 * RAD), 1e-12);
  EXPECT_NEAR(quarter.ref_m.x, -6.5, 1e-12);
}

}  // namespace
