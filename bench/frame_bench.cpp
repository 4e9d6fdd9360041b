// Frame cost of the headless host with the three vessel modules, reported as simulated seconds
// per wall-clock second at a 0.02 s frame (counter sim_s_per_s). The same cases counted in
// instructions per frame (exact and repeatable where time is noisy): scripts/count_instructions.sh.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/simulation.h"
#include "sim/world/frames.h"
#include "tests/support/sim_fixture.h"

namespace {

constexpr double kFrame_s = 0.02;

std::string read(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

void report(benchmark::State& state) {
  state.counters["sim_s_per_s"] =
      benchmark::Counter(kFrame_s * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Frames of the scenario TEXT, reloaded (untimed) whenever the rocket KX7 comes below
// reload_alt_m above the ground, so that every timed frame is one of the same flight phase.
void fly_reloading(benchmark::State& state, const std::string& text, double reload_alt_m) {
  auto sim = test_support::load(text);
  const sim::HostVessel* rocket = sim->vessel("KX7");  // found once a load, not every frame
  for (auto _ : state) {
    sim->step(kFrame_s);
    if (sim::altitude_ground(*rocket) < reload_alt_m) {
      state.PauseTiming();
      sim.reset();
      sim = test_support::load(text);
      rocket = sim->vessel("KX7");
      state.ResumeTiming();
    }
  }
  report(state);
}

// The landing pad and the launch mount standing near the rocket in the scenarios below.
const std::string kPadAndMount =
    "Pad:dorrick\n  STATUS Landed Earth\n  POS -80.675 28.52\n  HEADING 0\nEND\n"
    "Mount:velk_pad\n  STATUS Landed Earth\n  POS -80.604 28.608\n  HEADING 0\nEND\n";

// The default scenario: the rocket skydiving onto the landed pad under its autopilot (flaps, then
// the flip and the landing burn); reloaded just before its legs reach the ground.
void BM_DefaultScenarioFrame(benchmark::State& state) {
  const std::string text = read(std::filesystem::path(ORBHOST_SOURCE_DIR) / "scenarios" / "default.scn");
  fly_reloading(state, text, 25.0);
}
BENCHMARK(BM_DefaultScenarioFrame);

// The rocket falling belly first through the air (seven airfoils, all forces live) beside the
// landed pad and mount; reloaded before it reaches the ground.
void BM_SkydivingRocketFrame(benchmark::State& state) {
  const std::string text = test_support::scenario(
      "KX7:tarvon_kx7\n  STATUS Flying Earth\n  POS -80.60 28.60\n  ALT 30000\n  ATT 0 0 0\n"
      "  GSPEED 0 -300 100\nEND\n" +
          kPadAndMount,
      60000.5);
  fly_reloading(state, text, 3000.0);
}
BENCHMARK(BM_SkydivingRocketFrame);

// The rocket standing free on its legs, held at rest, beside the other two.
void BM_LandedRocketFrame(benchmark::State& state) {
  const std::string text = test_support::scenario(
      "KX7:tarvon_kx7\n  STATUS Landed Earth\n  POS -80.60 28.60\n  HEADING 0\nEND\n" + kPadAndMount,
      60000.5);
  auto sim = test_support::load(text);
  for (auto _ : state) sim->step(kFrame_s);
  report(state);
}
BENCHMARK(BM_LandedRocketFrame);

// The rocket in its landing burn: falling upright from 4 km with the main engines at full
// throttle, the gimbals and flaps answering a pitch demand that reverses every 2 s (driven by hand
// through the joystick); reloaded every 10 s of flight, well above the ground.
void BM_LandingBurnFrame(benchmark::State& state) {
  const std::string text = test_support::scenario(
      "KX7:tarvon_kx7\n  STATUS Flying Earth\n  POS -80.60 28.60\n  ALT 4000\n  ATT 0 90 0\n"
      "  GSPEED 0 -100 0\n  THR 1 0\nEND\n" +
          kPadAndMount,
      60000.5);
  auto sim = test_support::load(text);
  long n = 0;
  for (auto _ : state) {
    if (n % 100 == 0) sim->set_joystick((n / 100) % 2 == 0 ? 1.0 : -1.0, 0.3, 0);
    sim->step(kFrame_s);
    if (++n == 500) {
      state.PauseTiming();
      sim.reset();
      sim = test_support::load(text);
      n = 0;
      state.ResumeTiming();
    }
  }
  report(state);
}
BENCHMARK(BM_LandingBurnFrame);

// Landed pads in a row, 55 m apart (far: 445 m apart, so that none calls for another's light and
// each looks at every vessel), and the rocket skydiving above them (reloaded before it reaches the
// ground). Arguments: number of pads, 1 by day (noon at the pads), 0 by night (the pads then look
// for vessels near them every frame), far.
void BM_LandedPadsFrame(benchmark::State& state) {
  const int pads = static_cast<int>(state.range(0));
  const bool day = state.range(1) != 0;
  const double spacing_deg = state.range(2) != 0 ? 0.004 : 0.0005;
  std::string ships =
      "KX7:tarvon_kx7\n  STATUS Flying Earth\n  POS 0.02 0.02\n  ALT 30000\n  ATT 0 0 0\n"
      "  GSPEED 0 -300 100\nEND\n";
  for (int i = 0; i < pads; ++i)
    ships += "Pad" + std::to_string(i) + ":dorrick\n  STATUS Landed Earth\n  POS 0 " +
             std::to_string(spacing_deg * i) + "\n  HEADING 0\nEND\n";
  const std::string text = test_support::scenario(ships, day ? 60000.5 : 60000.0);
  fly_reloading(state, text, 3000.0);
}
BENCHMARK(BM_LandedPadsFrame)
    ->ArgNames({"pads", "day", "far"})
    ->ArgsProduct({{1, 10, 100}, {1, 0}, {0}})
    ->Args({1000, 0, 1});

}  // namespace

BENCHMARK_MAIN();
