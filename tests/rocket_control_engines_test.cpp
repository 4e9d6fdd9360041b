// Engine and thruster management in the host: the attitude groups swapping between the RCS and the
// gimbal-torque thrusters, the engine count's thrust and flames, and thrust vector control at zero
// level.
//
// Two operations have no host callback that reaches them yet besides the crew's keys and the
// guidance: their own sources are compiled into this test, so that they can be called on the rocket
// the module created (the module keeps its symbols to itself).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "tarvon_kx7/control/apply_engine_count.cpp"
#include "tarvon_kx7/control/vector_main_thrust.cpp"
#include "tarvon_kx7/tarvon_kx7.h"
#include "tests/support/rocket_world.h"

namespace {

constexpr double kDt = 0.02;
const std::string kVacuum =
    "  STATUS Flying Earth\n  POS -80.6 28.6\n  ALT 600000\n  ATT 0 0 0\n  GSPEED 0 0 0\n";

using World = test_support::RocketWorld;
using test_support::load_rocket;

// The attitude groups as the host holds them, in creation order: (type, thrusters).
using GroupList = std::vector<std::pair<THGROUP_TYPE, std::vector<HostThruster*>>>;
GroupList attitude_groups(const sim::HostVessel& v) {
  GroupList out;
  for (const auto& g : v.groups)
    if (g->type != THGROUP_MAIN) out.emplace_back(g->type, g->thrusters);
  return out;
}

// --- Attitude groups ---

// Engines on: the gimbal-torque set; engines off again: exactly the RCS groups the rocket was built
// with, in the same creation order, with nothing left firing from before the swap.
TEST(AttitudeGroups, SwapToGimbalAndBack) {
  World w = load_rocket(kVacuum + "  THR 1 0\n");
  tarvon_kx7& r = *w.rocket;
  const GroupList built = attitude_groups(*w.v);

  w.sim->step(kDt);
  EXPECT_EQ(r.tvc_attitude, 1);
  const GroupList gimbal = {{THGROUP_ATT_PITCHUP, {r.tvc_pitch_up}},
                            {THGROUP_ATT_PITCHDOWN, {r.tvc_pitch_down}},
                            {THGROUP_ATT_BANKRIGHT, {r.tvc_roll_c, r.tvc_roll_d}},
                            {THGROUP_ATT_BANKLEFT, {r.tvc_roll_a, r.tvc_roll_b}},
                            {THGROUP_ATT_YAWRIGHT, {r.tvc_yaw_b}},
                            {THGROUP_ATT_YAWLEFT, {r.tvc_yaw_a}}};
  EXPECT_EQ(attitude_groups(*w.v), gimbal);
  const THGROUP_TYPE slot_type[6] = {THGROUP_ATT_PITCHUP,  THGROUP_ATT_PITCHDOWN, THGROUP_ATT_BANKRIGHT,
                                     THGROUP_ATT_BANKLEFT, THGROUP_ATT_YAWRIGHT,  THGROUP_ATT_YAWLEFT};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.att_group[i], w.v->group_of_type(slot_type[i])) << i;

  // One frame with the engines cut by request: the host fires the gimbal pitch-up thruster from the
  // joystick. Then the engines go off (Numpad *): the swap clears it.
  w.sim->set_joystick(1, 0, 0);
  r.throttle_cmd = 2;
  w.sim->step(kDt);
  ASSERT_EQ(r.GetThrusterLevel(r.tvc_pitch_up), 1.0);
  w.sim->set_joystick(0, 0, 0);
  r.main_level = 0.0;
  w.sim->step(kDt);
  EXPECT_EQ(r.tvc_attitude, 0);
  EXPECT_EQ(attitude_groups(*w.v), built);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.att_group[i], w.v->group_of_type(slot_type[i])) << i;
  for (const auto& th : w.v->thrusters) {
    if (th.get() != r.main_engine[0] && th.get() != r.main_engine[1] && th.get() != r.main_engine[2]) {
      EXPECT_EQ(th->level, 0.0);
    }
  }
  EXPECT_EQ(w.v->thrusters.size(), 19u);  // thrusters are never deleted with the groups
  EXPECT_EQ(w.sim->nonfinite_calls(), 0);
}

// --- Engine count ---

// The live flames as (thruster, length) pairs, sorted.
std::vector<std::pair<HostThruster*, double>> flames(const sim::HostVessel& v) {
  std::vector<std::pair<HostThruster*, double>> out;
  for (const sim::Exhaust& e : v.exhausts) out.emplace_back(e.thruster, e.length);
  std::sort(out.begin(), out.end());
  return out;
}

// Each count gives each engine the rating of the table and shows exactly the flames of the engines
// in use: engine 3 always, engine 2 from two engines, engine 1 with three; the RCS flames stay. Counts
// outside 1..3 only remove the flames of engines 1 and 2. Flames deleted by one change are deleted
// again by the next: the host ignores identifiers that are gone.
TEST(EngineCount, RatingsAndVisibleFlames) {
  World w = load_rocket(kVacuum);
  tarvon_kx7& r = *w.rocket;
  auto engine_flames = [&](int engine) {
    return std::vector<std::pair<HostThruster*, double>>{{r.main_engine[engine], 40.0},
                                                         {r.main_engine[engine], 10.0}};
  };
  std::vector<std::pair<HostThruster*, double>> rcs_flames;
  for (THRUSTER_HANDLE th : r.rcs) rcs_flames.emplace_back(th, 12.0);

  struct Step {
    int count;
    double rating_n;
    std::vector<int> engines_with_flames;
  };
  const Step steps[] = {{2, 1333332.0, {1, 2}},    {1, 666666.0, {2}},     {3, 2000000.0, {0, 1, 2}},
                        {1, 666666.0, {2}},        {2, 1333332.0, {1, 2}}, {0, 1333332.0, {2}},
                        {3, 2000000.0, {0, 1, 2}}, {4, 2000000.0, {2}},    {3, 2000000.0, {0, 1, 2}}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.count);
    r.engine_count = s.count;
    r.apply_engine_count();
    for (THRUSTER_HANDLE th : r.main_engine) EXPECT_EQ(th->max0, s.rating_n);
    auto want = rcs_flames;
    for (int e : s.engines_with_flames) {
      const auto f = engine_flames(e);
      want.insert(want.end(), f.begin(), f.end());
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(flames(*w.v), want);
  }

  // The long flames carry the engine texture, the short ones the host's default at 0.6 m offset.
  for (const sim::Exhaust& e : w.v->exhausts) {
    if (e.length == 40.0) {
      EXPECT_EQ(e.tex->name, "tarvon_kx7/qv1_exhaust");
    } else if (e.length == 10.0) {
      EXPECT_TRUE(e.tex == nullptr && e.has_offset && e.offset == 0.6);
    }
  }
  EXPECT_EQ(w.sim->nonfinite_calls(), 0);
}

// The whole rocket's thrust follows the count: 6 MN, 3,999,996 N and 1,999,998 N in vacuum.
TEST(EngineCount, TotalThrust) {
  for (const auto& [count, total_n] :
       {std::pair{3, 6000000.0}, std::pair{2, 3999996.0}, std::pair{1, 1999998.0}}) {
    World w = load_rocket(kVacuum + "  THR 1 0\n");
    w.rocket->engine_count = count;
    w.rocket->apply_engine_count();
    w.sim->step(kDt);
    VECTOR3 thrust;
    w.rocket->GetThrustVector(thrust);
    EXPECT_NEAR(thrust.z, total_n, 1e-6) << count;
  }
}

// Deleting a flame's identifier twice: the second time reports false and removes nothing.
TEST(EngineCount, DeletingAFlameTwiceIsHarmless) {
  World w = load_rocket(kVacuum);
  tarvon_kx7& r = *w.rocket;
  const size_t n = w.v->exhausts.size();
  EXPECT_TRUE(r.DelExhaust(r.exhaust_id[0]));
  EXPECT_FALSE(r.DelExhaust(r.exhaust_id[0]));
  EXPECT_EQ(w.v->exhausts.size(), n - 1);
  // A new flame never takes a deleted flame's identifier, so a stale one cannot remove it.
  const UINT fresh = r.AddExhaust(r.main_engine[0], 40.0, 3.0);
  EXPECT_NE(fresh, r.exhaust_id[0]);
  EXPECT_FALSE(r.DelExhaust(r.exhaust_id[0]));
  EXPECT_EQ(w.v->exhausts.size(), n);
}

// --- Thrust vector control at zero level ---

// An autopilot may cut main_level after the frame started with the engines on; thrust vector control
// then runs at level 0. The engines keep their last directions and get level 0, the attitude groups
// are cleared, and the host receives nothing non-finite.
TEST(ThrustVector, ZeroLevelKeepsDirections) {
  World w = load_rocket(kVacuum + "  THR 1 0\n");
  tarvon_kx7& r = *w.rocket;
  w.sim->set_joystick(1, 0, 0);
  w.sim->step(kDt);
  VECTOR3 tilted[3];
  for (int i = 0; i < 3; ++i) {
    r.GetThrusterDir(r.main_engine[i], tilted[i]);
    ASSERT_LT(tilted[i].y, 0.0);
  }
  r.SetThrusterGroupLevel(THGROUP_ATT_YAWLEFT, 1.0);

  r.main_level = 0.0;
  r.vector_main_thrust();
  for (int i = 0; i < 3; ++i) {
    VECTOR3 d;
    r.GetThrusterDir(r.main_engine[i], d);
    EXPECT_EQ(d.x, tilted[i].x);
    EXPECT_EQ(d.y, tilted[i].y);
    EXPECT_EQ(d.z, tilted[i].z);
    EXPECT_EQ(r.GetThrusterLevel(r.main_engine[i]), 0.0);
  }
  EXPECT_EQ(r.GetThrusterLevel(r.tvc_yaw_a), 0.0);
  EXPECT_EQ(w.sim->nonfinite_calls(), 0);
}

// Thrust vector control steers with the rating the engines have when it runs: with the engine count
// changed after an autopilot read the rating in the same frame, the engines get the levels of the
// new rating (in vacuum, two engines' 1,333,332 N each instead of three engines' 2,000,000 N).
TEST(ThrustVector, TakesTheRatingOfAnEngineCountChangedInTheFrame) {
  World w = load_rocket(kVacuum + "  THR 1 0\n");
  tarvon_kx7& r = *w.rocket;
  w.sim->set_joystick(1, 0, 0);
  w.sim->step(kDt);
  EXPECT_NEAR(r.read_engine_max_n(), 2000000.0, 1e-6);
  r.engine_count = 2;
  r.apply_engine_count();
  r.main_level = 0.5;
  r.vector_main_thrust();
  const double tm_n = r.GetThrusterMax(r.main_engine[0]);
  ASSERT_NEAR(tm_n, 1333332.0, 1e-6);
  const tvc_solution s =
      tvc_law(r.gimbal_cmd, 0.5, 2, tm_n, r.GetThrusterMax(r.tvc_pitch_up), r.GetThrusterMax(r.tvc_roll_d));
  for (int i = 0; i < 3; ++i) {
    ASSERT_GT(s.engine[i].level, 0.0);
    EXPECT_EQ(r.GetThrusterLevel(r.main_engine[i]), s.engine[i].level) << i;
  }
}

}  // namespace
