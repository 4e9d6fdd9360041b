// A launch mount in a world of the host, for the mount's tests: the scenario blocks, the mount and
// its lights, a thrust of the held vessel.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "sim/simulation.h"
#include "sim/world/records.h"
#include "tests/support/sim_fixture.h"
#include "velk_pad/velk_pad.h"

namespace {

// At MJD x.0 it is midnight at longitude 0, at x.5 noon.
constexpr double kNight = 60000.0;
constexpr double kDay = 60000.5;

const std::string kMount =
    "Mount:velk_pad\n"
    "  STATUS Landed Earth\n"
    "  POS 0.0 0.0\n"
    "  HEADING 0\n";

// The rocket standing on the mount, restored by the host from its ATTACHED line.
const std::string kHeldRocket =
    "KX7:tarvon_kx7\n"
    "  STATUS Landed Earth\n"
    "  POS 0.0 0.0\n"
    "  HEADING 0\n"
    "  ATTACHED 0:0,Mount\n"
    "END\n";

// The rocket parked 500 m away, free.
const std::string kFreeRocket =
    "KX7:tarvon_kx7\n"
    "  STATUS Landed Earth\n"
    "  POS 0.0045 0.0\n"
    "  HEADING 0\n"
    "END\n";

inline velk_pad& mount(sim::Simulation& s, const char* name = "Mount") {
  return *static_cast<velk_pad*>(s.vessel(name)->iface);
}

inline std::unique_ptr<sim::Simulation> load(const std::string& mount_lines, const std::string& others,
                                             double mjd) {
  return test_support::load(test_support::scenario(kMount + mount_lines + "END\n" + others, mjd));
}

inline int count_lines(sim::Simulation& s, const std::string& text) {
  return static_cast<int>(std::count(s.log().begin(), s.log().end(), text));
}

inline bool lights_on(sim::Simulation& s, const char* name = "Mount") {
  const auto& l = s.vessel(name)->lights;
  EXPECT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0]->IsActive(), l[1]->IsActive());
  return l[0]->IsActive();
}

// Gives the held vessel a thrust along its own z axis: a thruster of its own, at full level, on a
// small tank, with no pressure dependence. Returns it so the test can set its rating.
inline HostThruster& add_lift_thruster(sim::HostVessel& v) {
  v.propellants.push_back(std::make_unique<HostPropellant>());
  HostPropellant& p = *v.propellants.back();
  p.max_mass = p.mass = 10.0;
  v.thrusters.push_back(std::make_unique<HostThruster>());
  HostThruster& t = *v.thrusters.back();
  t.dir = _V(0, 0, 1);
  t.isp_vac = 1e9;
  t.isp_ref = 0.0;
  t.res = &p;
  t.level = 1.0;
  t.max0 = 0.0;
  return t;
}

}  // namespace
