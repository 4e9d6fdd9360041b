// A world of many vessels: pads, mounts and rockets in thirds, each rocket flying its skydive
// autopilot towards a pad it names (so it looks its target up by name every frame), and the dump of
// such a world. A frame should cost in proportion to the vessels, not to their square, and the dump
// written a vessel at a time should hold no more than one vessel's text.
#include <benchmark/benchmark.h>

#include <string>

#include "sim/output/dump.h"
#include "sim/simulation.h"
#include "tests/support/sim_fixture.h"

namespace {

// N vessels in a row 0.001 deg apart: pad, mount, rocket, pad, ...; rocket k aims at pad k.
std::string mixed_vessels(int64_t n) {
  std::string ships;
  for (int64_t i = 0; i < n; ++i) {
    const std::string pos = "  POS " + std::to_string(-80.6 + 1e-3 * static_cast<double>(i)) + " 28.5\n";
    const std::string k = std::to_string(i / 3);
    switch (i % 3) {
      case 0:
        ships += "Pad" + k + ":dorrick\n  STATUS Landed Earth\n" + pos + "  HEADING 0\nEND\n";
        break;
      case 1:
        ships += "Mount" + k + ":velk_pad\n  STATUS Landed Earth\n" + pos + "  HEADING 0\nEND\n";
        break;
      default:
        ships += "KX" + k + ":tarvon_kx7\n  STATUS Flying Earth\n" + pos +
                 "  ALT 8000\n  ATT 0 0 0\n  GSPEED 0 -60 0\n  AUT 0 0 1 0 0\n  TGT Pad" + k + "\nEND\n";
    }
  }
  return test_support::scenario(ships);
}

// One frame of N mixed vessels.
void BM_FrameOfMixedVessels(benchmark::State& state) {
  auto sim = test_support::load(mixed_vessels(state.range(0)));
  for (auto _ : state) sim->step(0.02);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameOfMixedVessels)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The dump of N mixed vessels written a piece at a time (to a sink that only counts the bytes).
void BM_StreamDump(benchmark::State& state) {
  auto sim = test_support::load(mixed_vessels(state.range(0)));
  sim->step(0.02);
  size_t bytes = 0;
  for (auto _ : state) sim::write_dump(*sim, [&](std::string_view piece) { bytes += piece.size(); });
  benchmark::DoNotOptimize(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_StreamDump)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
