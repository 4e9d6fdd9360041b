// The two guidances through the command line: the specified guidance flies the campaign's draws
// exactly as it did before the precise guidance existed (a golden runs.csv), and whole flights
// under the precise guidance come down softly and upright.
//
// The golden file tests/data/campaign_specified_golden.csv is the runs.csv of
//   orbhost campaign scenarios/skydive_campaign.scn --runs 8 --target Pad --alt 10000:15000
//       --offset 1000:5000 --wind 0:12 --seed 1 --guidance specified --out DIR
// Regenerate it (after a deliberate change of the draws or of the specified laws) by running this
// test with ORBHOST_REGENERATE_GOLDEN=1 in the environment: it then writes the file instead.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sim/campaign/campaign.h"
#include "sim/cli/runner.h"
#include "tests/support/cli_fixture.h"

namespace fs = std::filesystem;

namespace {

using test_support::slurp;

class PreciseGuidanceCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("orbhost_precise_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  int campaign(const std::string& scenario, const std::string& out, std::vector<std::string> extra) {
    std::vector<std::string> a{"orbhost",
                               "campaign",
                               std::string(ORBHOST_SOURCE_DIR) + "/scenarios/" + scenario,
                               "--out",
                               (dir_ / out).string(),
                               "--quiet",
                               "--jobs",
                               "2"};
    a.insert(a.end(), extra.begin(), extra.end());
    std::ostringstream o, e;
    const int rc = sim::orbhost_main(a, o, e);
    err_ = e.str();
    return rc;
  }

  std::vector<sim::campaign::RunResult> runs(const std::string& out) {
    std::ifstream csv(dir_ / out / "runs.csv");
    return sim::campaign::read_runs_csv(csv, "runs.csv");
  }

  fs::path dir_;
  std::string err_;
};

TEST_F(PreciseGuidanceCli, SpecifiedGuidanceFliesTheDrawsAsBefore) {
  ASSERT_EQ(campaign("skydive_campaign.scn", "spec",
                     {"--runs", "8", "--target", "Pad", "--alt", "10000:15000", "--offset", "1000:5000",
                      "--wind", "0:12", "--seed", "1", "--guidance", "specified"}),
            0)
      << err_;
  const fs::path golden = fs::path(ORBHOST_SOURCE_DIR) / "tests/data/campaign_specified_golden.csv";
  const std::string now = slurp(dir_ / "spec" / "runs.csv");
  if (std::getenv("ORBHOST_REGENERATE_GOLDEN") != nullptr) {
    std::ofstream(golden, std::ios::binary) << now;
    GTEST_SKIP() << "wrote " << golden;
  }
  EXPECT_EQ(now, slurp(golden));
  // The campaign records which guidance flew.
  const auto j = nlohmann::json::parse(slurp(dir_ / "spec" / "campaign.json"));
  EXPECT_EQ(j["guidance"], "specified");
}

// --guidance overrides the scenario: the added line closes the focus vessel's block, after the
// block's own GUIDANCE line, and the rocket reads its lines in order (the hop says GUIDANCE 1).
TEST_F(PreciseGuidanceCli, GuidanceOptionOverridesTheScenariosLine) {
  const fs::path hop = fs::path(ORBHOST_SOURCE_DIR) / "scenarios/hop.scn";
  const std::string text = sim::campaign::with_guidance(slurp(hop), hop.string(), "specified");
  const auto own = text.find("  GUIDANCE 1\n"), added = text.find("  GUIDANCE 0\n");
  ASSERT_NE(own, std::string::npos);
  ASSERT_NE(added, std::string::npos);
  EXPECT_LT(own, added);
  EXPECT_EQ(text.compare(added, 17, "  GUIDANCE 0\nEND\n"), 0);  // the block's last line
}

TEST_F(PreciseGuidanceCli, RejectsAnUnknownGuidance) {
  EXPECT_EQ(campaign("skydive_campaign.scn", "bad", {"--runs", "1", "--guidance", "fast"}), 2);
  EXPECT_NE(err_.find("--guidance"), std::string::npos);
}

// A skydive from 12 km, 2 km off the pad, in wind: the precise guidance lands softly and upright
// (the touchdown limits of the campaign's success rule: under 2 m/s down, under 2 degrees of tilt).
TEST_F(PreciseGuidanceCli, SkydiveLandsSoftlyAndUpright) {
  ASSERT_EQ(campaign("skydive_campaign.scn", "sky",
                     {"--runs", "1", "--target", "Pad", "--alt", "12000", "--offset", "2000", "--wind", "6",
                      "--seed", "3", "--guidance", "precise"}),
            0)
      << err_;
  const auto r = runs("sky");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].outcome, "landed");
  ASSERT_TRUE(r[0].td_vspeed_m_s && r[0].tilt_deg && r[0].final_tilt_deg);
  EXPECT_LT(*r[0].td_vspeed_m_s, 2.0);
  EXPECT_LT(*r[0].tilt_deg, 2.0);
  EXPECT_LT(*r[0].final_tilt_deg, 2.0);  // stands after it
  // On the pad's centre in a 6 m/s wind: the final part stands against the wind's push on the body
  // (without that it came down 1.7 m downwind).
  ASSERT_TRUE(r[0].miss_m);
  EXPECT_LT(*r[0].miss_m, 0.5);
  EXPECT_EQ(r[0].nonfinite_calls, 0);
  const auto j = nlohmann::json::parse(slurp(dir_ / "sky" / "campaign.json"));
  EXPECT_EQ(j["guidance"], "precise");
}

// Seven kilometres from the pad at 10 km, beyond what the glide and the reserve tank can cover: at the
// hand-over the guidance says so on its HUD line and in the host log (with the time of the verdict),
// gives up the divert and lands softly where it comes down.
TEST_F(PreciseGuidanceCli, FarTargetIsDeclaredOutOfReachAndLandsSoftly) {
  std::string scn = slurp(fs::path(ORBHOST_SOURCE_DIR) / "scenarios" / "skydive_campaign.scn");
  const auto rocket = scn.find("KX7:tarvon_kx7");
  ASSERT_NE(rocket, std::string::npos);
  const auto pos = scn.find("  POS 0.0000000 0.0000000", rocket);
  ASSERT_NE(pos, std::string::npos);
  scn.replace(pos, 25, "  POS 0.0000000 0.0630000\n  GUIDANCE 1");
  { std::ofstream(dir_ / "far.scn") << scn; }
  { std::ofstream(dir_ / "far.events") << "200 hud\n"; }
  std::ostringstream o, e;
  ASSERT_EQ(sim::orbhost_main(
                {"orbhost", "run", (dir_ / "far.scn").string(), "--events", (dir_ / "far.events").string(),
                 "--duration", "220", "--log", (dir_ / "far.log").string(), "--quiet"},
                o, e),
            0)
      << e.str();
  EXPECT_NE(o.str().find("B = Skydive and Land Off : P = PRECISE GUIDANCE : TARGET OUT OF REACH"),
            std::string::npos)
      << o.str();
  const std::string log = slurp(dir_ / "far.log");
  const auto at = log.find("KX7: target Pad out of reach at t=");
  ASSERT_NE(at, std::string::npos) << log;
  const double verdict_s = std::strtod(log.c_str() + at + 34, nullptr);
  EXPECT_GT(verdict_s, 30.0);
  EXPECT_LT(verdict_s, 110.0);  // before the touchdown
  const auto td = o.str().find("touchdown:");
  ASSERT_NE(td, std::string::npos);
  const auto v = o.str().find("vspeed=", td);
  EXPECT_LT(std::fabs(std::strtod(o.str().c_str() + v + 7, nullptr)), 2.0);
  EXPECT_EQ(o.str().find("CRASHED"), std::string::npos);
}

// The campaign books such a run as out of reach, with the time of the verdict, not as a miss; the
// verdict is read from the focus rocket's own log line only.
TEST_F(PreciseGuidanceCli, CampaignBooksAnOutOfReachRunAsSuch) {
  ASSERT_EQ(campaign("skydive_campaign.scn", "far",
                     {"--runs", "1", "--target", "Pad", "--alt", "10000", "--offset", "7000", "--seed", "3",
                      "--guidance", "precise"}),
            0)
      << err_;
  const auto r = runs("far");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].outcome, "landed");
  EXPECT_EQ(r[0].fail_reason, "out of reach");
  ASSERT_TRUE(r[0].out_of_reach_s);
  EXPECT_GT(*r[0].out_of_reach_s, 0.0);
  EXPECT_LT(*r[0].out_of_reach_s, r[0].flight_time_s);
  const auto s = nlohmann::json::parse(slurp(dir_ / "far" / "summary.json"));
  EXPECT_EQ(s["failures"]["out of reach"], 1);

  using sim::campaign::out_of_reach_time_s;
  const std::vector<std::string> log = {
      "gcAPI: [Graphics Client Not Found]", "KX7B: target Pad out of reach at t=12.50 s: ...",
      "KX7: target Pad out of reach at t=nan s: ...",
      "KX7: target Pad out of reach at t=81.25 s: the landing on it needs 808 m/s",
      "KX7: target Pad out of reach at t=90.00 s: ..."};
  EXPECT_EQ(out_of_reach_time_s(log, "KX7"), 81.25);
  EXPECT_EQ(out_of_reach_time_s(log, "KX7B"), 12.5);
  EXPECT_FALSE(out_of_reach_time_s(log, "Pad"));
  EXPECT_FALSE(out_of_reach_time_s({}, "KX7"));
}

// Retro landing without a target from 3 km at 120 m/s down in a 10 m/s wind: the plan lights late,
// kills the drift and touches down upright under 2 m/s.
TEST_F(PreciseGuidanceCli, RetroLandingLandsSoftlyAndUpright) {
  ASSERT_EQ(campaign("retro_landing.scn", "retro",
                     {"--runs", "1", "--alt", "3000", "--vspeed", "120", "--wind", "10", "--seed", "5",
                      "--guidance", "precise"}),
            0)
      << err_;
  const auto r = runs("retro");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].outcome, "landed");
  ASSERT_TRUE(r[0].td_vspeed_m_s && r[0].tilt_deg);
  EXPECT_LT(*r[0].td_vspeed_m_s, 2.0);
  EXPECT_LT(*r[0].tilt_deg, 2.0);
  EXPECT_EQ(r[0].nonfinite_calls, 0);
}

// The hop as a user flies it (scenarios/hop.scn with its events): off the launch mount, engines
// off near 2.5 km, belly first from the top, and the precision guidance puts it on the pad.
TEST_F(PreciseGuidanceCli, HopLandsOnThePad) {
  const std::string src = ORBHOST_SOURCE_DIR;
  std::ostringstream o, e;
  ASSERT_EQ(
      sim::orbhost_main({"orbhost", "run", src + "/scenarios/hop.scn", "--events",
                         src + "/scenarios/hop.events", "--until", "landed", "--duration", "300", "--quiet"},
                        o, e),
      0)
      << e.str();
  // "touchdown: t=.. vspeed=V hspeed=.. lon=L lat=B pitch=.. bank=.. tilt=T"
  const std::string out = o.str();
  const auto at = out.find("touchdown:");
  ASSERT_NE(at, std::string::npos) << out;
  auto field = [&](const std::string& key) {
    const auto p = out.find(" " + key + "=", at);
    return p == std::string::npos ? NAN : std::strtod(out.c_str() + p + key.size() + 2, nullptr);
  };
  // Metres from the pad (lon -80.604, lat 28.5945) on the sphere of 6371.01 km, locally flat.
  const double deg_m = 6371010.0 * M_PI / 180.0;
  const double east_m = (field("lon") + 80.604) * deg_m * std::cos(28.5945 * M_PI / 180.0);
  const double north_m = (field("lat") - 28.5945) * deg_m;
  EXPECT_LT(std::hypot(east_m, north_m), 10.0);
  EXPECT_LT(std::fabs(field("vspeed")), 2.0);
  EXPECT_LT(field("tilt"), 2.0);
}

}  // namespace
