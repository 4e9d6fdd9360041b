// The precise descent in a strong wind, with tables: how much of the drift hold the propellant pays
// for, the drift braked by leaning where it does not, the divert floor that never holds a climb, and
// the level of an axis swung off its goal after the flip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tarvon_kx7/guidance/precise_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"
#include "tests/support/precise_descent_fixture.h"

namespace {

using precise_fixture::g0;
using precise_fixture::rocket;

TEST(DescentDriftHold, ShareOfTheHoldThePropellantPaysFor) {
  // Holding a drift of v up while it is braked at a costs 1.5 g (v - 1) / a of velocity change.
  const double free = kx7::pd_drift_free_m_s, margin = kx7::pd_drift_hold_cost_margin;
  const double cost = margin * g0 * (5.0 - free) / 0.5;  // 5 m/s braked at 0.5 m/s^2
  struct Case {
    double drift, spare, brake, gravity, want;
    const char* what;
  } cases[] = {
      {free, 0.0, 0.5, g0, 1.0, "no drift beyond the free speed: nothing to hold, nothing to pay"},
      {0.0, -50.0, -1.0, g0, 1.0, "at rest, even with a short tank"},
      {5.0, cost, 0.5, g0, 1.0, "the tank covers the hold's cost"},
      {5.0, 10.0 * cost, 0.5, g0, 1.0, "more than covers it"},
      {5.0, 0.5 * cost, 0.5, g0, 0.5, "covers half of it"},
      {5.0, 0.0, 0.5, g0, 0.0, "nothing beyond the straight landing"},
      {5.0, -20.0, 0.5, g0, 0.0, "short even of the straight landing"},
      {5.0, 1e6, 0.0, g0, 0.0, "the tilt only just stands against the push: holding would only hover"},
      {5.0, 1e6, -0.3, g0, 0.0, "the push beats the tilt"},
      {5.0, 1e6, 0.5, 0.0, 0.0, "no gravity figure"},
      {5.0, std::numeric_limits<double>::quiet_NaN(), 0.5, g0, 0.0, "no propellant figure"},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(descent_drift_hold_share(c.drift, c.spare, c.brake, c.gravity), c.want, 1e-12) << c.what;
}

TEST(DescentDriftHold, UnheldDriftIsBrakedByLeaningWithinTheTimeLeft) {
  const double settle = kx7::pd_drift_settle_s, free = kx7::pd_drift_free_m_s;
  // The braking time: the time to touchdown less the settling, never below the settling.
  struct TimeCase {
    double t_go, want;
  } times[] = {{20.0, 20.0 - settle},
               {settle + 0.5, settle},
               {0.0, settle},
               {std::numeric_limits<double>::infinity(), settle},
               {std::numeric_limits<double>::quiet_NaN(), settle}};
  for (const TimeCase& c : times) EXPECT_DOUBLE_EQ(descent_drift_brake_time_s(c.t_go), c.want) << c.t_go;
  // The tilt: (drift beyond the free speed) / braking time, plus the push, over g, at most the full
  // tilt; none without a drift, none in the last seconds before touchdown.
  struct TiltCase {
    double drift, t_go, push, want_rad;
  } tilts[] = {
      {free, 10.0, 0.5, 0.0},
      {free + 7.0, 7.0 + settle, 0.0, std::atan(1.0 / g0)},
      {free + 7.0, 7.0 + settle, 0.6, std::atan(1.6 / g0)},
      {free + 7.0, 7.0 + settle, -0.6, std::atan(1.0 / g0)},  // a negative figure is no push
      {free + 60.0, 4.0, 2.0, kx7::pd_tilt_max_deg * RAD},
      // In the last seconds the axis comes back upright, whatever drift is left.
      {free + 7.0, settle, 0.6, 0.0},
      {free + 60.0, 0.5, 2.0, 0.0},
      {free + 7.0, std::numeric_limits<double>::quiet_NaN(), 0.6, 0.0},
  };
  for (const TiltCase& c : tilts)
    EXPECT_NEAR(descent_drift_brake_tilt_rad(c.drift, c.t_go, c.push, g0), c.want_rad, 1e-12) << c.drift;
  EXPECT_EQ(descent_drift_brake_tilt_rad(8.0, 5.0, 0.5, 0.0), 0.0);
}

// 30 m up, drifting 6 m/s downwind, the divert given up. The drift is held up and braked only where
// the tank pays for the hover and the low tilt limit (4 degrees there) can stand against the wind's
// push; otherwise the rocket does not hover but comes down along the profile, leaning beyond the low
// tilt limit to brake the drift.
TEST(PoweredDescent, DriftIsHeldOnlyWhereTheHoldPays) {
  struct Case {
    double propellant_kg, push_m_s2;
    bool held;
    const char* what;
  } cases[] = {
      {25000.0, 0.3, true, "full tank, a moderate wind"},
      {500.0, 0.3, false, "a tank that covers only the landing straight down"},
      {25000.0, 0.8, false, "a 20 m/s wind's push, beyond what the low tilt stands against"},
  };
  const double hold_m = kx7::pd_drift_hold_s * (6.0 - kx7::pd_drift_free_m_s);
  for (const Case& c : cases) {
    descent_input in = rocket(30.0, _V(6, -5, 0), _V(-200, -30, 0));
    in.divert_allowed = false;
    in.disturbance_m_s2 = _V(c.push_m_s2, 0, 0);
    in.propellant_kg = c.propellant_kg;
    const descent_command cmd = powered_descent_law(in);
    const double tilt = std::atan2(std::hypot(cmd.accel_m_s2.x, cmd.accel_m_s2.z), cmd.accel_m_s2.y);
    const double hold_tilt = descent_hold_tilt_limit_rad(30.0, c.push_m_s2, g0);
    EXPECT_NEAR(cmd.plan.plan_height_m, c.held ? 30.0 - hold_m : 30.0, 1e-9) << c.what;
    if (c.held)
      EXPECT_LE(tilt, hold_tilt + 1e-9) << c.what;
    else
      EXPECT_GT(tilt, hold_tilt + 1.0 * RAD) << c.what;
    EXPECT_LT(cmd.accel_m_s2.x, 0.0) << c.what;  // against the drift and the push
  }
}

// Diverting towards a pad 500 m off, 200 m up and climbing at 8 m/s (the body's lift in a crosswind):
// the floor that keeps the tilt within its limit never holds the weight while the rocket climbs, so
// the climb dies; falling, the floor holds up to the weight.
TEST(PoweredDescent, DivertFloorNeverHoldsAClimb) {
  const descent_command up = powered_descent_law(rocket(200.0, _V(0, 8, 0), _V(-500, -200, 0)));
  EXPECT_TRUE(up.divert);
  EXPECT_LE(up.accel_m_s2.y, g0 - kx7::pd_speed_gain_1_s * 8.0 + 1e-9);
  const descent_command level = powered_descent_law(rocket(200.0, _V(0, 0, 0), _V(-500, -200, 0)));
  EXPECT_NEAR(level.accel_m_s2.y, g0, 1e-9);
}

// After the flip, an axis swung off its goal thrusts only what the asked acceleration's share along
// it and the gimbals' least level need; during the flip the flip's level stays.
TEST(PoweredDescent, SwingingAxisAfterTheFlipGetsNoFlipLevel) {
  descent_input in = rocket(150.0, _V(0, -14, 0));
  in.nose_dir = _V(std::sin(40.0 * RAD), std::cos(40.0 * RAD), 0);
  in.simdt_s = 1.0;  // the slew lets the level reach its goal in the step
  in.main_level = 0.2;
  in.flip_done = false;
  const descent_command flipping = powered_descent_law(in);
  in.flip_done = true;
  const descent_command swung = powered_descent_law(in);
  EXPECT_FALSE(flipping.aligned);
  EXPECT_DOUBLE_EQ(flipping.level, kx7::pd_flip_level);
  const double asked = length(swung.accel_m_s2) / (in.thrust_max_n / in.mass_kg);
  EXPECT_NEAR(swung.level, std::max(asked * std::cos(40.0 * RAD), kx7::pd_min_level), 1e-9);
  EXPECT_LT(swung.level, kx7::pd_flip_level);
}

}  // namespace
