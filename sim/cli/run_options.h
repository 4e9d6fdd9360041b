// The options of `orbhost run` and the two ways its command line is read: the command-line parser,
// and a short reading of plain lines that gives the same options without setting the parser up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/flight/run_options.h"

namespace sim {

// The options of a plain run line: "run", then the scenario and the options in any order, each
// option at most once, given as "--name value" or as one of the two flags, with every value (and
// the scenario) neither empty nor beginning with '-' or '[' nor naming a command. The parser reads
// such a line in just this way (the same conversions, the same check of the seed). Empty for any
// other line, and for a value that does not convert or a seed the check refuses: the parser reads
// those and answers or reports the error.
std::optional<RunOptions> read_plain_run_line(const std::vector<std::string>& args);

// The options the command-line parser reads from a run line (args[0] the program); throws the
// parser's error for a line it refuses, help and version requests included.
RunOptions parse_run_line(const std::vector<std::string>& args);

}  // namespace sim
