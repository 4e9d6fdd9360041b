#include "sim/input/navmode.h"

namespace sim {

void set_navmode(HostVessel& v, int mode, bool on) {
  if (mode < 1 || mode > 7 || v.navmode[mode] == on) return;
  v.navmode[mode] = on;
  notify_navmode(v, mode, on);
}

void notify_navmode(HostVessel& v, int mode, bool active) {
  if (v.iface != nullptr) static_cast<VESSEL2*>(v.iface)->clbkNavMode(mode, active);
}

}  // namespace sim
