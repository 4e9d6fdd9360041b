// The arithmetic of the two attitude rate controllers, alone, against worked cases.
#include <gtest/gtest.h>

#include <cmath>

#include "tarvon_kx7/control/control_laws.h"
#include "tarvon_kx7/guidance/guidance_laws.h"

namespace {

// A rocket of 200 t at rest at 1000 m, engines off, 0.02 s steps. Capabilities of the attitude
// groups: 1e6 N m in pitch and yaw both ways, 2e5 N m in roll.
attitude_state resting_state(const VECTOR3& goal) {
  attitude_state s{};
  s.goal = goal;
  s.alt_mean_m = 1000.0;
  s.mass_kg = 200000.0;
  s.simdt_s = 0.02;
  const double caps[6] = {1e6, 1e6, 2e5, 2e5, 1e6, 1e6};
  for (int i = 0; i < 6; ++i) s.torque_cap_nm[i] = caps[i];
  s.tvc_thrust_n = 600000.0;
  return s;
}

// Rate change of one full command in one step: C / (I m) dt.
double accel(double cap_nm, double inertia_m2) { return cap_nm / (inertia_m2 * 200000.0) * 0.02; }

TEST(AttitudeRateLimit, RulesInOrder) {
  struct Case {
    bool skydive;
    double alt_m, level;
    int landing_burn;
    double want_deg_s;
  } cases[] = {
      {false, 1000.0, 0.0, 0, 10.0},  {true, 1000.0, 0.0, 0, 10.0},  // always
      {false, 50000.0, 0.0, 0, 10.0},                                // not above 50 km
      {false, 50001.0, 0.0, 0, 5.0},  {true, 60000.0, 0.0, 0, 5.0},  // high up
      {false, 1000.0, 0.5, 0, 22.5},  {true, 1000.0, 0.5, 0, 30.0},  // engines burning
      {false, 60000.0, 1.0, 0, 45.0},                                // burning wins over height
      {false, 1000.0, 0.5, 1, 60.0},  {true, 1000.0, 0.5, 1, 30.0},  // landing burn: nose only
      {false, 1000.0, 0.0, 2, 10.0},                                 // only exactly 1 counts
  };
  for (const Case& c : cases)
    EXPECT_NEAR(attitude_rate_limit_rad_s(c.skydive, c.alt_m, c.level, c.landing_burn), c.want_deg_s * RAD,
                1e-12)
        << c.skydive << " " << c.alt_m << " " << c.level << " " << c.landing_burn;
}

TEST(AttitudeCapability, GroupsOrGimbalByLevel) {
  const double caps[6] = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  const attitude_capability g = attitude_capability_nm(caps, 0.0, 600000.0);
  EXPECT_EQ(g.pitch_pos, 1.0);
  EXPECT_EQ(g.pitch_neg, -2.0);
  EXPECT_EQ(g.roll_pos, 4.0);  // BANKRIGHT
  EXPECT_EQ(g.roll_neg, -3.0);
  EXPECT_EQ(g.yaw_pos, 5.0);
  EXPECT_EQ(g.yaw_neg, -6.0);
  // Engines at 0.5: 16.7 m x 600 kN x 0.5 in pitch and yaw, 2 x 0.889408 m x 600 kN x 0.5 in roll.
  const attitude_capability b = attitude_capability_nm(caps, 0.5, 600000.0);
  EXPECT_NEAR(b.pitch_pos, 5.01e6, 1e-3);
  EXPECT_NEAR(b.yaw_neg, -5.01e6, 1e-3);
  EXPECT_NEAR(b.roll_pos, 533644.8, 1e-3);
  EXPECT_NEAR(b.roll_neg, -533644.8, 1e-3);
  EXPECT_EQ(attitude_step_accel_rad_s(1e6, 100.0, 0.0, 0.02), 0.0);  // no mass: no figure
}

TEST(PointNoseLaw, TargetNinetyDegreesRight) {
  // All the error is yaw: the axis is (0, -1), the wanted rate the 10 deg/s limit.
  const attitude_command c = point_nose_law(resting_state(_V(1, 0, 0)));
  const double u = std::min(1.0, 10.0 * RAD / accel(1e6, 100.0));
  EXPECT_EQ(c.yaw_left, 0.0);
  EXPECT_NEAR(c.yaw_right, u, 1e-12);
  EXPECT_NEAR(c.ctrl_yaw, -u, 1e-12);
  EXPECT_EQ(c.pitch_up, 0.0);
  EXPECT_EQ(c.pitch_down, 0.0);
  EXPECT_EQ(c.ctrl_pitch, 0.0);
  EXPECT_FALSE(c.bank_set);
}

TEST(PointNoseLaw, WantedRateAndWeighting) {
  // 10 degrees of pitch error up (goal towards +y). Below 50 km the wanted rate is the error itself,
  // limited to 10 deg/s; from 50 km up it is 0.3 of it. A capability of 2e8 N m gives a step
  // acceleration of 0.2 rad/s, so the command is the wanted rate over 0.2.
  const VECTOR3 goal = _V(0, std::sin(10.0 * RAD), std::cos(10.0 * RAD));
  struct Case {
    double alt_m, want_rate_deg_s;
  } cases[] = {{1000.0, 10.0}, {50000.0, 3.0}, {60000.0, 3.0}};
  for (const Case& k : cases) {
    attitude_state s = resting_state(goal);
    s.alt_mean_m = k.alt_m;
    s.torque_cap_nm[0] = 2e8;
    const attitude_command c = point_nose_law(s);
    EXPECT_NEAR(c.ctrl_pitch, k.want_rate_deg_s * RAD / 0.2, 1e-9) << k.alt_m;
    EXPECT_NEAR(c.pitch_up, c.ctrl_pitch, 1e-15);
  }

  // A goal 5 degrees off the nose towards (-0.8, 0.6): the axis is (0.6, 0.8), so the errors are
  // 0.6 r and 0.8 r and each is weighted by its share: commands 0.36 r / a and 0.64 r / a.
  const double off = 5.0 * RAD;
  attitude_state s = resting_state(_V(-0.8 * std::sin(off), 0.6 * std::sin(off), std::cos(off)));
  s.torque_cap_nm[0] = s.torque_cap_nm[4] = 2e8;
  const attitude_command c = point_nose_law(s);
  EXPECT_NEAR(c.ctrl_pitch, 0.36 * off / 0.2, 1e-9);
  EXPECT_NEAR(c.ctrl_yaw, 0.64 * off / 0.2, 1e-9);
  EXPECT_NEAR(c.yaw_left, c.ctrl_yaw, 1e-15);

  // Straight ahead there is no axis: both channels off, whatever the rates.
  s = resting_state(_V(0, 0, 1));
  s.omega_rad_s = _V(-0.03, 0.04, 0.0);
  const attitude_command none = point_nose_law(s);
  EXPECT_EQ(none.ctrl_pitch, 0.0);
  EXPECT_EQ(none.ctrl_yaw, 0.0);
  EXPECT_EQ(none.pitch_up + none.pitch_down + none.yaw_left + none.yaw_right, 0.0);
}

TEST(PointNoseLaw, SmallCommandsAndBadGoals) {
  // A pitch command of 0.09 is dropped; 0.11 stays.
  for (double want : {0.09, 0.11}) {
    attitude_state s = resting_state(_V(0, std::sin(1.0 * RAD), std::cos(1.0 * RAD)));
    s.torque_cap_nm[0] = 1.0 * RAD / (want * 0.02) * 100.0 * 200000.0;  // a(P+) = 1 deg/s / want
    const attitude_command c = point_nose_law(s);
    EXPECT_NEAR(c.ctrl_pitch, want < 0.1 ? 0.0 : want, 1e-9);
  }
  // A goal without length leaves everything off and the goal as it was.
  const attitude_command z = point_nose_law(resting_state(_V(0, 0, 0)));
  EXPECT_EQ(z.pitch_up + z.pitch_down + z.yaw_left + z.yaw_right, 0.0);
  EXPECT_EQ(z.goal.z, 0.0);
  // The goal comes back normalised.
  const attitude_command n = point_nose_law(resting_state(_V(0, 3, 4)));
  EXPECT_NEAR(length(n.goal), 1.0, 1e-15);
}

TEST(SkydiveAttitudeLaw, BellyFirstHoldsStill) {
  attitude_state s = resting_state(_V(0, 0, 1));
  s.groundspeed_m_s = _V(0, -50, 0);  // falling straight along -y: belly into the motion
  s.skydive_land = 1;
  const attitude_command c = hold_skydive_attitude_law(s);
  EXPECT_TRUE(c.roll_ref_set);
  EXPECT_NEAR(c.roll_ref.y, 1.0, 1e-15);
  EXPECT_EQ(c.ctrl_pitch, 0.0);
  EXPECT_EQ(c.ctrl_yaw, 0.0);
  EXPECT_EQ(c.ctrl_bank, 0.0);
  EXPECT_EQ(c.gimbal_bank, 0.0);
}

TEST(SkydiveAttitudeLaw, SharedLimitFactor) {
  // Falling belly-first (motion along -y). A goal 50 degrees towards +y from the motion's normal
  // plane and 26.67 degrees to the left: pitch angle acos(-d.y) - 90 deg = 50 deg, yaw angle
  // -atan2(d.x, d.z) = 26.67 deg. Wishes 0.4 x 50 = 20 and 0.3 x 26.67 = 8 deg/s against a 10 deg/s
  // limit: f = 0.5 limits pitch to 10 and yaw, though within the limit itself, to 4 deg/s. Step
  // accelerations 0.2 rad/s in pitch and 0.1 rad/s in yaw keep both commands in range.
  const double yaw = 8.0 / 0.3 * RAD, rho = std::sin(40.0 * RAD);
  attitude_state s = resting_state(_V(-rho * std::sin(yaw), std::cos(40.0 * RAD), rho * std::cos(yaw)));
  s.groundspeed_m_s = _V(0, -60, 0);
  s.torque_cap_nm[0] = 2e8;
  s.torque_cap_nm[4] = 1e8;
  const attitude_command c = hold_skydive_attitude_law(s);
  EXPECT_NEAR(c.ctrl_pitch, 10.0 * RAD / 0.2, 1e-9);
  EXPECT_NEAR(c.ctrl_yaw, 4.0 * RAD / 0.1, 1e-9);
  EXPECT_EQ(c.ctrl_bank, 0.0);
}

TEST(SkydiveAttitudeLaw, ThresholdsAndThrusterShares) {
  // Saturated pitch: with skydive_land 1 only the flaps act; with 2 the thrusters fire at the command.
  attitude_state s = resting_state(_V(0, 0, 1));
  s.groundspeed_m_s = _V(0, -50, 0);
  s.omega_rad_s = _V(-1.0, -1.0, 0.0);  // large rate errors in pitch and yaw: saturated, positive
  s.skydive_land = 1;
  attitude_command c = hold_skydive_attitude_law(s);
  EXPECT_EQ(c.ctrl_pitch, 1.0);
  EXPECT_EQ(c.pitch_up, 0.0);
  EXPECT_EQ(c.ctrl_yaw, 1.0);
  EXPECT_EQ(c.yaw_left, 0.0);
  s.skydive_land = 2;
  c = hold_skydive_attitude_law(s);
  EXPECT_EQ(c.pitch_up, 1.0);
  EXPECT_EQ(c.yaw_left, 0.2);

  // Command sizes around the thresholds, made from a rate error of one step acceleration times u:
  // pitch drops 0.09, yaw drops 0.35, roll keeps 0.35; pitch thrusters only from 0.5 on.
  struct Case {
    double u;
    double want_pitch, want_pitch_level, want_yaw, want_roll;
  } cases[] = {
      {0.09, 0.0, 0.0, 0.0, 0.0},
      {0.35, 0.35, 0.0, 0.0, 0.35},
      {0.6, 0.6, 0.6, 0.6, 0.6},
  };
  for (const Case& k : cases) {
    attitude_state t = resting_state(_V(0, 0, 1));
    t.groundspeed_m_s = _V(0, -50, 0);
    t.skydive_land = 2;
    t.omega_rad_s = _V(-k.u * accel(1e6, 100.0), -k.u * accel(1e6, 100.0), -k.u * accel(2e5, 12.0));
    const attitude_command r = hold_skydive_attitude_law(t);
    EXPECT_NEAR(r.ctrl_pitch, k.want_pitch, 1e-9) << k.u;
    EXPECT_NEAR(r.pitch_up, k.want_pitch_level, 1e-9) << k.u;
    EXPECT_NEAR(r.ctrl_yaw, k.want_yaw, 1e-9) << k.u;
    EXPECT_EQ(r.yaw_left, 0.0) << k.u;  // yaw thrusters only when saturated
    // A positive roll error (omega.z below the wanted 0) asks for a bank right: negative bank
    // demand to the flaps and to the engines alike.
    EXPECT_NEAR(r.ctrl_bank, -k.want_roll, 1e-9) << k.u;
    EXPECT_NEAR(r.gimbal_bank, -k.want_roll, 1e-9) << k.u;
  }
}

TEST(SkydiveAttitudeLaw, NoRollReferenceWithoutSidewaysMotion) {
  // Motion straight along the nose: no roll reference, bank demands 0, yaw still acts.
  attitude_state s = resting_state(_V(-1, 0, 1));
  s.groundspeed_m_s = _V(0, 0, -80);
  s.omega_rad_s = _V(0, 0, 0.5);
  const attitude_command c = hold_skydive_attitude_law(s);
  EXPECT_FALSE(c.roll_ref_set);
  EXPECT_EQ(c.ctrl_bank, 0.0);
  EXPECT_EQ(c.gimbal_bank, 0.0);
  EXPECT_GT(c.ctrl_yaw, 0.0);
  // No motion at all: nothing non-finite, no pitch reference.
  s.groundspeed_m_s = _V(0, 0, 0);
  const attitude_command r = hold_skydive_attitude_law(s);
  EXPECT_TRUE(std::isfinite(r.ctrl_pitch));
  EXPECT_EQ(r.ctrl_pitch, 0.0);
}

}  // namespace

namespace {

// With the engines burning, the bank demand of the skydive attitude goes to thrust vector control.
// Its torque about z must turn the rocket towards the roll reference: a positive roll error (omega.z
// should grow: +y turning towards +x) needs a positive torque.z. Torque of a force F at r in the
// host's left-handed frame: F x r, z component F.x r.y - F.y r.x.
TEST(SkydiveAttitudeLaw, PitchFollowsEachGoalWhateverCameBefore) {
  // Falling belly-first along -y with the goal pitched a towards +y: acos(-sin a) - acos(0) = a.
  // The wish 0.4 a stays under the 10 deg/s limit up to 25 deg, and a step acceleration of
  // 0.2 rad/s makes the command 0.4 a / 0.2 = 2 a. Six goals, more than the angles the law keeps,
  // visited forwards, backwards and forwards again: each gets its own command every time.
  const double angles_deg[6] = {5.0, 8.0, 11.0, 14.0, 17.0, 20.0};
  const int order[18] = {0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 5};
  for (int k : order) {
    const double a = angles_deg[k] * RAD;
    attitude_state s = resting_state(_V(0, std::sin(a), std::cos(a)));
    s.groundspeed_m_s = _V(0, -60, 0);
    s.torque_cap_nm[0] = 2e8;
    EXPECT_NEAR(hold_skydive_attitude_law(s).ctrl_pitch, 2.0 * a, 1e-9) << angles_deg[k] << " deg";
  }
}

TEST(SkydiveAttitudeLaw, EngineBankTurnsTowardsTheRollReference) {
  const double r = 1.027 * std::sin(60.0 * RAD);
  const VECTOR3 engine_pos[3] = {{0, 1.027, -16.7}, {-r, -0.5135, -16.7}, {r, -0.5135, -16.7}};
  for (double omega_z : {-0.3, 0.3}) {
    attitude_state s = resting_state(_V(0, 0, 1));
    s.groundspeed_m_s = _V(0, -50, 0);  // roll reference: no roll wanted
    s.omega_rad_s = _V(0, 0, omega_z);  // so the roll error is -omega_z
    s.main_level = 1.0;
    s.skydive_land = 2;
    const attitude_command c = hold_skydive_attitude_law(s);
    ASSERT_NE(c.gimbal_bank, 0.0);
    const double demand[3] = {0.0, c.gimbal_bank, 0.0};
    const tvc_solution tvc = tvc_law(demand, 1.0, 3, 2000000.0, 600000.0, 300000.0);
    double torque_z = 0.0;
    for (int i = 0; i < 3; ++i) {
      const VECTOR3 f = tvc.engine[i].thrust_n;
      torque_z += f.x * engine_pos[i].y - f.y * engine_pos[i].x;
    }
    EXPECT_GT(torque_z * -omega_z, 0.0) << "omega.z " << omega_z << " bank " << c.gimbal_bank;
    EXPECT_EQ(c.ctrl_bank, c.gimbal_bank);  // flaps and engines turn the same way
  }
}

}  // namespace
