#include "tarvon_kx7/tarvon_kx7.h"

// The host reports a change of a navigation mode. Its arguments are not trusted to tell the whole
// story (another mode may still be on), so all seven modes are polled: the flag is set while any
// of NAVMODE_KILLROT (1) to NAVMODE_HOLDALT (7) is active.
void tarvon_kx7::clbkNavMode(int /*mode*/, bool /*active*/) {
  navmode_active = false;
  for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode) {
    if (GetNavmodeState(mode)) {
      navmode_active = true;
      break;
    }
  }
}
