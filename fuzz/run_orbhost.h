// The command line run in this process, as a user would type it: the exit status, and what it wrote
// to standard error in err_text (standard output is dropped).
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "sim/cli/runner.h"

inline int run_orbhost(const std::vector<std::string>& args, std::string& err_text) {
  std::ostringstream out, err;
  const int rc = sim::orbhost_main(args, out, err);
  err_text = err.str();
  return rc;
}
