// Navigation-mode commands: switching a vessel's host navigation modes and telling its module.
#pragma once

#include "sim/world/records.h"

namespace sim {

// Switches navigation mode 1..7 of the vessel on or off and calls its clbkNavMode when the mode
// changes (nothing for a mode out of range or already so).
void set_navmode(HostVessel& v, int mode, bool on);

// Calls the vessel's clbkNavMode (a mode that changed by itself, as KILLROT when it is done).
void notify_navmode(HostVessel& v, int mode, bool active);

}  // namespace sim
