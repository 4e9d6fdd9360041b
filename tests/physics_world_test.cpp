// The world the modules stand in: landed vessels of the three classes resting on their touchdown
// points, and day and night following the date and the longitude.
#include <cmath>

#include "tests/physics_fixture.h"

namespace {

std::unique_ptr<sim::Simulation> landed(const std::string& cls, double lon, double lat,
                                        double mjd = 60000.5) {
  char block[256];
  std::snprintf(block, sizeof block, "V:%s\n  STATUS Landed Earth\n  POS %.6f %.6f\n  HEADING 40\nEND\n",
                cls.c_str(), lon, lat);
  return test_support::load(test_support::scenario(block, mjd));
}

double depth(const sim::HostVessel& v, const TOUCHDOWNVTX& td) {
  return v.ref->radius - length(v.pos + mul(v.rot, td.pos) - v.ref->pos);
}

TEST(Landed, EachClassStandsOnItsTouchdownPointsAndStaysPut) {
  for (const char* cls : {"tarvon_kx7", "velk_pad", "dorrick"}) {
    SCOPED_TRACE(cls);
    auto s = landed(cls, -80.675, 28.52);
    sim::HostVessel& v = *s->vessel("V");
    ASSERT_GE(v.touchdown.size(), 3u);
    EXPECT_TRUE(v.resting);
    EXPECT_TRUE(v.ground_contact);
    // The first three points (the feet) sit on the ground; no point is below it.
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_GE(depth(v, v.touchdown[i]), 0.0) << i;
      EXPECT_LT(depth(v, v.touchdown[i]), 1e-3) << i;
    }
    for (const TOUCHDOWNVTX& td : v.touchdown) EXPECT_LT(depth(v, td), 1e-3);
    const VECTOR3 up = unit(v.pos - v.ref->pos);
    if (std::string(cls) == "tarvon_kx7") {
      // The rocket stands nose up on its legs.
      EXPECT_GT(dotp(mul(v.rot, _V(0, 0, 1)), up), 1.0 - 1e-9);
    } else {
      EXPECT_GT(dotp(mul(v.rot, _V(0, 1, 0)), up), 1.0 - 1e-9);
    }
    const VECTOR3 start = tmul(sim::body_rotation(*v.ref, s->time()), v.pos - v.ref->pos);
    test_support::run_for(*s, 20.0, 0.05);
    EXPECT_TRUE(v.resting);
    EXPECT_TRUE(v.ground_contact);
    EXPECT_LT(dist(tmul(sim::body_rotation(*v.ref, s->time()), v.pos - v.ref->pos), start), 1e-4);
    EXPECT_FALSE(v.touchdown_record.has_value());
  }
}

// Elevation of the Sun (deg) seen from a vessel.
double sun_elevation(sim::Simulation& s, const sim::HostVessel& v) {
  const VECTOR3 up = unit(v.pos - v.ref->pos);
  const VECTOR3 to_sun = unit(s.body("Sun")->pos - v.pos);
  return std::asin(std::clamp(dotp(up, to_sun), -1.0, 1.0)) * DEG;
}

TEST(DayAndNight, SunFollowsTheDateAndTheLongitude) {
  // The Sun stands over longitude 180 - 360 frac(MJD) on the equator (no obliquity), so from
  // (lon, lat) its elevation is asin(cos lat cos(lon - lon_sun)).
  struct Case {
    double mjd, lon, lat;
  } cases[] = {{60000.5, 0, 0},  {60000.5, 90, 0},          {60000.5, 180, 0},          {60000.25, 90, 0},
               {60000.25, 0, 0}, {60000.0, -80.675, 28.52}, {60000.75, -80.675, 28.52}, {60001.6, 30, -45}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mjd << " " << c.lon << " " << c.lat);
    auto s = landed("dorrick", c.lon, c.lat, c.mjd);
    sim::HostVessel& pad = *s->vessel("V");
    const double lon_sun = 180.0 - 360.0 * (c.mjd - std::floor(c.mjd));
    const double want = std::asin(std::cos(c.lat * RAD) * std::cos((c.lon - lon_sun) * RAD)) * DEG;
    EXPECT_NEAR(sun_elevation(*s, pad), want, 0.05);
  }
  // At MJD 60000.5 the Sun stands over longitude 0 and moves west by 360 degrees per sidereal
  // period (86164.1 s): six hours later it stands over -90.25. A pad there sees it just below the
  // horizon at the start and overhead at the end.
  auto s = landed("dorrick", -90.2526, 0.0, 60000.5);
  sim::HostVessel& pad = *s->vessel("V");
  EXPECT_NEAR(sun_elevation(*s, pad), -0.2526, 0.05);  // just before sunrise
  test_support::run_for(*s, 21600.0, 10.0);
  EXPECT_NEAR(sun_elevation(*s, pad), 90.0, 0.1);
  EXPECT_NEAR(s->mjd(), 60000.75, 1e-9);
}

// The vessel interface answers the pitch without building the whole horizon frame; the answer is
// that of the full frame to the last bit, at the poles and straight up and down too.
// What a kept value is checked against before it is used again: every component compared as
// doubles compare (-0 equals 0, a NaN equals nothing), whichever component differs.
TEST(KeptValues, SameComparesEveryComponent) {
  const double nan = std::nan("");
  const MATRIX3 m = _M(1, -2, 3, 0.5, 0, -0.25, 7, 8, 9);
  EXPECT_TRUE(sim::same(m, m));
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    MATRIX3 other = m;
    double* c = &other.m11 + i;
    *c = std::nextafter(*c, 100.0);
    EXPECT_FALSE(sim::same(m, other));
    EXPECT_FALSE(sim::same(other, m));
    *c = nan;
    EXPECT_FALSE(sim::same(other, other));
  }
  MATRIX3 negative_zero = m;
  negative_zero.m22 = -0.0;
  EXPECT_TRUE(sim::same(m, negative_zero));
  const VECTOR3 v = _V(0.0, -1.5, 2.5);
  EXPECT_TRUE(sim::same(v, _V(-0.0, -1.5, 2.5)));
  for (const VECTOR3& w : {_V(1e-300, -1.5, 2.5), _V(0, -1.5000000001, 2.5), _V(0, -1.5, 2.5000000001)})
    EXPECT_FALSE(sim::same(v, w));
  EXPECT_FALSE(sim::same(_V(0, 0, nan), _V(0, 0, nan)));
}

// The body turns about its +y axis: its rotation is the general turn about k = (0, 1, 0) by the
// rotation angle, c I + (1 - c) k k^T - s [k]x (longitude grows towards east), to rounding; +y
// stays where it is, and the angular velocity is 2 pi / period along +y: a body point moves with
// crossp(r, omega) (the component cross product, as surface_velocity), checked by a central
// difference.
TEST(BodyRotation, IsTheTurnAboutPlusY) {
  sim::Body b("Turning");
  b.rot_period = 86164.1;
  b.rot_offset = 0.7;
  const VECTOR3 k = _V(0, 1, 0);
  for (double t : {0.0, 1000.0, 30000.0, 1e6}) {
    SCOPED_TRACE(t);
    const double a = sim::body_rotation_angle(b, t), c = std::cos(a), s = std::sin(a);
    const MATRIX3 kkt =
        _M(k.x * k.x, k.x * k.y, k.x * k.z, k.y * k.x, k.y * k.y, k.y * k.z, k.z * k.x, k.z * k.y, k.z * k.z);
    const MATRIX3 cross_k = _M(0, -k.z, k.y, k.z, 0, -k.x, -k.y, k.x, 0);
    const MATRIX3 r = sim::body_rotation(b, t);
    const double* got = &r.m11;
    const double* outer = &kkt.m11;
    const double* skew = &cross_k.m11;
    for (int i = 0; i < 9; ++i) {
      const double general = (i % 4 == 0 ? c : 0.0) + (1.0 - c) * outer[i] - s * skew[i];
      EXPECT_NEAR(got[i], general, 1e-15) << i;
    }
    const VECTOR3 y = mul(r, k);
    EXPECT_EQ(y.x, 0.0);
    EXPECT_EQ(y.y, 1.0);
    EXPECT_EQ(y.z, 0.0);
  }
  const VECTOR3 w = sim::body_omega(b);
  EXPECT_EQ(w.x, 0.0);
  EXPECT_DOUBLE_EQ(w.y, PI2 / b.rot_period);
  EXPECT_EQ(w.z, 0.0);
  const double t = 5000.0, dt = 1.0;
  const VECTOR3 p = _V(1, 2, 3);
  const VECTOR3 moved =
      (mul(sim::body_rotation(b, t + dt), p) - mul(sim::body_rotation(b, t - dt), p)) / (2 * dt);
  const VECTOR3 want = crossp(mul(sim::body_rotation(b, t), p), w);  // as surface_velocity
  EXPECT_NEAR(length(moved - want), 0.0, 1e-9);
}

TEST(VesselViews, PitchIsTheFullFramePitch) {
  physics_test::World w;
  struct Case {
    double lon, lat, alt, heading, pitch, bank;
  } cases[] = {{0, 0, 100, 0, 0, 0},    {-80.6, 28.6, 30000, 10, 45, -30}, {120, -60, 5, 270, -89.9, 170},
               {0, 90, 1000, 0, 30, 0}, {45, 89.9999, 10, 90, 90, 0},      {-170, 10, 8e6, 200, -20, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lon << " " << c.lat << " " << c.pitch);
    auto [v, iface] = w.add("V" + std::to_string(&c - cases), w.at(c.lon, c.lat, c.alt), nullptr);
    v->rot = mul(sim::horizon_basis(w.earth(), v->pos),
                 sim::attitude_from_hpb(c.heading * RAD, c.pitch * RAD, c.bank * RAD));
    double heading, pitch, bank;
    sim::hpb_from_attitude(sim::vessel_to_horizon(*v), heading, pitch, bank);
    EXPECT_EQ(iface->GetPitch(), pitch);
  }
}

// A resting vessel's global position is rounded anew as the planet turns it (about 3e-5 m far
// from the Sun), but it senses the atmosphere of its place, the same in every frame.
TEST(Landed, RestingVesselSensesTheAtmosphereOfItsPlace) {
  auto s = landed("dorrick", -80.675, 28.52);
  sim::HostVessel& pad = *s->vessel("V");
  s->step(0.02);
  const sim::Atmosphere first = pad.atm;
  const sim::Atmosphere at_place = sim::standard_atmosphere(length(pad.rest_pos_body) - pad.ref->radius);
  EXPECT_EQ(first.pressure, at_place.pressure);
  for (int i = 0; i < 200; ++i) {
    s->step(0.02);
    ASSERT_TRUE(pad.resting);
    EXPECT_EQ(pad.atm.pressure, first.pressure);
    EXPECT_EQ(pad.atm.density, first.density);
    EXPECT_NEAR(sim::altitude_meanrad(pad), length(pad.rest_pos_body) - pad.ref->radius, 1e-3);
  }
}

}  // namespace
