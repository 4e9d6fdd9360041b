// The lines a run ends with: the focus vessel's state and its touchdown.
#pragma once

#include <ostream>

#include "sim/world/world.h"

namespace sim {

// "summary: t=... vessel=... status=... alt=... m ..." and "touchdown: ..." (or "touchdown: none");
// nothing without a focus vessel.
void print_run_summary(const World& world, std::ostream& out);

}  // namespace sim
