/*
 * Creates the pad vessel and, when one goes, drops the pads' shared snapshot.
 */
#include "dorrick/dorrick.h"

#include "common/module_entry.h"
#include "dorrick/fleet_snapshot.h"

dorrick::dorrick(OBJHANDLE hVessel, int flightmodel) : VESSEL3(hVessel, flightmodel) {}

dorrick::~dorrick() { pads_fleet().forget(); }

VESSEL_MODULE_EXPORTS(dorrick, "Apr 29 2021")
