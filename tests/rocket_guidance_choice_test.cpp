// How a rocket's guidance is chosen: the GUIDANCE scenario line (written only while the precision
// guidance is chosen), the P key that toggles it, and the HUD, which names it only then.
#include <gtest/gtest.h>

#include <string>

#include "host/keys.h"
#include "tarvon_kx7/tarvon_kx7.h"
#include "tests/support/rocket_world.h"

namespace {

const std::string kBlock =
    "  STATUS Flying Earth\n  POS -80.7 28.54\n  ALT 12000\n  ATT 0 0 0\n  GSPEED 0 0 0\n";

bool saves_guidance_line(sim::Simulation& s) {
  return s.save_scenario_text().find("GUIDANCE") != std::string::npos;
}

TEST(GuidanceChoice, ScenarioLineSelectsAndOnlyThePreciseOneIsWritten) {
  struct Case {
    const char* line;
    int mode;
  } cases[] = {
      {"", kx7::guidance_specified},
      {"  GUIDANCE 1\n", kx7::guidance_precise},
      {"  GUIDANCE 0\n", kx7::guidance_specified},
      {"  guidance 1\n", kx7::guidance_precise},  // keys in any letter case, as the rocket's others
      {"  GUIDANCE 0\n  GUIDANCE 1\n", kx7::guidance_precise},  // the later line wins
  };
  for (const Case& c : cases) {
    auto w = test_support::load_rocket(kBlock + c.line);
    ASSERT_NE(w.rocket, nullptr) << c.line;
    EXPECT_EQ(w.rocket->guidance_mode, c.mode) << c.line;
    EXPECT_EQ(saves_guidance_line(*w.sim), c.mode == kx7::guidance_precise) << c.line;
    // Read back, the save chooses the same guidance.
    auto back = test_support::load_with_rocket(w.sim->save_scenario_text());
    ASSERT_NE(back.rocket, nullptr);
    EXPECT_EQ(back.rocket->guidance_mode, c.mode) << c.line;
  }
}

TEST(GuidanceChoice, PKeyTogglesItAndTheHudNamesOnlyThePreciseOne) {
  auto w = test_support::load_rocket(kBlock);
  auto autopilot_line = [&] {
    for (const sim::HudText& t : w.sim->draw_hud(*w.v, 1024, 768))
      if (t.text.rfind("B = ", 0) == 0) return t.text;
    return std::string();
  };
  EXPECT_EQ(autopilot_line(), "B = Skydive and Land Off");  // the specified HUD as it was
  w.sim->press_key(OAPI_KEY_P);
  EXPECT_EQ(w.rocket->guidance_mode, kx7::guidance_precise);
  EXPECT_EQ(autopilot_line(), "B = Skydive and Land Off : P = PRECISE GUIDANCE");
  EXPECT_TRUE(saves_guidance_line(*w.sim));
  w.sim->press_key(OAPI_KEY_P);
  EXPECT_EQ(w.rocket->guidance_mode, kx7::guidance_specified);
  EXPECT_EQ(autopilot_line(), "B = Skydive and Land Off");
  EXPECT_FALSE(saves_guidance_line(*w.sim));
}

}  // namespace
