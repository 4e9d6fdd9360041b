// The vessel interface: the keys a vessel sends itself, and what the base classes do for the
// callbacks a module does not override.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/host_api/vessel_access.h"

using namespace sim::host_api;
using sim::HostVessel;

// --- Keys ---

int VESSEL::SendBufferedKey(DWORD key, bool down, char* kstate) {
  HostVessel& hv = V(this);
  if (hv.iface == nullptr) return 0;
  return static_cast<VESSEL2*>(hv.iface)->clbkConsumeBufferedKey(key, down, kstate);
}

// --- Default callbacks ---

void VESSEL2::clbkSetClassCaps(FILEHANDLE) {}
void VESSEL2::clbkPostCreation() {}
void VESSEL2::clbkPreStep(double, double, double) {}
void VESSEL2::clbkPostStep(double, double, double) {}
void VESSEL2::clbkNavMode(int, bool) {}
int VESSEL2::clbkConsumeDirectKey(char*) { return 0; }
int VESSEL2::clbkConsumeBufferedKey(DWORD, bool, char*) { return 0; }
bool VESSEL2::clbkLoadGenericCockpit() { return true; }
bool VESSEL3::clbkDrawHUD(int, const HUDPAINTSPEC*, Sketchpad*) { return true; }
