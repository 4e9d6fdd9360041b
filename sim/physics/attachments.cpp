// Attachments in flight: attaching and detaching, and children placed rigidly at their
// parents' points.
#include <atomic>
#include <cmath>

#include "sim/physics/dynamics_work.h"

namespace sim {

namespace {
std::atomic<std::uint64_t> attachment_edit_count{0};
}  // namespace

std::uint64_t attachment_edits() { return attachment_edit_count.load(std::memory_order_relaxed); }

void place_subtree(const HostVessel& parent) {
  // Through the parent's own points: the cost is that of its subtree, not of every vessel.
  for (const auto& point : parent.attachments) {
    if (point->toparent || point->peer == nullptr || point->peer->owner == nullptr) continue;
    HostVessel& child = *point->peer->owner;
    place_attached(child);
    place_subtree(child);
  }
}

void place_attached(HostVessel& child) {
  const HostAttachment* cp = child.parent_point();
  if (cp == nullptr || cp->peer == nullptr || cp->peer->owner == nullptr) return;
  const HostAttachment& pp = *cp->peer;
  const HostVessel& parent = *pp.owner;
  const RelativePose pose = attachment_pose(pp, *cp);
  child.ref = parent.ref;
  child.rot = orthonormalise(mul(parent.rot, pose.rot));
  child.pos = parent.pos + mul(parent.rot, pose.pos);
  child.omega = tmul(pose.rot, parent.omega);
  child.vel = parent.vel + mul(parent.rot, crossp(pose.pos, parent.omega));
  child.resting = false;
}

VECTOR3 detach_velocity(const HostVessel& parent, const HostAttachment& parent_point, double speed) {
  VECTOR3 vel = parent.vel;
  if (parent_point.peer != nullptr) {
    const RelativePose pose = attachment_pose(parent_point, *parent_point.peer);
    vel += mul(parent.rot, crossp(pose.pos, parent.omega));
  }
  if (std::isfinite(speed)) vel += mul(parent.rot, unit(parent_point.dir)) * speed;
  return vel;
}

bool attach(HostVessel& parent, HostAttachment* pp, HostVessel& child, HostAttachment* cp) {
  if (pp == nullptr || cp == nullptr || pp->toparent || !cp->toparent) return false;
  if (pp->peer != nullptr || cp->peer != nullptr || &parent == &child) return false;
  // No loops: the parent may not hang below the child.
  for (HostVessel* p = &parent; p != nullptr; p = p->parent())
    if (p == &child) return false;
  pp->peer = cp;
  cp->peer = pp;
  attachment_edit_count.fetch_add(1, std::memory_order_relaxed);
  child.resting = false;
  place_attached(child);
  return true;
}

bool detach(HostVessel& parent, HostAttachment* pp, double vel) {
  if (pp == nullptr || pp->toparent || pp->peer == nullptr) return false;
  HostAttachment* cp = pp->peer;
  HostVessel& child = *cp->owner;
  place_attached(child);
  // The child keeps the motion of its point on the parent, plus the separation speed along the
  // parent's attachment direction.
  child.vel = detach_velocity(parent, *pp, vel);
  pp->peer = nullptr;
  cp->peer = nullptr;
  attachment_edit_count.fetch_add(1, std::memory_order_relaxed);
  child.status = FlightStatus::Flying;
  child.resting = false;
  child.airborne_since_start = true;
  return true;
}

}  // namespace sim
