// What a flight is measured against (--target): a vessel, where it is at the moment, or a surface
// base.
#pragma once

#include <optional>
#include <string>

#include "sim/output/trace.h"
#include "sim/simulation.h"

namespace sim {

struct FlightTarget {
  const HostVessel* vessel = nullptr;
  const SurfaceBase* base = nullptr;

  // Where the target is now; empty without a target, or for a vessel away from every body.
  std::optional<SurfacePoint> where(const Simulation& sim) const;
};

// The vessel or surface base of this name (none for an empty name). Throws InputError naming the
// scenario when there is neither.
FlightTarget find_target(Simulation& sim, const std::string& name, const std::string& scenario_file);

}  // namespace sim
