#include "sim/flight/target.h"

#include "sim/world/frames.h"

namespace sim {

std::optional<SurfacePoint> FlightTarget::where(const Simulation& sim) const {
  if (base != nullptr) return SurfacePoint{base->lng * DEG, base->lat * DEG};
  if (vessel == nullptr || vessel->ref == nullptr) return std::nullopt;
  double lng_rad = 0.0, lat_rad = 0.0, radius_m = 0.0;
  global_to_equ(*vessel->ref, sim.time(), vessel->pos, lng_rad, lat_rad, radius_m);
  return SurfacePoint{lng_rad * DEG, lat_rad * DEG};
}

FlightTarget find_target(Simulation& sim, const std::string& name, const std::string& scenario_file) {
  FlightTarget t;
  if (name.empty()) return t;
  t.vessel = sim.vessel(name);
  if (t.vessel != nullptr) return t;
  for (const auto& body : sim.bodies())
    for (const auto& b : body->bases)
      if (b->name == name) {
        t.base = b.get();
        return t;
      }
  throw InputError(scenario_file, 0, "no vessel or base named '" + excerpt(name) + "' for --target");
}

}  // namespace sim
