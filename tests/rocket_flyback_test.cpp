// The flyback guidance inside the host: priming, losing the target, the final phase.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tarvon_kx7/tarvon_kx7.h"
#include "tests/support/sim_fixture.h"

namespace {

constexpr double kDt = 0.02;

// A rocket falling belly first 5 km above the ground, 3 km south of a landing pad, with the
// skydive-and-land autopilot engaged towards `target`.
std::unique_ptr<sim::Simulation> falling_towards(const char* target) {
  return test_support::load(test_support::scenario(std::string("KX7:tarvon_kx7\n"
                                                               "  STATUS Flying Earth\n"
                                                               "  POS 0.0 -0.0269795\n"
                                                               "  ALT 5000\n"
                                                               "  ATT 0 0 0\n"
                                                               "  GSPEED 0 -60 40\n"
                                                               "  AUT 0 0 1 0 0\n"
                                                               "  TGT ") +
                                                   target +
                                                   "\n"
                                                   "END\n"
                                                   "Pad:dorrick\n"
                                                   "  STATUS Landed Earth\n"
                                                   "  POS 0.0 0.0\n"
                                                   "  HEADING 0\n"
                                                   "END\n"));
}

tarvon_kx7* rocket_of(sim::Simulation& s) { return static_cast<tarvon_kx7*>(s.vessel("KX7")->iface); }

TEST(FlybackGuidance, FirstCallOnlyPrimesThenSteers) {
  auto s = falling_towards("Pad");
  tarvon_kx7* r = rocket_of(*s);
  s->step(kDt);
  EXPECT_EQ(r->guidance_primed, 1);
  for (double v : r->guid_out) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(r->skydive_land, 1);

  s->step(kDt);
  // 3 km south of the pad: bearing north, range 3000 m; 5000 + 600 m above the aim point is the final
  // phase, and the target north of the rocket chooses the turn side -1.
  EXPECT_NEAR(std::cos(r->guid_out[0]), 1.0, 1e-6);  // north, either side of 0 and 2 pi
  EXPECT_NEAR(r->guid_out[2], 3000.0, 5.0);
  EXPECT_EQ(r->skydive_land, 2);
  EXPECT_EQ(r->turn_side, -1);
  EXPECT_EQ(r->landing_burn, 0);
  EXPECT_NEAR(std::hypot(std::hypot(r->att_goal[0], r->att_goal[1]), r->att_goal[2]), 1.0, 1e-9);
  EXPECT_EQ(s->nonfinite_calls(), 0);
}

TEST(FlybackGuidance, LostTargetDisengages) {
  auto s = falling_towards("Pad");
  tarvon_kx7* r = rocket_of(*s);
  s->step(kDt);
  std::strcpy(r->target_name, "Nowhere");
  s->step(kDt);
  EXPECT_STREQ(r->target_name, "NULL");
  EXPECT_EQ(r->skydive_land, 0);
  EXPECT_EQ(r->landing_burn, 0);
}

TEST(FlybackGuidance, BaseTargetSteersWithItsWind) {
  // A base is looked up on the gravity body; its wind is sampled at creation like a vessel's.
  auto s = test_support::load(
      "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 60000.5\n  WIND 0 10.0 0.0\nEND_ENVIRONMENT\n\n"
      "BEGIN_FOCUS\n  Ship KX7\nEND_FOCUS\n\n"
      "BEGIN_SHIPS\nKX7:tarvon_kx7\n  STATUS Flying Earth\n  POS -80.675 28.4930205\n  ALT 5000\n"
      "  ATT 0 0 0\n  GSPEED 0 -60 40\n  AUT 0 0 1 0 0\n  TGT Cape+Canaveral\nEND\nEND_SHIPS\n");
  tarvon_kx7* r = rocket_of(*s);
  EXPECT_NEAR(r->target_windspeed, 10.0, 1e-9);
  s->step(kDt);
  s->step(kDt);
  EXPECT_STREQ(r->target_name, "Cape Canaveral");
  EXPECT_EQ(r->skydive_land, 2);
  EXPECT_NEAR(r->guid_out[2], 3000.0, 5.0);
  EXPECT_EQ(s->nonfinite_calls(), 0);
}

}  // namespace
