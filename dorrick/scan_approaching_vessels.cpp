#include <algorithm>

#include "dorrick/dorrick.h"
#include "dorrick/fleet_snapshot.h"
#include "dorrick/light_rule.h"

// The exact test in the pad's frame, for a vessel that the bound in the global frame could not turn
// away.
bool dorrick::near_vessel_calls_for_light(const VECTOR3& global_m) const {
  VECTOR3 r{0.0, 0.0, 0.0};
  Global2Local(global_m, r);
  return vessel_calls_for_light(r);
}

// A vessel far beyond the range is turned away by its distance in the global frame, without the
// turn into the pad's frame (the answer is the same).
inline bool dorrick::calls_for_light(const VECTOR3& global_m, const VECTOR3& pad_global_m) const {
  if (surely_beyond_approach_range(global_m - pad_global_m)) return false;
  return near_vessel_calls_for_light(global_m);
}

// While the floodlight is on, looks for another vessel near the pad: the first one that calls for
// the light keeps it on; when there are others and none does, the light goes out (each one that
// does not would put it out, and nothing in the scan looks at the light, so putting it out once at
// the end leaves it the same). So after the scan the light is on when any other vessel calls for
// it, off when there are others and none does, and the order in which they are asked does not
// matter: the vessel that kept the light on last time is asked first, and while it still calls
// for it the others need not be asked. Nothing in the scan creates or deletes a vessel, so the
// count is read once. The vessels are taken from what the pads read in this run of pre-steps
// (fleet_snapshot.h) as far as it goes, and read from the host after that.
void dorrick::scan_approaching_vessels() {
  LightEmitter* const light = pad_light;
  fleet_snapshot& fleet = pads_fleet();
  if (light == nullptr || !light->IsActive()) {
    fleet.forget();
    return;
  }
  const OBJHANDLE self = GetHandle();
  fleet.begin_scan(self, list_index);
  VECTOR3 pad_global{0.0, 0.0, 0.0};
  GetGlobalPos(pad_global);
  const DWORD count = oapiGetVesselCount();
  std::vector<fleet_snapshot::vessel_at>& known = fleet.vessels();
  if (light_caller < count) {
    const fleet_snapshot::vessel_at last =
        light_caller < known.size() ? known[light_caller] : fleet_snapshot::read(light_caller);
    if (last.handle != nullptr && last.handle != self && calls_for_light(last.global_m, pad_global)) {
      light->Activate(true);
      return;
    }
  }
  bool others = false;
  const auto calls = [&](const fleet_snapshot::vessel_at& v) {
    if (v.handle == nullptr || v.handle == self) return false;
    others = true;
    return calls_for_light(v.global_m, pad_global);
  };
  const fleet_snapshot::vessel_at* const first = known.data();
  const fleet_snapshot::vessel_at* const end = first + std::min<size_t>(known.size(), count);
  const fleet_snapshot::vessel_at* v = first;
  while (v != end && !calls(*v)) ++v;
  DWORD i = static_cast<DWORD>(v - first);
  if (i == known.size()) {
    known.reserve(count);
    for (; i < count; ++i) {
      known.push_back(fleet_snapshot::read(i));
      if (calls(known.back())) break;
    }
  }
  if (i < count) {
    light->Activate(true);
    light_caller = i;
  } else if (others) {
    light->Activate(false);
  }
}
