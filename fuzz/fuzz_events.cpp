// Scripted input as a user meets it: the input is an events file, applied through the command line
// to a small world (a rocket in flight and a landing pad) for a few frames: keys, holds, typing into
// the input box, focus, navigation modes, HUDs, saves and dumps into a temporary folder, which is the
// current folder of the process. Bad input must end in exit status 2 with a message naming the
// events file; an event output that cannot be written (status 1) must say so; every save written must
// load again. Anything else stops the fuzzer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz/keep_modules.h"
#include "fuzz/run_orbhost.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kWorld =
    "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 60000.5\nEND_ENVIRONMENT\n"
    "BEGIN_FOCUS\n  Ship KX7\nEND_FOCUS\n"
    "BEGIN_SHIPS\n"
    "KX7:tarvon_kx7\n  STATUS Flying Earth\n  POS -80.675 28.52\n  ALT 300\n  ATT 0 90 0\n"
    "  GSPEED 0 -20 0\n  TGT Pad\nEND\n"
    "Pad:dorrick\n  STATUS Landed Earth\n  POS -80.676 28.52\n  HEADING 0\nEND\n"
    "END_SHIPS\n";

// A folder of this process, its current folder while it runs, removed at exit.
struct WorkDir {
  WorkDir() : path(fs::temp_directory_path() / ("orbhost_fuzz_events_" + std::to_string(::getpid()))) {
    fs::create_directories(path);
    fs::current_path(path);
    std::ofstream("world.scn", std::ios::binary) << kWorld;
  }
  ~WorkDir() {
    std::error_code ec;
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(path, ec);
  }
  fs::path path;
};

const WorkDir* work = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  keep_modules_loaded();
  static const WorkDir dir;
  work = &dir;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // What earlier inputs wrote goes first (the world and the events file are rewritten).
  for (const auto& e : fs::directory_iterator(work->path)) fs::remove_all(e.path());
  std::ofstream("world.scn", std::ios::binary) << kWorld;
  std::ofstream("in.events", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::string err;
  const int rc = run_orbhost({"orbhost", "run", "world.scn", "--events", "in.events", "--duration", "0.5",
                              "--dt", "0.05", "--quiet"},
                             err);
  if (rc == 2) {
    if (err.find("in.events") == std::string::npos) {
      std::fprintf(stderr, "bad events without the file named: %s\n", err.c_str());
      std::abort();
    }
    return 0;
  }
  if (rc != 0 && !(rc == 1 && err.find(": cannot write ") != std::string::npos)) {
    std::fprintf(stderr, "run ended with status %d: %s\n", rc, err.c_str());
    std::abort();
  }
  // Every save written loads again.
  for (const auto& e : fs::recursive_directory_iterator(work->path)) {
    if (!e.is_regular_file() || e.path().filename() == "world.scn" || e.path().filename() == "in.events")
      continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string head(11, '\0');
    in.read(head.data(), 11);
    if (head != "BEGIN_DESC\n") continue;  // a dump or a picture
    if (run_orbhost({"orbhost", "run", e.path().string(), "--duration", "0", "--quiet"}, err) != 0) {
      std::fprintf(stderr, "the save %s does not load again: %s\n", e.path().c_str(), err.c_str());
      std::abort();
    }
  }
  return 0;
}
