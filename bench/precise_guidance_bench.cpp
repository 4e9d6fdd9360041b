// Cost of the precise guidance per frame: its pure laws alone (the powered descent's command and
// ignition test, the glide), and one whole clbkPreStep of a rocket in its powered descent under
// either guidance. Reported as time per call.
#include <benchmark/benchmark.h>

#include "sim/simulation.h"
#include "tarvon_kx7/guidance/precise_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"
#include "tests/support/sim_fixture.h"

namespace {

constexpr double kFrame_s = 0.02;

descent_input descent_state(int n) {
  // A diverting rocket; the state moves a little every call so nothing is folded away.
  descent_input in{};
  in.has_target = true;
  in.divert_allowed = true;
  in.target_rel_m = _V(-300.0 + 0.01 * (n % 1000), -600.0, 120.0);
  in.groundspeed_m_s = _V(12.0, -70.0 + 0.001 * (n % 1000), -5.0);
  in.nose_dir = _V(0.1, 0.99, 0.0);
  in.clearance_m = 600.0 - 0.1 * (n % 1000);
  in.mass_kg = 145000.0;
  in.gravity_m_s2 = 9.81;
  in.thrust_max_n = 6.0e6;
  in.propellant_kg = 20000.0;
  in.isp_m_s = 3250.0;
  in.main_level = 0.4;
  in.simdt_s = kFrame_s;
  return in;
}

void BM_PoweredDescentLaw(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(powered_descent_law(descent_state(++n)));
}
BENCHMARK(BM_PoweredDescentLaw);

void BM_DescentIgnitionTest(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(descent_ignition(descent_state(++n)));
}
BENCHMARK(BM_DescentIgnitionTest);

void BM_PreciseGlideLaw(benchmark::State& state) {
  glide_state s{};
  s.airspeed_m_s = _V(20.0, -90.0, 15.0);
  s.height_m = 8000.0;
  int n = 0;
  for (auto _ : state) {
    ++n;
    s.target_m = _V(1500.0 + 0.01 * (n % 1000), -8000.0, -900.0);
    s.groundspeed_m_s = _V(28.0, -90.0, 15.0);
    benchmark::DoNotOptimize(precise_glide_law(s));
  }
}
BENCHMARK(BM_PreciseGlideLaw);

// A whole frame of the rocket's pre-step in its powered descent onto the pad, 600 m up: argument 1
// flies the precise guidance, 0 the specified landing burn.
void BM_RocketPreStepPoweredDescent(benchmark::State& state) {
  const bool precise = state.range(0) == 1;
  auto sim = test_support::load(test_support::scenario(
      std::string("Pad:dorrick\n  STATUS Landed Earth\n  POS -80.675 28.52\n  HEADING 0\nEND\n"
                  "KX7:tarvon_kx7\n  STATUS Flying Earth\n  POS -80.672 28.52\n  ALT 600\n  ATT 0 80 0\n"
                  "  GSPEED 5 -70 0\n  PRPLEVEL 0:0 1:1 2:1\n  THR 0.4 1\n  AUT 1 0 0 0 0\n  TGT Pad\n") +
          (precise ? "  GUIDANCE 1\n" : "") + "END\n",
      60000.5));
  sim::HostVessel* v = sim->vessel("KX7");
  auto* rocket = static_cast<VESSEL2*>(v->iface);
  sim->step(kFrame_s);
  const double t = sim->time(), mjd = sim->mjd();
  for (auto _ : state) {
    rocket->clbkPreStep(t, kFrame_s, mjd);
    v->added_forces.clear();  // the host does this after every frame
  }
  if (sim->nonfinite_calls() != 0) state.SkipWithError("non-finite numbers handed to the host");
}
BENCHMARK(BM_RocketPreStepPoweredDescent)->Arg(0)->Arg(1);

}  // namespace
BENCHMARK_MAIN();
