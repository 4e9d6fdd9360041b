// The modules' own scenario lines: the first byte chooses the class, the rest are the lines of one
// vessel of it, read by its module. The vessel flies a few frames, is saved, and the save must load
// again; a malformed line may only end in a clear error.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/keep_modules.h"
#include "sim/simulation.h"

namespace {

const char* const kClasses[] = {"tarvon_kx7", "velk_pad", "dorrick"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  keep_modules_loaded();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string cls = kClasses[data[0] % 3];
  const std::string lines(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string text =
      "BEGIN_SHIPS\nV:" + cls + "\n  STATUS Landed Earth\n  POS 0 0\n" + lines + "\nEND\nEND_SHIPS\n";
  std::string saved;
  {
    sim::Simulation s;
    try {
      s.load_scenario_text(text, "fuzz.scn");
    } catch (const sim::InputError&) {
      return 0;
    }
    for (int i = 0; i < 3; ++i) s.step(0.05);
    saved = s.save_scenario_text();
  }
  sim::Simulation again;
  try {
    again.load_scenario_text(saved, "saved.scn");
  } catch (const sim::InputError& e) {
    std::fprintf(stderr, "the save does not load again: %s\n", e.what());
    __builtin_trap();
  }
  return 0;
}
