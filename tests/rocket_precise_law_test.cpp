// The precise guidance's pure laws, with tables: the descent profile, the tilt and cone limits, the
// divert (zero-effort miss / velocity feedback), reachability (ignition), the out-of-reach landing,
// the estimate of the air's push and the final part's stand against it, the drift hold as far as the
// tank pays for it, and the wind-corrected aim of the glide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tarvon_kx7/guidance/precise_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"
#include "tests/support/precise_descent_fixture.h"

namespace {

using precise_fixture::finite;
using precise_fixture::g0;
using precise_fixture::rocket;

TEST(DescentProfile, SpeedsOfTheTwoConstantDecelerationParts) {
  // v^2 = v_td^2 + 2 a h in each part; the braking part starts from the final part's top speed.
  const double td = kx7::pd_touchdown_m_s, up = kx7::pd_upright_height_m;
  const double s_up = std::sqrt(td * td + 2.0 * kx7::pd_final_decel_m_s2 * up);
  struct Case {
    double h_m, speed_m_s, decel_m_s2;
  } cases[] = {
      {0.0, td, kx7::pd_final_decel_m_s2},
      {-5.0, td, kx7::pd_final_decel_m_s2},  // below the ground reads as on it
      {up, s_up, kx7::pd_final_decel_m_s2},
      {up + 500.0, std::sqrt(s_up * s_up + 2.0 * kx7::pd_brake_decel_m_s2 * 500.0), kx7::pd_brake_decel_m_s2},
  };
  for (const Case& c : cases) {
    double decel = 0.0;
    EXPECT_NEAR(descent_profile_speed_m_s(c.h_m, &decel), c.speed_m_s, 1e-9) << c.h_m;
    EXPECT_EQ(decel, c.decel_m_s2) << c.h_m;
  }
}

TEST(DescentProfile, PlanTracksTheProfileAndTimesItsParts) {
  const double h = 500.0;
  double decel = 0.0;
  const double s = descent_profile_speed_m_s(h, &decel);
  // On the profile: exactly its deceleration (d s / dt = -a s / s_profile with s = s_profile).
  const descent_plan on = descent_vertical_plan(h, -s);
  EXPECT_NEAR(on.net_accel_m_s2, decel, 1e-9);
  // 5 m/s too fast: the gain adds its share; 5 m/s too slow: less, down to letting it fall.
  EXPECT_NEAR(descent_vertical_plan(h, -(s + 5.0)).net_accel_m_s2,
              decel * (s + 5.0) / s + 5.0 * kx7::pd_speed_gain_1_s, 1e-9);
  EXPECT_LT(descent_vertical_plan(h, 0.0).net_accel_m_s2, 0.0);  // hanging still: fall first
  // Time along a constant deceleration = distance / mean of the end speeds, part by part.
  const double td = kx7::pd_touchdown_m_s, up = kx7::pd_upright_height_m;
  const double s_up = descent_profile_speed_m_s(up, nullptr);
  EXPECT_NEAR(on.t_go_s, (h - up) / (0.5 * (s + s_up)) + up / (0.5 * (s_up + td)), 1e-9);
  EXPECT_NEAR(on.t_go_upright_s, (h - up) / (0.5 * (s + s_up)), 1e-9);
  // Below the upright height the divert's time to go stays at its least value.
  EXPECT_EQ(descent_vertical_plan(10.0, -3.0).t_go_upright_s, kx7::pd_min_time_to_go_s);
}

TEST(DescentLimits, TiltScheduleAndCone) {
  struct Tilt {
    double h_m, deg;
  } tilts[] = {{1000.0, kx7::pd_tilt_max_deg},
               {kx7::pd_tilt_high_height_m, kx7::pd_tilt_max_deg},
               {kx7::pd_upright_height_m, kx7::pd_tilt_mid_deg},
               {0.0, kx7::pd_tilt_low_deg},
               {-3.0, kx7::pd_tilt_low_deg}};
  for (const Tilt& t : tilts) EXPECT_NEAR(descent_tilt_limit_rad(t.h_m), t.deg * RAD, 1e-12) << t.h_m;

  struct Cone {
    double r_m, h_m;
  } cones[] = {{0.0, 0.0},
               {kx7::pd_cone_edge_m, 0.0},
               {kx7::pd_cone_edge_m + 10.0, 10.0 * kx7::pd_cone_slope},
               {1e6, kx7::pd_cone_max_m}};
  for (const Cone& c : cones) EXPECT_NEAR(descent_cone_height_m(c.r_m), c.h_m, 1e-9) << c.r_m;
}

TEST(Divert, ZeroEffortMissAndVelocityFeedback) {
  // a = -6 r / t^2 - 4 v / t, horizontal only (the vertical part of either input is ignored).
  struct Case {
    VECTOR3 r, v;
    double t;
    VECTOR3 a;
  } cases[] = {
      {_V(100, 50, 0), _V(0, -30, 0), 10.0, _V(-6.0, 0, 0)},
      {_V(0, 0, 0), _V(0, 0, 8), 10.0, _V(0, 0, -3.2)},
      {_V(-64, 0, 64), _V(4, 0, -4), 16.0, _V(1.5 - 1.0, 0, -1.5 + 1.0)},
      // Below the least time to go the law uses that least time.
      {_V(64, 0, 0), _V(0, 0, 0), 0.0,
       _V(-6.0 * 64 / (kx7::pd_min_time_to_go_s * kx7::pd_min_time_to_go_s), 0, 0)},
  };
  for (const Case& c : cases) {
    const VECTOR3 a = zem_zev_accel(c.r, c.v, c.t);
    EXPECT_NEAR(a.x, c.a.x, 1e-9);
    EXPECT_EQ(a.y, 0.0);
    EXPECT_NEAR(a.z, c.a.z, 1e-9);
  }
  // Flown open loop in a point-mass model with the time to go counting down, it arrives at rest
  // over the pad: the law's defining property.
  VECTOR3 r = _V(300, 0, -200), v = _V(-10, 0, 25);
  const double T = 40.0, dt = 0.001;
  for (double t = 0.0; t < T - 1e-9; t += dt) {
    const double t_go = T - t;
    const VECTOR3 a = t_go > kx7::pd_min_time_to_go_s ? zem_zev_accel(r, v, t_go)
                                                      : r * (-6.0 / (t_go * t_go)) - v * (4.0 / t_go);
    v += a * dt;
    r += v * dt;
  }
  EXPECT_LT(length(r), 0.5);
  EXPECT_LT(length(v), 0.5);
}

TEST(Divert, LimitsPutTheVerticalFirst) {
  struct Case {
    double a_h, a_v, tilt_deg, a_max, expect;
  } cases[] = {
      {2.0, 10.0, 30.0, 40.0, 2.0},                                    // within every limit
      {20.0, 10.0, 30.0, 40.0, std::tan(30.0 * RAD) * 10.0},           // tilt limit
      {20.0, 30.0, 45.0, 32.0, std::sqrt(32.0 * 32.0 - 30.0 * 30.0)},  // what the thrust leaves
      {20.0, 40.0, 45.0, 32.0, 0.0},  // the vertical takes all: nothing sideways
      {5.0, -3.0, 45.0, 32.0, 0.0},   // no vertical thrust, no tilt to push with
  };
  for (const Case& c : cases) {
    const VECTOR3 a =
        limit_horizontal_accel(_V(c.a_h * 0.6, 7.0, c.a_h * 0.8), c.a_v, c.tilt_deg * RAD, c.a_max);
    EXPECT_NEAR(length(a), c.expect, 1e-9) << c.a_h << " " << c.a_v;
    EXPECT_EQ(a.y, 0.0);
    if (c.expect > 0.0) {
      EXPECT_NEAR(a.z / a.x, 0.8 / 0.6, 1e-9);  // direction kept
    }
  }
}

TEST(Divert, PropellantAndLeastDivertTime) {
  // Rocket equation: isp ln(m0 / m1).
  EXPECT_NEAR(propellant_delta_v_m_s(3250.0, 145000.0, 25000.0), 3250.0 * std::log(145.0 / 120.0), 1e-9);
  EXPECT_EQ(propellant_delta_v_m_s(3250.0, 145000.0, 0.0), 0.0);
  EXPECT_EQ(propellant_delta_v_m_s(3250.0, 1000.0, 2000.0), 0.0);  // more propellant than mass
  EXPECT_EQ(propellant_delta_v_m_s(0.0, 145000.0, 25000.0), 0.0);
  // Least time of a bounded double integrator to rest at 0 (bang-bang): from rest at x, 2 sqrt(x/a);
  // moving away at v from 0, v (1 + sqrt 2) / a; already braking onto 0, v / a. With a speed cap
  // below the bang-bang peak sqrt(a x + u^2/2) (u the speed towards 0): push to the cap, coast,
  // brake: from rest at 1000 m, a = 4, cap 40: 10 s + (1000 - 2 x 200) / 40 + 10 s = 35 s; moving
  // away at 10 m/s: 12.5 s and 187.5 m of push, 200 m of brake, 612.5 m of coast (15.3125 s).
  constexpr double no_cap = std::numeric_limits<double>::infinity();
  struct Axis {
    double x, v, a, cap, t;
  } axes[] = {{100.0, 0.0, 4.0, no_cap, 10.0},
              {0.0, 10.0, 2.0, no_cap, 10.0 * (1.0 + std::sqrt(2.0)) / 2.0},
              {25.0, -10.0, 2.0, no_cap, 5.0},
              {-100.0, 0.0, 4.0, no_cap, 10.0},
              {100.0, 0.0, 4.0, 40.0, 10.0},  // peak 20 m/s: the cap does not bind
              {1000.0, 0.0, 4.0, 40.0, 35.0},
              {-1000.0, 0.0, 4.0, 40.0, 35.0},
              {1000.0, 10.0, 4.0, 40.0, 12.5 + 15.3125 + 10.0}};
  for (const Axis& c : axes)
    EXPECT_NEAR(axis_min_time_s(c.x, c.v, c.a, c.cap), c.t, 1e-9) << c.x << " " << c.v;
  // The divert's: along and across the gap with the bound's share 1/sqrt 2 each, the slower decides.
  EXPECT_NEAR(bang_bang_divert_time_s(_V(100, 0, 0), _V(0, 0, 0), 4.0 * std::sqrt(2.0)), 10.0, 1e-9);
  EXPECT_NEAR(bang_bang_divert_time_s(_V(0, 0, 0), _V(0, 0, 0), 3.0), 0.0, 1e-12);
  EXPECT_TRUE(std::isfinite(bang_bang_divert_time_s(_V(100, 0, 0), _V(5, 0, 0), 0.0)));  // no bound
}

TEST(PoweredDescent, IgnitionIsAReachabilityTest) {
  struct Case {
    const char* what;
    double h_m;
    VECTOR3 vel, target;
    bool has_target, ignite;
  } cases[] = {
      {"above the ceiling", kx7::pd_max_ignite_height_m + 100.0, _V(0, -200, 0), _V(0, 0, 0), true, false},
      {"high and slow", 2500.0, _V(0, -80, 0), _V(0, 0, 0), true, false},
      // At 80 m/s the profile's speed is reached near 400 m of clearance, after the 3 s flip.
      {"low and fast", 500.0, _V(0, -80, 0), _V(0, 0, 0), true, true},
      {"touching", 0.5, _V(0, -5, 0), _V(0, 0, 0), false, true},
      // Far to the side low down: the divert needs its time now.
      {"far off low", 1200.0, _V(0, -60, 0), _V(900, 0, 0), true, true},
      {"far off, no target", 1200.0, _V(0, -60, 0), _V(900, 0, 0), false, false},
  };
  for (const Case& c : cases) {
    descent_input in = rocket(c.h_m, c.vel, c.target);
    in.has_target = c.has_target;
    EXPECT_EQ(descent_ignition(in), c.ignite) << c.what;
  }
}

TEST(PoweredDescent, DivertsTowardsThePadWithinItsLimits) {
  // 300 m east of the pad, 600 m up, 60 m/s down: thrust leans west, the level holds the profile.
  const descent_command c = powered_descent_law(rocket(600.0, _V(0, -60, 0), _V(-300, -600, 0)));
  EXPECT_TRUE(c.divert);
  EXPECT_LT(c.accel_m_s2.x, 0.0);
  EXPECT_NEAR(c.accel_m_s2.z, 0.0, 1e-9);
  const double tilt = std::atan2(std::hypot(c.accel_m_s2.x, c.accel_m_s2.z), c.accel_m_s2.y);
  EXPECT_LE(tilt, kx7::pd_tilt_max_deg * RAD + 1e-9);
  EXPECT_NEAR(length(c.thrust_dir), 1.0, 1e-12);
  // The level slews from the last one at its rate.
  EXPECT_NEAR(std::fabs(c.level - 0.3), std::min(kx7::pd_level_slew_1_s * 0.02, std::fabs(c.level - 0.3)),
              1e-12);
  // The cone holds the plan above the pad's edge: the plan's height is the clearance less the cone.
  EXPECT_NEAR(c.plan.plan_height_m, 600.0 - descent_cone_height_m(300.0), 1e-9);
}

TEST(PoweredDescent, OutOfReachLandsWhereItCanAndStaysFinite) {
  // Too little propellant for the divert: the drift is killed rather than the pad reached ...
  descent_input in = rocket(300.0, _V(6, -40, 0), _V(-2000, -300, 0));
  in.propellant_kg = 10000.0;
  const descent_command c = powered_descent_law(in);
  EXPECT_FALSE(c.divert);
  EXPECT_LT(c.delta_v_m_s, c.need_m_s);
  EXPECT_LT(c.accel_m_s2.x, 0.0);  // against the drift, not towards the far pad (which is west too)
  // Under way the divert goes on while the tank gives pd_divert_need_share of what it needs (the
  // count is conservative there) ...
  const double need_share = kx7::pd_divert_need_share;
  for (double share : {need_share - 0.01, need_share + 0.01, 1.01}) {
    descent_input near_in = in;
    near_in.propellant_kg = in.mass_kg * (1.0 - std::exp(-share * c.need_m_s / in.isp_m_s));
    const descent_command near_c = powered_descent_law(near_in);
    EXPECT_NEAR(near_c.delta_v_m_s / near_c.need_m_s, share, 1e-9);
    EXPECT_EQ(near_c.divert, share > need_share) << share;
  }
  // ... but never below the landing straight down with its reserve: over the pad, 300 m up, the count
  // is that landing, and the divert ends at pd_straight_reserve of it.
  descent_input over = rocket(300.0, _V(0, -40, 0), _V(0, -300, 0));
  const double straight = powered_descent_law(over).need_m_s;
  // (That reserve is what an out-of-reach verdict then says the landing needs.)
  EXPECT_NEAR(powered_descent_law(over).reserve_m_s, kx7::pd_straight_reserve * straight, 1e-9);
  for (double share : {kx7::pd_straight_reserve - 0.01, kx7::pd_straight_reserve + 0.01}) {
    over.propellant_kg = over.mass_kg * (1.0 - std::exp(-share * straight / over.isp_m_s));
    EXPECT_EQ(powered_descent_law(over).divert, share > kx7::pd_straight_reserve) << share;
  }
  // ... and no cone, only the hold of a drifting rocket: its clearance less 5 s per m/s beyond 1 m/s.
  EXPECT_NEAR(c.plan.plan_height_m, 300.0 - kx7::pd_drift_hold_s * (6.0 - kx7::pd_drift_free_m_s), 1e-9);
  // Degenerate inputs give finite commands: no mass, no thrust, no motion, nose down.
  descent_input z = rocket(0.0, _V(0, 0, 0));
  z.mass_kg = 0.0;
  z.thrust_max_n = 0.0;
  z.nose_dir = _V(0, -1, 0);
  z.simdt_s = 0.0;
  const descent_command d = powered_descent_law(z);
  EXPECT_TRUE(finite(d.thrust_dir) && finite(d.accel_m_s2) && std::isfinite(d.level));
  EXPECT_TRUE(std::isfinite(d.plan.t_go_s) && std::isfinite(d.plan.net_accel_m_s2));
  // Gear comes down low; the surfaces go off in the last metres.
  EXPECT_EQ(powered_descent_law(rocket(100.0, _V(0, -10, 0))).gear_state, 1);
  EXPECT_TRUE(powered_descent_law(rocket(1.0, _V(0, -1.5, 0))).aero_off);
}

TEST(DescentDisturbance, MeasuredBeyondThrustAndFiltered) {
  const double tau = kx7::pd_disturbance_time_s;
  // One frame: the velocity change over dt less the thrust's share, horizontal only, taken in with
  // the gain dt / (tau + dt); no frame leaves the estimate as it was.
  struct Case {
    VECTOR3 est, v0, v1, thrust;
    double dt;
    VECTOR3 want;
  } cases[] = {
      {_V(0, 0, 0), _V(0, 0, 0), _V(0.02, -1, 0), _V(0, 0, 0), 0.02, _V(0.02 / (tau + 0.02), 0, 0)},
      {_V(0, 0, 0), _V(5, -20, 5), _V(5.02, -20, 5), _V(1, 9, 0), 0.02, _V(0, 0, 0)},  // thrust did it all
      {_V(0.3, 0, -0.2), _V(0, 0, 0), _V(0, 0, 0), _V(0, 0, 0), 0.1, _V(0.3, 0, -0.2) * (tau / (tau + 0.1))},
      {_V(0.3, 0, -0.2), _V(1, 0, 1), _V(9, 9, 9), _V(0, 0, 0), 0.0, _V(0.3, 0, -0.2)},
  };
  for (const Case& c : cases) {
    const VECTOR3 e = filtered_disturbance_m_s2(c.est, c.v0, c.v1, c.thrust, c.dt);
    EXPECT_NEAR(e.x, c.want.x, 1e-12);
    EXPECT_EQ(e.y, 0.0);
    EXPECT_NEAR(e.z, c.want.z, 1e-12);
  }
  // A steady push is found within a few time constants at any frame length.
  for (double dt : {0.01, 0.05, 0.1}) {
    VECTOR3 e = _V(0, 0, 0), v = _V(0, 0, 0);
    for (double t = 0.0; t < 5.0 * tau; t += dt) {
      const VECTOR3 v1 = v + _V(0.4, 0, -0.3) * dt;
      e = filtered_disturbance_m_s2(e, v, v1, _V(0, 0, 0), dt);
      v = v1;
    }
    EXPECT_NEAR(e.x, 0.4, 0.01) << dt;
    EXPECT_NEAR(e.z, -0.3, 0.01) << dt;
  }
  // The tilt limit widens by the tilt that cancels the push, up to its own cap.
  const double low = descent_tilt_limit_rad(0.0);
  EXPECT_DOUBLE_EQ(descent_hold_tilt_limit_rad(0.0, 0.0, g0), low);
  EXPECT_NEAR(descent_hold_tilt_limit_rad(0.0, 0.1, g0), low + std::atan(0.1 / g0), 1e-12);
  EXPECT_DOUBLE_EQ(descent_hold_tilt_limit_rad(0.0, 5.0, g0), kx7::pd_tilt_hold_max_deg * RAD);
  EXPECT_DOUBLE_EQ(descent_hold_tilt_limit_rad(100.0, 5.0, g0), descent_tilt_limit_rad(100.0));
  EXPECT_DOUBLE_EQ(descent_hold_tilt_limit_rad(0.0, 0.1, 0.0), low);
}

// The final part flown in a point-mass model, the thrust acceleration as asked, a steady sideways push
// of 0.25 m/s^2 (a strong wind's drag on the body), from 80 m up over the pad: the estimate is
// measured frame by frame as on the rocket. With it the touchdown is on the centre; without it the
// feedback leaves a standing miss of about a metre and a half.
TEST(DescentDisturbance, FinalPartStandsAgainstASteadyPush) {
  auto fly = [](bool measure) {
    const VECTOR3 push = _V(0.2, 0, -0.15);
    VECTOR3 pos = _V(0, 80, 0), vel = _V(0, -12, 0), est = _V(0, 0, 0), last_vel = vel;
    VECTOR3 thrust = _V(0, g0, 0);
    const double dt = 0.02;
    for (int i = 0; i < 100000 && pos.y > 0.0; ++i) {
      descent_input in = rocket(pos.y, vel, _V(-pos.x, -pos.y, -pos.z));
      if (measure && i > 0)
        est = filtered_disturbance_m_s2(est, last_vel, vel, _V(thrust.x, 0, thrust.z), dt);
      in.disturbance_m_s2 = est;
      const descent_command c = powered_descent_law(in);
      thrust = c.accel_m_s2;
      last_vel = vel;
      vel += (thrust + push - _V(0, g0, 0)) * dt;
      pos += vel * dt;
    }
    return std::hypot(pos.x, pos.z);
  };
  const double with = fly(true), without = fly(false);
  EXPECT_LT(with, 0.2) << without;
  EXPECT_GT(without, 1.0) << with;
}

TEST(PreciseGlide, AimsAgainstTheWindsDrift) {
  // 10 m/s wind from the west carries the rocket east for the glide's time: (H - hand-over guess) /
  // descent speed; the aim moves west by that drift.
  glide_state s{};
  s.target_m = _V(1000, -8600, 0);
  s.groundspeed_m_s = _V(10, -80, 0);
  s.airspeed_m_s = _V(0, -80, 0);
  s.height_m = 8600.0;
  const double t = (8600.0 - kx7::glide_handover_guess_m) / 80.0;
  const VECTOR3 aim = glide_aim_m(s);
  EXPECT_NEAR(aim.x, 1000.0 - 10.0 * t, 1e-9);
  EXPECT_NEAR(aim.z, 0.0, 1e-12);
  // No wind: the aim is the target.
  s.groundspeed_m_s = s.airspeed_m_s;
  EXPECT_NEAR(glide_aim_m(s).x, 1000.0, 1e-12);
  // The glide never hands over on its own, and its nose goal is a unit vector, also falling still.
  s.airspeed_m_s = s.groundspeed_m_s = _V(0, 0, 0);
  const flyback_command c = precise_glide_law(s);
  EXPECT_FALSE(c.hand_over);
  EXPECT_NEAR(length(c.nose_goal), 1.0, 1e-9);
}

TEST(PreciseGlide, ShortGlideFliesTheSteeperAngle) {
  // High up (8 km over the pad) the glide covers (H - hand-over guess) x 0.47 through the air, 3.48 km
  // here. A target inside that keeps the flyback law's 45 degrees; one beyond it flies
  // glide_short_aoa_deg; the nose lies that far from the airflow (the turn about it keeps the angle). Falling
  // straight down (no airflow plane) keeps the flyback law's command.
  const double reach_m = (8000.0 - kx7::glide_handover_guess_m) * kx7::glide_high_lift_drag;
  struct row {
    double range_m;
    VECTOR3 airspeed_m_s;
    double aoa_deg;
  } rows[] = {{0.9 * reach_m, _V(30, -80, 0), kx7::aoa_high_deg},
              {1.1 * reach_m, _V(30, -80, 0), kx7::glide_short_aoa_deg},
              {1.1 * reach_m, _V(0, -80, 0), kx7::aoa_high_deg}};
  for (const row& r : rows) {
    glide_state s{};
    s.target_m = _V(r.range_m, -8000, 0);
    s.groundspeed_m_s = s.airspeed_m_s = r.airspeed_m_s;
    s.height_m = 8000.0;
    const flyback_command c = precise_glide_law(s);
    EXPECT_NEAR(c.aoa_cmd_rad * DEG, r.aoa_deg, 1e-9) << r.range_m;
    EXPECT_NEAR(length(c.nose_goal), 1.0, 1e-9);
    const VECTOR3 a = r.airspeed_m_s / length(r.airspeed_m_s);
    const double nose_from_airflow_deg = std::acos(std::clamp(dotp(c.nose_goal, a), -1.0, 1.0)) * DEG;
    EXPECT_NEAR(nose_from_airflow_deg, r.aoa_deg, 1e-6);
  }
}

}  // namespace
