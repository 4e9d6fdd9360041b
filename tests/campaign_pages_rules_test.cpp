// Which failed runs of a campaign get a replay page: the first ones by index and the worst of each
// failure cause, a bounded number whatever the campaign's size and whatever order its runs come in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "sim/campaign/page_selection.h"

using namespace sim::campaign;

namespace {

RunResult failure(int index, const char* reasons, const std::function<void(RunResult&)>& figures = {}) {
  RunResult r;
  r.index = index;
  r.outcome = "landed";
  r.success = false;
  r.fail_reason = reasons;
  if (figures) figures(r);
  return r;
}

// A campaign's first failed runs, all with a cause whose worst run is the first: every case's own
// runs come after them, where only being the worst of a cause gives a page.
std::vector<RunResult> first_failures() {
  std::vector<RunResult> runs;
  for (int i = 0; i < kFirstFailedPages; ++i) runs.push_back(failure(i, "host failure"));
  return runs;
}

TEST(ReplayPageChoice, TheWorstRunOfEachCauseByItsOwnFigure) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<RunResult> runs;  // after the first failures
    std::set<int> chosen;         // of them
  };
  const Case cases[] = {
      {"vspeed: the fastest descent, by its size",
       {failure(1000, "vspeed", [](RunResult& r) { r.td_vspeed_m_s = 9.0; }),
        failure(1001, "vspeed", [](RunResult& r) { r.td_vspeed_m_s = -12.0; })},
       {1001}},
      {"crashed: the touchdown speed, vertical and horizontal together",
       {failure(1000, "crashed", [](RunResult& r) { r.td_vspeed_m_s = 5.0, r.td_hspeed_m_s = 20.0; }),
        failure(1001, "crashed", [](RunResult& r) { r.td_vspeed_m_s = 15.0, r.td_hspeed_m_s = 0.0; })},
       {1000}},
      {"miss and out of reach: each cause its own farthest",
       {failure(1000, "miss", [](RunResult& r) { r.miss_m = 150.0; }),
        failure(1001, "miss", [](RunResult& r) { r.miss_m = 5000.0; }),
        failure(1002, "out of reach", [](RunResult& r) { r.miss_m = 300.0; })},
       {1001, 1002}},
      {"tilt: a figure that is not a number is worse than any",
       {failure(1000, "tilt", [](RunResult& r) { r.tilt_deg = 90.0; }),
        failure(1001, "tilt", [nan](RunResult& r) { r.tilt_deg = nan; })},
       {1001}},
      {"toppled: a run with the figure over one without it",
       {failure(1000, "toppled"), failure(1001, "toppled", [](RunResult& r) { r.final_tilt_deg = 30.0; })},
       {1001}},
      {"nonfinite: of equals the lowest index, whatever the order given",
       {failure(1003, "nonfinite", [](RunResult& r) { r.nonfinite_calls = 3; }),
        failure(1001, "nonfinite", [](RunResult& r) { r.nonfinite_calls = 3; }),
        failure(1002, "nonfinite", [](RunResult& r) { r.nonfinite_calls = 1; })},
       {1001}},
      {"out of propellant: the hardest fall",
       {failure(1000, "miss;out of propellant",
                [](RunResult& r) { r.td_vspeed_m_s = 2.0, r.miss_m = 900.0; }),
        failure(1001, "vspeed;out of propellant",
                [](RunResult& r) { r.td_vspeed_m_s = 30.0, r.miss_m = 1.0; })},
       {1000, 1001}},
      {"no touchdown: no figure, the first",
       {failure(1002, "no touchdown"), failure(1000, "no touchdown")},
       {1000}},
      {"a success is never chosen, however far it landed",
       {[] {
          RunResult r = failure(1000, "");
          r.success = true;
          r.miss_m = 1e6;
          return r;
        }(),
        failure(1001, "miss", [](RunResult& r) { r.miss_m = 150.0; })},
       {1001}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RunResult> runs = first_failures();
    runs.insert(runs.end(), c.runs.begin(), c.runs.end());
    std::set<int> expected = c.chosen;
    for (int i = 0; i < kFirstFailedPages; ++i) expected.insert(i);
    EXPECT_EQ(select_replay_pages(runs), expected);
  }
}

TEST(ReplayPageChoice, BoundedAndTheSameWhateverOrderTheRunsFinishedIn) {
  const char* causes[] = {"host failure", "no touchdown", "crashed", "vspeed",  "out of propellant",
                          "miss",         "out of reach", "tilt",    "toppled", "nonfinite"};
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> figure(0.0, 1000.0);
  std::vector<RunResult> runs;
  for (int i = 0; i < 20000; ++i) {
    RunResult r;
    r.index = i;
    r.success = gen() % 3 == 0;
    if (!r.success) r.fail_reason = std::string(causes[gen() % 10]) + ";" + causes[gen() % 10];
    // Figures of few values: equals are common, the lowest index has to win them.
    r.td_vspeed_m_s = std::round(figure(gen) / 100.0);
    r.td_hspeed_m_s = std::round(figure(gen) / 100.0);
    r.miss_m = std::round(figure(gen) / 100.0);
    r.tilt_deg = std::round(figure(gen) / 100.0);
    r.final_tilt_deg = std::round(figure(gen) / 100.0);
    r.nonfinite_calls = static_cast<int>(gen() % 4);
    runs.push_back(r);
  }
  const std::set<int> chosen = select_replay_pages(runs);
  EXPECT_LE(static_cast<int>(chosen.size()), kMaxFailedPages);
  EXPECT_GT(static_cast<int>(chosen.size()), kFirstFailedPages)
      << "some cause's worst run lies beyond the first";
  // The first failed runs by index are all in, every one chosen failed.
  int first = 0;
  for (const RunResult& r : runs) {
    if (r.success || first == kFirstFailedPages) continue;
    EXPECT_EQ(chosen.count(r.index), 1u) << r.index;
    ++first;
  }
  for (int index : chosen) EXPECT_FALSE(runs[static_cast<size_t>(index)].success) << index;
  for (int round = 0; round < 3; ++round) {
    std::shuffle(runs.begin(), runs.end(), gen);
    EXPECT_EQ(select_replay_pages(runs), chosen);
  }

  // Fewer failures than the first pages: every failed run has its page.
  std::vector<RunResult> few(runs.begin(), runs.begin() + 60);
  std::set<int> failed;
  for (const RunResult& r : few)
    if (!r.success) failed.insert(r.index);
  EXPECT_EQ(select_replay_pages(few), failed);
  EXPECT_TRUE(select_replay_pages({}).empty());
}

}  // namespace
