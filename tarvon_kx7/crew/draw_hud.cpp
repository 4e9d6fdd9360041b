#include <cstdarg>
#include <cstdio>

#include "host/sketchpad.h"
#include "tarvon_kx7/crew/crew_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"

namespace {

// Writes the HUD lines one after another at the positions of the layout. Each line is formatted
// into a buffer of 256 bytes; a text that does not fit is cut at 255 characters, never overflows.
class hud_lines {
 public:
  hud_lines(Sketchpad* skp, const hud_layout& layout) : skp_(skp), layout_(layout) {}

  __attribute__((format(printf, 3, 4))) void put(DWORD colour, const char* format, ...) {
    skp_->SetTextColor(colour);
    char buf[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    const int len = n < 0 ? 0 : (n < static_cast<int>(sizeof buf) ? n : static_cast<int>(sizeof buf) - 1);
    if (line_ < 13) skp_->Text(layout_.x, layout_.y[line_], buf, len);
    ++line_;
  }
  void skip() { ++line_; }

 private:
  Sketchpad* skp_;
  hud_layout layout_;
  int line_ = 0;
};

}  // namespace

// Thirteen lines: propellant, the crew modes with their keys, and while the skydive autopilot flies
// the bearing and range to the target against those of the present flight path. Only reads state.
// The degree sign is the 8-bit byte 0xB0.
bool tarvon_kx7::clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, Sketchpad* skp) {
  VESSEL3::clbkDrawHUD(mode, hps, skp);
  if (hps == nullptr || skp == nullptr) return true;
  hud_lines hud(skp, hud_layout_for(hps->W, hps->H));
  using kx7::hud_green, kx7::hud_yellow, kx7::hud_red;

  const double rcs_kg = GetPropellantMass(rcs_tank);
  const double main_kg = GetPropellantMass(main_tank);
  const double reserve_kg = GetPropellantMass(reserve_tank);
  hud.put(hud_green, "Available dV %0.2f m/s",
          main_tank_delta_v_m_s(GetThrusterIsp(main_engine[0]), GetEmptyMass(), rcs_kg, main_kg));

  if (GetADCtrlMode() == 0)
    hud.put(hud_yellow, "Aerofoil Steering DISABLED");
  else
    hud.put(hud_green, "Aerofoil Steering ENABLED");

  hud.put(hud_green, "RCS Prop:%dkg  RESERVE Prop:%dkg", hud_int(rcs_kg), hud_int(reserve_kg));
  hud.put(hud_green, "K = Enter Flyback Target: %s", target_name);

  if (retro_landing == 0)
    hud.put(hud_green, "V = RetroLanding OFF");
  else
    hud.put(hud_yellow, "V = RetroLanding ON");

  // The precise guidance names itself at the end of the autopilot line; the specified one adds nothing.
  // Its verdict on the target follows once made: out of reach, it says so there.
  const char* guidance = guidance_mode != kx7::guidance_precise ? ""
                         : reach_verdict == kx7::reach_out ? " : P = PRECISE GUIDANCE : TARGET OUT OF REACH"
                                                           : " : P = PRECISE GUIDANCE";
  if (landing_burn > 0) {
    hud.put(hud_red, "B = Skydive and Land On : LANDING BURN%s", guidance);
  } else if (skydive_land == 0) {
    hud.put(hud_green, "B = Skydive and Land Off%s", guidance);
  } else if (skydive_land > 0) {
    hud.put(hud_yellow,
            "B = Skydive and Land On: Tgt.Hdg. %d\xB0: Tgt.Range %0.1fkm :Flt.Hdg. %d\xB0 : Flt.Range "
            "%0.1fkm%s",
            whole_degrees(guid_out[0]), guid_out[2] * 0.001, whole_degrees(guid_out[1]), guid_out[3] * 0.001,
            guidance);
  } else {
    hud.skip();  // a negative flag draws no autopilot line; the lines below keep their places
  }

  hud.put(hud_green, aero_mode == 0 ? "N = Aerofoils Mode: SKYDIVE" : "N = Aerofoils Mode: REENTRY");

  if (prop_select == 0)
    hud.put(hud_green, "M = Set Prop.Main/Reserve: MAIN");
  else
    hud.put(hud_yellow, "M = Set Prop.Main/Reserve: RESERVE");

  hud.put(hud_green,
          "E = View: Fwd/60\xB0"
          "Down/Aft/Canard/Wing");
  hud.put(hud_green, "G = Extend/Retract Landing Gear");
  hud.put(hud_green, "Up/Dn/Delete = Trim %d%% : Estimated AoA %0.0f\xB0 ", trim_percent(trim),
          trim_aoa_deg(trim));
  hud.put(engine_count == 1 ? hud_red : (engine_count == 2 ? hud_yellow : hud_green),
          "Ctrl+1/2/3 = Select 1,2 or 3 Engines: %d", engine_count);
  hud.put(hud_green, "J = Main Fuel Dump");
  return true;
}
