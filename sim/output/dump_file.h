// The JSON state dump written to a file (--dump, and the dump events).
#pragma once

#include <string>

#include "sim/simulation.h"

namespace sim {

// Writes the simulation's dump whole or not at all; throws OutputError when it cannot.
void write_dump_file(Simulation& sim, const std::string& file);

}  // namespace sim
