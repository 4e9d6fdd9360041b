// One run of a scenario with its outputs, as `orbhost run` flies it: the options checked, every
// output checked before the flight, the flight with its progress lines, the trace and the replay
// taken as it goes, and the outputs and the summary at the end.
#pragma once

#include <ostream>

#include "sim/flight/run_options.h"

namespace sim {

// Returns the exit status: 0 success, 2 bad input (reported on err), 1 a failure of the flight
// or of an output (reported on err). Throws what it does not report (InputError, OutputError, ...).
int run_scenario(const RunOptions& o, std::ostream& out, std::ostream& err);

}  // namespace sim
