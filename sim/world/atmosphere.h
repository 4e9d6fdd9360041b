// The environment a vessel flies in: the standard atmosphere of a body and the scenario's wind.
#pragma once

#include <vector>

#include "sim/world/records.h"

namespace sim {

// One wind layer: altitude (m) and the wind towards east and north (m/s).
struct WindLayer {
  double alt, east, north;
};

// U.S. Standard Atmosphere 1976 at a geometric altitude (m) above mean radius, decaying smoothly
// to vacuum above 86 km. Below 0 m the sea-level layer is extended.
Atmosphere standard_atmosphere(double alt_m);

// Wind (east, 0, north) in m/s at an altitude: linear between layers, constant outside them.
VECTOR3 wind_at(const std::vector<WindLayer>& layers, double alt_m);

}  // namespace sim
