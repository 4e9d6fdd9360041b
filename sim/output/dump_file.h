// The JSON state dump written to a file (--dump, and the dump events).
#pragma once

#include <string>

#include "sim/world/world.h"

namespace sim {

// Writes the world's dump whole or not at all; throws OutputError when it cannot.
void write_dump_file(const World& world, const std::string& file);

}  // namespace sim
