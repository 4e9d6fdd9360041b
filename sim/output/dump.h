// The JSON state dump: the world's time and log and every vessel's state, configuration and
// touchdown, as the runner writes it (--dump) and the tests read it.
#pragma once

#include <nlohmann/json.hpp>

#include "sim/world/world.h"

namespace sim {

nlohmann::json dump_world(const World& world);
// One vessel's object of the dump.
nlohmann::json dump_vessel(const World& world, const HostVessel& v);

}  // namespace sim
