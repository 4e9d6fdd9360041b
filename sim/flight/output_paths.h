// The checks of a run's output paths before it flies, so that a long flight never ends in a lost
// result nor writes over what it reads.
#pragma once

#include <string>
#include <vector>

#include "sim/flight/events.h"
#include "sim/flight/run_options.h"

namespace sim {

// Why file cannot be an output, without writing it; empty when it can. An output is a regular file,
// new or writable, in a folder that takes new files (it is replaced whole by a file made beside it),
// with a name its file system takes; or a writable character device (/dev/null, a terminal). A
// FIFO, a socket or a folder is refused: a FIFO would hold the run until something reads it.
std::string output_problem(const std::string& file);
bool writable(const std::string& file);  // output_problem(file) is empty

// Whether two paths name one file: by any name (./x, a/../x, a symbolic link) or a hard link.
bool names_same_file(const std::string& a, const std::string& b);

// Refuses (InputError) an output that is one of the inputs or an earlier output: a trace written
// over its own scenario, or a dump and a trace into one file, would destroy what the run reads or
// garble both. Event outputs may name one file more than once (a later save replaces an earlier
// one), but no input and no output of the run itself. Every output must pass output_problem.
void check_output_paths(const RunOptions& o, const std::vector<Event>& events);

// Event outputs are written relative to the current folder and must stay inside it or inside the
// events file's folder: a shared scenario and events pair cannot write elsewhere (a save copies the
// scenario's description verbatim) unless --event-outputs-anywhere allows it. Each output's folder
// is opened here and held in its events (Event::output_folder): the flight writes into the folder
// checked, even should a folder on the way be swapped for a link meanwhile. Throws InputError.
void confine_event_outputs(std::vector<Event>& events, const std::string& events_file);

}  // namespace sim
