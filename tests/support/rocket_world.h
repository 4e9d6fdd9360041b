// Test support: a loaded scenario with the rocket KX7 in it, and handles on that rocket (the host's
// record of it and the module's own vessel object, whose fields the tests read and set).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tarvon_kx7/tarvon_kx7.h"
#include "tests/support/sim_fixture.h"

namespace test_support {

struct RocketWorld {
  std::unique_ptr<sim::Simulation> sim;
  sim::HostVessel* v = nullptr;  // null (and rocket too) when the scenario has no KX7
  tarvon_kx7* rocket = nullptr;
};

// Loads the scenario text and finds KX7 in it.
inline RocketWorld load_with_rocket(std::string_view scenario_text) {
  RocketWorld w;
  w.sim = load(scenario_text);
  w.v = w.sim->vessel("KX7");
  if (w.v != nullptr) w.rocket = static_cast<tarvon_kx7*>(w.v->iface);
  return w;
}

// A scenario of the rocket KX7 alone, its block holding the given lines.
inline RocketWorld load_rocket(const std::string& lines) {
  return load_with_rocket(scenario("KX7:tarvon_kx7\n" + lines + "END\n"));
}

}  // namespace test_support
