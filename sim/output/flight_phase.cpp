#include "sim/output/flight_phase.h"

#include <cmath>

#include "sim/world/frames.h"

namespace sim {

FlightPhase next_flight_phase(FlightPhase before, const PhaseInputs& in) {
  using namespace phase_limits;
  if (in.attached) return FlightPhase::Attached;
  if (in.touched_down) return FlightPhase::Touchdown;
  if (in.ground_contact) return FlightPhase::Ground;
  if (!(in.main_level > main_on_level)) return FlightPhase::Glide;
  const bool upright = in.tilt_deg <= upright_tilt_deg && in.rate_deg_s <= steady_rate_deg_s;
  switch (before) {
    case FlightPhase::Attached:
    case FlightPhase::Ground:
    case FlightPhase::Ascent:
      return FlightPhase::Ascent;
    case FlightPhase::LandingBurn:
      return FlightPhase::LandingBurn;
    default:
      // Lit from a glide or during the flip.
      if (!upright) return FlightPhase::Flip;
      return in.vspeed_m_s > 0.0 && before == FlightPhase::Glide ? FlightPhase::Ascent
                                                                 : FlightPhase::LandingBurn;
  }
}

const char* phase_name(FlightPhase p) {
  switch (p) {
    case FlightPhase::Attached:
      return "attached";
    case FlightPhase::Ground:
      return "ground";
    case FlightPhase::Ascent:
      return "ascent";
    case FlightPhase::Glide:
      return "glide";
    case FlightPhase::Flip:
      return "flip";
    case FlightPhase::LandingBurn:
      return "landing burn";
    default:
      return "touchdown";
  }
}

PhaseInputs phase_inputs(const HostVessel& v) {
  PhaseInputs in;
  in.attached = v.parent() != nullptr;
  in.ground_contact = v.ground_contact;
  in.touched_down = v.touchdown_record.has_value();
  const HostThrusterGroup* main_group = v.group_of_type(THGROUP_MAIN);
  in.main_level = main_group != nullptr ? main_group->level() : 0.0;
  in.rate_deg_s = length(v.omega) * DEG;
  if (v.ref != nullptr) {
    // Every frame: the kept pitch and the vertical speed alone, not the whole sample.
    in.tilt_deg = 90.0 - vessel_pitch(v) * DEG;
    const VECTOR3 r = v.pos - v.ref->pos;
    const double r_len = length(r);
    if (r_len > 0.0) in.vspeed_m_s = dotp(groundspeed_global(v), r) / r_len;
  }
  return in;
}

}  // namespace sim
