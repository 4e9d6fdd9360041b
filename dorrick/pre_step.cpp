#include "dorrick/dorrick.h"
#include "dorrick/fleet_snapshot.h"

void dorrick::clbkPreStep(double, double, double) {
  update_day_night();
  if (pad_light != nullptr && pad_light->IsActive())
    scan_approaching_vessels();
  else
    pads_fleet().forget();  // no scan: what the pads before read is not handed on
}
