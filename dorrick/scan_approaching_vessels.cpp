#include "dorrick/dorrick.h"
#include "dorrick/light_rule.h"

// While the floodlight is on, looks for another vessel near the pad: the first one that calls for
// the light keeps it on; each one before it that does not puts it out. A vessel far beyond the
// range is turned away by its distance in the global frame, without the turn into the pad's
// frame (the answer is the same; most vessels of a large fleet are far). Nothing in the scan
// creates or deletes a vessel, so the count is read once.
void dorrick::scan_approaching_vessels() {
  LightEmitter* const light = pad_light;
  if (light == nullptr || !light->IsActive()) return;
  const OBJHANDLE self = GetHandle();
  VECTOR3 pad_global{0.0, 0.0, 0.0};
  GetGlobalPos(pad_global);
  const DWORD count = oapiGetVesselCount();
  for (DWORD i = 0; i < count; ++i) {
    const OBJHANDLE other = oapiGetVesselByIndex(static_cast<int>(i));
    if (other == nullptr || other == self) continue;
    VECTOR3 global;  // the host always writes it
    oapiGetGlobalPos(other, &global);
    if (!surely_beyond_approach_range(global - pad_global)) {
      VECTOR3 r{0.0, 0.0, 0.0};
      Global2Local(global, r);
      if (vessel_calls_for_light(r)) {
        light->Activate(true);
        return;
      }
    }
    light->Activate(false);
  }
}
