// The HUD as text: what a vessel draws on its head-up display, recorded instead of painted.
#pragma once

#include <string>
#include <vector>

#include "sim/world/records.h"

namespace sim {

// One text the vessel drew on its HUD.
struct HudText {
  int x, y;
  DWORD colour;
  std::string text;  // as drawn (8-bit)
};

// Calls the vessel's clbkDrawHUD on a W x H surface and returns the texts it drew.
std::vector<HudText> draw_hud(HostVessel& v, int W, int H);

}  // namespace sim
