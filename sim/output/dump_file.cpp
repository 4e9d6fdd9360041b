#include "sim/output/dump_file.h"

#include "sim/output/atomic_file.h"
#include "sim/output/dump.h"

namespace sim {

void write_dump_file(const World& world, const std::string& file, const HeldFolder* held) {
  // Written a piece at a time (a dump of many vessels is never held whole) and put in place whole.
  AtomicFile out(file, held);
  write_dump(world, [&](std::string_view piece) { out.write(piece); });
  out.commit();
}

}  // namespace sim
