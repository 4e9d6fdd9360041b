// The resting shortcut: a vessel the ground holds turns with the planet instead of being integrated.
//
// Resting: a vessel at rest on at least three touchdown points is held fixed to the turning
// surface (no integration) for as long as the ground can carry what acts on it: the load on the
// ground stays above half the weight, the sideways load within half the friction limit, the
// torques within what the support can take, and the points neither sink in nor lift off. Thrust,
// wind, added forces or moving touchdown points that break any of these release it to the full
// contact dynamics; it is held again when it has come to rest there. Once the ground has held it
// with nothing but gravity acting, in still air, it is only turned with the planet until
// something changes: a thruster lit, a force other than zero added, its parts, their masses or its
// touchdown points.
#include <cmath>
#include <limits>

#include "sim/physics/dynamics_work.h"

namespace sim {

// Remembers where a resting vessel stands on its body at time t.
void capture_rest(const Body& b, double t, HostVessel& v) {
  const MATRIX3 br = body_rotation(b, t);
  v.rest_pos_body = tmul(br, v.pos - b.pos);
  v.rest_rot_body = mul(transpose(br), v.rot);
}

// Puts a resting vessel where it stands at time t, turning with the surface. Computed from the
// body-fixed place each time, so no rounding accumulates however long it rests.
void place_resting(const Body& b, const MATRIX3& br, HostVessel& v) {
  v.pos = b.pos + mul(br, v.rest_pos_body);
  v.rot = mul(br, v.rest_rot_body);
  v.vel = surface_velocity(b, v.pos);
  v.omega = rot_from_body(v.rot, b);
}

void place_resting(const Body& b, double t, HostVessel& v) { place_resting(b, body_rotation(b, t), v); }

// Whether the remembered place still is where the vessel is (something else may have moved it).
bool rest_place_current(const Body& b, const MATRIX3& br, const HostVessel& v) {
  if (dist(b.pos + mul(br, v.rest_pos_body), v.pos) > 1e-3) return false;
  const MATRIX3 r = mul(br, v.rest_rot_body);
  const double d = std::abs(r.m11 - v.rot.m11) + std::abs(r.m22 - v.rot.m22) + std::abs(r.m33 - v.rot.m33) +
                   std::abs(r.m12 - v.rot.m12) + std::abs(r.m23 - v.rot.m23) + std::abs(r.m31 - v.rot.m31);
  return d < 1e-6;
}

bool rest_place_current(const Body& b, double t, const HostVessel& v) {
  return rest_place_current(b, body_rotation(b, t), v);
}

// Whether a resting vessel still stands as the ground last held it: in the same place, in still
// air, with the same parts of the same masses on the same touchdown points, no thruster lit and
// no force other than zero added to any part. Everything acting on it is then what acted then
// (gravity and the turning of the planet, constant in the planet's frame), so the ground holds it
// again.
DynamicsWork::Memo* still_held(World& sim, DynamicsWork& w, const HostVessel& root) {
  if (!root.resting || root.crashed || !sim.wind().empty()) return nullptr;
  DynamicsWork::Memo& m = w.memo(root);
  if (!m.held || root.touchdown_edits != m.held_touchdown_edits) return nullptr;
  // A part as the ground held it: the same vessel of the same mass, no force other than zero
  // added (as a resting drag couple, which adds nothing), no thruster lit.
  auto unchanged = [](const HostVessel& v, const std::pair<const HostVessel*, double>& held) {
    if (held.first != &v || held.second != v.mass()) return false;
    for (const auto& [f, at] : v.added_forces)
      if (!same(f, _V(0, 0, 0))) return false;
    for (const auto& t : v.thrusters)
      if (t->level > 0.0) return false;
    return true;
  };
  if (w.links.empty()) {  // nothing is attached anywhere: the vessel alone
    if (m.held_parts.size() != 1 || !unchanged(root, m.held_parts[0])) return nullptr;
  } else {
    std::vector<const HostVessel*>& tree = w.tree;
    tree.clear();
    tree.push_back(&root);
    for (size_t i = 0; i < tree.size(); ++i) {  // breadth first, as the assembly is built
      const HostVessel& v = *tree[i];
      if (i >= m.held_parts.size() || !unchanged(v, m.held_parts[i])) return nullptr;
      for (const auto& [parent, c] : w.links)
        if (parent == &v) tree.push_back(c);
    }
    if (tree.size() != m.held_parts.size()) return nullptr;
  }
  if ((same(root.pos, m.placed_pos) && same(root.rot, m.placed_rot)) ||
      rest_place_current(*root.ref, sim.time(), root))
    return &m;
  return nullptr;
}

void remember_placed(DynamicsWork& w, const HostVessel& v) {
  DynamicsWork::Memo& m = w.memo(v);
  m.placed_pos = v.pos;
  m.placed_rot = v.rot;
}

void settle_landed(World& sim, HostVessel& v) {
  if (v.ref == nullptr) return;
  if (v.parent() != nullptr) {
    place_attached(v);
    return;
  }
  const Body& b = *v.ref;
  // Keep the attitude the loader gave; move along the local vertical until the lowest touchdown
  // point lies just inside the sphere (the plane of the first three points is tangent at the
  // vessel, so points away from the vertical would otherwise hang a little above it).
  if (!v.touchdown.empty()) {
    for (int iter = 0; iter < 3; ++iter) {
      double max_depth = -std::numeric_limits<double>::infinity();
      for (const TOUCHDOWNVTX& td : v.touchdown)
        max_depth = std::max(max_depth, b.radius - length(v.pos + mul(v.rot, td.pos) - b.pos));
      const VECTOR3 up = unit(v.pos - b.pos);
      v.pos += up * (max_depth - kSettleDepth_m);
    }
  }
  v.rot = orthonormalise(v.rot);
  capture_rest(b, sim.time(), v);
  place_resting(b, sim.time(), v);
  int on_ground = 0;
  for (const TOUCHDOWNVTX& td : v.touchdown)
    if (b.radius - length(v.pos + mul(v.rot, td.pos) - b.pos) >= -kHoldLiftSlack_m) ++on_ground;
  v.resting = on_ground >= 3;
  v.ground_contact = !v.touchdown.empty();
  place_subtree(v);
}

}  // namespace sim
