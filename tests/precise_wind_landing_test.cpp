// Whole skydives onto the pad in winds of 15-20 m/s under the precise guidance, each a draw of the
// strong-wind campaign that used to end hard: the divert gave up low, and the rocket then held its
// drift up against a push the low tilt limit could not stand against (or climbed on its floor of
// exactly the weight) until the tank ran dry. Each now comes down softly and upright: on the pad, or
// off it where its propellant did not reach, and says so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/campaign/campaign.h"
#include "sim/cli/runner.h"

namespace fs = std::filesystem;

namespace {

struct WindLanding {
  const char* scenario;  // in tests/data
  const char* before;    // how it ended before
};

void PrintTo(const WindLanding& w, std::ostream* os) { *os << w.scenario; }

class PreciseWindLanding : public ::testing::TestWithParam<WindLanding> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("orbhost_precise_wind_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_P(PreciseWindLanding, LandsSoftlyAndUprightAfterGivingUpLow) {
  const fs::path scn = fs::path(ORBHOST_SOURCE_DIR) / "tests/data" / GetParam().scenario;
  std::ostringstream o, e;
  ASSERT_EQ(sim::orbhost_main({"orbhost", "campaign", scn.string(), "--runs", "1", "--target", "Pad", "--out",
                               (dir_ / "run").string(), "--quiet", "--jobs", "1"},
                              o, e),
            0)
      << e.str();
  std::ifstream csv(dir_ / "run" / "runs.csv");
  const auto r = sim::campaign::read_runs_csv(csv, "runs.csv");
  ASSERT_EQ(r.size(), 1u);
  SCOPED_TRACE(std::string(GetParam().scenario) + ", before: " + GetParam().before);
  EXPECT_EQ(r[0].outcome, "landed");
  ASSERT_TRUE(r[0].td_vspeed_m_s && r[0].tilt_deg && r[0].final_tilt_deg && r[0].td_hspeed_m_s);
  EXPECT_LT(*r[0].td_vspeed_m_s, 2.0);
  EXPECT_LT(*r[0].td_hspeed_m_s, 1.0);  // the drift braked by leaning, not carried into the legs
  EXPECT_LT(*r[0].tilt_deg, 5.0);
  EXPECT_LT(*r[0].final_tilt_deg, 2.0);  // stands after it
  EXPECT_GT(r[0].propellant_kg, 300.0);  // not on its last drops
  // On the pad, or off it and told: the verdict came before the touchdown.
  ASSERT_TRUE(r[0].miss_m);
  EXPECT_LT(*r[0].miss_m, 100.0);
  if (r[0].out_of_reach_s)
    EXPECT_LT(*r[0].out_of_reach_s, r[0].flight_time_s);
  else
    EXPECT_LT(*r[0].miss_m, 2.0);
  EXPECT_EQ(r[0].nonfinite_calls, 0);
}

INSTANTIATE_TEST_SUITE_P(StrongWind, PreciseWindLanding,
                         ::testing::Values(WindLanding{"precise_wind_hover_dry.scn",
                                                       "hovered dry beside the pad, crashed at 26 m/s"},
                                           WindLanding{"precise_wind_drift_dry.scn",
                                                       "braked its drift held up, 12 m/s, tank empty"},
                                           WindLanding{"precise_wind_late_verdict.scn",
                                                       "climbed and hovered, crashed at 16 m/s"}),
                         [](const auto& info) {
                           const std::string n = info.param.scenario;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace
