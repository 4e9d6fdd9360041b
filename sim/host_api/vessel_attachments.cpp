// The vessel interface: attachment points, attaching and detaching children.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/host_api/vessel_access.h"
#include "sim/physics/dynamics.h"

using namespace sim::host_api;
using sim::HostVessel;

// --- Attachments ---

ATTACHMENTHANDLE VESSEL::CreateAttachment(bool toparent, const VECTOR3& pos, const VECTOR3& dir,
                                          const VECTOR3& rot, const char* id, bool loose) {
  if (!finite(this, "CreateAttachment", {pos, dir, rot})) return nullptr;
  HostVessel& hv = V(this);
  auto a = std::make_unique<HostAttachment>();
  a->owner = &hv;
  a->toparent = toparent;
  a->pos = pos;
  a->dir = length(dir) > 0.0 ? unit(dir) : _V(0, 0, 1);
  a->rot = length(rot) > 0.0 ? unit(rot) : _V(0, 1, 0);
  a->id = id != nullptr ? std::string(id).substr(0, 8) : "";
  a->loose = loose;
  hv.attachments.push_back(std::move(a));
  return hv.attachments.back().get();
}
DWORD VESSEL::AttachmentCount(bool toparent) const {
  const auto& l = V(this).attachments;
  return static_cast<DWORD>(
      std::count_if(l.begin(), l.end(), [toparent](const auto& a) { return a->toparent == toparent; }));
}
ATTACHMENTHANDLE VESSEL::GetAttachmentHandle(bool toparent, DWORD i) const {
  DWORD n = 0;
  for (const auto& a : V(this).attachments) {
    if (a->toparent != toparent) continue;
    if (n++ == i) return a.get();
  }
  return nullptr;
}
OBJHANDLE VESSEL::GetAttachmentStatus(ATTACHMENTHANDLE attachment) const {
  if (!owns(V(this).attachments, attachment) || attachment->peer == nullptr) return nullptr;
  return attachment->peer->owner;
}
const char* VESSEL::GetAttachmentId(ATTACHMENTHANDLE attachment) const {
  return owns(V(this).attachments, attachment) ? attachment->id.c_str() : nullptr;
}
bool VESSEL::AttachChild(OBJHANDLE child, ATTACHMENTHANDLE attachment, ATTACHMENTHANDLE child_attachment) {
  HostVessel& hv = V(this);
  if (child == nullptr || child->kind != HostObject::Kind::Vessel) return false;
  auto& ch = static_cast<HostVessel&>(*child);
  if (!owns(hv.attachments, attachment) || !owns(ch.attachments, child_attachment)) return false;
  return S().attach(hv, attachment, ch, child_attachment);
}
bool VESSEL::DetachChild(ATTACHMENTHANDLE attachment, double vel) {
  HostVessel& hv = V(this);
  if (!owns(hv.attachments, attachment) || !finite(this, "DetachChild", {vel})) return false;
  return S().detach(hv, attachment, vel);
}
