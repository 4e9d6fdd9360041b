// The arithmetic of the flyback guidance, alone, against worked cases and the degenerate falls.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tarvon_kx7/guidance/guidance_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"

namespace {

flyback_state falling(const VECTOR3& target_m, const VECTOR3& ground_m_s) {
  flyback_state s{};
  s.target_m = target_m;
  s.groundspeed_m_s = ground_m_s;
  s.airspeed_m_s = ground_m_s;  // still air
  return s;
}

bool finite(const VECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void expect_finite(const flyback_command& c) {
  EXPECT_TRUE(finite(c.nose_goal));
  EXPECT_NEAR(length(c.nose_goal), 1.0, 1e-12);
  EXPECT_TRUE(std::isfinite(c.aoa_cmd_rad) && std::isfinite(c.trim) && std::isfinite(c.arc_rad) &&
              std::isfinite(c.turn_rad));
  for (double v : c.guid_out) EXPECT_TRUE(std::isfinite(v));
}

TEST(FlybackLaw, TargetTwentyKilometresNorth) {
  // 9000 m above and 20 km north, falling 50 m/s down and 50 m/s north: a 45 degree path, which
  // reaches 9000 tan 45 = 9000 m before the target's level. 9600 m above the aim point is the high
  // phase, where the command is 45 degrees (trim 0).
  const flyback_command c = flyback_law(falling(_V(0, -9000, 20000), _V(0, -50, 50)));
  EXPECT_NEAR(c.guid_out[0], 0.0, 1e-12);
  EXPECT_NEAR(c.guid_out[1], 0.0, 1e-12);
  EXPECT_NEAR(c.guid_out[2], 20000.0, 1e-9);
  EXPECT_NEAR(c.guid_out[3], 9000.0, 1e-6);
  EXPECT_NEAR(c.aoa_cmd_rad, 45.0 * RAD, 1e-12);
  EXPECT_EQ(c.trim, 0.0);
  EXPECT_EQ(c.turn_side, -1);  // chosen north of the rocket, kept by the bearing 0
  EXPECT_FALSE(c.low);
  EXPECT_FALSE(c.hand_over);
  EXPECT_EQ(c.arc_rad, 0.0);  // the aim line is 64 degrees off the vertical
  // On course (no heading error) the nose goal stays in the vertical plane of the motion, 45 degrees
  // further from the downward vertical than the 45 degree path: horizontal, pointing north.
  EXPECT_NEAR(c.nose_goal.x, 0.0, 1e-12);
  EXPECT_NEAR(c.nose_goal.y, 0.0, 1e-12);
  EXPECT_NEAR(c.nose_goal.z, 1.0, 1e-12);
}

TEST(FlybackLaw, TargetThreeKilometresEast) {
  // 5000 m above and 3000 m east, moving (0, -60, 20): the target lies 90 degrees off the track. The
  // path (18.43 degrees off the vertical) reaches 5000 tan 18.43 = 1666.67 m. 5600 m above the aim
  // point is the final phase; the formula's command is far below 30 degrees.
  flyback_state s = falling(_V(3000, -5000, 0), _V(0, -60, 20));
  const flyback_command c = flyback_law(s);
  EXPECT_NEAR(c.guid_out[0], PI / 2, 1e-12);
  EXPECT_NEAR(c.guid_out[1], 0.0, 1e-12);
  EXPECT_NEAR(c.guid_out[2], 3000.0, 1e-9);
  EXPECT_NEAR(c.guid_out[3], 1666.67, 0.01);
  EXPECT_EQ(c.turn_side, 1);
  EXPECT_TRUE(c.low);
  EXPECT_NEAR(c.aoa_cmd_rad, 30.0 * RAD, 1e-12);
  EXPECT_EQ(c.trim, 0.0);
  // Lead -20 degrees less the 90 degree heading error: the nose turns -110 degrees about the airflow.
  EXPECT_NEAR(c.turn_rad, -110.0 * RAD, 1e-12);
  EXPECT_NEAR(c.nose_goal.x, 0.46985, 5e-5);
  EXPECT_NEAR(c.nose_goal.y, -0.87566, 5e-5);
  EXPECT_NEAR(c.nose_goal.z, 0.11163, 5e-5);
  EXPECT_FALSE(c.hand_over);
}

TEST(FlybackLaw, TurnSideByBearing) {
  struct Case {
    double bearing_deg;
    int before, after;
  } cases[] = {
      {225.0, -1, 1}, {225.0, 1, 1}, {315.0, 1, -1}, {315.0, -1, -1},  // quadrants decide
      {90.0, -1, -1}, {90.0, 1, 1},  {270.0, 1, 1},  {270.0, -1, -1},  // the bounds leave it
      {0.0, 0, -1},   {180.0, 0, 1},                                   // first choice: north or not
  };
  for (const Case& k : cases) {
    flyback_state s =
        falling(_V(20000 * std::sin(k.bearing_deg * RAD), -9000, 20000 * std::cos(k.bearing_deg * RAD)),
                _V(0, -50, 50));
    s.turn_side = k.before;
    EXPECT_EQ(flyback_law(s).turn_side, k.after) << k.bearing_deg << " from " << k.before;
  }
}

TEST(FlybackLaw, HandOver) {
  struct Case {
    VECTOR3 target_m, ground_m_s;
    bool hand_over, low;
  } cases[] = {
      // 999 m above: hand over whatever the range.
      {_V(0, -999, 50000), _V(0, -60, 20), true, true},
      // 1500 m away in a straight line, 1200 m above, 900 m out: 9 s at 110 m/s cover 990 m.
      {_V(0, -1200, 900), _V(0, -60, 110), true, true},
      // At 90 m/s they cover 810 m: not yet.
      {_V(0, -1200, 900), _V(0, -60, 90), false, true},
      // Quick enough but more than 2000 m away.
      {_V(0, -1900, 900), _V(0, -60, 300), false, true},
  };
  for (const Case& k : cases) {
    const flyback_command c = flyback_law(falling(k.target_m, k.ground_m_s));
    EXPECT_EQ(c.hand_over, k.hand_over) << k.target_m.y << " " << k.ground_m_s.z;
    EXPECT_EQ(c.low, k.low);
  }
}

TEST(FlybackLaw, WindAllowance) {
  // Without wind the aim point lies 600 m below the target: 9000 + 600 m above it.
  flyback_state s = falling(_V(0, -9000, 20000), _V(0, -50, 50));
  EXPECT_EQ(flyback_law(s).wind_allowance_m, 0.0);
  // A 10 m/s wind towards the target's bearing (north) moves the aim 8 s x 10 m/s = 80 m deeper and
  // counts in the hand-over: 9 x 100 + 80 = 980 > 950 m of range.
  s = falling(_V(0, -1200, 950), _V(0, -60, 100));
  EXPECT_FALSE(flyback_law(s).hand_over);
  s.target_wind_m_s = _V(0, 0, 10);
  s.target_windspeed_m_s = 10.0;
  const flyback_command c = flyback_law(s);
  EXPECT_NEAR(c.wind_allowance_m, 80.0, 1e-9);
  EXPECT_TRUE(c.hand_over);
  // A crosswind, 90 degrees to the bearing, allows nothing.
  s.target_wind_m_s = _V(10, 0, 0);
  EXPECT_NEAR(flyback_law(s).wind_allowance_m, 0.0, 1e-9);
}

TEST(FlybackLaw, CrosswindTurnsTheNoseInTheFinalPhase) {
  // Final phase, flying north on course; a 20 m/s wind towards the east at the rocket. Ground speed
  // 100 m/s: c = -60 deg x 0.2 x sin(0 - 90 deg) = +12 degrees, added to the turn about the airflow.
  flyback_state s = falling(_V(0, -3000, 3000), _V(0, -80, 60));
  const double still = flyback_law(s).turn_rad;
  s.local_wind_m_s = _V(20, 0, 0);
  s.local_windspeed_m_s = 20.0;
  EXPECT_NEAR(flyback_law(s).turn_rad - still, 12.0 * RAD, 1e-12);
  // A gale is limited to 15 degrees.
  s.local_windspeed_m_s = 200.0;
  EXPECT_NEAR(flyback_law(s).turn_rad - still, 15.0 * RAD, 1e-12);
}

TEST(FlybackLaw, StillAirOnCourseTurnsByAZeroSignedByTheTrack) {
  // Final phase on course (heading error +0): the heading lead is asin(-sin(+0)) = -0 and the turn
  // -0 - (+0) = -0 before the crosswind. Without wind the crosswind turn is -0 x sin(track): +0 for a
  // track west (sin < 0), which makes the sum +0, and -0 for a track east, which leaves it -0.
  const flyback_command west = flyback_law(falling(_V(-3000, -3000, 0), _V(-60, -80, 0)));
  EXPECT_TRUE(west.low);
  EXPECT_EQ(west.turn_rad, 0.0);
  EXPECT_FALSE(std::signbit(west.turn_rad));
  const flyback_command east = flyback_law(falling(_V(3000, -3000, 0), _V(60, -80, 0)));
  EXPECT_TRUE(east.low);
  EXPECT_EQ(east.turn_rad, 0.0);
  EXPECT_TRUE(std::signbit(east.turn_rad));
}

TEST(FlybackLaw, ArcHighUpWithTheTargetNearlyBelow) {
  // 8000 m above, 500 m north, path 45 degrees: the path reaches 8600 m, far past the target, so the
  // arc is 1.25 x acos(500 / 8600) to the chosen side (-1, target north).
  const flyback_command c = flyback_law(falling(_V(0, -8000, 500), _V(0, -100, 100)));
  EXPECT_NEAR(c.arc_rad, -1.25 * std::acos(500.0 / 8600.0), 1e-12);
  expect_finite(c);
}

// The heading lead is asin(-sin e_psi), high up times 1.5 sin(gamma_v), within 20 degrees either
// side. It must be bit for bit the limited formula: across the whole sine, most of all a few ulps
// around sin 20 degrees (the final phase's edge) and around the sine at which 1.5 sin(e_psi)
// sin(gamma_v) reaches 20 degrees (the high phase's edge), for path angles from the vertical to the
// horizontal.
TEST(FlybackLaw, HeadingLeadIsTheLimitedAsin) {
  const double limit = 20.0 * RAD;
  auto formula = [&](double s, bool high, double gamma_v) {
    double lead = std::asin(std::clamp(-s, -1.0, 1.0));
    if (high) lead = 1.5 * lead * std::sin(gamma_v);
    return std::clamp(lead, -limit, limit);
  };
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  int limited = 0;
  for (double gamma_v : {0.0, 0.1, 0.5, 0.9, PI / 2, 2.0}) {
    std::vector<double> sines = {-1.0, -0.5, -0.0, 0.0, 1e-300, 0.2, 0.9, 1.0};
    for (int k = -100; k <= 100; ++k) sines.push_back(k / 100.0);
    const double edges[] = {std::sin(limit), std::sin(limit / 1.5), limit / (1.5 * std::sin(gamma_v))};
    for (double edge : edges) {
      for (double sign : {1.0, -1.0}) {
        double s = sign * edge;
        for (int u = 0; u < 40; ++u) s = std::nextafter(s, -2.0);
        for (int u = 0; u < 80; ++u, s = std::nextafter(s, 2.0)) sines.push_back(s);
        for (double d : {1e-12, 1e-10, 1e-9, 3e-9, 1e-8}) {
          sines.push_back(sign * edge - d);
          sines.push_back(sign * edge + d);
        }
      }
    }
    for (double s : sines) {
      if (!(std::fabs(s) <= 1.0)) continue;
      for (bool high : {false, true}) {
        const double want = formula(s, high, gamma_v);
        const double got = flyback_heading_lead_rad(s, high, gamma_v);
        ASSERT_EQ(bits(got), bits(want)) << "sin " << s << " high " << high << " gamma_v " << gamma_v;
        if (std::fabs(want) == limit) ++limited;
      }
    }
  }
  EXPECT_GT(limited, 500);
}

TEST(FlybackLaw, AngleOfAttackCommandAndTrim) {
  // The command is 90 - 1.5 aim - 2.5 error degrees, kept within 30..85; trim spans 60..80 degrees.
  struct Case {
    double formula_deg, want_deg, want_trim;
  } cases[] = {{20.0, 30.0, 0.0}, {60.0, 60.0, 0.0}, {70.0, 70.0, 0.5}, {80.0, 80.0, 1.0}, {95.0, 85.0, 1.0}};
  for (const Case& k : cases) {
    const double aim_rad = (90.0 - k.formula_deg) / 1.5 * RAD;  // no flight-path error
    const double theta = flyback_aoa_cmd_rad(aim_rad, 0.0, false);
    EXPECT_NEAR(theta, k.want_deg * RAD, 1e-12) << k.formula_deg;
    EXPECT_NEAR(flyback_trim(theta), k.want_trim, 1e-12) << k.formula_deg;
  }
  EXPECT_NEAR(flyback_aoa_cmd_rad(0.0, 0.0, true), 45.0 * RAD, 1e-12);  // high up: 45 whatever
}

TEST(FlybackLaw, HighPhaseStartsAboveTheAimHeight) {
  // The high phase (45 degrees, trim 0) holds above 6000 m over the aim point; at exactly 6000 m the
  // final-phase formula applies already, and it runs on continuously from just below. The target
  // lies 600 m above the aim point and 1000 m north, the fall is vertical: the aim line is
  // atan(1000 / 6000) = 9.46 degrees off the vertical and the path is vertical (the path error is
  // 9.46 degrees too), so the command is 90 - 1.5 x 9.46 - 2.5 x 9.46 = 52.2 degrees.
  auto at_height = [](double h_m) { return flyback_law(falling(_V(0, 600.0 - h_m, 1000), _V(0, -100, 0))); };
  const flyback_command above = at_height(6000.001), at = at_height(6000.0), below = at_height(5999.999);
  EXPECT_NEAR(above.aoa_cmd_rad, 45.0 * RAD, 1e-12);
  EXPECT_EQ(above.trim, 0.0);
  EXPECT_NEAR(at.aoa_cmd_rad, (90.0 - 4.0 * std::atan(1000.0 / 6000.0) * DEG) * RAD, 1e-9);
  EXPECT_NEAR(at.aoa_cmd_rad, below.aoa_cmd_rad, 1e-5);
  EXPECT_NEAR(at.trim, below.trim, 1e-5);
  expect_finite(at);
}

TEST(FlybackLaw, DegenerateFallsStayFinite) {
  struct Case {
    const char* what;
    VECTOR3 target_m, ground_m_s, air_m_s;
  } cases[] = {
      {"vertical fall, target straight below, high", _V(0, -8000, 0), _V(0, -100, 0), _V(0, -100, 0)},
      {"vertical fall, target off to the side, high", _V(300, -8000, 0), _V(0, -100, 0), _V(0, -100, 0)},
      {"vertical fall, low", _V(300, -3000, 200), _V(0, -100, 0), _V(0, -100, 0)},
      {"standing still", _V(300, -3000, 200), _V(0, 0, 0), _V(0, 0, 0)},
      {"vertical airflow in a drift", _V(300, -3000, 200), _V(5, -100, 0), _V(0, -100, 0)},
      {"on the target", _V(0, 0, 0), _V(0, -10, 0), _V(0, -10, 0)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    flyback_state s = falling(k.target_m, k.ground_m_s);
    s.airspeed_m_s = k.air_m_s;
    s.local_wind_m_s = _V(3, 0, 4);
    s.local_windspeed_m_s = 5.0;
    expect_finite(flyback_law(s));
  }
  // A vertical fall onto a target straight below needs no arc: its path never carries past it.
  EXPECT_EQ(flyback_law(falling(_V(0, -8000, 0), _V(0, -100, 0))).arc_rad, 0.0);
}

TEST(FlybackLaw, VerticalAirflowTakesTheLimitOfATinyLean) {
  // With the airflow exactly vertical the pitch plane is that of the ground track; an airflow leaning
  // a hair towards that track gives practically the same nose goal, so the goal does not jump.
  flyback_state s = falling(_V(300, -3000, 200), _V(0, -100, 0));
  const VECTOR3 vertical = flyback_law(s).nose_goal;
  s.airspeed_m_s = _V(0, -100, 1e-9);
  const VECTOR3 lean = flyback_law(s).nose_goal;
  EXPECT_NEAR(vertical.x, lean.x, 1e-6);
  EXPECT_NEAR(vertical.y, lean.y, 1e-6);
  EXPECT_NEAR(vertical.z, lean.z, 1e-6);
}

// The law keeps the cosine and sine of its last pitch-up angle: through falls whose angle changes,
// repeats and comes back, each nose goal must equal, bit for bit, the airflow pitched up by the
// command's angle and turned by its turn angle with rotations formed afresh.
TEST(FlybackLaw, NoseGoalFollowsEveryChangeOfThePitchUpAngle) {
  const flyback_state high = falling(_V(0, -9000, 20000), _V(0, -50, 50));
  const flyback_state low1 = falling(_V(0, -3000, 3000), _V(0, -80, 60));
  const flyback_state low2 = falling(_V(300, -2000, 200), _V(10, -90, 5));
  ASSERT_NE(flyback_law(low1).aoa_cmd_rad, flyback_law(low2).aoa_cmd_rad);
  ASSERT_NE(flyback_law(low1).aoa_cmd_rad, flyback_law(high).aoa_cmd_rad);
  int n = 0;
  for (const flyback_state* s : {&high, &low1, &low2, &low1, &high, &high, &low2, &low2}) {
    SCOPED_TRACE(n++);
    const flyback_command c = flyback_law(*s);
    const VECTOR3 a = unit(s->airspeed_m_s);
    const VECTOR3 k = unit(_V(-a.z, 0.0, a.x));
    const VECTOR3 f = unit(mul(axis_rotation(k, c.aoa_cmd_rad), a));
    const VECTOR3 nose = unit(mul(axis_rotation(a, c.turn_rad), f));
    EXPECT_EQ(c.nose_goal.x, nose.x);
    EXPECT_EQ(c.nose_goal.y, nose.y);
    EXPECT_EQ(c.nose_goal.z, nose.z);
  }
}

}  // namespace
