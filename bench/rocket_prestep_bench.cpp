// Cost of one call of the rocket's clbkPreStep in manual flight: engines burning and steering,
// flaps moving, the drag couple acting. Reported as time per call.
#include <benchmark/benchmark.h>

#include "sim/simulation.h"
#include "tests/support/sim_fixture.h"

namespace {

constexpr double kFrame_s = 0.02;

void BM_RocketPreStepManualFlight(benchmark::State& state) {
  // Falling through the air at 5 km, nose 30 deg down, engines at 0.8.
  auto sim = test_support::load(test_support::scenario(
      "KX7:tarvon_kx7\n  STATUS Flying Earth\n  POS -80.6 28.6\n  ALT 5000\n  ATT 0 -30 0\n"
      "  GSPEED 0 -100 150\n  THR 0.8 0\nEND\n",
      60000.5));
  sim::HostVessel* v = sim->vessel("KX7");
  auto* rocket = static_cast<VESSEL2*>(v->iface);
  // One whole frame: the attitude groups move to the gimbal-torque thrusters, the host measures drag.
  sim->set_joystick(1, 0.5, 0);
  sim->step(kFrame_s);

  const double t = sim->time(), mjd = sim->mjd();
  long n = 0;
  for (auto _ : state) {
    // The pitch demand reverses every 100 frames (2 s), so the flaps keep travelling.
    if (++n % 100 == 0) {
      const double pitch = (n / 100) % 2 == 0 ? 1.0 : -1.0;
      sim->set_joystick(pitch, 0.5, 0);
    }
    rocket->clbkPreStep(t, kFrame_s, mjd);
    v->added_forces.clear();  // the host does this after every frame
  }
  if (sim->nonfinite_calls() != 0) state.SkipWithError("non-finite numbers handed to the host");
}
BENCHMARK(BM_RocketPreStepManualFlight);

}  // namespace

BENCHMARK_MAIN();
