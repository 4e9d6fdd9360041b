// Which runs' trajectories a campaign keeps for its report: a fixed-size seeded sample of all runs
// and the first failed flights by index. Decided from the campaign's seed and the run's index alone,
// so that the same runs are kept whatever order the runs finish in, after a resume, and by the
// shards of a campaign and their merge.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "sim/campaign/campaign.h"

namespace sim::campaign {

// The runs the seeded sample holds, on average (each run kept with probability this over the
// campaign's runs; every run of a campaign of at most this many).
constexpr int kTrackSampleRuns = 2000;
// The failed flights kept beyond the sample: the first this many by index.
constexpr int kFailedTracksKept = 1000;

// Whether run `index` of a campaign of `runs` runs with this seed is in the seeded sample.
bool in_track_sample(std::uint64_t campaign_seed, int runs, int index);

// Whether a run counts among the failed flights whose trajectories are kept: a run that flew and
// failed (a run whose process died has no trajectory, and flies again on a resume).
bool failed_flight(const RunResult& r);

// The failed flights of a campaign whose trajectories are kept, gathered as runs finish in any
// order: the kFailedTracksKept smallest indices among the failed flights offered so far.
class FailedTracks {
 public:
  // Offers a finished run; true when its trajectory is to be kept for now (a failed flight among
  // the first kFailedTracksKept offered so far by index). A run kept now may drop out later, when
  // failed flights of smaller index finish; one refused now never comes back.
  bool offer(const RunResult& r);
  // Whether run `index` is among the kept failed flights.
  bool holds(int index) const { return kept_.count(index) != 0; }

 private:
  std::set<int> kept_;
};

// The runs among these (a campaign's finished runs, each once) whose trajectories are kept: the
// sample's and the first kFailedTracksKept failed flights by index.
std::set<int> kept_track_runs(std::uint64_t campaign_seed, int runs, const std::vector<RunResult>& finished);

}  // namespace sim::campaign
