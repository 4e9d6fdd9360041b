#include "tarvon_kx7/tarvon_kx7.h"

// Ends a landing on touchdown: engines to 0 (from the next frame on), flaps untrimmed, attitude
// groups released and the host's kill-rotation mode engaged. The landing burn ends only in its
// phase 1; retro landing in any phase.
void tarvon_kx7::clbkPostStep(double /*simt*/, double /*simdt*/, double /*mjd*/) {
  if (landing_burn == 1 && GroundContact()) {
    main_level = 0.0;
    landing_burn = 0;
    trim = 0.0;
    release_attitude_groups();
    ActivateNavmode(NAVMODE_KILLROT);
  }
  if (retro_landing > 0 && GroundContact()) {
    main_level = 0.0;
    retro_landing = 0;
    trim = 0.0;
    release_attitude_groups();
    ActivateNavmode(NAVMODE_KILLROT);
  }
}
