// The vessel interface: the configuration a module sets in clbkSetClassCaps (size, masses,
// inertia, drag areas, touchdown points, meshes, camera, docking ports).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/host_api/vessel_access.h"
#include "sim/physics/dynamics.h"
#include "sim/world/frames.h"

using namespace sim::host_api;
using sim::HostVessel;

VESSEL::VESSEL(OBJHANDLE hVessel, int fmodel) : hObj_(hVessel), fmodel_(fmodel) {}

const char* VESSEL::GetName() const { return V(this).name.c_str(); }
const char* VESSEL::GetClassName() const { return V(this).class_name.c_str(); }

// --- Configuration ---

void VESSEL::SetSize(double size) {
  if (finite(this, "SetSize", {size})) V(this).size = size;
}
double VESSEL::GetSize() const { return V(this).size; }
void VESSEL::SetEmptyMass(double emass) {
  if (finite(this, "SetEmptyMass", {emass})) V(this).empty_mass = std::max(0.0, emass);
}
double VESSEL::GetEmptyMass() const { return V(this).empty_mass; }
void VESSEL::SetPMI(const VECTOR3& pmi) {
  if (finite(this, "SetPMI", {pmi})) V(this).pmi = pmi;
}
void VESSEL::GetPMI(VECTOR3& pmi) const { pmi = V(this).pmi; }
void VESSEL::SetCrossSections(const VECTOR3& cs) {
  if (finite(this, "SetCrossSections", {cs})) V(this).cross_sections = cs;
}
void VESSEL::GetCrossSections(VECTOR3& cs) const { cs = V(this).cross_sections; }
void VESSEL::SetCW(double cw_z_pos, double cw_z_neg, double cw_x, double cw_y) {
  if (finite(this, "SetCW", {cw_z_pos, cw_z_neg, cw_x, cw_y})) V(this).cw = {cw_z_pos, cw_z_neg, cw_x, cw_y};
}
void VESSEL::SetRotDrag(const VECTOR3& rd) {
  if (finite(this, "SetRotDrag", {rd})) V(this).rot_drag = rd;
}
void VESSEL::SetTouchdownPoints(const TOUCHDOWNVTX* tdvtx, DWORD ntdvtx) {
  if (tdvtx == nullptr || ntdvtx < 3) return;  // a support needs at least three points
  for (DWORD i = 0; i < ntdvtx; ++i) {
    const TOUCHDOWNVTX& p = tdvtx[i];
    if (!finite(this, "SetTouchdownPoints", {p.pos}) ||
        !finite(this, "SetTouchdownPoints", {p.stiffness, p.damping, p.mu, p.mu_lng}))
      return;
  }
  HostVessel& v = V(this);
  const bool moved =
      v.touchdown.size() != ntdvtx ||
      !std::equal(v.touchdown.begin(), v.touchdown.end(), tdvtx,
                  [](const TOUCHDOWNVTX& a, const TOUCHDOWNVTX& b) { return sim::same(a.pos, b.pos); });
  v.touchdown.assign(tdvtx, tdvtx + ntdvtx);
  ++v.touchdown_edits;
  // A vessel standing on the ground stands on its new points (legs lowered after loading, or while
  // it stands): settled onto them, rather than driven into the ground or left hanging above it.
  if (moved && v.resting && !v.crashed && v.parent() == nullptr) sim::settle_landed(S(), v);
}
DWORD VESSEL::GetTouchdownPointCount() const { return static_cast<DWORD>(V(this).touchdown.size()); }
bool VESSEL::GetTouchdownPoint(TOUCHDOWNVTX& tdvtx, DWORD idx) const {
  const auto& td = V(this).touchdown;
  if (idx >= td.size()) return false;
  tdvtx = td[idx];
  return true;
}
UINT VESSEL::AddMesh(const char* meshname, const VECTOR3* ofs) {
  sim::Mesh m;
  m.name = meshname != nullptr ? meshname : "";
  if (ofs != nullptr && is_finite(*ofs)) m.ofs = *ofs;
  V(this).meshes.push_back(m);
  return static_cast<UINT>(V(this).meshes.size() - 1);
}
bool VESSEL::SetMeshVisibilityMode(UINT idx, WORD mode) {
  auto& meshes = V(this).meshes;
  if (idx >= meshes.size()) return false;
  meshes[idx].visibility = mode;
  return true;
}
void VESSEL::SetCameraOffset(const VECTOR3& co) {
  if (finite(this, "SetCameraOffset", {co})) V(this).camera_offset = co;
}
void VESSEL::GetCameraOffset(VECTOR3& co) const { co = V(this).camera_offset; }
void VESSEL::SetCameraDefaultDirection(const VECTOR3& cd, double tilt) {
  if (!finite(this, "SetCameraDefaultDirection", {cd}) || !finite(this, "SetCameraDefaultDirection", {tilt}))
    return;
  if (length(cd) == 0.0) return;
  V(this).camera_dir = unit(cd);
  V(this).camera_tilt = tilt;
}
void VESSEL::SetDockParams(const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot) {
  if (!finite(this, "SetDockParams", {pos, dir, rot})) return;
  auto& ports = V(this).dock_ports;
  ports.clear();  // the simple form describes the vessel's one docking port
  ports.push_back(std::make_unique<HostDockPort>(HostDockPort{pos, dir, rot}));
}
