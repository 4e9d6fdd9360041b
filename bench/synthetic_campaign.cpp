// Writes the shard folders of a large campaign without flying it, for measuring the merge and the
// report at a million runs: every row is made by the campaign's own code (the run's seed and
// draws, the success rule, the rounding and form of runs.csv), so the merge's checks take them, and
// each shard keeps the trajectories a flown shard keeps. The touchdown figures are made up from a
// hash of the run's seed: plausible spreads, no physics.
//
//   synthetic_campaign OUT RUNS SHARDS [SEED]   writes OUT/shard_K for K = 0 .. SHARDS-1
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/campaign/engine.h"
#include "sim/campaign/journal.h"
#include "sim/campaign/outputs.h"
#include "sim/campaign/track_sample.h"

namespace fs = std::filesystem;
using namespace sim::campaign;

namespace {

constexpr double kTankKg = 1000.0;

// A uniform number in [0, 1) from the k-th hash of a run's seed.
double unit(std::uint64_t seed, int k) {
  return static_cast<double>(splitmix64(seed ^ (0x5bd1e995ULL * static_cast<std::uint64_t>(k + 1))) >> 11) *
         0x1.0p-53;
}

// A run's made-up result: most land within a few metres, a few percent miss, land hard, crash or
// never touch down.
RunResult synthetic_run(const Config& c, int index) {
  RunResult r;
  r.index = index;
  r.seed = run_seed(c.seed, index);
  r.draw = draw_dispersion(r.seed, c.dispersion);
  const double u = unit(r.seed, 0);
  r.outcome = u < 0.002 ? "timeout" : u < 0.005 ? "crashed" : "landed";
  r.flight_time_s = r.outcome == "timeout" ? c.duration_s : 100.0 + 100.0 * unit(r.seed, 1);
  r.propellant_kg = r.outcome == "timeout" ? 0.0 : 50.0 + 850.0 * unit(r.seed, 2);
  if (r.outcome != "timeout") {
    const bool crashed = r.outcome == "crashed";
    r.td_vspeed_m_s = crashed ? 20.0 + 30.0 * unit(r.seed, 3) : 0.5 + 2.52 * unit(r.seed, 3);
    r.td_hspeed_m_s = 0.8 * unit(r.seed, 4);
    r.tilt_deg = crashed ? 40.0 * unit(r.seed, 5) : 5.05 * std::pow(unit(r.seed, 5), 3.0);
    r.final_tilt_deg = crashed ? 90.0 : *r.tilt_deg * 0.5;
    // Misses of a metre or two; one in a hundred of hundreds of metres.
    const double miss = unit(r.seed, 6) < 0.01 ? 100.0 + 900.0 * unit(r.seed, 7) : 3.0 * unit(r.seed, 7);
    const double dir = 2.0 * M_PI * unit(r.seed, 8);
    r.td_east_m = miss * std::sin(dir);
    r.td_north_m = miss * std::cos(dir);
  }
  round_to_csv(r);
  if (r.td_east_m) r.miss_m = std::round(std::hypot(*r.td_east_m, *r.td_north_m) * 1000.0) / 1000.0;
  judge(r, c.criteria);
  return r;
}

// A trajectory of a run: a point a second from its start height and offset down to its touchdown.
std::string synthetic_track(const RunResult& r) {
  std::vector<TrackPoint> track;
  const double alt0 = r.draw.alt_m.value_or(12000.0), dist0 = r.draw.offset_m.value_or(0.0);
  const double end = r.miss_m.value_or(dist0);
  for (double t = 0.0; t <= r.flight_time_s; t += 1.0) {
    const double f = t / std::max(1.0, r.flight_time_s);
    track.push_back({t, alt0 * std::pow(1.0 - f, 1.5), dist0 + (end - dist0) * f});
  }
  return track_text(r.index, track);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::cerr << "usage: synthetic_campaign OUT RUNS SHARDS [SEED]\n";
    return 2;
  }
  const fs::path out = argv[1];
  Config c;
  c.scenario_file = "synthetic.scn";
  c.scenario_text = "; a campaign written without flying, for measuring its merge and report\n";
  c.runs = std::atoi(argv[2]);
  const int shards = std::atoi(argv[3]);
  c.seed = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 1;
  if (c.runs < 1 || shards < 1 || shards > c.runs) {
    std::cerr << "synthetic_campaign: RUNS and SHARDS must be whole numbers with 1 <= SHARDS <= RUNS\n";
    return 2;
  }
  c.target = "Pad";
  c.dispersion.alt_m = Range{10000.0, 15000.0};
  c.dispersion.offset_m = Range{1000.0, 5000.0};
  c.dispersion.vspeed_m_s = Range{40.0, 90.0};
  c.dispersion.wind_m_s = Range{0.0, 12.0};
  const nlohmann::json base = describe(c, kTankKg);
  std::ostringstream quiet;
  for (int k = 0; k < shards; ++k) {
    const fs::path dir = out / ("shard_" + std::to_string(k));
    fs::create_directories(dir);
    nlohmann::json campaign = base;
    campaign["shard"] = {k, shards};
    std::vector<RunResult> runs;
    for (int i = k; i < c.runs; i += shards) runs.push_back(synthetic_run(c, i));
    std::map<int, std::string> tracks;
    std::map<int, std::pair<std::string, std::string>> failed;
    for (const int i : kept_track_runs(c.seed, c.runs, runs))
      tracks[i] = synthetic_track(runs[(i - k) / shards]);
    for (const RunResult& r : runs)
      if (!r.success)
        // A failed run's scenario that loads nothing: the merge's replay of it ends at once.
        failed[r.index] = {"; synthetic run " + std::to_string(r.index) + ": nothing to fly\n",
                           r.fail_reason + "\n"};
    // No pages in the shards (nothing was flown); the merge chooses and tries its own.
    write_failed(dir, failed, {}, campaign, "", quiet);
    const int rc = write_outputs(dir, campaign, runs, tracks, false, {}, quiet, std::cerr);
    if (rc != 0) return rc;
    quiet.str("");
  }
  std::cout << "wrote " << shards << " shards of " << c.runs << " runs into " << out.string() << "\n";
  return 0;
}
