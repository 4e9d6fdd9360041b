// The vessel interface: airfoils and control surfaces, forces a module adds, and the atmosphere a
// vessel senses.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/host_api/vessel_access.h"

using namespace sim::host_api;
using sim::all_finite;
using sim::HostVessel;
using sim::zero_if_finite;

// --- Aerodynamics ---

AIRFOILHANDLE VESSEL::CreateAirfoil3(AIRFOIL_ORIENTATION align, const VECTOR3& ref, AirfoilCoeffFuncEx cf,
                                     void* context, double c, double S, double A) {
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
namespace {
void apply_airfoil_edit(HostAirfoil* af, DWORD flag, const VECTOR3& ref, AirfoilCoeffFuncEx cf, double c,
                        double S, double A) {
  if (flag & AIRFOIL_EDIT_REF) af->ref = ref;
  if (flag & AIRFOIL_EDIT_CF) af->cf = cf;
  if (flag & AIRFOIL_EDIT_CHORD) af->chord = c;
  if (flag & AIRFOIL_EDIT_AREA) af->area = S;
  if (flag & AIRFOIL_EDIT_ASPECT) af->aspect = A;
}
// The whole edit: the handle checked against the vessel's airfoils, then each value the flag names
// (the first that is not finite is reported and refused).
[[gnu::noinline]] bool edit_airfoil(const VESSEL* v, AIRFOILHANDLE af, DWORD flag, const VECTOR3& ref,
                                    AirfoilCoeffFuncEx cf, double c, double S, double A) {
  if (!valid_airfoil(V(v), af)) return false;
  if ((flag & AIRFOIL_EDIT_REF) && !finite(v, "EditAirfoil", {ref})) return false;
  if ((flag & AIRFOIL_EDIT_CHORD) && !finite(v, "EditAirfoil", {c})) return false;
  if ((flag & AIRFOIL_EDIT_AREA) && !finite(v, "EditAirfoil", {S})) return false;
  if ((flag & AIRFOIL_EDIT_ASPECT) && !finite(v, "EditAirfoil", {A})) return false;
  apply_airfoil_edit(af, flag, ref, cf, c, S, A);
  return true;
}
}  // namespace

namespace {
// Any other edit of a handle guessed at once with finite values, without a further call;
// everything else by the whole edit.
[[gnu::noinline]] bool edit_airfoil_other(const VESSEL* v, AIRFOILHANDLE af, DWORD flag, const VECTOR3& ref,
                                          AirfoilCoeffFuncEx cf, double c, double S, double A) {
  HostVessel& hv = V(v);
  if (hv.airfoil_index.near_last_found(hv.airfoils, af)) {
    double zeros = 0.0;
    if (flag & AIRFOIL_EDIT_REF) zeros += zero_if_finite(ref);
    if (flag & AIRFOIL_EDIT_CHORD) zeros += zero_if_finite(c);
    if (flag & AIRFOIL_EDIT_AREA) zeros += zero_if_finite(S);
    if (flag & AIRFOIL_EDIT_ASPECT) zeros += zero_if_finite(A);
    if (zeros == 0.0) {
      apply_airfoil_edit(af, flag, ref, cf, c, S, A);
      return true;
    }
  }
  return edit_airfoil(v, af, flag, ref, cf, c, S, A);
}
}  // namespace

bool VESSEL::EditAirfoil(AIRFOILHANDLE hAirfoil, DWORD flag, const VECTOR3& ref, AirfoilCoeffFuncEx cf,
                         double c, double S, double A) {
  // Only the values the flag names are checked and applied. Modules edit their airfoils every
  // frame, mostly a surface that moves and changes size (reference point and area, as control
  // surfaces are edited every frame): that edit, of a handle guessed at once and finite values
  // (seen in one test, as in all_finite), is done inline without a call and with few registers;
  // every other by edit_airfoil_other.
  HostVessel& hv = V(this);
  if (flag == (AIRFOIL_EDIT_REF | AIRFOIL_EDIT_AREA) && hv.airfoil_index.near_last_found(hv.airfoils, hAirfoil) &&
      all_finite(ref, S)) {
    hAirfoil->ref = ref;
    hAirfoil->area = S;
    return true;
  }
  return edit_airfoil_other(this, hAirfoil, flag, ref, cf, c, S, A);
}
namespace {
[[gnu::noinline]] void add_force(const VESSEL* v, const VECTOR3& F, const VECTOR3& r) {
  if (finite(v, "AddForce", {F, r})) V(v).added_forces.emplace_back(F, r);
}
}  // namespace
// The common case (finite values, room in the frame's list) inline without a call.
void VESSEL::AddForce(const VECTOR3& F, const VECTOR3& r) {
  auto& forces = V(this).added_forces;
  if (all_finite(F, r) && forces.size() < forces.capacity()) {
    // The list has room: no growth to prepare for (no registers to save for it either).
    if (forces.size() == forces.capacity()) __builtin_unreachable();
    forces.push_back({F, r});
    return;
  }
  add_force(this, F, r);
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
  return 0.5 * V(this).atm.density * dotp(a, a);
}
double VESSEL::GetMachNumber() const {
  const double c = V(this).atm.speed_of_sound;
  return c > 0.0 ? GetAirspeed() / c : 0.0;
}
