#include "dorrick/dorrick.h"

// The floodlight follows the day, and by night the vessels near the pad.
void dorrick::clbkPreStep(double, double, double) {
  update_day_night();
  scan_approaching_vessels();
}
