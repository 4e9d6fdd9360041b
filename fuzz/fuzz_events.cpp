// The events parser: any text is a list of events or an error naming the file and line.
#include <cstdint>
#include <string_view>

#include "sim/cli/events.h"
#include "sim/simulation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto events =
        sim::parse_events(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.events");
    for (const sim::Event& e : events)
      if (e.line <= 0) __builtin_trap();  // every event knows its line
  } catch (const sim::InputError& e) {
    if (e.file != "fuzz.events") __builtin_trap();
  }
  return 0;
}
