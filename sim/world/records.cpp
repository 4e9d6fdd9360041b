// The host records' own arithmetic: a vessel's mass, its groups and parent, group and stream levels.
#include "sim/world/records.h"

#include <algorithm>
#include <cmath>

double HostThrusterGroup::level() const {
  if (thrusters.empty()) return 0.0;
  double sum = 0.0;
  for (const HostThruster* t : thrusters) sum += t->level;
  return sum / static_cast<double>(thrusters.size());
}

double HostParticleStream::level() const {
  if (level_ptr != nullptr) return std::isfinite(*level_ptr) ? *level_ptr : 0.0;
  if (thruster != nullptr) return thruster->level;
  return 0.0;
}

namespace sim {

double HostVessel::mass() const {
  double m = empty_mass;
  for (const auto& p : propellants) m += p->mass;
  return m;
}

HostThrusterGroup* HostVessel::group_of_type(THGROUP_TYPE t) const {
  // The most recently created group of a type answers for it.
  auto search = [this](THGROUP_TYPE type) -> HostThrusterGroup* {
    for (auto it = groups.rbegin(); it != groups.rend(); ++it)
      if ((*it)->type == type) return it->get();
    return nullptr;
  };
  const auto i = static_cast<size_t>(t);
  if (i >= group_by_type.size()) return search(t);
  if (!group_by_type_valid) {
    for (size_t k = 0; k < group_by_type.size(); ++k) group_by_type[k] = search(static_cast<THGROUP_TYPE>(k));
    group_by_type_valid = true;
  }
  return group_by_type[i];
}

HostAttachment* HostVessel::parent_point() const {
  for (const auto& a : attachments)
    if (a->toparent && a->peer != nullptr) return a.get();
  return nullptr;
}

HostVessel* HostVessel::parent() const {
  const HostAttachment* p = parent_point();
  return p != nullptr ? p->peer->owner : nullptr;
}

}  // namespace sim
