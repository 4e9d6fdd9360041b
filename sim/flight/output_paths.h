// The checks of a run's output paths before it flies, so that a long flight never ends in a lost
// result nor writes over what it reads.
#pragma once

#include <string>
#include <vector>

#include "sim/flight/events.h"
#include "sim/flight/run_options.h"

namespace sim {

// Whether a file can be written without writing it: an existing file must be writable, a new one
// needs a writable folder.
bool writable(const std::string& file);

// Refuses (InputError) an output that is one of the inputs or an earlier output: a trace written
// over its own scenario, or a dump and a trace into one file, would destroy what the run reads or
// garble both. Event outputs may name one file more than once (a later save replaces an earlier
// one), but no input and no output of the run itself.
void check_output_paths(const RunOptions& o, const std::vector<Event>& events);

// Event outputs are written relative to the current folder and must stay inside it or inside the
// events file's folder: a shared scenario and events pair cannot write elsewhere (a save copies the
// scenario's description verbatim) unless --event-outputs-anywhere allows it. Throws InputError.
void confine_event_outputs(const std::vector<Event>& events, const std::string& events_file);

}  // namespace sim
