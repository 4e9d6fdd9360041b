// Landing campaigns through the command line, on short flights: a rocket with its legs down let go
// a few metres above a landing pad. Outputs, shards, bad input and the output folder.
#include "tests/support/campaign_cli_fixture.h"

namespace {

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
    EXPECT_EQ(r.seed, sim::campaign::run_seed(2, static_cast<int>(i)));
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
  const auto ci = sim::campaign::wilson_interval(successes, 8);
  EXPECT_EQ(summary["success_rate_ci95"], nlohmann::json::array({ci.lo, ci.hi}));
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
  EXPECT_NE(report.find("<svg"), std::string::npos);
  EXPECT_EQ(report.find("src='http"), std::string::npos);  // self-contained
  EXPECT_NE(report.find("95&nbsp;% interval"), std::string::npos);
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
  EXPECT_NE(err_.str().find("more than one shard folder"), std::string::npos) << err_.str();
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
      {{"--alt", "20:10"}, "--alt"},
      {{"--shard", "2/2"}, "--shard"},
      {{"--target", "Nowhere"}, "Nowhere"},
      {{"--max-vspeed", "0"}, "--max-vspeed"},
      {{"--jobs", "-1"}, "--jobs"},
      // Ranges beyond what a run can fly (the limits of a scenario's start).
      {{"--offset", "1e308:1e308"}, "--offset"},
      {{"--alt", "2e10"}, "--alt"},
      {{"--vspeed", "-2e6:0"}, "--vspeed"},
      {{"--wind", "1001:1002"}, "--wind"},
      {{"--turbulence", "0"}, "--turbulence"},
      {{"--turbulence", "stormy"}, "--turbulence"},
  };
  // The options given once: a value of the fixture's own options replaced, not given twice (which
  // the command line refuses for itself, naming the option too).
  auto with = [](std::vector<std::string> args, const std::vector<std::string>& extra) {
    const auto it = std::find(args.begin(), args.end(), extra[0]);
    if (it == args.end())
      args.insert(args.end(), extra.begin(), extra.end());
    else
      *(it + 1) = extra[1];
    return args;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(orbhost(with(campaign("bad"), c.extra)), 2) << c.says;
    EXPECT_EQ(err_.str().find("At Most 1"), std::string::npos) << err_.str();
    EXPECT_FALSE(fs::exists(dir_ / "bad" / "runs.csv"));
    EXPECT_FALSE(fs::exists(dir_ / "bad" / "campaign.json"));  // the folder is left as it was
    EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
  }
  EXPECT_EQ(
      orbhost({"campaign", (dir_ / "missing.scn").string(), "--runs", "2", "--out", (dir_ / "bad").string()}),
      2);
  EXPECT_EQ(orbhost({"campaign-merge", (dir_ / "nothing").string(), "--out", (dir_ / "bad").string()}), 2);
  // A range refused as the option it is, not as the scenario line it would have become.
  EXPECT_EQ(orbhost(with(campaign("bad"), {"--wind", "1e300:1e300"})), 2);
  EXPECT_NE(err_.str().find("orbhost: --wind expects MIN:MAX"), std::string::npos) << err_.str();
  EXPECT_EQ(err_.str().find("drop.scn"), std::string::npos) << err_.str();
  // The output folder cannot be a file.
  EXPECT_EQ(orbhost(campaign("drop.scn")), 2);
  EXPECT_NE(err_.str().find("output folder"), std::string::npos) << err_.str();
}

// --turbulence sets every run's turbulence in place of the scenario's, is recorded in campaign.json in
// the scenario's own words, and a resume with another turbulence is refused.
TEST_F(CampaignCli, TurbulenceIsEveryRunsAndPartOfTheCampaign) {
  ASSERT_EQ(orbhost(campaign("turb", {"--turbulence", "Moderate", "--max-miss", "0.0001"})), 0) << err_.str();
  const auto j = nlohmann::json::parse(test_support::slurp(dir_ / "turb" / "campaign.json"));
  EXPECT_EQ(j["turbulence"], "moderate");
  // A failed run's scenario is the one it flew: the turbulence line in its environment.
  const std::string scn = test_support::slurp(dir_ / "turb" / "failed" / "run_000000.scn");
  EXPECT_NE(scn.find("  TURBULENCE moderate\nEND_ENVIRONMENT"), std::string::npos) << scn;
  EXPECT_EQ(orbhost(campaign("turb", {"--turbulence", "severe", "--max-miss", "0.0001", "--resume"})), 2);
  EXPECT_NE(err_.str().find("turbulence"), std::string::npos) << err_.str();
  EXPECT_EQ(orbhost(campaign("turb", {"--turbulence", "moderate", "--max-miss", "0.0001", "--resume"})), 0)
      << err_.str();
  // Without the option the scenario's turbulence stays (here none).
  ASSERT_EQ(fly_whole(), 0) << whole_err_;
  EXPECT_EQ(nlohmann::json::parse(test_support::slurp(dir_ / "whole" / "campaign.json"))["turbulence"],
            "scenario");
}

TEST_F(CampaignCli, ARefusedCommandLineShowsTheUsageOfItsOwnCommand) {
  const std::string scn = (dir_ / "drop.scn").string(), out = (dir_ / "usage").string();
  struct Case {
    std::vector<std::string> args;
    const char* usage;
  };
  const Case cases[] = {
      {{"campaign", scn, "--runs", "2", "--runs", "3", "--out", out},
       "usage: orbhost campaign SCENARIO --runs INT --out TEXT [options] (orbhost campaign --help)"},
      {{"campaign-merge", out, "--out"},
       "usage: orbhost campaign-merge DIR... --out TEXT [options] (orbhost campaign-merge --help)"},
      {{"campaign-compare", out},
       "usage: orbhost campaign-compare A B --out TEXT [options] (orbhost campaign-compare --help)"},
      {{"run", scn, "--dt"}, "usage: orbhost run SCENARIO [options] (orbhost run --help)"},
      {{"launch"}, "usage: orbhost COMMAND [options] (orbhost --help)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(orbhost(c.args), 2) << c.usage;
    const std::string err = err_.str();
    EXPECT_NE(err.find(std::string(c.usage) + "\n"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;  // the error, then the usage
  }
  EXPECT_FALSE(fs::exists(out));
}

// Every file under a folder (relative path -> bytes).
std::map<std::string, std::string> files_of(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = slurp(e.path());
  return files;
}

TEST_F(CampaignCli, TheOutputFolderIsEmptyOrOrbhostsAndNothingElseIsEverTouched) {
  // A folder of the user's (or the root folder): refused, and not a file added or removed.
  const fs::path mine = dir_ / "mine";
  fs::create_directories(mine / "failed" / "experiments");
  std::ofstream(mine / "notes.txt") << "mine\n";
  std::ofstream(mine / "failed" / "experiments" / "notes.txt") << "mine too\n";
  const auto before = files_of(mine);
  EXPECT_EQ(orbhost(campaign("mine")), 2);
  EXPECT_NE(err_.str().find("not empty"), std::string::npos) << err_.str();
  EXPECT_EQ(orbhost(campaign("mine", {"--overwrite"})), 2);
  EXPECT_EQ(files_of(mine), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(mine), fs::directory_iterator()), 2);
  EXPECT_EQ(orbhost(campaign("/")), 2);

  // A folder that does not exist yet is made.
  ASSERT_EQ(orbhost(campaign("made/for/it")), 0) << err_.str();

  // A campaign folder: a second campaign is refused and told how to go on; --overwrite replaces
  // the files orbhost wrote and leaves the user's. A shard run over a whole campaign leaves no
  // report of the whole beside its rows.
  const fs::path c = dir_ / "made" / "for" / "it";
  fs::create_directories(c / "failed" / "experiments");
  std::ofstream(c / "failed" / "experiments" / "notes.txt") << "mine\n";
  std::ofstream(c / "notes.txt") << "mine\n";
  EXPECT_EQ(orbhost(campaign("made/for/it", {"--max-miss", "50"})), 2);
  EXPECT_NE(err_.str().find("--resume continues it, --overwrite replaces it"), std::string::npos)
      << err_.str();
  EXPECT_EQ(orbhost(campaign("made/for/it", {"--max-miss", "50", "--resume"})), 2);
  EXPECT_NE(err_.str().find("other parameters (criteria)"), std::string::npos) << err_.str();
  ASSERT_EQ(orbhost(campaign("made/for/it", {"--shard", "1/4", "--overwrite"})), 0) << err_.str();
  EXPECT_FALSE(fs::exists(c / "report.html"));
  std::ifstream rows(c / "runs.csv");
  EXPECT_EQ(sim::campaign::read_runs_csv(rows, "runs.csv").size(), 2u);
  EXPECT_EQ(slurp(c / "notes.txt"), "mine\n");
  EXPECT_EQ(slurp(c / "failed" / "experiments" / "notes.txt"), "mine\n");

  // A merge never writes into a shard, even one kept where the merge would put failed runs
  // (campaign-merge OUT/failed B --out OUT).
  const fs::path outer = dir_ / "outer";
  ASSERT_EQ(orbhost(campaign("outer/failed", {"--shard", "0/4"})), 0) << err_.str();
  const auto shard = files_of(outer / "failed");
  for (const fs::path& out : {outer, outer / "failed", outer / "failed" / "inside"}) {
    EXPECT_EQ(orbhost({"campaign-merge", (outer / "failed").string(), c.string(), "--out", out.string(),
                       "--overwrite"}),
              2)
        << out;
    EXPECT_NE(err_.str().find("apart from the shards"), std::string::npos) << err_.str();
  }
  EXPECT_EQ(files_of(outer / "failed"), shard);

  // A folder in use: a clear error naming the process that holds it.
  {
    sim::campaign::FolderLock held(c);
    EXPECT_EQ(orbhost(campaign("made/for/it", {"--shard", "1/4", "--resume"})), 2);
    EXPECT_NE(err_.str().find("in use by another orbhost campaign (process " + std::to_string(::getpid())),
              std::string::npos)
        << err_.str();
  }
  EXPECT_EQ(orbhost(campaign("made/for/it", {"--shard", "1/4", "--resume"})), 0) << err_.str();
  EXPECT_FALSE(fs::exists(c / ".orbhost.lock"));
}
}  // namespace
