#include "sim/output/dump_file.h"

#include "sim/output/atomic_file.h"
#include "sim/output/dump.h"

namespace sim {

void write_dump_file(const World& world, const std::string& file, const HeldFolder* held) {
  // Names and log lines come from input and modules: bytes that are not UTF-8 are replaced, so
  // the dump is always written.
  write_file_atomically(
      file, dump_world(world).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", held);
}

}  // namespace sim
