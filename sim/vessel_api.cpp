// The vessel interface carried out on the host's records: configuration and bookkeeping.
//
// Every number a module hands over is checked: a non-finite one is refused (the call changes
// nothing) and reported once per vessel and operation.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "sim/dynamics.h"
#include "sim/frames.h"
#include "sim/propulsion.h"
#include "sim/simulation.h"

using sim::HostVessel;
using sim::Simulation;

namespace {

// Every interface call acts on whichever Simulation was last made current through swap_current, so
// one must be current before any module calls into the vessel interface.
Simulation& S() { return *Simulation::current(); }
// A vessel's handle is its HostVessel record itself, so each accessor casts the handle back and
// reads or writes the host's record directly, with no copy in between.
HostVessel& V(const VESSEL* v) { return *static_cast<HostVessel*>(v->GetHandle()); }

// Checks the numbers in order and stops at the first non-finite one. It reports it under op for
// this vessel and returns false, and the caller then changes nothing. Example: SetCW(1, NaN, 2, 3)
// gives one report for "SetCW", and the stored cw keeps its old values.
bool finite(const VESSEL* v, const char* op, std::initializer_list<double> xs) {
  for (double x : xs) {
    if (!std::isfinite(x)) {
      S().report_nonfinite(&V(v), op);
      return false;
    }
  }
  return true;
}

// The same check for vectors, through is_finite. Callers with both vectors and scalars chain the
// two overloads with || or &&, so only the first failing list is reported and the second is not
// evaluated.
bool finite(const VESSEL* v, const char* op, std::initializer_list<VECTOR3> vs) {
  for (const VECTOR3& x : vs) {
    if (!is_finite(x)) {
      S().report_nonfinite(&V(v), op);
      return false;
    }
  }
  return true;
}

// Handles are raw pointers into the vessel's own unique_ptr lists. A linear search confirms that p
// is one of them, so a handle from another vessel or a deleted object is refused. Null is never
// owned.
template <typename T>
bool owns(const std::vector<std::unique_ptr<T>>& list, const T* p) {
  if (p == nullptr) return false;
  return std::any_of(list.begin(), list.end(), [p](const auto& u) { return u.get() == p; });
}

// These checks run before any handle a module passes in is dereferenced.
bool valid_thruster(const HostVessel& hv, THRUSTER_HANDLE th) { return owns(hv.thrusters, th); }
bool valid_group(const HostVessel& hv, THGROUP_HANDLE g) { return owns(hv.groups, g); }
bool valid_propellant(const HostVessel& hv, PROPELLANT_HANDLE p) { return owns(hv.propellants, p); }

// A missing group reads as level 0, so an undefined group type looks idle rather than failing.
double group_level(const HostThrusterGroup* g) { return g != nullptr ? g->level() : 0.0; }

void set_group_level(HostThrusterGroup* g, double level) {
  if (g == nullptr) return;
  const double l = std::clamp(level, 0.0, 1.0);
  for (HostThruster* t : g->thrusters) t->level = l;
}

}  // namespace

// Stores the handle that V() casts back to the host record, so every other method depends on it.
VESSEL::VESSEL(OBJHANDLE hVessel, int fmodel) : hObj_(hVessel), fmodel_(fmodel) {}

// Returns a pointer into the host's string, which stays usable only while that name is unchanged.
const char* VESSEL::GetName() const { return V(this).name.c_str(); }
const char* VESSEL::GetClassName() const { return V(this).class_name.c_str(); }

// --- Configuration ---

void VESSEL::SetSize(double size) {
  if (finite(this, "SetSize", {size})) V(this).size = size;
}
double VESSEL::GetSize() const { return V(this).size; }
void VESSEL::SetEmptyMass(double emass) {
  // A negative empty mass is stored as 0, so mass() never starts from a negative base. For
  // example, -5 stores 0.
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
  // Null or fewer than three points is ignored silently, with no report, and the old points stay
  // in place.
  if (tdvtx == nullptr || ntdvtx < 3) return;  // a support needs at least three points
  // Every point is checked before anything is stored, so one bad point leaves the whole previous
  // set untouched.
  for (DWORD i = 0; i < ntdvtx; ++i) {
    const TOUCHDOWNVTX& p = tdvtx[i];
    if (!finite(this, "SetTouchdownPoints", {p.pos}) ||
        !finite(this, "SetTouchdownPoints", {p.stiffness, p.damping, p.mu, p.mu_lng}))
      return;
  }
  sim::HostVessel& v = V(this);
  // Only the count and the positions decide "changed". A call that alters only stiffness, damping
  // or friction still replaces the points but does not trigger settling. std::equal runs only when
  // the sizes match, because of the || short-circuit.
  const bool changed =
      v.touchdown.size() != ntdvtx ||
      !std::equal(v.touchdown.begin(), v.touchdown.end(), tdvtx,
                  [](const TOUCHDOWNVTX& a, const TOUCHDOWNVTX& b) { return sim::same(a.pos, b.pos); });
  v.touchdown.assign(tdvtx, tdvtx + ntdvtx);
  // Every accepted call replaces the points and increments touchdown_edits, even when nothing
  // differs. Settling below applies only to a changed set on a resting, uncrashed vessel with no
  // parent.
  ++v.touchdown_edits;
  // A vessel standing on the ground stands on its new points (legs lowered after loading, or while
  // it stands): settled onto them, rather than driven into the ground or left hanging above it.
  if (changed && v.resting && !v.crashed && v.parent() == nullptr) sim::settle_landed(S(), v);
}
DWORD VESSEL::GetTouchdownPointCount() const { return static_cast<DWORD>(V(this).touchdown.size()); }
bool VESSEL::GetTouchdownPoint(TOUCHDOWNVTX& tdvtx, DWORD idx) const {
  const auto& td = V(this).touchdown;
  // An out-of-range index returns false and leaves tdvtx as it was.
  if (idx >= td.size()) return false;
  tdvtx = td[idx];
  return true;
}
// A null name becomes empty. A missing or non-finite offset keeps the Mesh default silently,
// unlike the reported checks elsewhere. The index returned is the mesh's position, so the third
// mesh added returns 2; nothing here removes meshes, so indices stay stable.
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
// Direction and tilt are each checked, then a zero direction is refused without a report. The
// direction is stored normalized and the tilt as given.
void VESSEL::SetCameraDefaultDirection(const VECTOR3& cd, double tilt) {
  if (!finite(this, "SetCameraDefaultDirection", {cd}) || !finite(this, "SetCameraDefaultDirection", {tilt}))
    return;
  if (length(cd) == 0.0) return;
  V(this).camera_dir = unit(cd);
  V(this).camera_tilt = tilt;
}
void VESSEL::SetDockParams(const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot) {
  // All three vectors must be finite. Any earlier ports, from this call or otherwise, are
  // discarded.
  if (!finite(this, "SetDockParams", {pos, dir, rot})) return;
  auto& ports = V(this).dock_ports;
  ports.clear();  // the simple form describes the vessel's one docking port
  ports.push_back(std::make_unique<HostDockPort>(HostDockPort{pos, dir, rot}));
}

// --- Propellant resources ---

PROPELLANT_HANDLE VESSEL::CreatePropellantResource(double maxmass, double mass, double efficiency) {
  // maxmass below zero becomes 0. A negative mass means "full", and a larger mass is capped at the
  // maximum. With maxmass 1000: mass -1 gives 1000, 1500 gives 1000 and 300 gives 300. An
  // efficiency of zero or less becomes 1.
  if (!finite(this, "CreatePropellantResource", {maxmass, mass, efficiency})) return nullptr;
  auto p = std::make_unique<HostPropellant>();
  p->max_mass = std::max(0.0, maxmass);
  p->mass = mass < 0.0 ? p->max_mass : std::min(mass, p->max_mass);
  p->efficiency = efficiency > 0.0 ? efficiency : 1.0;
  HostVessel& hv = V(this);
  hv.propellants.push_back(std::move(p));
  // The first resource created becomes the default until SetDefaultPropellantResource names
  // another.
  if (hv.default_propellant == nullptr) hv.default_propellant = hv.propellants.back().get();
  return hv.propellants.back().get();
}
DWORD VESSEL::GetPropellantCount() const { return static_cast<DWORD>(V(this).propellants.size()); }
PROPELLANT_HANDLE VESSEL::GetPropellantHandleByIndex(DWORD idx) const {
  const auto& l = V(this).propellants;
  // Indices follow creation order. Past the end, the result is null.
  return idx < l.size() ? l[idx].get() : nullptr;
}
double VESSEL::GetPropellantMass(PROPELLANT_HANDLE ph) const {
  // Unknown or null handles read as zero mass instead of being dereferenced.
  return valid_propellant(V(this), ph) ? ph->mass : 0.0;
}
double VESSEL::GetPropellantMaxMass(PROPELLANT_HANDLE ph) const {
  return valid_propellant(V(this), ph) ? ph->max_mass : 0.0;
}
void VESSEL::SetPropellantMass(PROPELLANT_HANDLE ph, double mass) {
  if (!valid_propellant(V(this), ph) || !finite(this, "SetPropellantMass", {mass})) return;
  // Clamped into [0, max_mass]: with a 1000 maximum, 1200 stores 1000 and -10 stores 0.
  ph->mass = std::clamp(mass, 0.0, ph->max_mass);
}
double VESSEL::GetTotalPropellantMass() const {
  double m = 0.0;
  // Sums every tank, not only the default one.
  for (const auto& p : V(this).propellants) m += p->mass;
  return m;
}
void VESSEL::SetDefaultPropellantResource(PROPELLANT_HANDLE ph) {
  // Unknown handles are ignored, so the default always stays one of this vessel's resources or
  // null.
  if (valid_propellant(V(this), ph)) V(this).default_propellant = ph;
}
PROPELLANT_HANDLE VESSEL::GetDefaultPropellantResource() const { return V(this).default_propellant; }

// --- Thrusters ---

THRUSTER_HANDLE VESSEL::CreateThruster(const VECTOR3& pos, const VECTOR3& dir, double maxth0,
                                       PROPELLANT_HANDLE hp, double isp0, double isp_ref, double p_ref) {
  // Vectors are checked first, then the scalars. Either failure returns null, and nothing is
  // added.
  if (!finite(this, "CreateThruster", {pos, dir}) ||
      !finite(this, "CreateThruster", {maxth0, isp0, isp_ref, p_ref}))
    return nullptr;
  HostVessel& hv = V(this);
  auto t = std::make_unique<HostThruster>();
  t->pos = pos;
  // A zero direction falls back to +z instead of being refused. Any other direction is stored as a
  // unit vector.
  t->dir = length(dir) > 0.0 ? unit(dir) : _V(0, 0, 1);
  t->max0 = maxth0;
  // A propellant handle not owned by this vessel leaves the thruster without a resource rather
  // than failing creation.
  t->res = valid_propellant(hv, hp) ? hp : nullptr;
  t->isp_vac = isp0;
  t->isp_ref = isp_ref;
  t->p_ref = p_ref;
  hv.thrusters.push_back(std::move(t));
  return hv.thrusters.back().get();
}
DWORD VESSEL::GetThrusterCount() const { return static_cast<DWORD>(V(this).thrusters.size()); }
THRUSTER_HANDLE VESSEL::GetThrusterHandleByIndex(DWORD idx) const {
  const auto& l = V(this).thrusters;
  return idx < l.size() ? l[idx].get() : nullptr;
}
void VESSEL::SetThrusterLevel(THRUSTER_HANDLE th, double level) {
  if (!valid_thruster(V(this), th) || !finite(this, "SetThrusterLevel", {level})) return;
  // Levels outside [0, 1] are clamped, not refused.
  th->level = std::clamp(level, 0.0, 1.0);
}
double VESSEL::GetThrusterLevel(THRUSTER_HANDLE th) const {
  return valid_thruster(V(this), th) ? th->level : 0.0;
}
void VESSEL::SetThrusterDir(THRUSTER_HANDLE th, const VECTOR3& dir) {
  if (!valid_thruster(V(this), th) || !finite(this, "SetThrusterDir", {dir})) return;
  // A zero direction is reported under its own operation name and refused, unlike at creation,
  // where it falls back to +z.
  if (length(dir) == 0.0) {
    S().report_nonfinite(&V(this), "SetThrusterDir (zero direction)");
    return;
  }
  th->dir = unit(dir);
}
void VESSEL::GetThrusterDir(THRUSTER_HANDLE th, VECTOR3& dir) const {
  // Unknown handles yield a zero vector.
  dir = valid_thruster(V(this), th) ? th->dir : _V(0, 0, 0);
}
void VESSEL::SetThrusterRef(THRUSTER_HANDLE th, const VECTOR3& pos) {
  if (valid_thruster(V(this), th) && finite(this, "SetThrusterRef", {pos})) th->pos = pos;
}
void VESSEL::GetThrusterRef(THRUSTER_HANDLE th, VECTOR3& pos) const {
  pos = valid_thruster(V(this), th) ? th->pos : _V(0, 0, 0);
}
void VESSEL::SetThrusterMax0(THRUSTER_HANDLE th, double maxth0) {
  if (valid_thruster(V(this), th) && finite(this, "SetThrusterMax0", {maxth0})) th->max0 = maxth0;
}
double VESSEL::GetThrusterMax0(THRUSTER_HANDLE th) const {
  return valid_thruster(V(this), th) ? th->max0 : 0.0;
}
double VESSEL::GetThrusterMax(THRUSTER_HANDLE th) const {
  // Unlike GetThrusterMax0, this depends on the ambient pressure currently stored in the vessel's
  // atmosphere record, so it varies as the vessel climbs or descends.
  return valid_thruster(V(this), th) ? sim::thruster_max_at(*th, V(this).atm.pressure) : 0.0;
}
double VESSEL::GetThrusterIsp(THRUSTER_HANDLE th) const {
  return valid_thruster(V(this), th) ? sim::thruster_isp_at(*th, V(this).atm.pressure) : 0.0;
}
double VESSEL::GetThrusterIsp0(THRUSTER_HANDLE th) const {
  return valid_thruster(V(this), th) ? sim::thruster_isp_vac(*th) : 0.0;
}
void VESSEL::SetThrusterResource(THRUSTER_HANDLE th, PROPELLANT_HANDLE ph) {
  HostVessel& hv = V(this);
  if (!valid_thruster(hv, th)) return;
  // An unknown propellant handle disconnects the thruster from any resource instead of being
  // refused.
  th->res = valid_propellant(hv, ph) ? ph : nullptr;
}
PROPELLANT_HANDLE VESSEL::GetThrusterResource(THRUSTER_HANDLE th) const {
  return valid_thruster(V(this), th) ? th->res : nullptr;
}

// --- Thruster groups ---

THGROUP_HANDLE VESSEL::CreateThrusterGroup(THRUSTER_HANDLE* th, int nth, THGROUP_TYPE thgt) {
  HostVessel& hv = V(this);
  auto g = std::make_unique<HostThrusterGroup>();
  g->type = thgt;
  // Invalid handles in the array are dropped silently, and a null array gives an empty group.
  // Membership is copied at creation, so later thrusters are not added to the group.
  for (int i = 0; th != nullptr && i < nth; ++i)
    if (valid_thruster(hv, th[i])) g->thrusters.push_back(th[i]);
  hv.groups.push_back(std::move(g));
  // Clears the type cache, so the new group becomes the answer for its type on the next lookup.
  hv.group_by_type_valid = false;
  return hv.groups.back().get();
}
bool VESSEL::DelThrusterGroup(THGROUP_HANDLE thg, THGROUP_TYPE thgt, bool delth) {
  HostVessel& hv = V(this);
  // Both the handle and its type must match, or nothing is deleted and false is returned.
  if (!valid_group(hv, thg) || thg->type != thgt) return false;
  if (delth) {
    for (HostThruster* t : thg->thrusters) {
      // Deleting a thruster removes it from every group, flame and stream that refers to it.
      for (auto& g : hv.groups) std::erase(g->thrusters, t);
      std::erase_if(hv.exhausts, [t](const sim::Exhaust& e) { return e.thruster == t; });
      std::erase_if(hv.exhaust_streams, [t](const auto& s) { return s->thruster == t; });
      std::erase_if(hv.thrusters, [t](const auto& u) { return u.get() == t; });
    }
  }
  // The group record is erased last, whether or not its thrusters were deleted, and the type cache
  // is cleared again.
  std::erase_if(hv.groups, [thg](const auto& u) { return u.get() == thg; });
  hv.group_by_type_valid = false;
  return true;
}
// Goes through the cached lookup, in which the most recently created group of a type answers for
// it.
THGROUP_HANDLE VESSEL::GetThrusterGroupHandle(THGROUP_TYPE thgt) const { return V(this).group_of_type(thgt); }
void VESSEL::SetThrusterGroupLevel(THGROUP_HANDLE thg, double level) {
  if (valid_group(V(this), thg) && finite(this, "SetThrusterGroupLevel", {level}))
    set_group_level(thg, level);
}
void VESSEL::SetThrusterGroupLevel(THGROUP_TYPE thgt, double level) {
  // No ownership check is needed here, because group_of_type only returns this vessel's groups. An
  // undefined type is a no-op.
  if (finite(this, "SetThrusterGroupLevel", {level})) set_group_level(V(this).group_of_type(thgt), level);
}
double VESSEL::GetThrusterGroupLevel(THGROUP_HANDLE thg) const {
  return valid_group(V(this), thg) ? group_level(thg) : 0.0;
}
double VESSEL::GetThrusterGroupLevel(THGROUP_TYPE thgt) const {
  // An undefined type reads 0 through group_level.
  return group_level(V(this).group_of_type(thgt));
}
DWORD VESSEL::GetGroupThrusterCount(THGROUP_HANDLE thg) const {
  return valid_group(V(this), thg) ? static_cast<DWORD>(thg->thrusters.size()) : 0;
}
DWORD VESSEL::GetGroupThrusterCount(THGROUP_TYPE thgt) const {
  const HostThrusterGroup* g = V(this).group_of_type(thgt);
  return g != nullptr ? static_cast<DWORD>(g->thrusters.size()) : 0;
}
THRUSTER_HANDLE VESSEL::GetGroupThruster(THGROUP_HANDLE thg, DWORD idx) const {
  if (!valid_group(V(this), thg) || idx >= thg->thrusters.size()) return nullptr;
  return thg->thrusters[idx];
}
THRUSTER_HANDLE VESSEL::GetGroupThruster(THGROUP_TYPE thgt, DWORD idx) const {
  const HostThrusterGroup* g = V(this).group_of_type(thgt);
  if (g == nullptr || idx >= g->thrusters.size()) return nullptr;
  return g->thrusters[idx];
}

// --- Exhaust flames and particle streams ---

UINT VESSEL::AddExhaust(THRUSTER_HANDLE th, double lscale, double wscale, SURFHANDLE tex) {
  HostVessel& hv = V(this);
  // UINT(-1) marks failure. Ids come from a per-vessel counter and are never reused. With ids 0, 1
  // and 2, deleting 1 leaves 0 and 2 unchanged, and the next exhaust gets 3.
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
  // The offset is checked before anything is created. It is applied only when the inner call
  // actually appended, which is recognized by the last entry carrying the returned id.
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
  // The spec is copied when given. Without one, the stream keeps the default spec. Its level
  // follows the thruster.
  if (pss != nullptr) s->spec = *pss;
  s->thruster = th;
  hv.exhaust_streams.push_back(std::move(s));
  return hv.exhaust_streams.back().get();
}
PSTREAM_HANDLE VESSEL::AddExhaustStream(THRUSTER_HANDLE th, const VECTOR3& pos,
                                        const PARTICLESTREAMSPEC* pss) {
  // A non-finite position refuses the stream before anything is created. has_pos marks that the
  // position was set explicitly.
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
  // The direction is stored as given, neither normalized nor zero-checked. lvl stays the module's
  // variable and is read on every level() query, not copied.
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

// The group level is the mean of its thrusters' levels. For example, 1, 0 and 0.5 give 0.5, and an
// empty group gives 0.
double HostThrusterGroup::level() const {
  if (thrusters.empty()) return 0.0;
  double sum = 0.0;
  for (const HostThruster* t : thrusters) sum += t->level;
  return sum / static_cast<double>(thrusters.size());
}

double HostParticleStream::level() const {
  // A module-supplied level variable wins. A non-finite value in it reads as 0. Otherwise the
  // stream follows its thruster, and a stream with neither reads 0.
  if (level_ptr != nullptr) return std::isfinite(*level_ptr) ? *level_ptr : 0.0;
  if (thruster != nullptr) return thruster->level;
  return 0.0;
}

// --- Aerodynamics ---

AIRFOILHANDLE VESSEL::CreateAirfoil3(AIRFOIL_ORIENTATION align, const VECTOR3& ref, AirfoilCoeffFuncEx cf,
                                     void* context, double c, double S, double A) {
  // Geometry and callback are stored as given. The context pointer is kept as is, to be handed
  // back to the coefficient function.
  if (!finite(this, "CreateAirfoil3", {ref}) || !finite(this, "CreateAirfoil3", {c, S, A})) return nullptr;
  auto af = std::make_unique<HostAirfoil>();
  af->orientation = align;
  af->ref = ref;
  af->cf = cf;
  af->context = context;
  af->chord = c;
  af->area = S;
  af->aspect = A;
  HostVessel& hv = V(this);
  hv.airfoils.push_back(std::move(af));
  return hv.airfoils.back().get();
}
bool VESSEL::EditAirfoil(AIRFOILHANDLE hAirfoil, DWORD flag, const VECTOR3& ref, AirfoilCoeffFuncEx cf,
                         double c, double S, double A) {
  HostVessel& hv = V(this);
  // Only airfoils owned by this vessel can be edited.
  if (!owns(hv.airfoils, hAirfoil)) return false;
  // Only the values the flag names are checked and applied.
  if ((flag & AIRFOIL_EDIT_REF) && !finite(this, "EditAirfoil", {ref})) return false;
  if ((flag & AIRFOIL_EDIT_CHORD) && !finite(this, "EditAirfoil", {c})) return false;
  if ((flag & AIRFOIL_EDIT_AREA) && !finite(this, "EditAirfoil", {S})) return false;
  if ((flag & AIRFOIL_EDIT_ASPECT) && !finite(this, "EditAirfoil", {A})) return false;
  // Every flagged value has passed its check before any is written, so a refused edit leaves the
  // airfoil entirely unchanged.
  if (flag & AIRFOIL_EDIT_REF) hAirfoil->ref = ref;
  if (flag & AIRFOIL_EDIT_CF) hAirfoil->cf = cf;
  if (flag & AIRFOIL_EDIT_CHORD) hAirfoil->chord = c;
  if (flag & AIRFOIL_EDIT_AREA) hAirfoil->area = S;
  if (flag & AIRFOIL_EDIT_ASPECT) hAirfoil->aspect = A;
  return true;
}
void VESSEL::AddForce(const VECTOR3& F, const VECTOR3& r) {
  // Each call appends one force with its point of application to the vessel's added_forces list.
  if (finite(this, "AddForce", {F, r})) V(this).added_forces.emplace_back(F, r);
}
double VESSEL::GetDrag() const { return V(this).drag; }
double VESSEL::GetLift() const { return V(this).lift; }
DWORD VESSEL::GetADCtrlMode() const { return V(this).adctrl_mode; }
void VESSEL::SetADCtrlMode(DWORD mode) { V(this).adctrl_mode = mode; }
double VESSEL::GetAtmDensity() const { return V(this).atm.density; }
double VESSEL::GetAtmPressure() const { return V(this).atm.pressure; }
double VESSEL::GetAtmTemperature() const { return V(this).atm.temperature; }
double VESSEL::GetDynPressure() const {
  VECTOR3 a;
  GetAirspeedVector(FRAME_GLOBAL, a);
  // Computes half the density times the squared airspeed. For example, density 1.2 at airspeed 100
  // gives 0.5 × 1.2 × 10000 = 6000.
  return 0.5 * V(this).atm.density * dotp(a, a);
}
double VESSEL::GetMachNumber() const {
  const double c = V(this).atm.speed_of_sound;
  // A speed of sound of zero or less, as with no atmosphere recorded, gives Mach 0 instead of a
  // division by zero.
  return c > 0.0 ? GetAirspeed() / c : 0.0;
}

// --- Animations ---

UINT VESSEL::CreateAnimation(double initial_state) {
  HostVessel& hv = V(this);
  sim::Animation a;
  // A non-finite initial state becomes 0 silently, without a report.
  a.state = std::isfinite(initial_state) ? initial_state : 0.0;
  hv.animations.push_back(a);
  // The index returned is the animation's position. Nothing here removes animations, so indices
  // stay valid.
  return static_cast<UINT>(hv.animations.size() - 1);
}
ANIMATIONCOMPONENT_HANDLE VESSEL::AddAnimationComponent(UINT anim, double state0, double state1,
                                                        MGROUP_TRANSFORM* trans,
                                                        ANIMATIONCOMPONENT_HANDLE parent) {
  HostVessel& hv = V(this);
  // An unknown animation or a missing transform gives null. The transform pointer is stored, not
  // copied.
  if (anim >= hv.animations.size() || trans == nullptr) return nullptr;
  if (!finite(this, "AddAnimationComponent", {state0, state1})) return nullptr;
  auto c = std::make_unique<HostAnimComponent>();
  c->anim = anim;
  c->state0 = state0;
  c->state1 = state1;
  c->trans = trans;
  // A parent that does not belong to this vessel is dropped, and the component becomes a root.
  c->parent = owns(hv.anim_components, parent) ? parent : nullptr;
  // The animation lists the component by raw pointer, while anim_components owns it.
  hv.animations[anim].components.push_back(c.get());
  hv.anim_components.push_back(std::move(c));
  return hv.anim_components.back().get();
}
bool VESSEL::SetAnimation(UINT anim, double state) {
  HostVessel& hv = V(this);
  if (anim >= hv.animations.size() || !finite(this, "SetAnimation", {state})) return false;
  // Any finite state is accepted, with no clamping to a range.
  hv.animations[anim].state = state;
  return true;
}
double VESSEL::GetAnimation(UINT anim) const {
  const HostVessel& hv = V(this);
  return anim < hv.animations.size() ? hv.animations[anim].state : 0.0;
}

// --- State and frames ---

double VESSEL::GetMass() const { return V(this).mass(); }
OBJHANDLE VESSEL::GetGravityRef() const { return V(this).ref; }
double VESSEL::GetAltitude() const { return sim::altitude_meanrad(V(this)); }
double VESSEL::GetAltitude(AltitudeMode mode, int* reslt) const {
  // The result code is always set to 0. ALTMODE_GROUND uses altitude_ground, and every other mode
  // uses the mean-radius altitude.
  if (reslt != nullptr) *reslt = 0;
  return mode == ALTMODE_GROUND ? sim::altitude_ground(V(this)) : sim::altitude_meanrad(V(this));
}
double VESSEL::GetPitch() const { return sim::vessel_pitch(V(this)); }
double VESSEL::GetBank() const {
  double h, p, b;
  // Bank and yaw both come from the heading-pitch-bank decomposition of the vessel-to-horizon
  // rotation. Yaw is the heading component.
  sim::hpb_from_attitude(sim::vessel_to_horizon(V(this)), h, p, b);
  return b;
}
double VESSEL::GetYaw() const {
  double h, p, b;
  sim::hpb_from_attitude(sim::vessel_to_horizon(V(this)), h, p, b);
  return h;
}
void VESSEL::GetAngularVel(VECTOR3& avel) const { avel = V(this).omega; }
void VESSEL::SetAngularVel(const VECTOR3& avel) {
  if (finite(this, "SetAngularVel", {avel})) V(this).omega = avel;
}

namespace {
// Rotations here map frame vectors to global ones, as Local2Global's mul shows. tmul applies the
// inverse, taking a global vector into the requested frame. FRAME_REFLOCAL uses the reference
// body's rotation at the current simulation time, and unknown frames are treated as global.
VECTOR3 in_frame(const HostVessel& hv, REFFRAME frame, const VECTOR3& global_vec) {
  switch (frame) {
    case FRAME_LOCAL:
      return tmul(hv.rot, global_vec);
    case FRAME_HORIZON:
      return tmul(sim::vessel_horizon_basis(hv), global_vec);
    case FRAME_REFLOCAL:
      return tmul(sim::body_rotation(*hv.ref, S().time()), global_vec);
    case FRAME_GLOBAL:
    default:
      return global_vec;
  }
}
// Samples the simulation's wind profile at the vessel's mean-radius altitude. The airspeed
// functions subtract this from the ground-relative motion.
VECTOR3 wind_horizon(const HostVessel& hv) { return sim::wind_at(S().wind(), sim::altitude_meanrad(hv)); }
}  // namespace

bool VESSEL::GetGroundspeedVector(REFFRAME frame, VECTOR3& v) const {
  // The conversion cannot fail, so this always returns true.
  v = in_frame(V(this), frame, sim::groundspeed_global(V(this)));
  return true;
}
bool VESSEL::GetAirspeedVector(REFFRAME frame, VECTOR3& v) const {
  const HostVessel& hv = V(this);
  v = in_frame(hv, frame, sim::airspeed_global(hv, wind_horizon(hv)));
  return true;
}
double VESSEL::GetGroundspeed() const { return length(sim::groundspeed_global(V(this))); }
double VESSEL::GetAirspeed() const {
  const HostVessel& hv = V(this);
  return length(sim::airspeed_global(hv, wind_horizon(hv)));
}
bool VESSEL::GroundContact() const { return V(this).ground_contact; }
void VESSEL::GetGlobalPos(VECTOR3& pos) const { pos = V(this).pos; }
void VESSEL::GetGlobalVel(VECTOR3& vel) const { vel = V(this).vel; }
void VESSEL::GetRelativePos(OBJHANDLE hRef, VECTOR3& pos) const {
  VECTOR3 ref{0, 0, 0};
  // A null reference means the global origin, so the result is then the global position itself.
  if (hRef != nullptr) oapiGetGlobalPos(hRef, &ref);
  pos = V(this).pos - ref;
}
void VESSEL::GetRelativeVel(OBJHANDLE hRef, VECTOR3& vel) const {
  VECTOR3 ref{0, 0, 0};
  if (hRef != nullptr) oapiGetGlobalVel(hRef, &ref);
  vel = V(this).vel - ref;
}
OBJHANDLE VESSEL::GetEquPos(double& longitude, double& latitude, double& radius) const {
  const HostVessel& hv = V(this);
  // Longitude, latitude and radius are taken relative to the reference body at the current
  // simulation time, and that body's handle is returned.
  sim::global_to_equ(*hv.ref, S().time(), hv.pos, longitude, latitude, radius);
  return hv.ref;
}
bool VESSEL::GetWeightVector(VECTOR3& G) const {
  const HostVessel& hv = V(this);
  // r points from the vessel toward the body's centre. When d is zero or less, the vector is zero
  // and false is returned.
  const VECTOR3 r = hv.ref->pos - hv.pos;
  const double d = length(r);
  if (d <= 0.0) {
    G = _V(0, 0, 0);
    return false;
  }
  // The inverse-square pull of the body's mass at distance d. Doubling d quarters g.
  const double g = 6.67430e-11 * hv.ref->mass / (d * d);
  // The pull is scaled by the vessel's current total mass and expressed in the vessel's local
  // frame.
  G = tmul(hv.rot, r / d * (g * hv.mass()));
  return true;
}
bool VESSEL::GetThrustVector(VECTOR3& T) const {
  const HostVessel& hv = V(this);
  T = _V(0, 0, 0);
  // Each thruster contributes its direction times its thrust at the current ambient pressure. The
  // result is false when all are off, or when opposing thrusts cancel exactly.
  for (const auto& t : hv.thrusters) T += t->dir * sim::thruster_thrust_at(*t, hv.atm.pressure);
  return length(T) > 0.0;
}
void VESSEL::GetRotationMatrix(MATRIX3& R) const { R = V(this).rot; }
void VESSEL::Global2Local(const VECTOR3& glob, VECTOR3& loc) const {
  const HostVessel& hv = V(this);
  // Removes the position first, then applies the inverse rotation, which undoes Local2Global.
  loc = tmul(hv.rot, glob - hv.pos);
}
void VESSEL::Local2Global(const VECTOR3& loc, VECTOR3& glob) const {
  const HostVessel& hv = V(this);
  glob = mul(hv.rot, loc) + hv.pos;
}
void VESSEL::GlobalRot(const VECTOR3& rloc, VECTOR3& rglob) const { rglob = mul(V(this).rot, rloc); }
void VESSEL::HorizonRot(const VECTOR3& loc, VECTOR3& hor) const {
  hor = mul(sim::vessel_to_horizon(V(this)), loc);
}
void VESSEL::HorizonInvRot(const VECTOR3& hor, VECTOR3& loc) const {
  loc = tmul(sim::vessel_to_horizon(V(this)), hor);
}

// --- Navigation modes, manual control ---

bool VESSEL::ActivateNavmode(int mode) {
  HostVessel& hv = V(this);
  // Only modes 1 to 7 are accepted. A mode that is already on returns false without calling the
  // simulation.
  if (mode < 1 || mode > 7) return false;
  if (hv.navmode[mode]) return false;
  // Goes through the simulation, so any host-side handling of the mode change runs there rather
  // than here.
  S().set_navmode(hv, mode, true);
  return true;
}
bool VESSEL::DeactivateNavmode(int mode) {
  HostVessel& hv = V(this);
  if (mode < 1 || mode > 7) return false;
  if (!hv.navmode[mode]) return false;
  S().set_navmode(hv, mode, false);
  return true;
}
bool VESSEL::ToggleNavmode(int mode) {
  if (mode < 1 || mode > 7) return false;
  // An out-of-range mode is refused before navmode is indexed.
  return V(this).navmode[mode] ? DeactivateNavmode(mode) : ActivateNavmode(mode);
}
bool VESSEL::GetNavmodeState(int mode) const {
  if (mode < 1 || mode > 7) return false;
  return V(this).navmode[mode];
}
double VESSEL::GetManualControlLevel(THGROUP_TYPE thgt, DWORD mode, DWORD device) const {
  // The manual level comes from the simulation's crew input for this vessel.
  return S().manual_level(V(this), thgt, mode, device);
}
int VESSEL::GetAttitudeMode() const { return V(this).attitude_mode; }
bool VESSEL::SetAttitudeMode(int mode) {
  // Only modes from RCS_NONE to RCS_LIN inclusive are stored.
  if (mode < RCS_NONE || mode > RCS_LIN) return false;
  V(this).attitude_mode = mode;
  return true;
}

// --- Attachments ---

ATTACHMENTHANDLE VESSEL::CreateAttachment(bool toparent, const VECTOR3& pos, const VECTOR3& dir,
                                          const VECTOR3& rot, const char* id, bool loose) {
  // All three vectors must be finite. A zero dir falls back to +z, and a zero rot to +y.
  if (!finite(this, "CreateAttachment", {pos, dir, rot})) return nullptr;
  HostVessel& hv = V(this);
  auto a = std::make_unique<HostAttachment>();
  a->owner = &hv;
  a->toparent = toparent;
  a->pos = pos;
  a->dir = length(dir) > 0.0 ? unit(dir) : _V(0, 0, 1);
  a->rot = length(rot) > 0.0 ? unit(rot) : _V(0, 1, 0);
  // The id keeps at most its first eight characters, so "GEAR_BAY_1" becomes "GEAR_BAY". A null id
  // becomes empty.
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
// i counts only points of the requested kind, in creation order. With points [parent, child,
// parent], GetAttachmentHandle(true, 1) gives the third one.
ATTACHMENTHANDLE VESSEL::GetAttachmentHandle(bool toparent, DWORD i) const {
  DWORD n = 0;
  for (const auto& a : V(this).attachments) {
    if (a->toparent != toparent) continue;
    if (n++ == i) return a.get();
  }
  return nullptr;
}
OBJHANDLE VESSEL::GetAttachmentStatus(ATTACHMENTHANDLE attachment) const {
  // Returns the vessel at the other end of the point, or null when the point is free or not this
  // vessel's.
  if (!owns(V(this).attachments, attachment) || attachment->peer == nullptr) return nullptr;
  return attachment->peer->owner;
}
const char* VESSEL::GetAttachmentId(ATTACHMENTHANDLE attachment) const {
  return owns(V(this).attachments, attachment) ? attachment->id.c_str() : nullptr;
}
bool VESSEL::AttachChild(OBJHANDLE child, ATTACHMENTHANDLE attachment, ATTACHMENTHANDLE child_attachment) {
  HostVessel& hv = V(this);
  // The child handle must be a vessel, and each point must belong to its own vessel.
  // Simulation::attach then refuses points already taken.
  if (child == nullptr || child->kind != HostObject::Kind::Vessel) return false;
  auto& ch = static_cast<HostVessel&>(*child);
  if (!owns(hv.attachments, attachment) || !owns(ch.attachments, child_attachment)) return false;
  return S().attach(hv, attachment, ch, child_attachment);
}
bool VESSEL::DetachChild(ATTACHMENTHANDLE attachment, double vel) {
  HostVessel& hv = V(this);
  // The detach speed must be finite. Only this vessel's points can be detached.
  if (!owns(hv.attachments, attachment) || !finite(this, "DetachChild", {vel})) return false;
  return S().detach(hv, attachment, vel);
}

// --- Lights ---

LightEmitter* VESSEL::AddSpotLight(const VECTOR3& pos, const VECTOR3& dir, double range, double att0,
                                   double att1, double att2, double umbra, double penumbra,
                                   const COLOUR4& diffuse, const COLOUR4& specular, const COLOUR4& ambient) {
  // Only positions and scalars are checked. The colours are passed through as given.
  if (!finite(this, "AddSpotLight", {pos, dir}) ||
      !finite(this, "AddSpotLight", {range, att0, att1, att2, umbra, penumbra}))
    return nullptr;
  HostVessel& hv = V(this);
  hv.lights.push_back(std::make_unique<SpotLight>(pos, dir, range, att0, att1, att2, umbra, penumbra, diffuse,
                                                  specular, ambient));
  return hv.lights.back().get();
}
void VESSEL::AddBeacon(BEACONLIGHTSPEC* bs) {
  // The module's spec is stored by pointer, so it must outlive the vessel's use of it. Null is
  // ignored.
  if (bs != nullptr) V(this).beacons.push_back(bs);
}
// Counts spot lights only. Beacons are kept in a separate list.
DWORD VESSEL::LightEmitterCount() const { return static_cast<DWORD>(V(this).lights.size()); }

// --- Keys ---

int VESSEL::SendBufferedKey(DWORD key, bool down, char* kstate) {
  HostVessel& hv = V(this);
  // A vessel with no interface object consumes nothing and returns 0. Otherwise the key goes to
  // the module's clbkConsumeBufferedKey.
  if (hv.iface == nullptr) return 0;
  return static_cast<VESSEL2*>(hv.iface)->clbkConsumeBufferedKey(key, down, kstate);
}

// --- Default callbacks ---

void VESSEL2::clbkSetClassCaps(FILEHANDLE) {}
// These defaults do nothing. The key callbacks return 0, consuming no key, while the cockpit and
// HUD callbacks return true.
void VESSEL2::clbkPostCreation() {}
void VESSEL2::clbkPreStep(double, double, double) {}
void VESSEL2::clbkPostStep(double, double, double) {}
void VESSEL2::clbkNavMode(int, bool) {}
int VESSEL2::clbkConsumeDirectKey(char*) { return 0; }
int VESSEL2::clbkConsumeBufferedKey(DWORD, bool, char*) { return 0; }
bool VESSEL2::clbkLoadGenericCockpit() { return true; }
bool VESSEL3::clbkDrawHUD(int, const HUDPAINTSPEC*, Sketchpad*) { return true; }

// --- Host records ---

namespace sim {

// Total mass is the empty mass plus every tank. For example, 1000 plus tanks of 200 and 50 gives
// 1250.
double HostVessel::mass() const {
  double m = empty_mass;
  for (const auto& p : propellants) m += p->mass;
  return m;
}

// Types within the cache's range are answered from group_by_type. That cache is rebuilt in one
// pass on the first lookup after any group is created or deleted. Types beyond its size are
// searched on every call.
HostThrusterGroup* HostVessel::group_of_type(THGROUP_TYPE t) const {
  // The most recently created group of a type answers for it.
  auto search = [this](THGROUP_TYPE type) -> HostThrusterGroup* {
    for (auto it = groups.rbegin(); it != groups.rend(); ++it)
      if ((*it)->type == type) return it->get();
    return nullptr;
  };
  const auto i = static_cast<size_t>(t);
  // Each search walks the groups from newest to oldest. If two MAIN groups were created, the
  // second one is found.
  if (i >= group_by_type.size()) return search(t);
  if (!group_by_type_valid) {
    for (size_t k = 0; k < group_by_type.size(); ++k) group_by_type[k] = search(static_cast<THGROUP_TYPE>(k));
    group_by_type_valid = true;
  }
  return group_by_type[i];
}

HostAttachment* HostVessel::parent_point() const {
  // The parent point is the first parent-facing attachment that is in use.
  for (const auto& a : attachments)
    if (a->toparent && a->peer != nullptr) return a.get();
  return nullptr;
}

HostVessel* HostVessel::parent() const {
  const HostAttachment* p = parent_point();
  // A vessel with no parent point in use has no parent, and null is returned.
  return p != nullptr ? p->peer->owner : nullptr;
}

}  // namespace sim
