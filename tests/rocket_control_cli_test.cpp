// Manual flight of the rocket as a user sees it through orbhost: a scenario, scripted input, and
// what the JSON dump and the saved scenario show afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "sim/cli/runner.h"
#include "tests/support/sim_fixture.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Thruster indices in the rocket's creation order.
constexpr int kEngine0 = 0, kRcs0 = 3, kPitchUp = 9, kRollD = 16, kGroundDust = 18;

struct Flight {
  json dump;                // the dump at the end
  json rocket;              // its rocket object
  std::vector<json> early;  // rocket objects of the dumps asked for during the run
  std::string save;         // the saved scenario
};

fs::path work_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::path d = fs::temp_directory_path() / ("kx7_control_" + std::to_string(::getpid()) + "_" +
                                            info->test_suite_name() + "_" + info->name());
  fs::create_directories(d);
  return d;
}

std::string read(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

// Runs `orbhost run` on a scenario with the rocket KX7 (its block lines given), the scripted input
// lines and dumps at the given times, for the given simulated time.
Flight fly(const std::string& rocket_lines, double duration_s, const std::string& events = "",
           const std::vector<double>& dump_at = {}) {
  const fs::path d = work_dir();
  std::ofstream(d / "kx7.scn") << test_support::scenario("KX7:tarvon_kx7\n" + rocket_lines + "END\n");
  std::ostringstream ev;
  ev << events;
  for (size_t i = 0; i < dump_at.size(); ++i)
    ev << dump_at[i] << " dump " << (d / ("early" + std::to_string(i) + ".json")).string() << "\n";
  std::ofstream(d / "kx7.events") << ev.str();

  std::ostringstream out, err;
  std::ostringstream dur;
  dur << duration_s;
  const int rc = sim::orbhost_main(
      {"orbhost", "run", (d / "kx7.scn").string(), "--duration", dur.str(), "--quiet", "--events",
       (d / "kx7.events").string(), "--dump", (d / "end.json").string(), "--save", (d / "end.scn").string()},
      out, err);
  EXPECT_EQ(rc, 0) << err.str();

  Flight f;
  f.dump = json::parse(read(d / "end.json"));
  f.rocket = f.dump["vessels"][0];
  for (size_t i = 0; i < dump_at.size(); ++i)
    f.early.push_back(json::parse(read(d / ("early" + std::to_string(i) + ".json")))["vessels"][0]);
  f.save = read(d / "end.scn");
  fs::remove_all(d);
  return f;
}

bool has_line(const std::string& save, const std::string& line) {
  return save.find("\n  " + line + "\n") != std::string::npos;
}

VECTOR3 vec(const json& a) { return _V(a[0].get<double>(), a[1].get<double>(), a[2].get<double>()); }

void expect_vec_near(const VECTOR3& got, const VECTOR3& want, double tol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// The attitude groups made of the gimbal-torque thrusters (9 pitch up, 10 pitch down, 11 yaw a,
// 12 yaw b, 13..16 roll a..d) and of the RCS (3..8), as the dump lists them.
const json kGimbalGroups = {{"ATT_PITCHUP", {9}},       {"ATT_PITCHDOWN", {10}}, {"ATT_BANKRIGHT", {15, 16}},
                            {"ATT_BANKLEFT", {13, 14}}, {"ATT_YAWRIGHT", {12}},  {"ATT_YAWLEFT", {11}},
                            {"MAIN", {0, 1, 2}}};
const json kRcsGroups = {{"ATT_PITCHUP", {5, 6}},  {"ATT_PITCHDOWN", {3, 4}}, {"ATT_BANKRIGHT", {3, 5}},
                         {"ATT_BANKLEFT", {4, 6}}, {"ATT_YAWRIGHT", {8}},     {"ATT_YAWLEFT", {7}},
                         {"MAIN", {0, 1, 2}}};

// --- Thrust vector control by hand ---

class PitchSteering : public ::testing::TestWithParam<double> {};

// Main level 1, three engines, a joystick pitch demand of 1 for one frame. The host fires the pitch-up
// group from the joystick before the rocket's frame; the rocket turns the demand into a tilt of its
// engines and clears the groups, so no attitude thruster pushes in that frame.
TEST_P(PitchSteering, EnginesTiltAndAttitudeThrustersStayOff) {
  const double alt_m = GetParam();
  std::ostringstream lines;
  lines << "  STATUS Flying Earth\n  POS -80.6 28.6\n  ALT " << alt_m
        << "\n  ATT 0 0 0\n  GSPEED 0 0 0\n  THR 1 0\n";
  const Flight f = fly(lines.str(), 0.02, "0 joystick 1 0 0\n0.02 joystick 0 0 0\n");
  const json& th = f.rocket["thrusters"];

  // Side force of each engine: a third of the pitch thruster's present rating times k = 0.9999999;
  // the axial part is what the lower engines have left beside their y component and the pitch term.
  const double tm = th[kEngine0]["max"], tp = th[kPitchUp]["max"];
  const double a = tp / 3.0 * 0.9999999;
  if (alt_m > 500000.0) {
    EXPECT_NEAR(a, 199999.98, 1e-6);  // the worked figure, at the vacuum rating
  }
  const double z = std::sqrt(tm * tm - 2 * a * a);
  const VECTOR3 v{0, -a, z};
  for (int i = 0; i < 3; ++i) {
    expect_vec_near(vec(th[kEngine0 + i]["dir"]), v / length(v), 1e-12);
    EXPECT_NEAR(th[kEngine0 + i]["level"].get<double>(), length(v) / tm, 1e-12);
  }
  EXPECT_EQ(f.rocket["groups"], kGimbalGroups);
  for (int i = kRcs0; i <= kRollD; ++i) EXPECT_EQ(th[i]["level"], 0.0) << i;

  // The tail pushed down raises the nose: over the frame the pitch rate grows by the torque 3 a x
  // 16.7 m over the moment of inertia 100 m^2 x mass (the mass loss of one frame is negligible).
  const double mass = f.rocket["mass"];
  EXPECT_NEAR(f.rocket["angular_velocity_rad"][0].get<double>(), 3 * a * 16.7 / (100.0 * mass) * 0.02, 2e-5);
  EXPECT_EQ(f.dump["nonfinite_calls"], 0);
}

// In vacuum, and low in the air where the ratings are lower.
INSTANTIATE_TEST_SUITE_P(Altitudes, PitchSteering, ::testing::Values(600000.0, 5000.0));

// --- Empty selected tank ---

TEST(EmptyTank, MainTankRunningDryCutsTheEnginesInTheNextFrame) {
  // 1.175 kg of main propellant: the three engines burn it within the first frame.
  const Flight f =
      fly("  STATUS Flying Earth\n  POS -80.6 28.6\n  ALT 600000\n  ATT 0 0 0\n  GSPEED 0 0 0\n"
          "  PRPLEVEL 0:0.000001\n  THR 1 0\n",
          0.04, "", {0.02});
  const json& first = f.early[0];
  EXPECT_EQ(first["propellant"][0]["mass"], 0.0);
  EXPECT_EQ(first["thrusters"][kEngine0]["level"], 1.0);
  EXPECT_EQ(first["groups"], kGimbalGroups);

  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.rocket["thrusters"][kEngine0 + i]["level"], 0.0);
  EXPECT_EQ(f.rocket["groups"], kRcsGroups);
  EXPECT_TRUE(has_line(f.save, "THR 0.0000 0")) << f.save;
  EXPECT_EQ(f.dump["nonfinite_calls"], 0);
}

TEST(EmptyTank, OnlyTheSelectedTankCutsTheEngines) {
  // Reserve selected, main tank empty; main selected, reserve empty: the engines burn on.
  const char* cases[][2] = {{"  PRPLEVEL 0:0\n  THR 1 1\n", "THR 1.0000 1"},
                            {"  PRPLEVEL 2:0\n  THR 1 0\n", "THR 1.0000 0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    const Flight f = fly(
        std::string("  STATUS Flying Earth\n  POS -80.6 28.6\n  ALT 600000\n  ATT 0 0 0\n  GSPEED 0 0 0\n") +
            c[0],
        0.1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.rocket["thrusters"][kEngine0 + i]["level"], 1.0);
    EXPECT_EQ(f.rocket["groups"], kGimbalGroups);
    EXPECT_TRUE(has_line(f.save, c[1])) << f.save;
    EXPECT_EQ(f.dump["nonfinite_calls"], 0);
  }
}

// --- Flaps ---

// With no demand the flaps settle where trim and mode put them (a full fold takes 4 s): SKYDIVE with the
// default trim 0.09 folds only the aft pair, by 0.10699; REENTRY with trim 0 folds the forward pair
// fully (60 deg) and the aft pair by 60 of their 70 deg. The flap airfoils move inboard and shrink with
// the fold; the folded part of the aft flaps shows as fin area.
TEST(Flaps, SettleByModeAndTrim) {
  struct Case {
    const char* name;
    const char* lines;
    double pos[4];
    const char* can;
    const char* wng;
  };
  const Case cases[] = {
      {"skydive, trim 0.09", "", {0, 0, 0.10699, 0.10699}, "CAN 0.0000 0.0000", "WNG 0.1070 0.1070 0.0900"},
      {"reentry, trim 0",
       "  WNG 0 0 0\n  AUT 0 1 0 0 0\n",
       {1, 1, 0.857143, 0.857143},
       "CAN 1.0000 1.0000",
       "WNG 0.8571 0.8571 0.0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Flight f =
        fly(std::string("  STATUS Landed Earth\n  POS -80.6 28.6\n  HEADING 0\n") + c.lines, 5.0);
    const json& af = f.rocket["airfoils"];
    const VECTOR3 ref0[4] = {{-7, 0, 27}, {7, 0, 27}, {-7, 0, -9}, {7, 0, -9}};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(f.rocket["animations"][i]["state"].get<double>(), c.pos[i], 1e-5);
      const double fold_rad = (i < 2 ? 60.0 : 70.0) * c.pos[i] * RAD;
      const double inboard = ref0[i].x < 0 ? 2.0 : -2.0;
      expect_vec_near(vec(af[2 + i]["ref"]), _V(ref0[i].x + inboard * c.pos[i], 0, ref0[i].z), 1e-4);
      EXPECT_NEAR(af[2 + i]["area"].get<double>(), (i < 2 ? 20.0 : 60.0) * std::cos(fold_rad), 1e-3);
    }
    expect_vec_near(vec(af[6]["ref"]), _V(0, 2, -4), 0.0);
    EXPECT_NEAR(af[6]["area"].get<double>(), 19.98 * std::sin(70.0 * c.pos[2] * RAD), 1e-3);
    EXPECT_TRUE(has_line(f.save, c.can)) << f.save;
    EXPECT_TRUE(has_line(f.save, c.wng)) << f.save;
    EXPECT_EQ(f.dump["nonfinite_calls"], 0);
  }
}

// --- Legs ---

// From half out and extending, the legs travel 0.5 per second: fully down after 1 s, with the six
// leg touchdown points at -16.78 - 2.15 = -18.93 m and the nose point unchanged.
TEST(Legs, CycleFromHalfwayEndsDown) {
  const Flight f = fly("  STATUS Landed Earth\n  POS -80.6 28.6\n  HEADING 0\n  LEG 1 0.5\n", 1.0, "", {0.5});
  const json& mid = f.early[0];
  EXPECT_NEAR(mid["animations"][4]["state"].get<double>(), 0.75, 1e-9);
  EXPECT_NEAR(mid["touchdown_points"][0]["pos"][2].get<double>(), -16.78 - 0.75 * 2.15, 1e-9);

  EXPECT_TRUE(has_line(f.save, "LEG 2 1.0000")) << f.save;
  EXPECT_EQ(f.rocket["animations"][4]["state"], 1.0);
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(f.rocket["touchdown_points"][i]["pos"][2].get<double>(), -18.93, 1e-12);
  EXPECT_EQ(f.rocket["touchdown_points"][6]["pos"][2], 33.2);
  EXPECT_EQ(f.dump["nonfinite_calls"], 0);
}

// --- Ground dust ---

// 69 m above the ground with the engines at 0.7: standing upright the dust emitter sits where the
// rocket's axis meets the ground, 69 m below it, and carries the main level; at a pitch of 40 deg
// (sine below 0.7) there is no dust and the emitter stays where it was built.
TEST(GroundDust, UnderAnUprightRocketOnly) {
  struct Case {
    double pitch_deg;
    double z, level;
  };
  for (const Case& c : {Case{90, -69, 0.7}, Case{40, -70, 0.0}}) {
    SCOPED_TRACE(c.pitch_deg);
    std::ostringstream lines;
    lines << "  STATUS Flying Earth\n  POS -80.6 28.6\n  ALT 69\n  ATT 0 " << c.pitch_deg
          << " 0\n  GSPEED 0 0 0\n  THR 0.7 0\n";
    const Flight f = fly(lines.str(), 0.02);
    const json& dust = f.rocket["thrusters"][kGroundDust];
    expect_vec_near(vec(dust["pos"]), _V(0, 0, c.z), 1e-5);  // ALT places the origin to a few um
    EXPECT_NEAR(dust["level"].get<double>(), c.level, 1e-12);
    EXPECT_EQ(f.dump["nonfinite_calls"], 0);
  }
}

}  // namespace
