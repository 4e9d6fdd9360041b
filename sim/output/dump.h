// The JSON state dump: the world's time and log and every vessel's state, configuration and
// touchdown, as the runner writes it (--dump) and the tests read it.
#pragma once

#include <nlohmann/json.hpp>

#include "sim/world/world.h"

namespace sim {

nlohmann::json dump_world(const World& world);
// One vessel's object of the dump.
nlohmann::json dump_vessel(const World& world, const HostVessel& v);

// The figures of a vessel's object that a summary line or a trace row shows, computed as the
// dump computes them (a figure may be non-finite; the dump shows it as null). Without a
// reference body the position, speeds and attitude are 0.
struct FlightFigures {
  const char* status = "flying";  // landed, flying, orbiting or attached
  double lon_deg = 0.0, lat_deg = 0.0;
  double alt_meanrad_m = 0.0, alt_ground_m = 0.0;
  double heading_deg = 0.0, pitch_deg = 0.0, bank_deg = 0.0;
  VECTOR3 groundspeed_horizon{0, 0, 0}, airspeed_horizon{0, 0, 0};  // m/s, horizon frame
  double mass_kg = 0.0;
};
FlightFigures flight_figures(const World& world, const HostVessel& v);

}  // namespace sim
