// Thrust, the pressure law of the rating and specific impulse, propellant flow and the rocket
// equation, and a tank running dry.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "sim/physics/propulsion.h"
#include "tests/physics_fixture.h"

namespace {

using physics_test::World;

TEST(Thruster, RatingAndIspFollowThePressureLaw) {
  HostThruster t;
  t.max0 = 2e6;
  t.isp_vac = 3490;
  t.isp_ref = 3250;
  t.p_ref = 101400;
  struct Case {
    double p, isp;
  } cases[] = {{0, 3490}, {101400, 3250}, {50700, 3370}, {101325, 3490 - 240 * 101325.0 / 101400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    EXPECT_NEAR(sim::thruster_isp_at(t, c.p), c.isp, 1e-9);
    EXPECT_NEAR(sim::thruster_max_at(t, c.p), 2e6 * c.isp / 3490, 1e-6);
  }
  t.isp_ref = 0;  // no pressure dependence
  EXPECT_EQ(sim::thruster_isp_at(t, 101325), 3490);
  EXPECT_EQ(sim::thruster_max_at(t, 101325), 2e6);
}

// A vessel far out (gravity 4e-6 m/s^2) with one engine along +z.
struct Rocket {
  World w;
  sim::HostVessel* v = nullptr;
  PROPELLANT_HANDLE tank = nullptr;
  THRUSTER_HANDLE engine = nullptr;
  physics_test::TestVessel* made = nullptr;
  static constexpr double kEmpty = 1000, kFuel = 2000, kThrust = 50000, kIsp = 3000;

  explicit Rocket(double fuel = kFuel, const VECTOR3& pos_rel = _V(1e10, 0, 0)) {
    auto added = w.add("R", w.earth().pos + pos_rel, [&](VESSEL& vs) {
      vs.SetEmptyMass(kEmpty);
      vs.SetPMI(_V(4, 4, 1));
      tank = vs.CreatePropellantResource(kFuel, fuel);
      engine = vs.CreateThruster(_V(0, 0, -2), _V(0, 0, 1), kThrust, tank, kIsp, 2500, 101400);
      vs.SetThrusterLevel(engine, 1.0);
    });
    v = added.first;
    made = added.second;
  }
  // Velocity change by gravity over t seconds at the present place (constant field over the burn).
  VECTOR3 gravity_dv(double t) { return sim::gravity_accel(w.gm(), v->pos - w.earth().pos) * t; }
};

// A group type is answered by the group of that type created last, also after groups come and go
// (the vessel interface keeps its answers between the changes).
TEST(ThrusterGroup, TypeIsAnsweredByTheLatestGroupOfIt) {
  Rocket r;
  VESSEL& vs = *static_cast<VESSEL*>(r.v->iface);
  THRUSTER_HANDLE e = r.engine;
  EXPECT_EQ(r.v->group_of_type(THGROUP_MAIN), nullptr);
  THGROUP_HANDLE first = vs.CreateThrusterGroup(&e, 1, THGROUP_MAIN);
  EXPECT_EQ(r.v->group_of_type(THGROUP_MAIN), first);
  THGROUP_HANDLE second = vs.CreateThrusterGroup(&e, 1, THGROUP_MAIN);
  THGROUP_HANDLE pitch = vs.CreateThrusterGroup(&e, 1, THGROUP_ATT_PITCHUP);
  EXPECT_EQ(r.v->group_of_type(THGROUP_MAIN), second);
  EXPECT_EQ(r.v->group_of_type(THGROUP_ATT_PITCHUP), pitch);
  vs.SetThrusterGroupLevel(THGROUP_MAIN, 0.25);
  EXPECT_EQ(vs.GetThrusterLevel(e), 0.25);
  ASSERT_TRUE(vs.DelThrusterGroup(second, THGROUP_MAIN, false));
  EXPECT_EQ(r.v->group_of_type(THGROUP_MAIN), first);
  ASSERT_TRUE(vs.DelThrusterGroup(first, THGROUP_MAIN, false));
  EXPECT_EQ(r.v->group_of_type(THGROUP_MAIN), nullptr);
  EXPECT_EQ(vs.GetThrusterGroupLevel(THGROUP_MAIN), 0.0);
  EXPECT_EQ(r.v->group_of_type(THGROUP_ATT_PITCHUP), pitch);
  EXPECT_EQ(r.v->group_of_type(THGROUP_USER), nullptr);
}

// Deleting a group with its thrusters deletes every thruster of the group and no other, also
// from the other groups that hold them.
TEST(ThrusterGroup, DeletedWithItsThrustersLeavesOnlyTheOthers) {
  for (int n : {1, 2, 3}) {
    Rocket r;  // one engine outside the group
    VESSEL& vs = *static_cast<VESSEL*>(r.v->iface);
    std::vector<THRUSTER_HANDLE> grouped;
    for (int i = 0; i < n; ++i)
      grouped.push_back(vs.CreateThruster(_V(i, 0, -2), _V(0, 0, 1), 1000, r.tank, 3000, 2500, 101400));
    THRUSTER_HANDLE all[] = {r.engine, grouped.front()};
    THGROUP_HANDLE shared = vs.CreateThrusterGroup(all, 2, THGROUP_USER);
    THGROUP_HANDLE g = vs.CreateThrusterGroup(grouped.data(), n, THGROUP_ATT_PITCHUP);
    ASSERT_EQ(vs.GetThrusterCount(), static_cast<DWORD>(1 + n)) << n;
    ASSERT_TRUE(vs.DelThrusterGroup(g, THGROUP_ATT_PITCHUP, true)) << n;
    EXPECT_EQ(vs.GetThrusterCount(), 1u) << n;
    EXPECT_EQ(vs.GetThrusterHandleByIndex(0), r.engine) << n;
    EXPECT_EQ(vs.GetGroupThrusterCount(shared), 1u) << n;
    EXPECT_EQ(vs.GetGroupThruster(shared, 0), r.engine) << n;
    EXPECT_EQ(vs.GetThrusterGroupHandle(THGROUP_ATT_PITCHUP), nullptr) << n;
  }
}

TEST(Thruster, BurnFollowsTheRocketEquation) {
  Rocket r;
  const VECTOR3 dv_gravity = r.gravity_dv(10.0);
  physics_test::run(*r.w.sim, 10.0, 0.02);
  // In vacuum: flow F / Isp; dv = Isp ln(m0 / m1) along the thrust (+z of the unturned vessel).
  const double burned = Rocket::kThrust / Rocket::kIsp * 10.0;
  EXPECT_NEAR(r.v->propellants[0]->mass, Rocket::kFuel - burned, 1e-6);
  EXPECT_NEAR(r.v->mass(), Rocket::kEmpty + Rocket::kFuel - burned, 1e-6);
  const double dv =
      Rocket::kIsp * std::log((Rocket::kEmpty + Rocket::kFuel) / (Rocket::kEmpty + Rocket::kFuel - burned));
  const VECTOR3 got = r.v->vel - dv_gravity;
  EXPECT_NEAR(got.z, dv, 1e-6 * dv);
  EXPECT_NEAR(got.x, 0.0, 1e-6);
  EXPECT_NEAR(got.y, 0.0, 1e-6);
  // The engine sits on the axis: no torque.
  EXPECT_LT(length(r.v->omega), 1e-12);
}

// A couple of 2 f about x on a vessel at rest (no gyroscopic term, no air far out) turns it at
// 2 f / (m pmi.x) per second: each frame by that over dt. The inertia follows the principal
// moments and the mass from one frame to the next, also when they change while nothing else does
// (the integration keeps a lone vessel's inertia while both stay the same).
TEST(Inertia, FollowsPrincipalMomentsAndMassFromFrameToFrame) {
  Rocket r;
  VESSEL& vs = *static_cast<VESSEL*>(r.v->iface);
  vs.SetThrusterLevel(r.engine, 0.0);
  constexpr double kF = 500, kDt = 0.02;
  r.made->prestep = [](physics_test::TestVessel& t) {
    t.AddForce(_V(0, kF, 0), _V(0, 0, 1));
    t.AddForce(_V(0, -kF, 0), _V(0, 0, -1));
  };
  struct Case {
    double empty_mass, pmi_x;
  } cases[] = {{Rocket::kEmpty, 4}, {Rocket::kEmpty, 4}, {Rocket::kEmpty, 2}, {3 * Rocket::kEmpty, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.empty_mass + c.pmi_x);
    vs.SetEmptyMass(c.empty_mass);
    vs.SetPMI(_V(c.pmi_x, 4, 1));
    const double w0 = r.v->omega.x;
    r.w.sim->step(kDt);
    const double m = c.empty_mass + Rocket::kFuel;
    EXPECT_NEAR(r.v->omega.x - w0, 2 * kF / (m * c.pmi_x) * kDt, 1e-12);
  }
}

TEST(Thruster, AtSeaLevelBurnsAtTheReducedRatingAndIsp) {
  // At rest 0 m above the sea, in the global frame, for one frame (no touchdown points).
  Rocket r(Rocket::kFuel, _V(6371010.0, 0, 0));
  const double p = r.v->atm.pressure;
  ASSERT_NEAR(p, 101325, 1.0);
  const double isp = 3000 - 500 * p / 101400, thrust = Rocket::kThrust * isp / 3000;
  EXPECT_NEAR(r.v->iface->GetThrusterMax(r.engine), thrust, 1e-6);
  EXPECT_NEAR(r.v->iface->GetThrusterIsp(r.engine), isp, 1e-9);
  const double dt = 0.02;
  r.w.sim->step(dt);
  EXPECT_NEAR(Rocket::kFuel - r.v->propellants[0]->mass, thrust / isp * dt, 1e-9);
}

TEST(Thruster, TankRunningDryReadsZeroAndStopsItsThrustersInThatFrame) {
  // 2.5 frames of propellant at 0.02 s: the third frame burns the last half frame's worth.
  const double flow = Rocket::kThrust / Rocket::kIsp;
  const double fuel = flow * 0.05;
  Rocket r(fuel);
  const VECTOR3 g = sim::gravity_accel(r.w.gm(), r.v->pos - r.w.earth().pos);
  physics_test::run(*r.w.sim, 0.06, 0.02);
  EXPECT_EQ(r.v->propellants[0]->mass, 0.0);
  // The whole impulse of the propellant and nothing more.
  const double dv = Rocket::kIsp * std::log((Rocket::kEmpty + fuel) / Rocket::kEmpty);
  EXPECT_NEAR((r.v->vel - g * 0.06).z, dv, 1e-4 * dv);
  VECTOR3 thrust;
  r.v->iface->GetThrustVector(thrust);
  EXPECT_EQ(length(thrust), 0.0);
  const VECTOR3 vel = r.v->vel;
  r.w.sim->step(0.02);
  EXPECT_NEAR((r.v->vel - vel - g * 0.02).z, 0.0, 1e-9);
  EXPECT_EQ(r.v->propellants[0]->mass, 0.0);
}

// Thrusters on two tanks in one frame, far out (no air, gravity 4e-6 m/s^2 taken out): each tank
// gives what its thrusters draw, F / Isp dt, or, when that is more than it holds, all it holds, and
// then each of its thrusters delivers only that share of its impulse; the thrusters of the other
// tank are not cut. Lit thrusters on one tank only and on both go different ways through the frame's
// propellant bookkeeping: both are here.
TEST(Thruster, EachTankFeedsItsOwnThrustersAndOnlyTheirsAreCutWhenItRunsDry) {
  constexpr double kEmpty = 1000, kIsp = 3000, kF = 30000, kDt = 0.02;
  constexpr double kFrame = kF / kIsp * kDt;  // what one thruster burns in a full frame, kg
  struct Case {
    const char* what;
    double fuel1, fuel2;  // kg
    bool a, b, c;         // lit: A and C on tank 1, B on tank 2
    double fed1, fed2;    // share of the frame's impulse the thrusters of each tank deliver
  } cases[] = {
      {"A and C, tank 1 holds half of their frame", kFrame, 100, true, false, true, 0.5, 1},
      {"A, B: tank 1 dry at half", kFrame / 2, 100, true, true, false, 0.5, 1},
      {"A, B: tank 2 dry at a quarter", 100, kFrame / 4, true, true, false, 1, 0.25},
      {"A, B, C: both full", 100, 100, true, true, true, 1, 1},
      {"A, C on an empty tank 1, B", 0, 100, true, true, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    THRUSTER_HANDLE th[3] = {};
    auto [v, made] = w.add("R", w.earth().pos + _V(1e10, 0, 0), [&](VESSEL& vs) {
      vs.SetEmptyMass(kEmpty);
      vs.SetPMI(_V(4, 4, 1));
      PROPELLANT_HANDLE t1 = vs.CreatePropellantResource(1000, c.fuel1);
      PROPELLANT_HANDLE t2 = vs.CreatePropellantResource(1000, c.fuel2);
      // All along +z on the axis: no torque turns the thrust away from +z during the frame.
      th[0] = vs.CreateThruster(_V(0, 0, -2), _V(0, 0, 1), kF, t1, kIsp);
      th[1] = vs.CreateThruster(_V(0, 0, -3), _V(0, 0, 1), kF, t2, kIsp);
      th[2] = vs.CreateThruster(_V(0, 0, -4), _V(0, 0, 1), kF, t1, kIsp);
      vs.SetThrusterLevel(th[0], c.a ? 1.0 : 0.0);
      vs.SetThrusterLevel(th[1], c.b ? 1.0 : 0.0);
      vs.SetThrusterLevel(th[2], c.c ? 1.0 : 0.0);
    });
    (void)made;
    const double m0 = v->mass();
    const VECTOR3 g = sim::gravity_accel(w.gm(), v->pos - w.earth().pos);
    w.sim->step(kDt);
    const int lit1 = c.a + c.c, lit2 = c.b;
    const double burned1 = std::min(c.fuel1, lit1 * kFrame), burned2 = std::min(c.fuel2, lit2 * kFrame);
    EXPECT_NEAR(v->propellants[0]->mass, c.fuel1 - burned1, 1e-12);
    EXPECT_NEAR(v->propellants[1]->mass, c.fuel2 - burned2, 1e-12);
    // The frame's impulse over the mass at mid-frame.
    const double impulse = (lit1 * c.fed1 + lit2 * c.fed2) * kF * kDt;
    const double m_mid = m0 - 0.5 * (burned1 + burned2);
    EXPECT_NEAR((v->vel - g * kDt).z, impulse / m_mid, 1e-9);
  }
}

// A thruster whose direction is not finite, or an added force that is not, acts on nothing: the
// frame takes the others as if it were not there (no setter lets such values through; they are
// written into the records here). Far out, along +z on the axis: dv = (F_engine + F_added) dt / m
// with m the mass at mid-frame.
TEST(Thruster, ForcesThatAreNotFiniteAreLeftOutOfTheFrame) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  constexpr double kAdded = 20000, kDt = 0.02;
  struct Case {
    const char* what;
    bool bad_dir, bad_force;
  } cases[] = {{"all finite", false, false},
               {"a thruster's direction NaN", true, false},
               {"an added force infinite", false, true},
               {"both", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rocket r;
    VESSEL& vs = *static_cast<VESSEL*>(r.v->iface);
    THRUSTER_HANDLE second =
        vs.CreateThruster(_V(0, 0, -3), _V(0, 0, 1), Rocket::kThrust, r.tank, Rocket::kIsp);
    vs.SetThrusterLevel(second, c.bad_dir ? 1.0 : 0.0);
    if (c.bad_dir) second->dir = _V(0, nan, 1);
    sim::HostVessel* hv = r.v;
    r.made->prestep = [&c, hv, inf](physics_test::TestVessel& t) {
      t.AddForce(_V(0, 0, kAdded), _V(0, 0, 1));
      if (c.bad_force) hv->added_forces.emplace_back(_V(inf, 0, 0), _V(0, 0, 2));
    };
    const double m0 = r.v->mass();
    const VECTOR3 g = sim::gravity_accel(r.w.gm(), r.v->pos - r.w.earth().pos);
    r.w.sim->step(kDt);
    ASSERT_TRUE(is_finite(r.v->vel));
    ASSERT_TRUE(is_finite(r.v->omega));
    // Both engines draw from the tank (the one that points nowhere too), only one pushes.
    const double burned = (c.bad_dir ? 2 : 1) * Rocket::kThrust / Rocket::kIsp * kDt;
    EXPECT_NEAR(r.v->propellants[0]->mass, Rocket::kFuel - burned, 1e-9);
    const double m_mid = m0 - 0.5 * burned;
    const VECTOR3 dv = r.v->vel - g * kDt;
    EXPECT_NEAR(dv.z, (Rocket::kThrust + kAdded) * kDt / m_mid, 1e-9);
    EXPECT_EQ(dv.x, 0.0);
    EXPECT_LT(length(r.v->omega), 1e-12);
  }
}

}  // namespace
