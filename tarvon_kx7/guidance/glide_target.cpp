#include <cstring>

#include "tarvon_kx7/guidance/target_geometry.h"
#include "tarvon_kx7/tarvon_kx7.h"

// The start of a glide frame, shared by both glide guidances: the target, or null when the glide
// does not steer this frame. A target that cannot be found ends the autopilot (its name becomes
// "NULL"); the first call after creation only primes the guidance; otherwise the host's navigation
// modes are switched off so that the glide alone steers.
OBJHANDLE tarvon_kx7::glide_target() {
  OBJHANDLE target = resolve_target(target_name);
  if (target == nullptr) {
    std::strcpy(target_name, "NULL");
    skydive_land = 0;
    return nullptr;
  }
  if (guidance_primed == 0) {
    guidance_primed = 1;
    return nullptr;
  }
  switch_off_navmodes(*this);
  return target;
}
