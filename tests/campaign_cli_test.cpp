// Landing campaigns through the command line, on short flights: a rocket with its legs down let go
// a few metres above a landing pad. Outputs, shards and their merge, and the flight picture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sim/campaign/campaign.h"
#include "sim/campaign/folder.h"
#include "sim/cli/runner.h"
#include "tests/support/cli_fixture.h"
#include "tests/support/sim_fixture.h"

namespace fs = std::filesystem;

namespace {

using test_support::slurp;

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
                               "--seed",     "2",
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
      {{"--alt", "20:10"}, "--alt"},        {{"--shard", "2/2"}, "--shard"},
      {{"--target", "Nowhere"}, "Nowhere"}, {{"--max-vspeed", "0"}, "--max-vspeed"},
      {{"--jobs", "-1"}, "--jobs"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(orbhost(campaign("bad", c.extra)), 2) << c.says;
    EXPECT_FALSE(fs::exists(dir_ / "bad" / "runs.csv"));
    EXPECT_FALSE(fs::exists(dir_ / "bad" / "campaign.json"));  // the folder is left as it was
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

// Replaces field `col` of line `line` (1: the header) of a file.
void edit_csv(const fs::path& file, int line, size_t col, const std::string& value) {
  std::istringstream in(slurp(file));
  std::string out, l;
  for (int n = 1; std::getline(in, l); ++n) {
    if (n == line) {
      std::vector<std::string> f;
      std::stringstream ss(l);
      for (std::string cell; std::getline(ss, cell, ',');) f.push_back(cell);
      if (l.back() == ',') f.push_back("");
      f.at(col) = value;
      l.clear();
      for (size_t i = 0; i < f.size(); ++i) l += (i ? "," : "") + f[i];
    }
    out += l + "\n";
  }
  std::ofstream(file, std::ios::binary) << out;
}

void replace_in(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = slurp(file);
  ASSERT_NE(text.find(from), std::string::npos) << from;
  text.replace(text.find(from), from.size(), to);
  std::ofstream(file, std::ios::binary) << text;
}

int line_of(const fs::path& file, const std::string& what) {
  const std::string text = slurp(file);
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + text.find(what), '\n'));
}

TEST_F(CampaignCli, MergeChecksEveryFileOfEveryShardAndNamesTheFileAndLine) {
  ASSERT_EQ(orbhost(campaign("m0", {"--shard", "0/2", "--max-vspeed", "2"})), 0) << err_.str();
  ASSERT_EQ(orbhost(campaign("m1", {"--shard", "1/2", "--max-vspeed", "2"})), 0) << err_.str();
  std::ifstream csv(dir_ / "m0" / "runs.csv");
  int failed_run = -1;
  for (const auto& r : sim::campaign::read_runs_csv(csv, "runs.csv"))
    if (!r.success && failed_run < 0) failed_run = r.index;
  ASSERT_GE(failed_run, 0) << "a drop of up to 4 m/s and 1.6 m breaks a 2 m/s limit in some run";
  char failed_scn[64];
  std::snprintf(failed_scn, sizeof failed_scn, "failed/run_%06d.scn", failed_run);
  const fs::path private_file = dir_ / "private.txt";
  std::ofstream(private_file) << "secret\n";

  struct Case {
    const char* what;
    const char* file;
    std::function<void(const fs::path&)> damage;
    const char* says;
    int line;  // -1: the line of `key` in the damaged file
    const char* key;
  };
  const Case cases[] = {
      {"a run beyond the campaign's", "runs.csv",
       [](const fs::path& d) { edit_csv(d / "runs.csv", 2, 0, "999998"); }, "beyond the campaign's 8 runs", 2,
       ""},
      {"an index beyond an int", "runs.csv",
       [](const fs::path& d) { edit_csv(d / "runs.csv", 2, 0, "99999999999999999999"); }, "bad index", 2, ""},
      {"a run of the other shard", "runs.csv", [](const fs::path& d) { edit_csv(d / "runs.csv", 3, 0, "3"); },
       "not one of shard 0/2", 3, ""},
      {"a seed not the campaign's", "runs.csv",
       [](const fs::path& d) { edit_csv(d / "runs.csv", 2, 1, "2"); }, "is not the campaign's", 2, ""},
      {"a draw outside its range", "runs.csv",
       [](const fs::path& d) { edit_csv(d / "runs.csv", 2, 2, "25.000"); }, "not within the campaign's range",
       2, ""},
      {"a success flag against the figures", "runs.csv",
       [](const fs::path& d) {
         edit_csv(d / "runs.csv", 2, 9,
                  slurp(d / "runs.csv").find(",landed,1,") != std::string::npos ? "0" : "1");
       },
       "do not follow", 2, ""},
      {"runs beyond any count", "campaign.json",
       [](const fs::path& d) { replace_in(d / "campaign.json", "\"runs\": 8", "\"runs\": 1e300"); },
       "'runs' must be", -1, "\"runs\""},
      {"runs as text", "campaign.json",
       [](const fs::path& d) { replace_in(d / "campaign.json", "\"runs\": 8", "\"runs\": \"eight\""); },
       "'runs' must be", -1, "\"runs\""},
      {"a negative seed", "campaign.json",
       [](const fs::path& d) { replace_in(d / "campaign.json", "\"seed\": 2", "\"seed\": -2"); },
       "'seed' must be", -1, "\"seed\""},
      {"a limit as text", "campaign.json",
       [](const fs::path& d) {
         replace_in(d / "campaign.json", "\"max_tilt_deg\": 5.0", "\"max_tilt_deg\": \"5\"");
       },
       "'max_tilt_deg' must be", -1, "\"max_tilt_deg\""},
      {"not JSON", "campaign.json",
       [](const fs::path& d) { replace_in(d / "campaign.json", "\"seed\"", "seed"); }, "not valid JSON", -1,
       "seed"},
      {"a trajectory of a run not in the shard", "trajectories.csv",
       [](const fs::path& d) { std::ofstream(d / "trajectories.csv", std::ios::app) << "5,0.00,1.0,1.0\n"; },
       "not in runs.csv", -1, "5,0.00,1.0,1.0"},
      {"a damaged trajectory", "trajectories.csv",
       [](const fs::path& d) { std::ofstream(d / "trajectories.csv", std::ios::app) << "0,x,1.0,1.0\n"; },
       "expected INDEX", -1, "0,x"},
      {"a link to a private file among the failed runs", failed_scn,
       [&](const fs::path& d) {
         fs::remove(d / failed_scn);
         fs::create_symlink(private_file, d / failed_scn);
       },
       "symbolic link", 0, ""},
      {"a link as the runs", "runs.csv",
       [&](const fs::path& d) {
         fs::rename(d / "runs.csv", d / "real.csv");
         fs::create_symlink(d / "real.csv", d / "runs.csv");
       },
       "symbolic link", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path bad = dir_ / "bad_shard";
    fs::remove_all(bad);
    fs::copy(dir_ / "m0", bad, fs::copy_options::recursive);
    c.damage(bad);
    const int line = c.line >= 0 ? c.line : line_of(bad / c.file, c.key);
    EXPECT_EQ(
        orbhost({"campaign-merge", bad.string(), (dir_ / "m1").string(), "--out", (dir_ / "m_out").string()}),
        2);
    const std::string where = (bad / c.file).string() + (line > 0 ? ":" + std::to_string(line) : "") + ": ";
    EXPECT_NE(err_.str().find(where), std::string::npos) << err_.str() << " (expected " << where << ")";
    EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
    EXPECT_FALSE(fs::exists(dir_ / "m_out"));
  }
  ASSERT_EQ(orbhost({"campaign-merge", (dir_ / "m0").string(), (dir_ / "m1").string(), "--out",
                     (dir_ / "m_out").string()}),
            0)
      << err_.str();
  EXPECT_TRUE(fs::exists(dir_ / "m_out" / failed_scn));
}

// Captures what is written to the process's error stream (the report script writes there).
class StderrCapture {
 public:
  explicit StderrCapture(const fs::path& file) : file_(file) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 2);
    ::close(fd);
  }
  std::string text() {
    std::fflush(stderr);
    return slurp(file_);
  }
  ~StderrCapture() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }

 private:
  fs::path file_;
  int saved_;
};

TEST_F(CampaignCli, TheReportShowsNamesAsPlainTextAndWarnsOfNothing) {
  // A target named like mathematical text that does not parse as such, and a campaign in which
  // nothing touches down: each gets its report, with nothing on the error stream.
  std::ofstream(dir_ / "dollar.scn") << test_support::scenario(
      "KX7:tarvon_kx7\n  STATUS Flying Earth\n  POS -80.675 28.52\n  ALT 20\n  ATT 0 90 0\n"
      "  GSPEED 0 0 0\n  LEG 2 1.0\nEND\n"
      "P$\\nosuch^$d:dorrick\n  STATUS Landed Earth\n  POS -80.675 28.52\n  HEADING 0\nEND\n");
  struct Case {
    const char* out;
    std::vector<std::string> extra;
    const char* shows;
  };
  const Case cases[] = {
      {"dollar", {"--target", "P$\\nosuch^$d"}, "around P$\\nosuch^$d"},
      {"no_touchdown", {"--duration", "0.2"}, "no touchdown"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"campaign", (dir_ / "dollar.scn").string(), "--runs", "4",
                                  "--out",    (dir_ / c.out).string(),        "--alt",  "19:20.5",
                                  "--quiet"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    StderrCapture capture(dir_ / (std::string(c.out) + ".stderr"));
    EXPECT_EQ(orbhost(args), 0) << err_.str();
    EXPECT_EQ(err_.str() + capture.text(), "") << c.out;
    EXPECT_NE(slurp(dir_ / c.out / "report.html").find(c.shows), std::string::npos) << c.out;
  }
}

TEST_F(CampaignCli, CompareShowsBothRatesAndListsTheRunsWhoseOutcomeDiffers) {
  // The same draws judged by two limits of the touchdown speed: the runs between the limits
  // succeed in B alone.
  ASSERT_EQ(orbhost(campaign("cmp_a", {"--max-vspeed", "3"})), 0) << err_.str();
  ASSERT_EQ(orbhost(campaign("cmp_b", {"--max-vspeed", "4"})), 0) << err_.str();
  ASSERT_EQ(orbhost({"campaign-compare", (dir_ / "cmp_a").string(), (dir_ / "cmp_b").string(), "--out",
                     (dir_ / "cmp").string()}),
            0)
      << err_.str();
  std::ifstream a_csv(dir_ / "cmp_a" / "runs.csv");
  const auto a = sim::campaign::read_runs_csv(a_csv, "runs.csv");
  int in_a = 0, in_b = 0;
  std::string differing = "index";
  for (const auto& r : a) {
    in_a += *r.td_vspeed_m_s < 3.0;
    in_b += *r.td_vspeed_m_s < 4.0;
    if (*r.td_vspeed_m_s >= 3.0 && *r.td_vspeed_m_s < 4.0) differing += "\n" + std::to_string(r.index) + ",";
  }
  ASSERT_GT(in_b, in_a) << "some drop lands between 3 and 4 m/s";
  const auto j = nlohmann::json::parse(slurp(dir_ / "cmp" / "compare.json"));
  EXPECT_EQ(j["runs"], 8);
  EXPECT_EQ(j["a"]["successes"], in_a);
  EXPECT_EQ(j["b"]["successes"], in_b);
  EXPECT_EQ(j["only_a_succeeded"], 0);
  EXPECT_EQ(j["only_b_succeeded"], in_b - in_a);
  const auto ci = sim::campaign::wilson_interval(in_b, 8);
  EXPECT_EQ(j["b"]["success_rate_ci95"], nlohmann::json::array({ci.lo, ci.hi}));
  std::string listed = "index";
  std::istringstream rows(slurp(dir_ / "cmp" / "differing.csv"));
  std::string line;
  std::getline(rows, line);
  while (std::getline(rows, line)) listed += "\n" + line.substr(0, line.find(',') + 1);
  EXPECT_EQ(listed, differing);
  EXPECT_NE(slurp(dir_ / "cmp" / "compare.html").find("Runs whose outcome differs"), std::string::npos);

  // Campaigns on other draws are not compared.
  auto other_seed = campaign("cmp_c");
  *(std::find(other_seed.begin(), other_seed.end(), "--seed") + 1) = "7";
  ASSERT_EQ(orbhost(other_seed), 0) << err_.str();
  EXPECT_EQ(orbhost({"campaign-compare", (dir_ / "cmp_a").string(), (dir_ / "cmp_c").string(), "--out",
                     (dir_ / "cmp2").string()}),
            2);
  EXPECT_NE(err_.str().find("not flown on the same draws"), std::string::npos) << err_.str();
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
