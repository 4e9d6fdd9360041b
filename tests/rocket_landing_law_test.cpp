// The arithmetic of the landing burn, alone, against worked cases. All vectors are in the local
// horizon frame: x east, y up, z north.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "tarvon_kx7/guidance/landing_laws.h"
#include "tarvon_kx7/model/rocket_math.h"

namespace {

constexpr VECTOR3 kUp{0, 1, 0};

bool finite_command(const landing_burn_command& c) {
  return is_finite(c.goal_dir) && std::isfinite(c.level_target) && std::isfinite(c.main_level) &&
         std::fabs(length(c.goal_dir) - 1.0) < 1e-12;
}

double angle_deg(const VECTOR3& a, const VECTOR3& b) { return clamped_acos(dotp(unit(a), unit(b))) * DEG; }

// A rocket of 100 t weighing 981 kN (g0 = 9.81 m/s^2) with 2 MN per engine, so a_max = 60 m/s^2,
// standing upright, 0.1 s steps.
landing_burn_input burn_input(const VECTOR3& p, const VECTOR3& g, double level, int count = 3) {
  landing_burn_input in{};
  in.target_rel_m = p;
  in.groundspeed_m_s = g;
  in.nose_dir = kUp;
  in.mass_kg = 100000.0;
  in.weight_n = 981000.0;
  in.engine_max_n = 2000000.0;
  in.main_level = level;
  in.engine_count = count;
  in.simdt_s = 0.1;
  return in;
}

TEST(LandingBurnLaw, UpperPhaseWorkedExample) {
  // Target 400 m north and 600 m below (clearance 581.07 m), falling at 80 m/s and moving north at
  // 20 m/s. Braking law: a_v = 9.81 + 30^2 / 201.07 = 14.286. Time to go 2 x 370 / 20 = 37 s, so
  // a_z = -20 / 37 = -0.5405; on the line of sight no cross-track term. lambda = |f| / 60 = 0.2383.
  const landing_burn_command c = landing_burn_law(burn_input({0, -600, 400}, {0, -80, 20}, 0.3));
  EXPECT_EQ(c.phase, landing_burn_phase::upper);
  EXPECT_NEAR(c.clearance_m, 581.07, 1e-9);
  EXPECT_NEAR(c.level_target, 0.2383, 1e-4);
  EXPECT_NEAR(c.main_level, 0.25, 1e-12);  // slew: 0.5 per second over 0.1 s
  EXPECT_NEAR(c.goal_dir.x, 0.0, 1e-12);
  EXPECT_NEAR(c.goal_dir.y, 0.99928, 1e-5);
  EXPECT_NEAR(c.goal_dir.z, -0.03781, 1e-5);
  EXPECT_TRUE(c.engine_count_changed);  // 600 m, level below 0.5: down to two engines
  EXPECT_EQ(c.engine_count, 2);

  // From 0.6 the same step slews down to 0.55, too high a level to drop an engine.
  const landing_burn_command high = landing_burn_law(burn_input({0, -600, 400}, {0, -80, 20}, 0.6));
  EXPECT_NEAR(high.main_level, 0.55, 1e-12);
  EXPECT_FALSE(high.engine_count_changed);
  EXPECT_EQ(high.engine_count, 3);
}

TEST(LandingBurnLaw, UpperPhaseVerticalDemandAndTiltLimit) {
  struct Case {
    const char* what;
    VECTOR3 p, g;
    double want_level_target;
    VECTOR3 want_goal;
  } cases[] = {
      // 30 m/s straight down at 600 m: slower than the 50 m/s gate asks for less than g0,
      // a_v = 9.81 - 20^2 / 201.07; with no horizontal speed no horizontal demand (no 0/0).
      {"slow vertical fall", {0, -600, 400}, {0, -30, 0}, (9.81 - 400.0 / 201.07) / 60.0, kUp},
      // Climbing at 60 m/s at 600 m: the law asks for a_v = 9.81 - 110^2 / 201.07 < 0, which the
      // engines cannot give without turning over: no thrust, thrust axis kept up.
      {"climb", {0, -600, 400}, {10, 60, 0}, 0.0, kUp},
  };
  for (const Case& k : cases) {
    const landing_burn_command c = landing_burn_law(burn_input(k.p, k.g, 0.3));
    ASSERT_TRUE(finite_command(c)) << k.what;
    EXPECT_NEAR(c.level_target, k.want_level_target, 1e-9) << k.what;
    EXPECT_NEAR(angle_deg(c.goal_dir, k.want_goal), 0.0, 1e-6) << k.what;
  }

  // Fast sideways motion: 60 m/s east, 55 m/s down, target 1 km north. The horizontal demand is cut
  // to the vertical one, so the thrust axis stays exactly 45 degrees from the vertical.
  const landing_burn_command c = landing_burn_law(burn_input({0, -600, 1000}, {60, -55, 0}, 0.3));
  ASSERT_TRUE(finite_command(c));
  EXPECT_NEAR(angle_deg(c.goal_dir, kUp), 45.0, 1e-9);
  EXPECT_LT(c.goal_dir.x, 0.0);  // braking the eastward motion

  // Target 300 m east of the track, 1000 m ahead: e_psi = atan(0.3) = 16.7 degrees. Along the track
  // a_z = -20 / T with T = 2 cos(e_psi) (R_h - 30) / 20; across it sin(e_psi) x 20 towards the east.
  const double e_psi = std::atan2(300.0, 1000.0);
  const double t_go = 2.0 * std::cos(e_psi) * (std::hypot(300.0, 1000.0) - 30.0) / 20.0;
  const VECTOR3 f{std::sin(e_psi) * 20.0, 9.81 + 900.0 / 201.07, -20.0 / t_go};
  const landing_burn_command cross = landing_burn_law(burn_input({300, -600, 1000}, {0, -80, 20}, 0.3));
  ASSERT_TRUE(finite_command(cross));
  EXPECT_NEAR(angle_deg(cross.goal_dir, f), 0.0, 1e-6);
  EXPECT_NEAR(cross.level_target, length(f) / 60.0, 1e-9);

  // A target 1 km above the rocket: the braking span h - 380 is negative; the law brakes at the
  // thrust-acceleration cap instead of turning its sign (40 x 100 t / 6 MN = 0.667).
  const landing_burn_command above = landing_burn_law(burn_input({0, 1000, 0}, {0, -80, 0}, 0.3));
  ASSERT_TRUE(finite_command(above));
  EXPECT_NEAR(above.level_target, 40.0 / 60.0, 1e-12);
  EXPECT_NEAR(angle_deg(above.goal_dir, kUp), 0.0, 1e-9);
}

TEST(LandingBurnLaw, EngineCountStepsDownOnlyAtLowLevel) {
  struct Case {
    double height_m, level;
    int count, want_count;
  } cases[] = {
      {600, 0.3, 3, 2}, {600, 0.5, 3, 3}, {950, 0.3, 3, 3}, {400, 0.3, 3, 2},  // 900..400 m: three to two
      {300, 0.3, 2, 1}, {300, 0.4, 2, 2}, {300, 0.3, 3, 3}, {600, 0.3, 2, 2},  // below 400 m: two to one
  };
  for (const Case& k : cases) {
    const landing_burn_command c =
        landing_burn_law(burn_input({0, -k.height_m, 0}, {0, -20, 0}, k.level, k.count));
    EXPECT_EQ(c.engine_count, k.want_count) << k.height_m << " " << k.level << " " << k.count;
    EXPECT_EQ(c.engine_count_changed, k.want_count != k.count);
  }
}

TEST(LandingBurnLaw, ExactlyAtPhaseBoundaryOnlyTheCountChanges) {
  const landing_burn_command c = landing_burn_law(burn_input({0, -400, 0}, {0, -20, 0}, 0.3));
  EXPECT_EQ(c.phase, landing_burn_phase::none);
  EXPECT_EQ(c.main_level, 0.3);
  EXPECT_EQ(c.engine_count, 2);
}

TEST(LandingBurnLaw, GearExtendsBelow150m) {
  struct Case {
    double height_m;
    int gear, want;
  } cases[] = {{149, 0, 1}, {149, 1, 1}, {149, 2, 2}, {149, 3, 3}, {151, 0, 0}};
  for (const Case& k : cases) {
    landing_burn_input in = burn_input({0, -k.height_m, 0}, {0, -10, 0}, 0.3);
    in.gear_state = k.gear;
    EXPECT_EQ(landing_burn_law(in).gear_state, k.want) << k.height_m << " " << k.gear;
  }
}

TEST(LandingBurnLaw, LowerPhaseTilts) {
  struct Case {
    const char* what;
    VECTOR3 p, g;
    double want_tilt_deg;  // angle of the thrust axis from straight retrograde
    VECTOR3 towards;       // the direction the tilt leans the thrust axis into
  } cases[] = {
      // 300 m: velocity 1 degree off the line of sight: tilted by 2 x 1 degree towards the target.
      {"towards target", {0, -300, 0}, {std::tan(1.0 * RAD) * 20.0, -20.0, 0}, 2.0, {-1, 0, 0}},
      // 30 degrees off: the tilt is cut to 5 degrees.
      {"towards target, cut", {0, -300, 0}, {std::tan(30.0 * RAD) * 20.0, -20.0, 0}, 5.0, {-1, 0, 0}},
      // 100 m: no tilt.
      {"no tilt", {0, -100, 0}, {5, -20, 0}, 0.0, {0, 0, 0}},
      // 49 m (clearance 30.07 m): velocity 0.5 degrees from the vertical, leaning 1 degree further
      // against the drift.
      {"against drift", {0, -49, 0}, {std::tan(0.5 * RAD) * 5.0, -5.0, 0}, 1.0, {-1, 0, 0}},
      {"against drift, cut", {0, -49, 0}, {3, -5, 0}, 2.0, {-1, 0, 0}},
      // Velocity exactly along the line of sight, or exactly vertical below 50 m: no tilt axis, no
      // tilt.
      {"straight at target", {30, -300, 40}, {3, -30, 4}, 0.0, {0, 0, 0}},
      {"vertical", {0, -49, 0}, {0, -5, 0}, 0.0, {0, 0, 0}},
      // Moving exactly away from the target (it lies below and behind): the -5 degree tilt has no
      // axis; the thrust stays retrograde.
      {"straight away", {0, -300, -100}, {0, 3, 1}, 0.0, {0, 0, 0}},
  };
  for (const Case& k : cases) {
    const landing_burn_command c = landing_burn_law(burn_input(k.p, k.g, 0.3));
    ASSERT_TRUE(finite_command(c)) << k.what;
    EXPECT_EQ(c.phase, landing_burn_phase::lower);
    const VECTOR3 retro = unit(-k.g);
    EXPECT_NEAR(angle_deg(c.goal_dir, retro), k.want_tilt_deg, 1e-9) << k.what;
    if (k.want_tilt_deg > 0.0) {
      EXPECT_GT(dotp(c.goal_dir - retro, k.towards), 0.0) << k.what;
    }
  }
}

TEST(LandingBurnLaw, UprightBelow30mClearanceWhateverTheVelocity) {
  // 45 m of height difference: clearance 26.07 m, goal straight up. 49 m: 30.07 m, not.
  const landing_burn_command low = landing_burn_law(burn_input({0, -45, 0}, {4, -6, 3}, 0.3));
  EXPECT_NEAR(low.clearance_m, 26.07, 1e-9);
  EXPECT_NEAR(angle_deg(low.goal_dir, kUp), 0.0, 1e-12);
  const landing_burn_command high = landing_burn_law(burn_input({0, -49, 0}, {4, -6, 3}, 0.3));
  EXPECT_GT(angle_deg(high.goal_dir, kUp), 10.0);
  // At rest: no velocity to point against; straight up too.
  const landing_burn_command still = landing_burn_law(burn_input({0, -100, 0}, {0, 0, 0}, 0.3));
  ASSERT_TRUE(finite_command(still));
  EXPECT_NEAR(angle_deg(still.goal_dir, kUp), 0.0, 1e-12);
}

TEST(LandingBurnLaw, LowerPhaseLevelTarget) {
  const double g0 = 9.81, a_max = 60.0;
  struct Case {
    const char* what;
    double height_m, vy_m_s, c_z;
    double want;
    bool aero_off;
  } cases[] = {
      // Clearance 1.07 m: hover, D = 0: g0 / (|c_z| a_max), surfaces off.
      {"hover upright", 20, -1, 1.0, g0 / a_max, true},
      {"hover tilted", 20, -1, 0.5, g0 / (0.5 * a_max), true},
      // Still faster than the last gate's 2 m/s: the excess braked over the clearance,
      // D = (3^2 - 2^2) / (2 x 1.07).
      {"hover braking", 20, -3, 1.0, (g0 + 5.0 / 2.14) / a_max, true},
      // Clearance 181.07 m (>= 120): gate 10 m/s, span h - 110. Falling at 20: D = 100 / 71.07.
      {"upper gate", 200, -20, 1.0, (g0 + 100.0 / 71.07) / a_max, false},
      // Clearance 81.07 m: gate 2 m/s, span h - 1. Falling at 12: D = 100 / 80.07.
      {"final gate", 100, -12, 1.0, (g0 + 100.0 / 80.07) / a_max, false},
      // Falling faster than the cap allows: the level stops at 40 m/s^2, 0.667.
      {"capped", 100, -60, 1.0, 40.0 / 60.0, false},
      // Climbing at 30 m/s at 81 m clearance: D = -32^2 / 80.07 < -g0; the law's negative level
      // is bounded at 0.
      {"climbing", 100, 30, 1.0, 0.0, false},
      // Lying flat: no vertical thrust to be had; full level up to the cap, never a division by 0.
      {"flat", 100, -12, 0.0, 40.0 / 60.0, false},
  };
  for (const Case& k : cases) {
    landing_burn_input in = burn_input({0, -k.height_m, 0}, {0, k.vy_m_s, 0}, 0.3);
    in.nose_dir = {std::sqrt(1.0 - k.c_z * k.c_z), k.c_z, 0.0};
    const landing_burn_command c = landing_burn_law(in);
    ASSERT_TRUE(finite_command(c)) << k.what;
    EXPECT_NEAR(c.level_target, k.want, 1e-12) << k.what;
    EXPECT_EQ(c.aero_off, k.aero_off) << k.what;
  }
}

// Flies the landing burn's lower phase alone straight down onto the target: a point mass under
// gravity and the law's slewed level (upright, no drag), until the leg feet reach the target's level
// (clearance 0). Returns the descent speed at touchdown.
double burn_touchdown_speed(double height_m, double vy_m_s, double level) {
  const double dt = 0.02, g0 = 9.81, a_max = 60.0;
  landing_burn_input in = burn_input({0, -height_m, 0}, {0, vy_m_s, 0}, level, 2);
  in.simdt_s = dt;
  while (-in.target_rel_m.y > 18.93) {
    const landing_burn_command c = landing_burn_law(in);
    in.main_level = c.main_level;
    in.groundspeed_m_s.y += (c.main_level * a_max - g0) * dt;
    in.target_rel_m.y -= in.groundspeed_m_s.y * dt;
  }
  return -in.groundspeed_m_s.y;
}

TEST(LandingBurnLaw, TouchesDownAtTheLastGateSpeed) {
  // The last gate's law nears 2 m/s only at 1 m of clearance; entering the hover at 2 m it still
  // descends at 2 + sqrt(D x 1 m). A level that only balanced gravity would carry that to the ground;
  // the hover brakes the excess over the gate speed first.
  struct Case {
    double height_m, vy_m_s, level;
  } cases[] = {{399.0, -40.0, 0.3}, {300.0, -20.0, 0.2}, {150.0, -30.0, 0.5}};
  for (const Case& k : cases) {
    const double v = burn_touchdown_speed(k.height_m, k.vy_m_s, k.level);
    EXPECT_GT(v, 1.0) << k.height_m;
    EXPECT_LT(v, 2.3) << k.height_m;
  }
}

// Azimuth from north (+z) towards east (+x), within [0, 2 pi]; a vertical vector counts as north. It
// is wrap_2pi of the angle atan2 gives, bit for bit, also where a sum rounds onto 2 pi (a hair west
// of north) and on both sides of south.
TEST(LandingGeometry, AzimuthFromNorthTowardsEast) {
  struct Case {
    VECTOR3 v;
    double azimuth_rad;
  };
  const Case cases[] = {
      {{0, 0, 1}, 0.0},
      {{1, 0, 0}, PI / 2},
      {{0, 0, -1}, PI},
      {{-1, 0, 0}, 1.5 * PI},
      {{0, 5, 0}, 0.0},
      {{-1e-300, 0, 1}, PI2},
      {{-0.0, 0, -1}, PI},
      {{1e-300, 0, -1}, PI},
      {{-1e-300, 0, -1}, PI},
      {{3, -2, 4}, std::atan2(3.0, 4.0)},
      {{-3, 2, -4}, PI + std::atan2(3.0, 4.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.azimuth_rad);
    const double a = azimuth_rad(c.v);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a),
              std::bit_cast<std::uint64_t>(wrap_2pi(std::atan2(c.v.x, c.v.z))));
    EXPECT_NEAR(a, c.azimuth_rad, 1e-12);
    EXPECT_TRUE(a >= 0.0 && a <= PI2);
  }
}

TEST(LevelSlew, HalfPerSecondCutAtTheTarget) {
  // 0.125 s steps move the level by 0.0625: 0.25 -> 0.3125 -> 0.375 -> 0.4 (cut to the target).
  double level = 0.25;
  const double want[] = {0.3125, 0.375, 0.4, 0.4};
  for (double w : want) {
    level = slew_level(level, 0.4, 0.5, 0.125);
    EXPECT_DOUBLE_EQ(level, w);
  }
  EXPECT_DOUBLE_EQ(slew_level(0.3, 0.0, 0.5, 0.125), 0.2375);
  EXPECT_DOUBLE_EQ(slew_level(0.05, 0.0, 0.5, 0.125), 0.0);
}

TEST(LandingBurnLaw, NoThrustStaysFinite) {
  // Empty rating (a dry tank gives none): every division by the thrust is guarded.
  for (double height_m : {600.0, 300.0, 20.0}) {
    landing_burn_input in = burn_input({0, -height_m, 0}, {0, -30, 0}, 0.3);
    in.engine_max_n = 0.0;
    const landing_burn_command c = landing_burn_law(in);
    ASSERT_TRUE(finite_command(c)) << height_m;
    EXPECT_GE(c.level_target, 0.0);
    EXPECT_LE(c.level_target, 1.0);
  }
}

}  // namespace
