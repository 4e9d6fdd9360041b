// The host records' own arithmetic: a vessel's groups by type and its parent, stream levels.
#include "sim/world/records.h"

#include <algorithm>
#include <cmath>

double HostParticleStream::level() const {
  if (level_ptr != nullptr) return std::isfinite(*level_ptr) ? *level_ptr : 0.0;
  if (thruster != nullptr) return thruster->level;
  return 0.0;
}

namespace sim {

HostThrusterGroup* HostVessel::group_of_type_search(THGROUP_TYPE t) const {
  for (auto it = groups.rbegin(); it != groups.rend(); ++it)
    if ((*it)->type == t) return it->get();
  return nullptr;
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
