// The scenario loader as a user meets it: the input is a scenario file, flown for a few frames
// through the command line with a save, and the save loaded again. Bad input must end in exit
// status 2 with a message; anything else but a clean run (a crash, a sanitizer report, an internal
// failure, a save that does not load) stops the fuzzer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz/keep_modules.h"
#include "fuzz/run_orbhost.h"

namespace {

// A folder of this process for the scenario and its save, removed at exit.
struct WorkDir {
  WorkDir()
      : path(std::filesystem::temp_directory_path() /
             ("orbhost_fuzz_scenario_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~WorkDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

const std::filesystem::path& work_dir() {
  static const WorkDir dir;
  return dir.path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  keep_modules_loaded();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string scn = (work_dir() / "in.scn").string();
  const std::string saved = (work_dir() / "saved.scn").string();
  std::ofstream(scn, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::filesystem::remove(saved);
  std::string err;
  const int rc = run_orbhost(
      {"orbhost", "run", scn, "--duration", "0.1", "--dt", "0.05", "--quiet", "--save", saved}, err);
  if (rc == 2) return 0;
  if (rc != 0) {
    std::fprintf(stderr, "run ended with status %d: %s\n", rc, err.c_str());
    std::abort();
  }
  const int rc2 = run_orbhost({"orbhost", "run", saved, "--duration", "0", "--quiet"}, err);
  if (rc2 != 0) {
    std::fprintf(stderr, "the save does not load again (status %d): %s\n", rc2, err.c_str());
    std::abort();
  }
  return 0;
}
