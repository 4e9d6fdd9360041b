// The trajectories a campaign keeps for its report: a seeded sample of a fixed size and the first
// failed flights, the same set for a whole campaign, its shards merged, and a campaign stopped and
// resumed; a journal that holds only those trajectories resumes to the very files of a campaign
// never stopped, and so does the journal of an earlier orbhost that holds every one.
#include <algorithm>
#include <cmath>
#include <random>

#include "sim/campaign/engine.h"
#include "sim/campaign/journal.h"
#include "sim/campaign/outputs.h"
#include "sim/campaign/row_check.h"
#include "sim/campaign/track_sample.h"
#include "tests/support/campaign_cli_fixture.h"

namespace {

using sim::campaign::FailedTracks;
using sim::campaign::in_track_sample;
using sim::campaign::kept_track_runs;
using sim::campaign::kFailedTracksKept;
using sim::campaign::kTrackSampleRuns;
using sim::campaign::RunResult;

// Runs 0 .. n-1 where run i failed in flight when fails(i) (a run whose process died: host(i)).
std::vector<RunResult> runs_of(
    int n, const std::function<bool(int)>& fails,
    const std::function<bool(int)>& host = [](int) { return false; }) {
  std::vector<RunResult> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    out[i].index = i;
    out[i].success = !fails(i) && !host(i);
    out[i].outcome = host(i) ? "failed" : fails(i) ? "crashed" : "landed";
  }
  return out;
}

TEST(CampaignTrackSample, HoldsAboutTheFixedNumberOfRunsWhateverTheCampaignsSize) {
  const struct {
    int runs;
    std::uint64_t seed;
  } cases[] = {{1, 1},     {kTrackSampleRuns, 7}, {kTrackSampleRuns + 1, 7}, {10000, 1},
               {10000, 2}, {1000000, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.runs) + " runs, seed " + std::to_string(c.seed));
    int kept = 0, first_half = 0;
    for (int i = 0; i < c.runs; ++i)
      if (in_track_sample(c.seed, c.runs, i)) {
        ++kept;
        first_half += i < c.runs / 2 ? 1 : 0;
      }
    if (c.runs <= kTrackSampleRuns) {
      EXPECT_EQ(kept, c.runs);  // a small campaign keeps every run
      continue;
    }
    // Each run with probability K / N: a binomial count within five of its standard deviations,
    // spread over the whole campaign (a sample of the first runs only would show in the halves).
    const double p = static_cast<double>(kTrackSampleRuns) / c.runs;
    const double sd = std::sqrt(c.runs * p * (1.0 - p));
    EXPECT_NEAR(kept, kTrackSampleRuns, 5.0 * sd);
    EXPECT_NEAR(first_half, kept / 2.0, 5.0 * std::sqrt(kept / 4.0));
  }
  // Another campaign seed, another sample.
  int shared = 0;
  for (int i = 0; i < 100000; ++i)
    shared += in_track_sample(1, 100000, i) && in_track_sample(2, 100000, i) ? 1 : 0;
  EXPECT_LT(shared, kTrackSampleRuns / 4);
}

TEST(CampaignTrackSample, FailedFlightsAreKeptUpToTheBoundByIndexAndHostFailuresTakeNoPlace) {
  const int n = 20000;
  // Every third run fails in flight; every seventh that does not is a run whose process died.
  const auto fails = [](int i) { return i % 3 == 0; };
  const auto host = [](int i) { return i % 3 != 0 && i % 7 == 0; };
  const std::vector<RunResult> runs = runs_of(n, fails, host);
  const std::set<int> kept = kept_track_runs(5, n, runs);
  int failed_kept = 0, last_failed_kept = -1;
  for (const RunResult& r : runs) {
    const bool sampled = in_track_sample(5, n, r.index);
    if (fails(r.index) && r.index < 3 * kFailedTracksKept) {
      EXPECT_EQ(kept.count(r.index), 1u) << r.index;  // the first failed flights, every one
    } else {
      EXPECT_EQ(kept.count(r.index) != 0, sampled) << r.index;  // beyond them the sample alone
    }
    if (fails(r.index) && kept.count(r.index) && !sampled) ++failed_kept, last_failed_kept = r.index;
  }
  EXPECT_LE(failed_kept, kFailedTracksKept);
  EXPECT_EQ(last_failed_kept, 3 * (kFailedTracksKept - 1));
}

TEST(CampaignTrackSample, ShardsMergedAndRunsFinishingInAnyOrderKeepTheSameSet) {
  const int n = 50000;
  const auto fails = [](int i) { return (i * 2654435761u) % 100 < 9; };  // about 9 % failures, scattered
  const std::vector<RunResult> runs = runs_of(n, fails);
  const std::set<int> whole = kept_track_runs(11, n, runs);
  for (const int shards : {2, 7, 100}) {
    SCOPED_TRACE(std::to_string(shards) + " shards");
    // Each shard keeps its own set; the merge keeps the whole campaign's set out of their union,
    // which must hold every run of it.
    std::set<int> from_shards;
    for (int s = 0; s < shards; ++s) {
      std::vector<RunResult> mine;
      for (const RunResult& r : runs)
        if (r.index % shards == s) mine.push_back(r);
      const std::set<int> kept = kept_track_runs(11, n, mine);
      from_shards.insert(kept.begin(), kept.end());
    }
    EXPECT_TRUE(std::includes(from_shards.begin(), from_shards.end(), whole.begin(), whole.end()));
  }
  // Runs finishing in any order (a campaign in parallel, stopped and resumed): every run of the
  // final set had its trajectory taken by the journal when it finished, and the journal took at
  // most the bound's worth of failed flights beyond the sample and the final set.
  std::mt19937 rng(3);
  for (int order = 0; order < 3; ++order) {
    SCOPED_TRACE("finishing order " + std::to_string(order));
    std::vector<RunResult> finishing = runs;
    // Near the order of the runs, as jobs take them: shuffled within windows of 64.
    for (size_t at = 0; at < finishing.size(); at += 64)
      std::shuffle(finishing.begin() + at, finishing.begin() + std::min(finishing.size(), at + 64), rng);
    if (order == 2) std::reverse(finishing.begin(), finishing.end());  // the worst order
    FailedTracks journal;
    std::set<int> taken;
    for (const RunResult& r : finishing)
      if (journal.offer(r) || in_track_sample(11, n, r.index)) taken.insert(r.index);
    EXPECT_TRUE(std::includes(taken.begin(), taken.end(), whole.begin(), whole.end()));
    if (order < 2) {
      EXPECT_LE(taken.size() - whole.size(), 64u);
    }
  }
}

TEST(CampaignTrackLines, OnlyTheFormTheCampaignWritesIsRead) {
  const struct {
    const char* line;
    int index;  // -1: refused
  } cases[] = {
      {"12,3.50,1200.0,40.5", 12},
      {"999999999,0.00,-2.5,0.0", 999999999},  // a height below the ground's reference
      {"1000000000,0.00,1.0,1.0", -1},         // more digits than a run index has
      {"7,1e2,1.0,1.0", 7},
      {"7,0.00,1.0,-0.1", -1},  // a negative distance
      {"7,nan,1.0,1.0", -1},
      {"7,0.00,inf,1.0", -1},
      {"7,0.00,1.0", -1},
      {"7,0.00,1.0,1.0,", -1},
      {"7,0.00,1.0,1.0 ", -1},
      {"x,0.00,1.0,1.0", -1},
      {",0.00,1.0,1.0", -1},
      {"7,,1.0,1.0", -1},
      {"7", -1},
      {"", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    int index = -1;
    EXPECT_EQ(sim::campaign::read_track_line(c.line, index), c.index >= 0);
    if (c.index >= 0) {
      EXPECT_EQ(index, c.index);
    }
  }
  // Every line the campaign writes reads back, whatever its figures.
  const std::string text =
      sim::campaign::track_text(42, {{0.0, 15000.0, 4999.9}, {899.98, -0.04, 0.0}, {1.0, 1e300, 2.0}});
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    int index = -1;
    EXPECT_TRUE(sim::campaign::read_track_line(l, index)) << l;
    EXPECT_EQ(index, 42);
  }
}

// Rows of a campaign of n runs made without flying, as the campaign writes them: every third
// run never touches down (a failed flight), the others land on the mark. Each run's trajectory is
// two points.
struct MadeCampaign {
  sim::campaign::Config config;
  std::vector<RunResult> runs;
  explicit MadeCampaign(int n) {
    config.scenario_file = "made.scn";
    config.scenario_text = "; rows made without flying\n";
    config.runs = n;
    config.seed = 9;
    config.dispersion.alt_m = sim::campaign::Range{100.0, 200.0};
    for (int i = 0; i < n; ++i) {
      RunResult r;
      r.index = i;
      r.seed = sim::campaign::run_seed(config.seed, i);
      r.draw = sim::campaign::draw_dispersion(r.seed, config.dispersion);
      r.outcome = i % 3 == 1 ? "timeout" : "landed";
      r.flight_time_s = 30.0;
      if (r.outcome == "landed") {
        r.propellant_kg = 10.0;
        r.td_vspeed_m_s = 1.0, r.td_hspeed_m_s = 0.0, r.tilt_deg = 0.0, r.final_tilt_deg = 0.0;
        r.miss_m = 0.0, r.td_east_m = 0.0, r.td_north_m = 0.0;
      }
      sim::campaign::round_to_csv(r);
      sim::campaign::judge(r, config.criteria);
      runs.push_back(r);
    }
  }
  std::string track(int i) const {
    return sim::campaign::track_text(i, {{0.0, 150.0, 10.0}, {30.0, 0.0, 0.0}});
  }
  // Shard k of n_shards written into dir, with the trajectories of every run (as an earlier
  // orbhost wrote them) or of those the shard keeps.
  void write_shard(const fs::path& dir, int k, int n_shards, bool every_track) const {
    fs::create_directories(dir);
    nlohmann::json campaign = sim::campaign::describe(config);
    campaign["shard"] = {k, n_shards};
    std::vector<RunResult> mine;
    for (const RunResult& r : runs)
      if (r.index % n_shards == k) mine.push_back(r);
    std::map<int, std::string> tracks;
    const std::set<int> kept = kept_track_runs(config.seed, config.runs, mine);
    for (const RunResult& r : mine)
      if (every_track || kept.count(r.index)) tracks[r.index] = track(r.index);
    std::ostringstream out;
    ASSERT_EQ(sim::campaign::write_outputs(dir, campaign, mine, tracks, false, {}, out, out), 0) << out.str();
  }
};

TEST(CampaignTrackSample, AMergeOfShardsKeepsTheWholeCampaignsTrajectoriesAndOnlyThose) {
  const fs::path dir = fs::temp_directory_path() / ("orbhost_tracks_merge_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const MadeCampaign made(3 * kTrackSampleRuns);
  // The trajectories.csv the campaign flown in one piece writes.
  std::string expected = "index,t_s,alt_m,dist_m\n";
  for (const int i : kept_track_runs(made.config.seed, made.config.runs, made.runs))
    expected += made.track(i);
  const auto no_report = [](const fs::path&, std::ostream&) { return 0; };
  const struct {
    const char* what;
    int shards;
    bool every_track;
  } cases[] = {
      {"one shard", 1, false}, {"three shards", 3, false}, {"five shards of an earlier orbhost", 5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<fs::path> shards;
    for (int k = 0; k < c.shards; ++k) {
      shards.push_back(dir / c.what / std::to_string(k));
      made.write_shard(shards.back(), k, c.shards, c.every_track);
    }
    std::ostringstream out, err;
    ASSERT_EQ(sim::campaign::merge_campaigns(shards, dir / c.what / "merged", sim::campaign::Existing::refuse,
                                             no_report, out, err),
              0)
        << err.str();
    EXPECT_EQ(slurp(dir / c.what / "merged" / "trajectories.csv"), expected);
  }
  fs::remove_all(dir);
}

class CampaignTracksKept : public CampaignCli {
 protected:
  // The test campaign as shard `shard` of a 3,000-run campaign split 500 ways: six runs, more
  // than the sample's share of a campaign, so that some of them are not in it.
  static std::vector<std::string> big(const std::string& out, int shard,
                                      std::vector<std::string> extra = {}) {
    extra.insert(extra.begin(), {"--shard", std::to_string(shard) + "/500"});
    std::vector<std::string> a = campaign(out, extra);
    *(std::find(a.begin(), a.end(), "--runs") + 1) = "3000";
    return a;
  }
  // A shard whose runs are some in the sample and some not.
  static int mixed_shard() {
    for (int s = 0; s < 500; ++s) {
      int sampled = 0;
      for (int i = s; i < 3000; i += 500) sampled += in_track_sample(2, 3000, i);
      if (sampled > 0 && sampled < 6) return s;
    }
    return -1;
  }
  // The journal's lines after the header, as JSON.
  static std::vector<nlohmann::json> entries(const fs::path& dir) {
    std::istringstream in(slurp(dir / "journal.jsonl"));
    std::vector<nlohmann::json> out;
    std::string l;
    std::getline(in, l);
    while (std::getline(in, l)) out.push_back(nlohmann::json::parse(l));
    return out;
  }
  // Writes the journal of dir with its header and the given entries.
  static void write_journal(const fs::path& dir, const std::vector<nlohmann::json>& lines) {
    std::string text = slurp(dir / "journal.jsonl");
    text.erase(text.find('\n') + 1);
    for (const auto& j : lines) text += j.dump() + "\n";
    std::ofstream(dir / "journal.jsonl", std::ios::binary | std::ios::trunc) << text;
  }
};

TEST_F(CampaignTracksKept, AJournalWithOnlyTheKeptTracksResumesToTheFilesOfACampaignNeverStopped) {
  const int shard = mixed_shard();
  ASSERT_GE(shard, 0);
  ASSERT_EQ(orbhost(big("kept_whole", shard)), 0) << err_.str();
  const fs::path whole = dir_ / "kept_whole";
  // The journal and trajectories.csv hold the trajectories of the sampled runs and the failed
  // flights (six runs: all among the first), and only those.
  std::set<int> in_csv;
  {
    std::istringstream t(slurp(whole / "trajectories.csv"));
    std::string l;
    std::getline(t, l);
    while (std::getline(t, l)) in_csv.insert(std::stoi(l));
  }
  std::set<int> keep;
  for (const auto& j : entries(whole)) {
    const RunResult r = sim::campaign::parse_row(j["row"].get<std::string>(), "journal", 0);
    const bool kept = in_track_sample(2, 3000, r.index) || sim::campaign::failed_flight(r);
    EXPECT_EQ(j.contains("track"), kept) << j.dump();
    if (kept) keep.insert(r.index);
  }
  EXPECT_EQ(in_csv, keep);
  EXPECT_LT(keep.size(), 6u);

  // Stopped after three runs: a journal of this orbhost, and one of an earlier orbhost whose every
  // line holds a trajectory (any run's lines will do for the runs the report does not keep).
  const struct {
    const char* what;
    bool every_track;
  } cases[] = {{"this orbhost's journal", false}, {"an earlier orbhost's journal", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path d = dir_ / "kept_resumed";
    fs::remove_all(d);
    fs::copy(whole, d, fs::copy_options::recursive);
    std::vector<nlohmann::json> lines = entries(whole);
    lines.resize(3);
    if (c.every_track)
      for (auto& j : lines)
        if (!j.contains("track")) j["track"] = std::to_string(j["index"].get<int>()) + ",0.00,20.0,1.5\n";
    write_journal(d, lines);
    ASSERT_EQ(orbhost(big("kept_resumed", shard, {"--resume"})), 0) << err_.str();
    EXPECT_NE(out_.str().find("3 of 6 runs done, 3 to fly"), std::string::npos) << out_.str();
    for (const char* f : {"runs.csv", "summary.json", "trajectories.csv", "journal.jsonl"})
      EXPECT_EQ(slurp(d / f), slurp(whole / f)) << f;
  }

  // A line of a sampled run without its trajectory was never written by a campaign: refused, named.
  const fs::path d = dir_ / "kept_forged";
  fs::remove_all(d);
  fs::copy(whole, d, fs::copy_options::recursive);
  std::vector<nlohmann::json> lines = entries(whole);
  size_t at = 0;
  while (!in_track_sample(2, 3000, lines[at]["index"].get<int>())) ++at;
  lines[at].erase("track");
  write_journal(d, lines);
  EXPECT_EQ(orbhost(big("kept_forged", shard, {"--resume"})), 2);
  const std::string where = (d / "journal.jsonl").string() + ":" + std::to_string(at + 2) + ": ";
  EXPECT_NE(err_.str().find(where + "run " + lines[at]["index"].dump() +
                            " is one whose trajectory the report keeps"),
            std::string::npos)
      << err_.str();
}

}  // namespace
