// The vessel interface: what a vessel shows rather than feels: exhaust flames, particle streams,
// animations and lights.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/host_api/vessel_access.h"

using namespace sim::host_api;
using sim::HostVessel;

// --- Exhaust flames and particle streams ---

UINT VESSEL::AddExhaust(THRUSTER_HANDLE th, double lscale, double wscale, SURFHANDLE tex) {
  HostVessel& hv = V(this);
  if (!valid_thruster(hv, th) || !finite(this, "AddExhaust", {lscale, wscale})) return static_cast<UINT>(-1);
  sim::Exhaust e;
  e.id = hv.next_exhaust_id++;
  e.thruster = th;
  e.length = lscale;
  e.width = wscale;
  e.tex = tex;
  hv.exhausts.push_back(e);
  return e.id;
}
UINT VESSEL::AddExhaust(THRUSTER_HANDLE th, double lscale, double wscale, double lofs, SURFHANDLE tex) {
  if (!finite(this, "AddExhaust", {lofs})) return static_cast<UINT>(-1);
  const UINT id = AddExhaust(th, lscale, wscale, tex);
  auto& ex = V(this).exhausts;
  if (!ex.empty() && ex.back().id == id) {
    ex.back().offset = lofs;
    ex.back().has_offset = true;
  }
  return id;
}
bool VESSEL::DelExhaust(UINT idx) {
  // Deleting an id that is gone already is harmless and reports false.
  return std::erase_if(V(this).exhausts, [idx](const sim::Exhaust& e) { return e.id == idx; }) > 0;
}
PSTREAM_HANDLE VESSEL::AddExhaustStream(THRUSTER_HANDLE th, const PARTICLESTREAMSPEC* pss) {
  HostVessel& hv = V(this);
  if (!valid_thruster(hv, th)) return nullptr;
  auto s = std::make_unique<HostParticleStream>();
  if (pss != nullptr) s->spec = *pss;
  s->thruster = th;
  hv.exhaust_streams.push_back(std::move(s));
  return hv.exhaust_streams.back().get();
}
PSTREAM_HANDLE VESSEL::AddExhaustStream(THRUSTER_HANDLE th, const VECTOR3& pos,
                                        const PARTICLESTREAMSPEC* pss) {
  if (!finite(this, "AddExhaustStream", {pos})) return nullptr;
  PSTREAM_HANDLE s = AddExhaustStream(th, pss);
  if (s != nullptr) {
    s->has_pos = true;
    s->pos = pos;
  }
  return s;
}
PSTREAM_HANDLE VESSEL::AddParticleStream(const PARTICLESTREAMSPEC* pss, const VECTOR3& pos,
                                         const VECTOR3& dir, double* lvl) {
  if (!finite(this, "AddParticleStream", {pos, dir})) return nullptr;
  auto s = std::make_unique<HostParticleStream>();
  if (pss != nullptr) s->spec = *pss;
  s->pos = pos;
  s->dir = dir;
  s->level_ptr = lvl;
  HostVessel& hv = V(this);
  hv.particle_streams.push_back(std::move(s));
  return hv.particle_streams.back().get();
}

// --- Animations ---

UINT VESSEL::CreateAnimation(double initial_state) {
  HostVessel& hv = V(this);
  sim::Animation a;
  a.state = std::isfinite(initial_state) ? initial_state : 0.0;
  hv.animations.push_back(a);
  return static_cast<UINT>(hv.animations.size() - 1);
}
ANIMATIONCOMPONENT_HANDLE VESSEL::AddAnimationComponent(UINT anim, double state0, double state1,
                                                        MGROUP_TRANSFORM* trans,
                                                        ANIMATIONCOMPONENT_HANDLE parent) {
  HostVessel& hv = V(this);
  if (anim >= hv.animations.size() || trans == nullptr) return nullptr;
  if (!finite(this, "AddAnimationComponent", {state0, state1})) return nullptr;
  auto c = std::make_unique<HostAnimComponent>();
  c->anim = anim;
  c->state0 = state0;
  c->state1 = state1;
  c->trans = trans;
  c->parent = owns(hv.anim_components, parent) ? parent : nullptr;
  hv.animations[anim].components.push_back(c.get());
  hv.anim_components.push_back(std::move(c));
  return hv.anim_components.back().get();
}
bool VESSEL::SetAnimation(UINT anim, double state) {
  HostVessel& hv = V(this);
  if (anim >= hv.animations.size() || !finite(this, "SetAnimation", {state})) return false;
  hv.animations[anim].state = state;
  return true;
}
double VESSEL::GetAnimation(UINT anim) const {
  const HostVessel& hv = V(this);
  return anim < hv.animations.size() ? hv.animations[anim].state : 0.0;
}

// --- Lights ---

LightEmitter* VESSEL::AddSpotLight(const VECTOR3& pos, const VECTOR3& dir, double range, double att0,
                                   double att1, double att2, double umbra, double penumbra,
                                   const COLOUR4& diffuse, const COLOUR4& specular, const COLOUR4& ambient) {
  if (!finite(this, "AddSpotLight", {pos, dir}) ||
      !finite(this, "AddSpotLight", {range, att0, att1, att2, umbra, penumbra}))
    return nullptr;
  HostVessel& hv = V(this);
  hv.lights.push_back(std::make_unique<SpotLight>(pos, dir, range, att0, att1, att2, umbra, penumbra, diffuse,
                                                  specular, ambient));
  return hv.lights.back().get();
}
void VESSEL::AddBeacon(BEACONLIGHTSPEC* bs) {
  if (bs != nullptr) V(this).beacons.push_back(bs);
}
DWORD VESSEL::LightEmitterCount() const { return static_cast<DWORD>(V(this).lights.size()); }
