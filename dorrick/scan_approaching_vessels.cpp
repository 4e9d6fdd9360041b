#include "dorrick/dorrick.h"
#include "dorrick/light_rule.h"

// The exact test in the pad's frame, for a vessel that the bound in the global frame could not turn
// away (out of the scan's loop: most vessels of a large fleet are far).
[[gnu::noinline]] bool dorrick::near_vessel_calls_for_light(const VECTOR3& global_m) const {
  VECTOR3 r{0.0, 0.0, 0.0};
  Global2Local(global_m, r);
  return vessel_calls_for_light(r);
}

// A vessel far beyond the range is turned away by its distance in the global frame, without the
// turn into the pad's frame (the answer is the same).
inline bool dorrick::calls_for_light(OBJHANDLE other, const VECTOR3& pad_global_m) const {
  VECTOR3 global;  // the host always writes it
  oapiGetGlobalPos(other, &global);
  if (surely_beyond_approach_range(global - pad_global_m)) return false;
  return near_vessel_calls_for_light(global);
}

// While the floodlight is on, looks for another vessel near the pad: the first one that calls for
// the light keeps it on; when there are others and none does, the light goes out (each one that
// does not would put it out, and nothing in the scan looks at the light, so putting it out once at
// the end leaves it the same). So after the scan the light is on when any other vessel calls for
// it, off when there are others and none does, and the order in which they are asked does not
// matter: the vessel that kept the light on last time is asked first, and while it still calls
// for it the others need not be asked. Nothing in the scan creates or deletes a vessel, so the
// count is read once.
void dorrick::scan_approaching_vessels() {
  LightEmitter* const light = pad_light;
  if (light == nullptr || !light->IsActive()) return;
  const OBJHANDLE self = GetHandle();
  VECTOR3 pad_global{0.0, 0.0, 0.0};
  GetGlobalPos(pad_global);
  const DWORD count = oapiGetVesselCount();
  if (light_caller < count) {
    const OBJHANDLE last = oapiGetVesselByIndex(static_cast<int>(light_caller));
    if (last != nullptr && last != self && calls_for_light(last, pad_global)) {
      light->Activate(true);
      return;
    }
  }
  bool others = false;
  for (DWORD i = 0; i < count; ++i) {
    const OBJHANDLE other = oapiGetVesselByIndex(static_cast<int>(i));
    if (other == nullptr || other == self) continue;
    others = true;
    if (calls_for_light(other, pad_global)) {
      light->Activate(true);
      light_caller = i;
      return;
    }
  }
  if (others) light->Activate(false);
}
