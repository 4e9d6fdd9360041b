// The runs whose trajectories a campaign keeps: a seeded sample and the first failed flights.
#include "sim/campaign/track_sample.h"

#include <iterator>

namespace sim::campaign {

namespace {

// Separates the sample's hash from the run seed the draws come from: which runs are kept says
// nothing about what they drew.
constexpr std::uint64_t kSampleSalt = 0x7472616b73616d70ULL;

}  // namespace

bool in_track_sample(std::uint64_t campaign_seed, int runs, int index) {
  if (runs <= kTrackSampleRuns) return true;
  // A uniform 64-bit hash h of (seed, index) kept when h / 2^64 < K / N: each run with probability
  // K / N exactly, computed without rounding.
  const std::uint64_t h = splitmix64(run_seed(campaign_seed, index) ^ kSampleSalt);
  return static_cast<unsigned __int128>(h) * static_cast<unsigned>(runs) <
         static_cast<unsigned __int128>(kTrackSampleRuns) << 64;
}

bool failed_flight(const RunResult& r) { return !r.success && r.outcome != "failed"; }

bool FailedTracks::offer(const RunResult& r) {
  if (holds(r.index)) return true;
  if (!failed_flight(r)) return false;
  if (static_cast<int>(kept_.size()) < kFailedTracksKept) {
    kept_.insert(r.index);
    return true;
  }
  const auto last = std::prev(kept_.end());
  if (r.index > *last) return false;
  kept_.erase(last);
  kept_.insert(r.index);
  return true;
}

std::set<int> kept_track_runs(std::uint64_t campaign_seed, int runs, const std::vector<RunResult>& finished) {
  FailedTracks failed;
  for (const RunResult& r : finished) failed.offer(r);
  std::set<int> out;
  for (const RunResult& r : finished)
    if (in_track_sample(campaign_seed, runs, r.index) || failed.holds(r.index)) out.insert(r.index);
  return out;
}

}  // namespace sim::campaign
