// The vessel interface: airfoils and control surfaces, forces a module adds, and the atmosphere a
// vessel senses.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "sim/host_api/vessel_access.h"

using namespace sim::host_api;
using sim::HostVessel;

// --- Aerodynamics ---

namespace {
// Whether an edit changes nothing: every value it names equals the airfoil's own to the last bit,
// and all of them are finite, as the edit would check (a sum of finite values may overflow, but a
// finite sum has no infinite or NaN term).
bool unchanged_airfoil(const HostAirfoil& af, DWORD flag, const VECTOR3& ref, AirfoilCoeffFuncEx cf, double c,
                       double S, double A) {
  std::uint64_t diff = 0;
  double sum = 0.0;
  const auto take = [&diff, &sum](double kept, double given) {
    std::uint64_t x, y;
    std::memcpy(&x, &kept, sizeof x);
    std::memcpy(&y, &given, sizeof y);
    diff |= x ^ y;
    sum += given;
  };
  if (flag & AIRFOIL_EDIT_REF) {
    take(af.ref.x, ref.x);
    take(af.ref.y, ref.y);
    take(af.ref.z, ref.z);
  }
  if (flag & AIRFOIL_EDIT_CHORD) take(af.chord, c);
  if (flag & AIRFOIL_EDIT_AREA) take(af.area, S);
  if (flag & AIRFOIL_EDIT_ASPECT) take(af.aspect, A);
  if ((flag & AIRFOIL_EDIT_CF) && af.cf != cf) return false;
  return diff == 0 && std::isfinite(sum);
}
}  // namespace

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
// The edit proper: only the values the flag names are checked and applied.
[[gnu::noinline]] static bool edit_airfoil(VESSEL* v, HostAirfoil* af, DWORD flag, const VECTOR3& ref,
                                           AirfoilCoeffFuncEx cf, double c, double S, double A) {
  if ((flag & AIRFOIL_EDIT_REF) && !finite(v, "EditAirfoil", {ref})) return false;
  if ((flag & AIRFOIL_EDIT_CHORD) && !finite(v, "EditAirfoil", {c})) return false;
  if ((flag & AIRFOIL_EDIT_AREA) && !finite(v, "EditAirfoil", {S})) return false;
  if ((flag & AIRFOIL_EDIT_ASPECT) && !finite(v, "EditAirfoil", {A})) return false;
  if (flag & AIRFOIL_EDIT_REF) af->ref = ref;
  if (flag & AIRFOIL_EDIT_CF) af->cf = cf;
  if (flag & AIRFOIL_EDIT_CHORD) af->chord = c;
  if (flag & AIRFOIL_EDIT_AREA) af->area = S;
  if (flag & AIRFOIL_EDIT_ASPECT) af->aspect = A;
  return true;
}
bool VESSEL::EditAirfoil(AIRFOILHANDLE hAirfoil, DWORD flag, const VECTOR3& ref, AirfoilCoeffFuncEx cf,
                         double c, double S, double A) {
  if (!valid_airfoil(V(this), hAirfoil)) return false;
  // Modules edit their airfoils every frame, mostly with the values they already have: such an
  // edit is done at once.
  if (unchanged_airfoil(*hAirfoil, flag, ref, cf, c, S, A)) return true;
  return edit_airfoil(this, hAirfoil, flag, ref, cf, c, S, A);
}
void VESSEL::AddForce(const VECTOR3& F, const VECTOR3& r) {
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
  return 0.5 * V(this).atm.density * dotp(a, a);
}
double VESSEL::GetMachNumber() const {
  const double c = V(this).atm.speed_of_sound;
  return c > 0.0 ? GetAirspeed() / c : 0.0;
}
