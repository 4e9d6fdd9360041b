// The phase of a flight as the host sees it from outside the vessel: held by a parent, standing on
// the ground, climbing under power, gliding with the main engines off, turning upright with them
// lit (the flip, where the engines take over from the aerodynamic surfaces), the landing burn, and
// after the touchdown. The outputs mark where it changes (trace column, replay timeline, plot).
#pragma once

#include "sim/world/records.h"

namespace sim {

enum class FlightPhase { Attached, Ground, Ascent, Glide, Flip, LandingBurn, Touchdown };

// What the phase is decided from, all of it the host's own records of the vessel.
struct PhaseInputs {
  bool attached = false;
  bool ground_contact = false;
  bool touched_down = false;  // a touchdown after being airborne is on record
  double main_level = 0.0;    // mean level of the main thruster group
  double tilt_deg = 0.0;      // between the vessel's +z axis and the local vertical
  double rate_deg_s = 0.0;    // magnitude of the angular velocity
  double vspeed_m_s = 0.0;    // up positive
};

namespace phase_limits {
constexpr double main_on_level = 0.01;     // main group level above which the engines count as lit
constexpr double upright_tilt_deg = 10.0;  // tilt under which the vessel counts as upright ...
constexpr double steady_rate_deg_s = 6.0;  // ... once it turns slower than this
}  // namespace phase_limits

// The phase after one frame, from the phase before it: the flip ends only once the vessel stands
// upright and steady (a swing through the vertical does not end it), and a landing burn or ascent
// lasts while the engines burn.
FlightPhase next_flight_phase(FlightPhase before, const PhaseInputs& in);

// Lower-case name: attached, ground, ascent, glide, flip, landing burn, touchdown.
const char* phase_name(FlightPhase p);

// The inputs from the vessel's records.
PhaseInputs phase_inputs(const HostVessel& v);

}  // namespace sim
