// The trace of a run: a CSV time series of the focus vessel, one row every --trace-every seconds.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "sim/output/flight_phase.h"
#include "sim/world/world.h"

namespace sim {

// A point on a body's surface the trace measures against (longitude and latitude, degrees).
struct SurfacePoint {
  double lon_deg = 0.0, lat_deg = 0.0;
};

// The header line of the trace (without the line end).
extern const char* const kTraceHeader;

// The header of a trace of this world: kTraceHeader, and in turbulence the gust's columns after it
// (gust_east, gust_up, gust_north, m/s).
std::string trace_header(const World& world);

// One row of the trace: the vessel's state in surface terms at the world's present time, the
// target's position (empty cells without a target) and the flight phase; in turbulence the gust the
// vessel flies through.
void write_trace_row(std::ostream& os, const World& world, const HostVessel& v, FlightPhase phase,
                     const std::optional<SurfacePoint>& target);

}  // namespace sim
