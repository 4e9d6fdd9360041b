// How the host's costs grow with the size of its input: a frame with N key holds in force, the
// events parser with N events, and loading a scenario of N landed pads. Each should be linear in
// N (the frame: constant).
#include <benchmark/benchmark.h>

#include <string>

#include "host/keys.h"
#include "sim/flight/events.h"
#include "sim/simulation.h"
#include "tests/support/sim_fixture.h"

namespace {

const std::string kProbe = "A:probe_vessel\n  STATUS Flying Earth\n  POS 0 0\n  ALT 100000\nEND\n";

// One frame with N holds of the same key in force (each to the end of the run).
void BM_FrameWithHoldsInForce(benchmark::State& state) {
  auto sim = test_support::load(test_support::scenario(kProbe));
  for (int64_t i = 0; i < state.range(0); ++i) sim->hold_key(OAPI_KEY_W, 1e9);
  for (auto _ : state) sim->step(0.02);
}
BENCHMARK(BM_FrameWithHoldsInForce)->Arg(0)->Arg(1000)->Arg(100000);

// N key events, one every 10 microseconds.
void BM_ParseEvents(benchmark::State& state) {
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i)
    text += std::to_string(static_cast<double>(i) * 1e-5) + " key G\n";
  for (auto _ : state) benchmark::DoNotOptimize(sim::parse_events(text, "bench.events"));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseEvents)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A scenario of N landing pads standing on the ground, loaded (post-creation included).
void BM_LoadLandedPads(benchmark::State& state) {
  std::string ships;
  for (int64_t i = 0; i < state.range(0); ++i)
    ships += "P" + std::to_string(i) + ":dorrick\n  STATUS Landed Earth\n  POS " + std::to_string(0.001 * i) +
             " 0\n  HEADING 0\nEND\n";
  const std::string text = test_support::scenario(ships);
  for (auto _ : state) benchmark::DoNotOptimize(test_support::load(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadLandedPads)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
