// The landing burn in the host, engaged from the scenario as the flyback guidance hands it over:
// 1000 m above a landing pad, falling at 80 m/s and drifting towards it.
#include <gtest/gtest.h>

#include <cmath>

#include "tarvon_kx7/tarvon_kx7.h"
#include "tests/support/sim_fixture.h"

namespace {

TEST(LandingBurnFlight, BrakesStepsDownAndLandsUpright) {
  auto sim = test_support::load(test_support::scenario(
      "KX7:tarvon_kx7\n"
      "  STATUS Flying Earth\n  POS 0.0 -0.003\n  ALT 1000\n  ATT 0 90 0\n  GSPEED 0 -80 15\n"
      "  PRPLEVEL 0:0 1:1 2:1\n  THR 0 1\n  AUT 1 0 0 0 0\n  TGT Pad\n"
      "END\n"
      "Pad:dorrick\n  STATUS Landed Earth\n  POS 0.0 0.0\n  HEADING 0\nEND\n"));
  sim::HostVessel* v = sim->vessel("KX7");
  auto* rocket = static_cast<tarvon_kx7*>(v->iface);

  int count_at_500m = 0;
  while (sim->time() < 60.0 && rocket->landing_burn == 1) {
    sim->step(0.02);
    if (count_at_500m == 0 && rocket->GetAltitude(ALTMODE_GROUND, nullptr) < 500.0)
      count_at_500m = rocket->engine_count;
  }
  const nlohmann::json d = sim->dump_vessel(*v);
  const nlohmann::json& td = d["touchdown"];
  ASSERT_TRUE(td.is_object()) << "no touchdown by t = " << sim->time();
  // Braked to 10 m/s by 110 m of leg clearance, to 2 m/s near the ground, hovering the last 2 m with
  // the thrust axis upright: a soft landing on the legs, standing.
  EXPECT_FALSE(td["crashed"].get<bool>());
  EXPECT_LT(std::fabs(td["vspeed"].get<double>()), 2.5);
  EXPECT_LT(td["hspeed"].get<double>(), 1.0);
  EXPECT_LT(td["tilt"].get<double>(), 2.0);
  // Three engines to two below 900 m and to one below 400 m, each while the level was low; legs down.
  EXPECT_EQ(count_at_500m, 2);
  EXPECT_EQ(rocket->engine_count, 1);
  EXPECT_EQ(rocket->gear_state, 2);
  EXPECT_EQ(rocket->landing_burn, 0);
  EXPECT_EQ(rocket->main_level, 0.0);
  EXPECT_EQ(sim->nonfinite_calls(), 0);
}

}  // namespace
