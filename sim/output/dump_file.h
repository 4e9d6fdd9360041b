// The JSON state dump written to a file (--dump, and the dump events).
#pragma once

#include <string>

#include "sim/output/atomic_file.h"
#include "sim/world/world.h"

namespace sim {

// Writes the world's dump whole or not at all (into the held folder when one is given); throws
// OutputError when it cannot.
void write_dump_file(const World& world, const std::string& file, const HeldFolder* held = nullptr);

}  // namespace sim
