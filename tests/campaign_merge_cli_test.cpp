// Landing campaigns through the command line, continued: the merge's checks of every shard, the
// report, the comparison of two campaigns and the flight picture.
#include "tests/support/campaign_cli_fixture.h"

namespace {

// Replaces field `col` of line `line` (1: the header) of a file.
void edit_csv(const fs::path& file, int line, size_t col, const std::string& value) {
  // Rewrites the whole file, splitting only line `line` at its commas; every other line is copied
  // unchanged, and every line is written back ending in a newline, so line numbers stay as they
  // were.
  std::istringstream in(slurp(file));
  std::string out, l;
  for (int n = 1; std::getline(in, l); ++n) {
    if (n == line) {
      std::vector<std::string> f;
      std::stringstream ss(l);
      for (std::string cell; std::getline(ss, cell, ',');) f.push_back(cell);
      // Splitting with getline drops an empty last cell, so "a,b," gives two cells; pushing ""
      // restores the third and keeps the row's column count.
      if (l.back() == ',') f.push_back("");
      // at() throws on a column past the row's end, so a wrong column fails loudly instead of
      // writing out of bounds.
      f.at(col) = value;
      l.clear();
      for (size_t i = 0; i < f.size(); ++i) l += (i ? "," : "") + f[i];
    }
    out += l + "\n";
  }
  // Binary mode writes the newlines as given, so the file keeps the line endings the campaign
  // wrote.
  std::ofstream(file, std::ios::binary) << out;
}

// Replaces only the first occurrence of `from`. If `from` is absent, the assertion fails and
// returns from this function before the file is rewritten.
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
  // With a 2 m/s limit, some of the drops fail, so shard 0 holds at least one failed run and its
  // files in failed/.
  ASSERT_EQ(orbhost(campaign("m0", {"--shard", "0/2", "--max-vspeed", "2"})), 0) << err_.str();
  ASSERT_EQ(orbhost(campaign("m1", {"--shard", "1/2", "--max-vspeed", "2"})), 0) << err_.str();
  std::ifstream csv(dir_ / "m0" / "runs.csv");
  int failed_run = -1;
  for (const auto& r : sim::campaign::read_runs_csv(csv, "runs.csv"))
    if (!r.success && failed_run < 0) failed_run = r.index;
  ASSERT_GE(failed_run, 0) << "a drop of up to 4 m/s and 1.6 m breaks a 2 m/s limit in some run";
  // The failed run's scenario, named relative to the shard folder, serves both as the file to
  // damage and as the file the error must name.
  char failed_scn[64];
  std::snprintf(failed_scn, sizeof failed_scn, "failed/run_%06d.scn", failed_run);
  // The target of the planted links, kept outside every shard folder.
  const fs::path private_file = dir_ / "private.txt";
  std::ofstream(private_file) << "secret\n";

  struct Case {
    const char* what;
    const char* file;
    std::function<void(const fs::path&)> damage;
    const char* says;
    // 0 means the error names the file with no line number; see how `where` is built below.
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
         // Writes "0" as the success flag when any row of the file is a landed success, and "1"
         // otherwise.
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
         // Quoting the number turns the limit into a JSON string where the merge expects a number.
         replace_in(d / "campaign.json", "\"max_tilt_deg\": 5.0", "\"max_tilt_deg\": \"5\"");
       },
       "'max_tilt_deg' must be", -1, "\"max_tilt_deg\""},
      {"not JSON", "campaign.json",
       [](const fs::path& d) { replace_in(d / "campaign.json", "\"seed\"", "seed"); }, "not valid JSON", -1,
       "seed"},
      {"a touchdown speed beyond any flight", "runs.csv",
       [](const fs::path& d) { edit_csv(d / "runs.csv", 2, 10, "1e308"); }, "out of range", 2, ""},
      {"a flight time beyond the campaign's duration", "runs.csv",
       [](const fs::path& d) { edit_csv(d / "runs.csv", 2, 18, "25.000"); }, "beyond the campaign's duration",
       2, ""},
      {"propellant beyond the tanks", "runs.csv",
       [](const fs::path& d) { edit_csv(d / "runs.csv", 2, 17, "9000000.000"); },
       "beyond what the tanks hold", 2, ""},
      {"a touchdown point away from the miss distance", "runs.csv",
       [](const fs::path& d) { edit_csv(d / "runs.csv", 2, 15, "999.000"); }, "miss distance", 2, ""},
      {"a draw range beyond any flight", "campaign.json",
       [](const fs::path& d) {
         // The search text matches campaign.json's pretty-printed layout, with array items on
         // their own indented lines; a different layout makes replace_in's assertion fail.
         replace_in(d / "campaign.json", "\"vspeed_m_s\": [\n      0.0,\n      4.0",
                    "\"vspeed_m_s\": [\n      1e308,\n      1e308");
       },
       "'vspeed_m_s' must be", -1, "\"vspeed_m_s\""},
      {"an unknown guidance", "campaign.json",
       [](const fs::path& d) {
         replace_in(d / "campaign.json", "\"guidance\": \"scenario\"", "\"guidance\": \"sideways\"");
       },
       "'guidance' must be", -1, "\"guidance\""},
      {"an unknown parameter", "campaign.json",
       [](const fs::path& d) {
         // The comma after the new key keeps the JSON valid, so the merge reports the unknown key
         // rather than a parse error.
         replace_in(d / "campaign.json", "\"seed\": 2,", "\"seed\": 2,\n  \"extra\": 1,");
       },
       "unknown parameter 'extra'", -1, "\"extra\""},
      {"an unknown limit", "campaign.json",
       [](const fs::path& d) {
         // The new key goes into the same object as max_tilt_deg, beside a limit the merge knows.
         replace_in(d / "campaign.json", "\"max_tilt_deg\": 5.0", "\"max_tilt_deg\": 5.0,\n    \"max_g\": 3");
       },
       "unknown parameter 'max_g'", -1, "\"max_g\""},
      {"a trajectory of a run not in the shard", "trajectories.csv",
       [](const fs::path& d) { std::ofstream(d / "trajectories.csv", std::ios::app) << "5,0.00,1.0,1.0\n"; },
       "not in runs.csv", -1, "5,0.00,1.0,1.0"},
      {"a damaged trajectory", "trajectories.csv",
       [](const fs::path& d) { std::ofstream(d / "trajectories.csv", std::ios::app) << "0,x,1.0,1.0\n"; },
       "expected INDEX", -1, "0,x"},
      {"a link to a private file among the failed runs", failed_scn,
       [&](const fs::path& d) {
         // create_symlink fails if the name already exists, so the real scenario is removed first.
         fs::remove(d / failed_scn);
         fs::create_symlink(private_file, d / failed_scn);
       },
       "symbolic link", 0, ""},
      {"a link as the runs", "runs.csv",
       [&](const fs::path& d) {
         // The real rows stay readable through the link, so the merge can refuse only because
         // runs.csv is a link.
         fs::rename(d / "runs.csv", d / "real.csv");
         fs::create_symlink(d / "real.csv", d / "runs.csv");
       },
       "symbolic link", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy of shard 0, so damage from earlier cases does not carry
    // over.
    const fs::path bad = dir_ / "bad_shard";
    fs::remove_all(bad);
    fs::copy(dir_ / "m0", bad, fs::copy_options::recursive);
    c.damage(bad);
    // The line is looked up after the damage, because the damage can move the key; for example,
    // the added "extra" key sits one line below "seed".
    const int line = c.line >= 0 ? c.line : line_of(bad / c.file, c.key);
    EXPECT_EQ(
        orbhost({"campaign-merge", bad.string(), (dir_ / "m1").string(), "--out", (dir_ / "m_out").string()}),
        2);
    // For a line of 2 this is ".../bad_shard/runs.csv:2: "; for a line of 0 it is just
    // ".../bad_shard/runs.csv: ".
    const std::string where = (bad / c.file).string() + (line > 0 ? ":" + std::to_string(line) : "") + ": ";
    EXPECT_NE(err_.str().find(where), std::string::npos) << err_.str() << " (expected " << where << ")";
    EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
    // A refused merge leaves no output folder behind, so the next case can use the same --out
    // path.
    EXPECT_FALSE(fs::exists(dir_ / "m_out"));
  }
  // The undamaged shards still merge, which shows the refusals came from the damage and not from
  // the shards themselves.
  ASSERT_EQ(orbhost({"campaign-merge", (dir_ / "m0").string(), (dir_ / "m1").string(), "--out",
                     (dir_ / "m_out").string()}),
            0)
      << err_.str();
  EXPECT_TRUE(fs::exists(dir_ / "m_out" / failed_scn));
}

TEST_F(CampaignCli, TheMergedReportLinksOnlyReplayPagesTheMergeWrote) {
  // A page planted in a shard (over a failed run's page, or for a run that did not fail) is not
  // taken: the merge flies each failed run again for its page, the very page the shard had.
  ASSERT_EQ(orbhost(campaign("p0", {"--shard", "0/2", "--max-vspeed", "2"})), 0) << err_.str();
  ASSERT_EQ(orbhost(campaign("p1", {"--shard", "1/2", "--max-vspeed", "2"})), 0) << err_.str();
  std::ifstream csv(dir_ / "p0" / "runs.csv");
  int failed_run = -1;
  for (const auto& r : sim::campaign::read_runs_csv(csv, "runs.csv"))
    if (!r.success) failed_run = r.index;
  ASSERT_GE(failed_run, 0) << "a drop of up to 4 m/s and 1.6 m breaks a 2 m/s limit in some run";
  auto page_of = [](const fs::path& d, int index) {
    char name[32];
    std::snprintf(name, sizeof name, "run_%06d.html", index);
    return d / "failed" / name;
  };
  const std::string page = slurp(page_of(dir_ / "p0", failed_run));
  ASSERT_NE(page.find("<html"), std::string::npos);
  // Over the page of a failed run, and for runs the shard did not fail (run 1 is not even its own).
  const std::string planted = "<html><script>location='http://elsewhere/'</script></html>\n";
  // Run 1 belongs to shard 1/2, and run 7 is not among the shard's failures that the test picked;
  // the same planted text goes over the failed run's real page.
  for (int index : {failed_run, 1, 7}) std::ofstream(page_of(dir_ / "p0", index)) << planted;
  ASSERT_EQ(orbhost({"campaign-merge", (dir_ / "p0").string(), (dir_ / "p1").string(), "--out",
                     (dir_ / "p_out").string()}),
            0)
      << err_.str();
  // The merged page is byte for byte the one the shard wrote before the planting, so the merge
  // wrote it itself instead of copying the shard's file.
  EXPECT_EQ(slurp(page_of(dir_ / "p_out", failed_run)), page);
  // No file in the merge's failed/ holds the planted text.
  for (const auto& e : fs::directory_iterator(dir_ / "p_out" / "failed"))
    EXPECT_NE(slurp(e.path()), planted) << e.path();
}

// Captures what is written to the process's error stream (the report script writes there).
class StderrCapture {
 public:
  explicit StderrCapture(const fs::path& file) : file_(file) {
    // Flushing before the swap sends output already buffered to the old stream, not into the
    // capture file.
    std::fflush(stderr);
    // A duplicate of the original descriptor 2, kept so the destructor can put it back.
    saved_ = ::dup(2);
    // O_TRUNC empties the file, so each capture starts with nothing in it.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 2);
    ::close(fd);
  }
  std::string text() {
    // Flushing first makes sure text still buffered in stdio is in the file before it is read.
    std::fflush(stderr);
    return slurp(file_);
  }
  ~StderrCapture() {
    // Flushes what was written during the capture into the file, then points descriptor 2 back at
    // the saved original.
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }

 private:
  // The file that descriptor 2 points at while the capture lives.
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
    // The capture lives for one case only; its destructor restores stderr before the next case
    // starts.
    StderrCapture capture(dir_ / (std::string(c.out) + ".stderr"));
    EXPECT_EQ(orbhost(args), 0) << err_.str();
    // Both the fixture's own error text and whatever the process wrote to descriptor 2 must be
    // empty.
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
  // Both campaigns fly the same draws, so A's touchdown speeds also decide B's outcomes, with the
  // limit at 4 instead of 3.
  std::ifstream a_csv(dir_ / "cmp_a" / "runs.csv");
  const auto a = sim::campaign::read_runs_csv(a_csv, "runs.csv");
  int in_a = 0, in_b = 0;
  std::string differing = "index";
  for (const auto& r : a) {
    // A bool adds 1 for each run strictly under the limit.
    in_a += *r.td_vspeed_m_s < 3.0;
    in_b += *r.td_vspeed_m_s < 4.0;
    // Builds "index" plus "\nN," for each run between 3 and 4 m/s, the form that the header and
    // first cells of differing.csv are cut to below.
    if (*r.td_vspeed_m_s >= 3.0 && *r.td_vspeed_m_s < 4.0) differing += "\n" + std::to_string(r.index) + ",";
  }
  ASSERT_GT(in_b, in_a) << "some drop lands between 3 and 4 m/s";
  const auto j = nlohmann::json::parse(slurp(dir_ / "cmp" / "compare.json"));
  EXPECT_EQ(j["runs"], 8);
  EXPECT_EQ(j["a"]["successes"], in_a);
  EXPECT_EQ(j["b"]["successes"], in_b);
  EXPECT_EQ(j["only_a_succeeded"], 0);
  EXPECT_EQ(j["only_b_succeeded"], in_b - in_a);
  // The test computes B's interval with the same function and expects exactly the same values in
  // compare.json.
  const auto ci = sim::campaign::wilson_interval(in_b, 8);
  EXPECT_EQ(j["b"]["success_rate_ci95"], nlohmann::json::array({ci.lo, ci.hi}));
  std::string listed = "index";
  std::istringstream rows(slurp(dir_ / "cmp" / "differing.csv"));
  std::string line;
  // Skips the header of differing.csv; "index" already starts `listed`.
  std::getline(rows, line);
  while (std::getline(rows, line)) listed += "\n" + line.substr(0, line.find(',') + 1);
  EXPECT_EQ(listed, differing);
  EXPECT_NE(slurp(dir_ / "cmp" / "compare.html").find("Runs whose outcome differs"), std::string::npos);

  // Campaigns on other draws are not compared.
  auto other_seed = campaign("cmp_c");
  *(std::find(other_seed.begin(), other_seed.end(), "--seed") + 1) = "7";
  // A campaign with seed 7 instead of the default draws, to check that the comparison refuses it.
  ASSERT_EQ(orbhost(other_seed), 0) << err_.str();
  // Campaigns flown on different seeds are refused with exit code 2.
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
  // The first eight bytes must be the standard PNG signature.
  EXPECT_EQ(slurp(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
  std::ofstream(dir_ / "junk.csv") << "not,a,trace\n1,2\n";
  // A CSV file that is not a trace, and below it a file that does not exist, are both refused with
  // exit code 2.
  EXPECT_EQ(orbhost({"plot", (dir_ / "junk.csv").string(), "--out", png}), 2);
  EXPECT_EQ(orbhost({"plot", (dir_ / "none.csv").string(), "--out", png}), 2);
}

}  // namespace
