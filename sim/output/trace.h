// The trace of a run: a CSV time series of the focus vessel, one row every --trace-every seconds.
#pragma once

#include <optional>
#include <ostream>

#include "sim/output/flight_phase.h"
#include "sim/world/world.h"

namespace sim {

// A point on a body's surface the trace measures against (longitude and latitude, degrees).
struct SurfacePoint {
  double lon_deg = 0.0, lat_deg = 0.0;
};

// The header line of the trace (without the line end).
extern const char* const kTraceHeader;

// One row of the trace: the vessel's state in surface terms at the world's present time, the
// target's position (empty cells without a target) and the flight phase.
void write_trace_row(std::ostream& os, const World& world, const HostVessel& v, FlightPhase phase,
                     const std::optional<SurfacePoint>& target);

}  // namespace sim
