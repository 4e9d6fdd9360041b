// The JSON state dump: the world's time and log and every vessel's state, configuration and
// touchdown, as the runner writes it (--dump) and the tests read it.
#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

#include "sim/world/world.h"

namespace sim {

nlohmann::json dump_world(const World& world);
// The dump as its file holds it (dump_world printed with an indent of two, bytes that are not UTF-8
// replaced, and a closing line break), handed to write in pieces of about kDumpPieceBytes (one longer
// by at most a vessel's text): a dump of many vessels is never held whole.
constexpr size_t kDumpPieceBytes = 64 * 1024;
void write_dump(const World& world, const std::function<void(std::string_view)>& write);
// One vessel's object of the dump.
nlohmann::json dump_vessel(const World& world, const HostVessel& v);

}  // namespace sim
