// The arithmetic of the retro landing, alone, against worked cases. All vectors are in the local
// horizon frame: x east, y up, z north.
#include <gtest/gtest.h>

#include <cmath>

#include "tarvon_kx7/guidance/landing_laws.h"
#include "tarvon_kx7/model/rocket_math.h"

namespace {

constexpr VECTOR3 kUp{0, 1, 0};

double angle_deg(const VECTOR3& a, const VECTOR3& b) { return clamped_acos(dotp(unit(a), unit(b))) * DEG; }

// Retro landing: the same rocket, three engines selected (a_max = 60 m/s^2, ignition deceleration
// a_i = 20 m/s^2), upright, armed.
retro_landing_input retro_input(const VECTOR3& g, double alt_ground_m, int count = 3) {
  retro_landing_input in{};
  in.groundspeed_m_s = g;
  in.nose_dir = kUp;
  in.mass_kg = 100000.0;
  in.weight_n = 981000.0;
  in.engine_max_n = 2000000.0 * count / 3.0;  // the count scales every engine's rating
  in.alt_ground_m = alt_ground_m;
  in.engine_count = count;
  in.retro_landing = 1;
  return in;
}

TEST(RetroLandingLaw, IgnitionAndBurnLevel) {
  // 60 m/s straight down: stopping distance 60^2 / (2 x 20) = 90 m.
  struct Case {
    const char* what;
    double height_m;  // above ground less the 18.28 m leg reference
    int count;
    bool want_burn;
    double want_level;
  } cases[] = {
      {"armed high up", 481.72, 3, false, 0.0},
      // Ignition at 89 m, in the same step the level (0.5 x (60^2 - 1) / 89 + 9.81) / 60 = 0.5005.
      {"ignites", 89.0, 3, true, (0.5 * 3599.0 / 89.0 + 9.81) / 60.0},
      {"still armed", 91.0, 3, false, 0.0},
      // With one engine the rating is a third, a_max 20 and a_i still about 20: the same 90 m.
      {"one engine", 89.0, 1, true, 1.0},  // the law asks for 1.50: held at full thrust
      {"one engine armed", 91.0, 1, false, 0.0},
  };
  for (const Case& k : cases) {
    const retro_landing_command c = retro_landing_law(retro_input({0, -60, 0}, k.height_m + 18.28, k.count));
    EXPECT_NEAR(c.height_m, k.height_m, 1e-9) << k.what;
    EXPECT_EQ(c.retro_landing, k.want_burn ? 2 : 1) << k.what;
    EXPECT_EQ(c.level_set, k.want_burn) << k.what;
    if (k.want_burn) {
      EXPECT_NEAR(c.level, k.want_level, 1e-12) << k.what;
    }
    EXPECT_NEAR(angle_deg(c.goal_dir, kUp), 0.0, 1e-12) << k.what;
  }
  EXPECT_NEAR((0.5 * 3599.0 / 89.0 + 9.81) / 60.0, 0.5005, 1e-4);
}

TEST(RetroLandingLaw, HoverInTheLastTwoMetres) {
  struct Case {
    double height_m, vy_m_s, want;
  } cases[] = {
      // At the touchdown speed or slower: a hover, g0 / (c_z a_max) = 9.81 / 60 = 0.1635.
      {1.5, -1.0, 9.81 / 60.0},
      {1.5, -0.5, 9.81 / 60.0},
      {1.5, 0.5, 9.81 / 60.0},
      // Faster: the excess is braked over the feet's clearance (alt 19.78 m less 18.93 m = 0.85 m),
      // (9.81 + 0.5 x (3^2 - 1) / 0.85) / 60.
      {1.5, -3.0, (9.81 + 4.0 / 0.85) / 60.0},
      // Still at 60 m/s: all the thrust there is.
      {1.5, -60.0, 1.0},
      // Feet on the ground (below the least braking span of 0.1 m): the figure stays finite.
      {0.65, -2.0, (9.81 + 1.5 / 0.1) / 60.0},
  };
  for (const Case& k : cases) {
    retro_landing_input in = retro_input({0, k.vy_m_s, 0}, k.height_m + 18.28);
    in.retro_landing = 2;
    const retro_landing_command c = retro_landing_law(in);
    EXPECT_NEAR(c.level, k.want, 1e-12) << k.height_m << " " << k.vy_m_s;
  }
  EXPECT_NEAR(9.81 / 60.0, 0.1635, 1e-4);
}

TEST(RetroLandingLaw, BurnContinuesAndClimbNeverIgnites) {
  // Burning at 500 m: no way back to armed; the level follows the law.
  retro_landing_input burning = retro_input({0, -30, 0}, 518.28);
  burning.retro_landing = 2;
  const retro_landing_command b = retro_landing_law(burning);
  EXPECT_EQ(b.retro_landing, 2);
  EXPECT_NEAR(b.level, (0.5 * 899.0 / 500.0 + 9.81) / 60.0, 1e-12);
  // Climbing at 60 m/s 10 m up: the stopping distance is negative, no ignition.
  const retro_landing_command climb = retro_landing_law(retro_input({0, 60, 0}, 28.28));
  EXPECT_EQ(climb.retro_landing, 1);
  EXPECT_FALSE(climb.level_set);
}

TEST(RetroLandingLaw, UpsideDownOrFlatGivesTheFloorOrNothing) {
  struct Case {
    const char* what;
    VECTOR3 nose;
    double height_m, want;
  } cases[] = {
      {"upside down", {0, -1, 0}, 50, 0.1},       // negative law level: the floor
      {"flat", {1, 0, 0}, 50, 0.1},               // no vertical thrust: treated the same, not 1/0
      {"upside down hover", {0, -1, 0}, 1, 0.0},  // negative hover level kept at 0
      {"flat hover", {1, 0, 0}, 1, 0.0},
  };
  for (const Case& k : cases) {
    retro_landing_input in = retro_input({0, -20, 0}, k.height_m + 18.28);
    in.nose_dir = k.nose;
    in.retro_landing = 2;
    const retro_landing_command c = retro_landing_law(in);
    EXPECT_TRUE(std::isfinite(c.level)) << k.what;
    EXPECT_EQ(c.level, k.want) << k.what;
  }
}

TEST(RetroLandingLaw, LeanAgainstTheDrift) {
  struct Case {
    const char* what;
    VECTOR3 g;
    double want_lean_deg;  // angle of the thrust axis beyond straight retrograde, away from up
  } cases[] = {
      // 10 m/s east while falling at 60: c = 9.46 degrees, lean 0.2 x c = 1.89 degrees.
      {"sideways drift", {10, -60, 0}, 0.2 * std::atan(10.0 / 60.0) * DEG},
      {"steep drift, north", {0, -10, 10}, 9.0},
      // More than 50 degrees from the vertical: the full 10 degrees.
      {"shallow", {60, -40, 0}, 10.0},
      // Exactly vertical: no lean axis and no lean.
      {"vertical descent", {0, -60, 0}, 0.0},
      {"vertical climb", {0, 60, 0}, 0.0},
  };
  for (const Case& k : cases) {
    const retro_landing_command c = retro_landing_law(retro_input(k.g, 3000.0));
    ASSERT_TRUE(is_finite(c.goal_dir)) << k.what;
    const VECTOR3 retro = unit(-k.g);
    EXPECT_NEAR(angle_deg(c.goal_dir, retro), k.want_lean_deg, 1e-9) << k.what;
    EXPECT_GE(angle_deg(c.goal_dir, kUp) + 1e-9, angle_deg(retro, kUp)) << k.what;  // never towards up
  }
  // At rest the thrust axis is held straight up.
  const retro_landing_command still = retro_landing_law(retro_input({0, 0, 0}, 3000.0));
  ASSERT_TRUE(is_finite(still.goal_dir));
  EXPECT_NEAR(angle_deg(still.goal_dir, kUp), 0.0, 1e-12);
}

TEST(RetroLandingLaw, GearBelow100m) {
  struct Case {
    double height_m;
    int gear, want;
  } cases[] = {{99, 0, 1}, {99, 3, 1}, {99, 2, 2}, {101, 0, 0}};
  for (const Case& k : cases) {
    retro_landing_input in = retro_input({0, -5, 0}, k.height_m + 18.28);
    in.gear_state = k.gear;
    EXPECT_EQ(retro_landing_law(in).gear_state, k.want) << k.height_m << " " << k.gear;
  }
}

// Flies the retro-landing law alone down a vertical line: a point mass under gravity and the law's
// thrust (upright, no drag), from an armed start, until the extended leg feet (18.93 m below the
// origin) reach the ground. Returns the descent speed at touchdown.
double retro_touchdown_speed(double alt_ground_m, double vy_m_s) {
  const double dt = 0.02, g0 = 9.81, a_max = 60.0;
  retro_landing_input in = retro_input({0, vy_m_s, 0}, alt_ground_m);
  while (in.alt_ground_m > 18.93) {
    const retro_landing_command c = retro_landing_law(in);
    in.retro_landing = c.retro_landing;
    const double level = c.level_set ? c.level : 0.0;
    in.groundspeed_m_s.y += (level * a_max - g0) * dt;
    in.alt_ground_m += in.groundspeed_m_s.y * dt;
  }
  return -in.groundspeed_m_s.y;
}

TEST(RetroLandingLaw, TouchesDownAtAboutTheTouchdownSpeed) {
  // The constant-deceleration law reaches 1 m/s where its height runs out. Entering the last 2 m it
  // is still descending at sqrt(1 + 2 x 2 m x a), about 9 m/s at a = 20 m/s^2: a level that only
  // balances gravity there would keep that speed to the ground. The hover brakes the rest down to
  // the touchdown speed first, so the rocket touches down at about 1 m/s.
  struct Case {
    double alt_ground_m, vy_m_s;
  } cases[] = {{107.28, -60.0}, {3000.0, -80.0}, {500.0, -20.0}};
  for (const Case& k : cases) {
    const double v = retro_touchdown_speed(k.alt_ground_m, k.vy_m_s);
    EXPECT_GT(v, 0.5) << k.alt_ground_m;
    EXPECT_LT(v, 1.5) << k.alt_ground_m;
  }
}

}  // namespace
