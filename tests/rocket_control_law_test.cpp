// The arithmetic of thrust vector control and flap control, alone, against tables and closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tarvon_kx7/control/control_laws.h"

namespace {

constexpr double kTm = 2000000.0;  // main engine rating in vacuum
constexpr double kTp = 600000.0;   // pitch/yaw gimbal-torque thruster
constexpr double kTr = 300000.0;   // roll-couple thruster
constexpr double kK3 = 3 * 0.3333333;

// Engine positions and the roll-couple offset of the rocket.
const double kR = 1.027 * std::sin(60.0 * RAD);
const VECTOR3 kEnginePos[3] = {{0, 1.027, -16.7}, {-kR, -0.5135, -16.7}, {kR, -0.5135, -16.7}};

void expect_vec_near(const VECTOR3& got, const VECTOR3& want, double tol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

TEST(ThrustVectorLaw, LevelFromThrottleRequest) {
  EXPECT_EQ(tvc_level(0.7, 0), 0.7);
  EXPECT_EQ(tvc_level(0.0, 1), 1.0);  // Numpad + with main_level 0 steers at full thrust
  EXPECT_EQ(tvc_level(0.7, 2), 0.0);
}

// The worked cases: one demand at a time, level 1, three engines.
TEST(ThrustVectorLaw, WorkedCases) {
  const double a = kTp / 3.0 * kK3;  // 199,999.98 N per unit pitch or yaw demand
  const double r = kTr * kK3;        // 299,999.97 N per unit bank demand
  ASSERT_NEAR(a, 199999.98, 1e-6);
  struct Case {
    const char* name;
    double demand[3];  // pitch, bank, yaw
    VECTOR3 v[3];      // expected thrust vectors
  };
  const double z_pitch = std::sqrt(kTm * kTm - 2 * a * a);
  const double z_bank = std::sqrt(kTm * kTm - r * r);
  const double z_yaw = std::sqrt(kTm * kTm - a * a);
  const Case cases[] = {
      {"none", {0, 0, 0}, {{0, 0, kTm}, {0, 0, kTm}, {0, 0, kTm}}},
      // Tail pushed down: the lower engines' room is limited by their y component and the pitch term.
      {"pitch", {1, 0, 0}, {{0, -a, z_pitch}, {0, -a, z_pitch}, {0, -a, z_pitch}}},
      {"bank", {0, 1, 0}, {{0, 0, z_bank}, {0, -r, z_bank}, {0, r, z_bank}}},
      {"yaw", {0, 0, 1}, {{a, 0, z_yaw}, {a, 0, z_yaw}, {a, 0, z_yaw}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const tvc_solution s = tvc_law(c.demand, 1.0, 3, kTm, kTp, kTr);
    for (int i = 0; i < 3; ++i) {
      const tvc_engine& e = s.engine[i];
      ASSERT_TRUE(e.steer);
      expect_vec_near(e.thrust_n, c.v[i], 1e-6);
      expect_vec_near(e.dir, c.v[i] / length(c.v[i]), 1e-12);
      EXPECT_NEAR(e.level, length(c.v[i]) / kTm, 1e-12);
    }
  }
}

// Whatever the demands (up to the manual limit of 2), the three engines exert the torque of the
// gimbal-torque groups for the same demands times level and count factor, their axial parts add
// none, and no level exceeds 1.
TEST(ThrustVectorLaw, TorqueMatchesGimbalGroups) {
  const double demands[][3] = {{1, 0, 0},   {-1, 0.5, 0.3}, {0.4, -1, -0.7}, {2, 2, 2},
                               {-2, -2, 2}, {0.3, 0, -2},   {0, 2, 0},       {1.5, -0.2, 0.9}};
  for (double level : {1.0, 0.55}) {
    for (const auto& d : demands) {
      SCOPED_TRACE(testing::Message() << d[0] << " " << d[1] << " " << d[2] << " L=" << level);
      const tvc_solution s = tvc_law(d, level, 3, kTm, kTp, kTr);
      VECTOR3 torque{0, 0, 0};
      for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(s.engine[i].steer);
        EXPECT_NEAR(length(s.engine[i].dir), 1.0, 1e-12);
        EXPECT_LE(s.engine[i].level, 1.0);
        EXPECT_NEAR(s.engine[i].thrust_n.z, s.engine[0].thrust_n.z, 1e-9);  // one axial component
        torque += crossp(s.engine[i].thrust_n, kEnginePos[i]);
      }
      // Gimbal-torque thrusters at L x k x demand: pitch-up (0, -Tp, 0) and yaw-left (Tp, 0, 0) at
      // the engine plane, bank-left thrusters (0, Tr, 0) at +r and (0, -Tr, 0) at -r.
      const double f = level * kK3;
      const VECTOR3 plane{0, 0, -16.7};
      VECTOR3 want = crossp(_V(kTp * d[2] * f, -kTp * d[0] * f, 0), plane);
      want += crossp(_V(0, kTr * d[1] * f, 0), _V(kR, 0, -16.7));
      want += crossp(_V(0, -kTr * d[1] * f, 0), _V(-kR, 0, -16.7));
      expect_vec_near(torque, want, 1e-3);
    }
  }
}

// With one engine selected the engine rating and the count factor shrink together: the same angles.
TEST(ThrustVectorLaw, OneEngineKeepsTheAngles) {
  const double d[3] = {0.8, -0.6, 0.5};
  const tvc_solution three = tvc_law(d, 1.0, 3, kTm, kTp, kTr);
  const tvc_solution one = tvc_law(d, 1.0, 1, 666666.0, kTp, kTr);
  for (int i = 0; i < 3; ++i) {
    expect_vec_near(one.engine[i].dir, three.engine[i].dir, 1e-6);
    EXPECT_NEAR(length(one.engine[i].thrust_n) / length(three.engine[i].thrust_n), 1.0 / 3.0, 1e-6);
  }
}

// No usable direction: zero level, no rating, or a non-finite demand. The engines keep their
// directions and get level 0; nothing non-finite comes out.
TEST(ThrustVectorLaw, NoDirectionMeansKeepDirectionAtLevelZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double demand[3];
    double level, tm;
  };
  const Case cases[] = {
      {"zero level", {1, 0.5, -0.5}, 0.0, kTm},
      {"no rating", {1, 0, 0}, 1.0, 0.0},
      {"nan demand", {nan, 0, 0}, 1.0, kTm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const tvc_solution s = tvc_law(c.demand, c.level, 3, c.tm, kTp, kTr);
    for (const tvc_engine& e : s.engine) {
      EXPECT_FALSE(e.steer);
      EXPECT_EQ(e.level, 0.0);
      EXPECT_TRUE(std::isfinite(e.dir.x) && std::isfinite(e.dir.y) && std::isfinite(e.dir.z));
    }
  }
}

// Side forces beyond what an engine can give (an engine count above 3 from a scenario file): the
// axial part is 0 instead of the root of a negative number, and no level exceeds 1.
TEST(ThrustVectorLaw, OversizedSideForcesStayFinite) {
  const double d[3] = {2, 2, 2};
  const tvc_solution s = tvc_law(d, 1.0, 10, kTm, kTp, kTr);
  for (const tvc_engine& e : s.engine) {
    ASSERT_TRUE(e.steer);
    EXPECT_EQ(e.thrust_n.z, 0.0);
    EXPECT_NEAR(length(e.dir), 1.0, 1e-12);
    EXPECT_GT(e.level, 0.0);
    EXPECT_LE(e.level, 1.0);
  }
  EXPECT_EQ(s.engine[1].level, 1.0);  // (C, -A - R) is more than the engine's rating
}

TEST(FlapLaw, DemandsSignDeadBandAndSurfaceMode) {
  struct Case {
    const char* name;
    flap_demand in;
    double airspeed_y;
    bool surfaces_on;
    flap_demand want;
  };
  const Case cases[] = {
      {"flow from below reverses pitch and bank", {1, -0.5, 0.7}, 3.0, true, {-1, 0.5, 0.7}},
      {"airspeed y exactly 0: no reversal", {1, -0.5, 0.7}, 0.0, true, {1, -0.5, 0.7}},
      {"below the dead band", {0.29, -0.29, 0.29}, -1.0, true, {0, 0, 0}},
      {"at the dead band", {0.3, -0.3, 0.3}, -1.0, true, {0.3, -0.3, 0.3}},
      {"surfaces off", {1, 1, 1}, -1.0, false, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const flap_demand d = flap_demands(c.in, c.airspeed_y, c.surfaces_on);
    EXPECT_EQ(d.pitch, c.want.pitch);
    EXPECT_EQ(d.bank, c.want.bank);
    EXPECT_EQ(d.yaw, c.want.yaw);
  }
}

// Mixer, trim and limits: F0 forward left, F1 forward right, F2 aft left, F3 aft right.
TEST(FlapLaw, MixerTable) {
  const double cos70 = std::cos(70.0 * RAD);
  const double trim_per_unit = (0.5 - cos70) * 0.6;  // 0.094788
  struct Case {
    const char* name;
    flap_demand d;
    int mode;
    double trim;
    double want[4];
    double want_trim;
  };
  const Case cases[] = {
      {"skydive idle", {0, 0, 0}, 0, 0.0, {1, 1, 1, 1}, 0.0},
      {"skydive default trim", {0, 0, 0}, 0, 0.09, {1, 1, 0.991469, 0.991469}, 0.09},
      {"skydive pitch 0.3 folds the aft pair", {0.3, 0, 0}, 0, 0.0, {1, 1, 0.925, 0.925}, 0.0},
      {"skydive pitch down folds the forward pair", {-1, 0, 0}, 0, 0.0, {0.75, 0.75, 1, 1}, 0.0},
      {"skydive bank left folds the left pair", {0, 1, 0}, 0, 0.0, {0.85, 1, 0.85, 1}, 0.0},
      {"skydive bank right folds the right pair", {0, -1, 0}, 0, 0.0, {1, 0.85, 1, 0.85}, 0.0},
      {"skydive yaw left", {0, 0, 1}, 0, 0.0, {1, 0.9, 0.9, 1}, 0.0},
      {"skydive negative trim is cleared", {0, 0, 0}, 0, -0.5, {1, 1, 1, 1}, 0.0},
      {"mode 2 mixes as skydive but keeps a negative trim", {0, 0, 0}, 2, -0.5, {1, 1, 1, 1}, -0.5},
      {"reentry idle", {0, 0, 0}, 1, 0.0, {0.5, 0.5, 0.5, 0.5}, 0.0},
      {"reentry pitch up opens the forward pair", {1, 0, 0}, 1, 0.0, {0.75, 0.75, 0.5, 0.5}, 0.0},
      {"reentry pitch down opens the aft pair", {-1, 0, 0}, 1, 0.0, {0.5, 0.5, 0.75, 0.75}, 0.0},
      {"reentry bank left opens the right pair", {0, 1, 0}, 1, 0.0, {0.5, 0.65, 0.5, 0.65}, 0.0},
      {"reentry bank right opens the left pair", {0, -1, 0}, 1, 0.0, {0.65, 0.5, 0.65, 0.5}, 0.0},
      {"reentry yaw left, forward left at its limit", {0, 0, 1}, 1, 0.0, {0.5, 0.6, 0.6, 0.4}, 0.0},
      {"reentry negative trim opens the aft pair", {0, 0, 0}, 1, -0.5, {0.5, 0.5, 0.547394, 0.547394}, -0.5},
      {"reentry full trim folds the aft pair to its limit", {0, 0, 0}, 1, 2.0, {0.5, 0.5, cos70, cos70}, 2.0},
      {"limits on both sides", {-2, 0, -2}, 2, -1.0, {0.3, 0.7, 1.2947879, 0.8947879}, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const flap_commands f = flap_mix(c.d, c.mode, c.trim);
    for (int i = 0; i < 4; ++i) {
      const double want = std::min(std::max(c.want[i], i < 2 ? 0.5 : cos70), 1.0);
      EXPECT_NEAR(f.command[i], want, 1e-6) << "F" << i;
    }
    EXPECT_EQ(f.trim, c.want_trim);
  }
  EXPECT_NEAR(trim_per_unit, 0.094788, 1e-6);
}

TEST(FlapLaw, TargetsMotionAndShapes) {
  // Targets: the wanted fold over the flap's full fold.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(flap_target(i, 1.0), 0.0) << i;  // fully out: no fold
  EXPECT_NEAR(flap_target(1, 0.5), 1.0, 1e-15);
  EXPECT_LE(flap_target(1, 0.5), 1.0);
  EXPECT_NEAR(flap_target(2, 0.5), 60.0 / 70.0, 1e-12);
  EXPECT_NEAR(flap_target(3, 1.0 - 0.094788 * 0.09), 0.10699, 1e-5);
  EXPECT_NEAR(flap_target(3, std::cos(70.0 * RAD)), 1.0, 1e-12);

  // Motion at 0.25 per second, stopping exactly at the target.
  EXPECT_EQ(flap_step(0.5, 0.51, 0.1), 0.51);
  EXPECT_EQ(flap_step(0.51, 0.5, 0.1), 0.5);
  EXPECT_DOUBLE_EQ(flap_step(0.2, 1.0, 0.1), 0.225);
  EXPECT_DOUBLE_EQ(flap_step(0.2, 0.0, 0.1), 0.175);
  EXPECT_EQ(flap_step(0.3, 0.3, 0.1), 0.3);

  // Airfoils: 2 m inboard and the cosine of the fold at full fold.
  struct Shape {
    int i;
    double pos;
    VECTOR3 ref;
    double area;
  };
  const Shape shapes[] = {
      {0, 0.0, {-7, 0, 27}, 20.0},
      {0, 1.0, {-5, 0, 27}, 10.0},
      {1, 0.5, {6, 0, 27}, 20.0 * std::cos(30.0 * RAD)},
      {2, 1.0, {-5, 0, -9}, 60.0 * std::cos(70.0 * RAD)},
      {3, 0.10699, {7 - 0.21398, 0, -9}, 60.0 * std::cos(70.0 * 0.10699 * RAD)},
  };
  for (const Shape& s : shapes) {
    const flap_airfoil a = flap_airfoil_shape(s.i, s.pos);
    expect_vec_near(a.ref_m, s.ref, 1e-12);
    EXPECT_NEAR(a.area_m2, s.area, 1e-9) << s.i << " " << s.pos;
  }
  EXPECT_EQ(fin_area_m2(0, 0), 0.0);
  EXPECT_NEAR(fin_area_m2(1, 1), 18.775, 1e-3);
  EXPECT_NEAR(fin_area_m2(1, 0), 19.98 * std::sin(35.0 * RAD), 1e-12);

  // Drag couple: 20 kN at 610 kN of drag and a full yaw demand; nothing in thin air.
  EXPECT_NEAR(drag_couple_n(610000.0, 1.0), 20000.0, 1e-6);
  EXPECT_NEAR(drag_couple_n(610000.0, -0.5), -10000.0, 1e-6);
  EXPECT_EQ(drag_couple_n(0.0, 1.0), 0.0);
}

// One whole step: the worked settling positions, reached from the given start within the step.
TEST(FlapLaw, WholeStepSettles) {
  struct Case {
    const char* name;
    int mode;
    double trim;
    double want[4];
    double fin;
  };
  const Case cases[] = {
      {"skydive, trim 0", 0, 0.0, {0, 0, 0, 0}, 0.0},
      {"skydive, trim 0.09", 0, 0.09, {0, 0, 0.10699, 0.10699}, 19.98 * std::sin(70.0 * 0.10699 * RAD)},
      {"reentry, trim 0", 1, 0.0, {1, 1, 0.857143, 0.857143}, 19.98 * std::sin(60.0 * RAD)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    aerosurface_input in{};
    in.demand = {0.1, 0.0, 0.0};  // inside the dead band
    in.surfaces_on = true;
    in.aero_mode = c.mode;
    in.trim = c.trim;
    in.simdt_s = 10.0;  // long enough to settle in one step
    in.drag_n = 1000.0;
    const aerosurface_output out = aerosurface_law(in);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out.flap_pos[i], c.want[i], 1e-5) << i;
    EXPECT_NEAR(fin_area_m2(out.flap_pos[2], out.flap_pos[3]), c.fin, 1e-3);
    EXPECT_EQ(out.demand.pitch, 0.0);
    EXPECT_EQ(out.couple_n, 0.0);
  }
}

}  // namespace
