// The flight phase the outputs mark (trace, replay, plot) and the angle of attack of the trace, as
// pure functions of what the host knows.
#include <gtest/gtest.h>

#include "sim/output/flight_phase.h"
#include "sim/output/flight_sample.h"

namespace {

using sim::FlightPhase;

struct phase_case {
  const char* what;
  FlightPhase before;
  sim::PhaseInputs in;  // attached, ground, touched down, main level, tilt, rate, vspeed
  FlightPhase after;
};

TEST(FlightPhase, FollowsTheFlightFromOutside) {
  const phase_case cases[] = {
      {"held by the mount", FlightPhase::Glide, {true, false, false, 1.0, 0, 0, 0}, FlightPhase::Attached},
      {"released under power: climbing",
       FlightPhase::Attached,
       {false, false, false, 1.0, 0, 0, 3},
       FlightPhase::Ascent},
      {"standing before any flight",
       FlightPhase::Glide,
       {false, true, false, 0, 0, 0, 0},
       FlightPhase::Ground},
      {"engines cut after the climb",
       FlightPhase::Ascent,
       {false, false, false, 0.0, 5, 0, 50},
       FlightPhase::Glide},
      {"belly first, engines off",
       FlightPhase::Glide,
       {false, false, false, 0.0, 90, 2, -60},
       FlightPhase::Glide},
      {"a level at the threshold is off",
       FlightPhase::Glide,
       {false, false, false, 0.01, 90, 2, -60},
       FlightPhase::Glide},
      {"engines lit while lying: the flip",
       FlightPhase::Glide,
       {false, false, false, 0.5, 80, 20, -150},
       FlightPhase::Flip},
      // Swinging through the vertical fast does not end the flip; standing upright and steady does.
      {"swing through the vertical",
       FlightPhase::Flip,
       {false, false, false, 0.6, 4, 30, -120},
       FlightPhase::Flip},
      {"upright and steady",
       FlightPhase::Flip,
       {false, false, false, 0.6, 9.9, 5.9, -40},
       FlightPhase::LandingBurn},
      {"tilted again in the burn",
       FlightPhase::LandingBurn,
       {false, false, false, 0.6, 30, 10, -30},
       FlightPhase::LandingBurn},
      {"lit while already upright and falling",
       FlightPhase::Glide,
       {false, false, false, 0.6, 2, 1, -80},
       FlightPhase::LandingBurn},
      {"engines off in the burn",
       FlightPhase::LandingBurn,
       {false, false, false, 0.0, 1, 1, -5},
       FlightPhase::Glide},
      {"first contact after flying",
       FlightPhase::LandingBurn,
       {false, true, true, 0.7, 0, 0, -2},
       FlightPhase::Touchdown},
      {"a bounce keeps the touchdown",
       FlightPhase::Touchdown,
       {false, false, true, 0.0, 3, 4, 1},
       FlightPhase::Touchdown},
  };
  for (const phase_case& c : cases)
    EXPECT_EQ(sim::next_flight_phase(c.before, c.in), c.after)
        << c.what << ": got " << sim::phase_name(sim::next_flight_phase(c.before, c.in));
}

// The angle between the nose and the motion through the air (east, up, north components).
TEST(AngleOfAttack, BetweenNoseAndAirspeed) {
  struct aoa_case {
    VECTOR3 nose, air;
    double deg;
  } cases[] = {
      {{0, 0, 1}, {0, 0, 50}, 0.0},     // nose first
      {{0, 0, 1}, {0, -60, 0}, 90.0},   // lying, falling: belly first
      {{0, 1, 0}, {0, -60, 0}, 180.0},  // standing on its tail, falling: tail first
      {{0, 1, 0}, {60, 60, 0}, 45.0},   // climbing upright, drifting as fast as it climbs
      {{0, 2, 0}, {0, 1e-3, 0}, 0.0},   // the nose's length does not matter
      {{0, 1, 0}, {0, 0, 0}, 0.0},      // still air: no angle, no division by zero
      {{0, 0, 0}, {1, 0, 0}, 0.0},      // no nose direction: guarded the same way
  };
  for (const aoa_case& c : cases) EXPECT_NEAR(sim::angle_of_attack_deg(c.nose, c.air), c.deg, 1e-9) << c.deg;
}

}  // namespace
