// A scratch folder and an in-process run of the command line, for tests that drive orbhost as a
// user does: write the input files, run the command, read its status, terminal output and files.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/cli/runner.h"

namespace test_support {

// A folder of its own under the temporary folder (named by the test and the process), emptied at
// the start and removed at the end.
struct ScratchDir {
  explicit ScratchDir(const std::string& prefix)
      : path(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() { std::filesystem::remove_all(path); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Writes NAME (folders created as needed) and gives its path.
  std::string file(const std::string& name, const std::string& text = "") const {
    std::filesystem::create_directories((path / name).parent_path());
    std::ofstream(path / name, std::ios::binary) << text;
    return (path / name).string();
  }
  std::string at(const std::string& name) const { return (path / name).string(); }
  // The names in the folder, temporary files included, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::filesystem::path path;
};

struct CliResult {
  int rc;
  std::string out, err;
};

// `orbhost ARGS...` run in this process, as main() runs it.
inline CliResult run_orbhost(std::vector<std::string> args) {
  args.insert(args.begin(), "orbhost");
  std::ostringstream out, err;
  const int rc = sim::orbhost_main(args, out, err);
  return {rc, out.str(), err.str()};
}

// The whole of a file, as bytes (empty when it cannot be read).
inline std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

// A vessel of the probe class flying 1 km up: the smallest scenario the host runs.
inline const std::string kProbeVessel = "A:probe_vessel\n  STATUS Flying Earth\n  POS 0 0\n  ALT 1000\nEND\n";

}  // namespace test_support
