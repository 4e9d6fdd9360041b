// Landing campaigns through the command line, on short flights: a rocket with its legs down let go
// a few metres above a landing pad. Outputs, shards and their merge, and the flight picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sim/cli/campaign.h"
#include "sim/cli/runner.h"
#include "tests/support/sim_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

class CampaignCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("orbhost_campaign_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // Standing upright over the pad with the legs down; its origin rests 18.93 m above the ground
    // on the extended legs, so ALT 19-20.5 is a drop of up to 1.6 m.
    std::ofstream(dir_ / "drop.scn") << test_support::scenario(
        "KX7:tarvon_kx7\n  STATUS Flying Earth\n  POS -80.675 28.52\n  ALT 20\n  ATT 0 90 0\n"
        "  GSPEED 0 0 0\n  LEG 2 1.0\nEND\n"
        "Pad:dorrick\n  STATUS Landed Earth\n  POS -80.675 28.52\n  HEADING 0\nEND\n");
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // The whole campaign, flown once for the tests that look at it.
  static int fly_whole() {
    if (whole_status_ < 0) {
      std::vector<std::string> args = campaign("whole", {"--jobs", "2"});
      args.insert(args.begin(), "orbhost");
      std::ostringstream out, err;
      whole_status_ = sim::orbhost_main(args, out, err);
      whole_err_ = err.str();
    }
    return whole_status_;
  }

  int orbhost(std::vector<std::string> args) {
    args.insert(args.begin(), "orbhost");
    out_.str("");
    err_.str("");
    return sim::orbhost_main(args, out_, err_);
  }

  // The campaign of these tests, written into dir_/out.
  static std::vector<std::string> campaign(const std::string& out, std::vector<std::string> extra = {}) {
    std::vector<std::string> a{"campaign",   (dir_ / "drop.scn").string(),
                               "--runs",     "8",
                               "--out",      (dir_ / out).string(),
                               "--seed",     "100",
                               "--alt",      "19:20.5",
                               "--offset",   "0:60",
                               "--vspeed",   "0:4",
                               "--wind",     "0:12",
                               "--duration", "20",
                               "--quiet"};
    if (std::find(extra.begin(), extra.end(), "--target") == extra.end())
      a.insert(a.end(), {"--target", "Pad"});
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }

  static fs::path dir_;
  static int whole_status_;
  static std::string whole_err_;
  std::ostringstream out_, err_;
};

fs::path CampaignCli::dir_;
int CampaignCli::whole_status_ = -1;
std::string CampaignCli::whole_err_;

TEST_F(CampaignCli, WritesRowsSummaryAndReportOfShortFlights) {
  ASSERT_EQ(fly_whole(), 0) << whole_err_;
  const fs::path d = dir_ / "whole";
  std::ifstream csv(d / "runs.csv");
  const auto runs = sim::campaign::read_runs_csv(csv, "runs.csv");
  ASSERT_EQ(runs.size(), 8u);
  int successes = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    const auto& r = runs[i];
    EXPECT_EQ(r.index, static_cast<int>(i));
    EXPECT_EQ(r.seed, 100u + i);  // run i flies with seed S+i
    ASSERT_TRUE(r.draw.alt_m && r.draw.offset_m && r.draw.vspeed_m_s && r.draw.wind_m_s);
    EXPECT_EQ(r.outcome, "landed");  // a drop of at most 2 m at up to 4 m/s breaks nothing
    ASSERT_TRUE(r.td_vspeed_m_s && r.miss_m);
    // Falling freely from rest relative to the ground: v^2 = v0^2 + 2 g h, with h at most the
    // 1.6 m to the legs (and g about 9.8): at most sqrt(16 + 31.4) = 6.9 m/s, at least v0.
    EXPECT_GE(*r.td_vspeed_m_s, *r.draw.vspeed_m_s - 0.05);
    EXPECT_LE(*r.td_vspeed_m_s, 6.9);
    // Straight down in a second or less: the wind has no time to drift it; it lands where it was put.
    EXPECT_NEAR(*r.miss_m, *r.draw.offset_m, 0.2);
    EXPECT_EQ(r.nonfinite_calls, 0);
    EXPECT_GT(r.propellant_kg, 0.0);
    EXPECT_LT(r.flight_time_s, 2.0);
    EXPECT_EQ(r.success, *r.td_vspeed_m_s < 3.0);  // the only limit a straight drop can break here
    successes += r.success ? 1 : 0;
    if (!r.success) {
      EXPECT_TRUE(fs::exists(d / "failed" / ("run_00000" + std::to_string(i) + ".scn")));
    }
  }
  EXPECT_GT(successes, 0);
  EXPECT_LT(successes, 8);

  const auto summary = nlohmann::json::parse(slurp(d / "summary.json"));
  EXPECT_EQ(summary["runs"], 8);
  EXPECT_EQ(summary["successes"], successes);
  EXPECT_DOUBLE_EQ(summary["success_rate"].get<double>(), successes / 8.0);
  EXPECT_EQ(summary["outcomes"]["landed"], 8);
  EXPECT_EQ(summary["failures"]["vspeed"], 8 - successes);
  const auto& vs = summary["touchdown"]["vspeed_m_s"];
  EXPECT_EQ(vs["count"], 8);
  EXPECT_LE(vs["min"].get<double>(), vs["median"].get<double>());
  EXPECT_LE(vs["median"].get<double>(), vs["p95"].get<double>());
  EXPECT_LE(vs["p95"].get<double>(), vs["max"].get<double>());

  const std::string traj = slurp(d / "trajectories.csv");
  EXPECT_EQ(traj.rfind("index,t_s,alt_m,dist_m\n", 0), 0u);
  EXPECT_NE(traj.find("\n7,"), std::string::npos);
  const std::string report = slurp(d / "report.html");
  EXPECT_NE(report.find("data:image/png;base64,"), std::string::npos);
  EXPECT_EQ(report.find("src='http"), std::string::npos);  // self-contained
}

TEST_F(CampaignCli, TwoShardsMergedEqualTheWholeCampaignWhateverTheJobs) {
  ASSERT_EQ(fly_whole(), 0) << whole_err_;
  ASSERT_EQ(orbhost(campaign("s0", {"--shard", "0/2", "--jobs", "1"})), 0) << err_.str();
  ASSERT_EQ(orbhost(campaign("s1", {"--shard", "1/2", "--jobs", "3"})), 0) << err_.str();
  std::ifstream s1(dir_ / "s1" / "runs.csv");
  for (const auto& r : sim::campaign::read_runs_csv(s1, "runs.csv")) EXPECT_EQ(r.index % 2, 1);

  ASSERT_EQ(orbhost({"campaign-merge", (dir_ / "s1").string(), (dir_ / "s0").string(), "--out",
                     (dir_ / "merged").string()}),
            0)
      << err_.str();
  EXPECT_EQ(err_.str(), "");  // complete: no warning
  for (const char* f : {"summary.json", "runs.csv", "trajectories.csv"})
    EXPECT_EQ(slurp(dir_ / "merged" / f), slurp(dir_ / "whole" / f)) << f;
  EXPECT_TRUE(fs::exists(dir_ / "merged" / "report.html"));

  // One shard alone is an incomplete campaign: merged with a warning. A shard twice, or a shard of
  // another campaign, is refused.
  EXPECT_EQ(orbhost({"campaign-merge", (dir_ / "s0").string(), "--out", (dir_ / "half").string()}), 0);
  EXPECT_NE(err_.str().find("4 of the campaign's 8 runs"), std::string::npos) << err_.str();
  EXPECT_EQ(orbhost({"campaign-merge", (dir_ / "s0").string(), (dir_ / "s0").string(), "--out",
                     (dir_ / "twice").string()}),
            2);
  EXPECT_NE(err_.str().find("more than one shard"), std::string::npos) << err_.str();
  ASSERT_EQ(orbhost(campaign("other", {"--shard", "1/2", "--max-miss", "50"})), 0) << err_.str();
  EXPECT_EQ(orbhost({"campaign-merge", (dir_ / "s0").string(), (dir_ / "other").string(), "--out",
                     (dir_ / "mixed").string()}),
            2);
  EXPECT_NE(err_.str().find("not a shard of the same campaign"), std::string::npos) << err_.str();
}

TEST_F(CampaignCli, BadInputIsRefusedWithStatus2) {
  struct Case {
    std::vector<std::string> extra;
    const char* says;
  };
  const Case cases[] = {
      {{"--alt", "20:10"}, "--alt"},        {{"--shard", "2/2"}, "--shard"},
      {{"--target", "Nowhere"}, "Nowhere"}, {{"--max-vspeed", "0"}, "--max-vspeed"},
      {{"--jobs", "-1"}, "--jobs"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(orbhost(campaign("bad", c.extra)), 2) << c.says;
    EXPECT_FALSE(fs::exists(dir_ / "bad" / "runs.csv"));
    EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
  }
  EXPECT_EQ(
      orbhost({"campaign", (dir_ / "missing.scn").string(), "--runs", "2", "--out", (dir_ / "bad").string()}),
      2);
  EXPECT_EQ(orbhost({"campaign-merge", (dir_ / "nothing").string(), "--out", (dir_ / "bad").string()}), 2);
  // The output folder cannot be a file.
  EXPECT_EQ(orbhost(campaign("drop.scn")), 2);
  EXPECT_NE(err_.str().find("output folder"), std::string::npos) << err_.str();
}

TEST_F(CampaignCli, PlotDrawsAFlightFromItsTrace) {
  const std::string trace = (dir_ / "drop.csv").string();
  ASSERT_EQ(orbhost({"run", (dir_ / "drop.scn").string(), "--duration", "3", "--trace", trace, "--quiet"}),
            0);
  const std::string png = (dir_ / "drop.png").string();
  ASSERT_EQ(orbhost({"plot", trace, "--out", png}), 0) << err_.str();
  EXPECT_EQ(slurp(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
  std::ofstream(dir_ / "junk.csv") << "not,a,trace\n1,2\n";
  EXPECT_EQ(orbhost({"plot", (dir_ / "junk.csv").string(), "--out", png}), 2);
  EXPECT_EQ(orbhost({"plot", (dir_ / "none.csv").string(), "--out", png}), 2);
}

}  // namespace
