// The rocket's integer scenario values and its GUIDANCE line under hostile input: a number beyond
// what a field's type holds is the nearest end it can hold (never the digits before an exponent, nor
// a wrapped value), and a GUIDANCE value other than 0 or 1 stops the load with its file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "tarvon_kx7/tarvon_kx7.h"
#include "tests/support/rocket_world.h"

namespace {

const std::string kBlock = "  STATUS Landed Earth\n  POS -80.675 28.52\n  HEADING 0\n";

TEST(HardeningScenarioLines, EngineCountTakesTheNearestItCanHold) {
  struct Case {
    const char* value;
    int engines;
  } cases[] = {
      {"2147483648", 3},  // one beyond int: the most engines, not a wrapped or saturated-to-1 count
      {"99999999999999999999999", 3},
      {"1e300", 3},  // the number, not the 1 before its exponent
      {"1E3", 3},
      {"-2147483649", 1},
      {"-1e300", 1},
      {"1e-300", 1},  // whole part 0: the fewest
      {"2.9", 2},     // the whole part, as before
      {"2e0", 2},
      {"+2", 2},
      {"3 engines", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto w = test_support::load_rocket(kBlock + "  ENG 2\n  ENG " + c.value + "\n");
    ASSERT_NE(w.rocket, nullptr);
    EXPECT_EQ(w.rocket->engine_count, c.engines);
  }
}

// What is no number leaves the field as it was (the earlier ENG 2 stands).
TEST(HardeningScenarioLines, NoNumberLeavesTheEngineCount) {
  for (const char* value : {"inf", "nan", "-", "e5", ".5", "", "x3"}) {
    SCOPED_TRACE(value);
    auto w = test_support::load_rocket(kBlock + "  ENG 2\n  ENG " + value + "\n");
    ASSERT_NE(w.rocket, nullptr);
    EXPECT_EQ(w.rocket->engine_count, 2);
  }
}

// The other integer fields: the ends of int for numbers beyond it, and a number with a fraction or
// exponent read whole, so that the values after it are read too.
TEST(HardeningScenarioLines, IntegerFieldsClampToTheirTypeAndReadOn) {
  auto w = test_support::load_rocket(kBlock + "  AUT 1e300 -99999999999 2.5 0 1\n  LEG 2147483648 0.5\n" +
                                     "  THR 0.25 -1e30\n");
  ASSERT_NE(w.rocket, nullptr);
  const tarvon_kx7& r = *w.rocket;
  EXPECT_EQ(r.landing_burn, INT_MAX);
  EXPECT_EQ(r.aero_mode, INT_MIN);
  EXPECT_EQ(r.skydive_land, 2);
  EXPECT_EQ(r.turn_side, 0);
  EXPECT_EQ(r.retro_landing, 1);
  EXPECT_EQ(r.gear_state, INT_MAX);
  EXPECT_EQ(r.gear_pos, 0.5);
  EXPECT_EQ(r.main_level, 0.25);
  EXPECT_EQ(r.prop_select, INT_MIN);
}

// Numbers written in digits beyond what a double holds take the nearest end of their field's range
// too; "inf" stays no number (the line's later values are not read).
TEST(HardeningScenarioLines, DecimalsBeyondADoubleTakeTheNearestEnd) {
  auto w = test_support::load_rocket(kBlock + "  CAN 1e400 -1e400\n  WNG 0.5 0.25 -1e999\n  THR 0.5 0\n" +
                                     "  THR inf 3\n");
  ASSERT_NE(w.rocket, nullptr);
  const tarvon_kx7& r = *w.rocket;
  EXPECT_EQ(r.flap_pos[0], 1.0);
  EXPECT_EQ(r.flap_pos[1], 0.0);
  EXPECT_EQ(r.flap_pos[2], 0.5);
  EXPECT_EQ(r.flap_pos[3], 0.25);
  EXPECT_EQ(r.trim, -1.0);
  EXPECT_EQ(r.main_level, 0.5);
  EXPECT_EQ(r.prop_select, 0);
}

TEST(HardeningScenarioLines, GuidanceTakesZeroOrOne) {
  struct Case {
    const char* line;
    int mode;
  } cases[] = {
      {"  GUIDANCE 1\n", kx7::guidance_precise},
      {"  GUIDANCE 0\n", kx7::guidance_specified},
      {"  guidance\t1 \r\n", kx7::guidance_precise},
      {"  GUIDANCE 1\n  GUIDANCE 0\n", kx7::guidance_specified},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto w = test_support::load_rocket(kBlock + c.line);
    ASSERT_NE(w.rocket, nullptr);
    EXPECT_EQ(w.rocket->guidance_mode, c.mode);
  }
}

// Anything else would fly a guidance the scenario did not ask for: the load stops at the line.
TEST(HardeningScenarioLines, OtherGuidanceValuesAreRefusedWithFileAndLine) {
  for (const char* value : {"1e-300", "1.5", "1.0", "7", "-1", "01", "x", "1 1", "", "2147483649"}) {
    SCOPED_TRACE(value);
    const std::string bad = std::string("  GUIDANCE ") + value + "\n";
    const std::string text =
        test_support::scenario("KX7:tarvon_kx7\n" + kBlock + "  ENG 2\n" + bad + "END\n");
    const auto at = text.find(bad);
    ASSERT_NE(at, std::string::npos);
    const int line =
        1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at) + 1, '\n'));
    try {
      test_support::load(text);
      ADD_FAILURE() << "loaded";
    } catch (const sim::InputError& e) {
      EXPECT_EQ(e.file, "<test>");
      EXPECT_EQ(e.line, line);
      EXPECT_NE(std::string(e.what()).find("expected 'GUIDANCE 0' (specified) or 'GUIDANCE 1' (precise)"),
                std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
