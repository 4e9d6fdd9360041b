#include "sim/output/hud.h"

#include <cstring>

namespace sim {

std::vector<HudText> draw_hud(HostVessel& v, int W, int H) {
  class RecordingSketchpad : public Sketchpad {
   public:
    DWORD SetTextColor(DWORD col) override {
      const DWORD old = colour;
      colour = col;
      return old;
    }
    bool Text(int x, int y, const char* str, int len) override {
      if (str == nullptr || len < 0) return false;
      texts.push_back({x, y, colour, std::string(str, strnlen(str, static_cast<size_t>(len)))});
      return true;
    }
    DWORD colour = 0x00ff00;
    std::vector<HudText> texts;
  } skp;
  HUDPAINTSPEC hps{W, H, W / 2, H / 2, H / 768.0, H / 40};
  if (v.iface != nullptr) static_cast<VESSEL3*>(v.iface)->clbkDrawHUD(0, &hps, &skp);
  return skp.texts;
}

}  // namespace sim
