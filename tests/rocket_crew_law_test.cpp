// The crew interface's arithmetic alone: HUD layout, delta-v and trim figures, the G and E steps and
// the bounded copy of a target name.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tarvon_kx7/crew/crew_laws.h"

namespace {

// The block is laid out for 768 px and scaled by height with s = H x 0.00130208, a little under
// 1/768, so on a 768 px HUD each line lands one pixel above its nominal place. Wide screens
// (H / W < 0.7284) shift the block right by 10 x floor(W / 64) and up by trunc(-88 s).
TEST(HudLayout, LinesForTheCommonSizes) {
  struct Case {
    int W, H;
    int x;
    std::array<int, 13> y;
  };
  const Case cases[] = {
      {1024, 768, 10, {167, 183, 199, 215, 231, 247, 263, 279, 295, 311, 327, 343, 359}},
      // s = 1.40625, wide: x = 10 + 10 x 30, y0 = trunc(-123.75) = -123.
      {1920, 1080, 310, {113, 135, 158, 180, 203, 225, 248, 270, 293, 315, 338, 360, 383}},
      // s = 1.33333, not wide (ratio 0.8): 168 s = 223.9999 gives 223.
      {1280, 1024, 10, {223, 245, 266, 287, 309, 330, 351, 373, 394, 415, 437, 458, 479}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    const hud_layout lay = hud_layout_for(c.W, c.H);
    EXPECT_EQ(lay.x, c.x);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(lay.y[i], c.y[i]) << "line " << i + 1;
  }
}

TEST(HudLayout, WideOnlyBelowTheRatio) {
  // 1821 / 2500 is exactly the double 0.7284: not wide. 1820 / 2500 is: x = 10 + 10 x floor(2500 / 64).
  EXPECT_EQ(hud_layout_for(2500, 1821).x, 10);
  EXPECT_EQ(hud_layout_for(2500, 1820).x, 400);
  // A HUD without width is not wide (H / W is infinite or NaN); one without height is (ratio 0),
  // and all its lines fall on y = 0.
  EXPECT_EQ(hud_layout_for(0, 768).x, 10);
  EXPECT_EQ(hud_layout_for(0, 0).x, 10);
  const hud_layout flat = hud_layout_for(1024, 0);
  EXPECT_EQ(flat.x, 170);
  for (int y : flat.y) EXPECT_EQ(y, 0);
}

TEST(HudFigures, DeltaVIsTheRocketEquationOnTheMainTank) {
  const double e = std::exp(1.0);
  struct Case {
    double isp, empty, rcs, main, dv;
  };
  const Case cases[] = {
      // Mass ratio e: the velocity change equals the exhaust speed.
      {3000.0, e - 1.5, 1.5, e * e - e, 3000.0},
      // Full rocket at the vacuum exhaust speed: 3490 ln(1295500 / 120500).
      {3490.0, 120000.0, 500.0, 1175000.0, 3490.0 * std::log(1295500.0 / 120500.0)},
      {3490.0, 120000.0, 500.0, 0.0, 0.0},  // empty main tank
      {3490.0, 0.0, 0.0, 1000.0, 0.0},      // no dry mass: no finite ratio
      {std::numeric_limits<double>::quiet_NaN(), 120000.0, 500.0, 1000.0, 0.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(main_tank_delta_v_m_s(c.isp, c.empty, c.rcs, c.main), c.dv, 1e-9);
}

TEST(HudFigures, TrimPercentAndEstimatedAngleOfAttack) {
  // 58 deg at trim 0, 22 deg more at full trim, 42.5 deg less at full nose-down trim.
  struct Case {
    double trim;
    int percent;
    double aoa_deg;
  };
  const Case cases[] = {{0.09, 9, 59.98},   {0.0, 0, 58.0},      {1.0, 100, 80.0},     {-1.0, -100, 15.5},
                        {-0.5, -50, 36.75}, {0.999, 99, 79.978}, {-0.019, -1, 57.1925}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trim);
    EXPECT_EQ(trim_percent(c.trim), c.percent);
    EXPECT_NEAR(trim_aoa_deg(c.trim), c.aoa_deg, 1e-9);
  }
}

TEST(HudFigures, WholeNumbersTruncateTowardZeroAndStayInRange) {
  EXPECT_EQ(whole_degrees(1.0), 57);
  EXPECT_EQ(whole_degrees(-1.0), -57);
  EXPECT_EQ(whole_degrees(3.14159), 179);
  EXPECT_EQ(whole_degrees(std::nan("")), 0);
  EXPECT_EQ(whole_degrees(1e300), INT_MAX);
  EXPECT_EQ(hud_int(299.9), 299);
  EXPECT_EQ(hud_int(-1e300), INT_MIN);
  EXPECT_EQ(hud_int(std::numeric_limits<double>::infinity()), INT_MAX);
}

TEST(KeySteps, GearReversesAMovingGear) {
  const int cases[][2] = {{0, 1}, {1, 3}, {2, 3}, {3, 1}, {4, 4}, {-1, -1}};
  for (const auto& c : cases) EXPECT_EQ(next_gear_state(c[0]), c[1]) << c[0];
}

TEST(KeySteps, CameraViewsCycleAndOddValuesStay) {
  const int cases[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {5, 5}, {-1, -1}};
  for (const auto& c : cases) EXPECT_EQ(next_camera_view(c[0]), c[1]) << c[0];
}

TEST(TargetName, CopyRefusesWhatDoesNotFit) {
  char field[256];
  std::strcpy(field, "Pad");
  const std::string fits(255, 'a'), too_long(256, 'b');
  EXPECT_TRUE(copy_name(field, sizeof field, fits.c_str()));
  EXPECT_EQ(std::string(field), fits);
  EXPECT_TRUE(copy_name(field, sizeof field, "Cape Canaveral"));
  EXPECT_STREQ(field, "Cape Canaveral");
  for (const char* bad : {too_long.c_str(), static_cast<const char*>(nullptr)}) {
    EXPECT_FALSE(copy_name(field, sizeof field, bad));
    EXPECT_STREQ(field, "Cape Canaveral");
  }
  // An empty name fits: the field is emptied.
  EXPECT_TRUE(copy_name(field, sizeof field, ""));
  EXPECT_STREQ(field, "");
  std::strcpy(field, "Cape Canaveral");
  // A source without a terminator within the field's size is never read past it.
  char unterminated[256];
  std::memset(unterminated, 'c', sizeof unterminated);
  EXPECT_FALSE(copy_name(field, sizeof field, unterminated));
  EXPECT_STREQ(field, "Cape Canaveral");
}

}  // namespace
