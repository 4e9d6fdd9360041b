#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tarvon_kx7/tarvon_kx7.h"

namespace {

// Values of one scenario line, read in order. A value that does not parse, or a number that is not
// finite, ends the line: it and every value after it leave their fields unchanged. A field given a
// range takes a value outside it as the nearest end of the range: the rocket has no leg or flap
// beyond its travel, no trim beyond full, no fourth engine and no throttle above full.
class line_values {
 public:
  explicit line_values(const char* text) : text_(text) {}

  line_values& num(double& field, double lo = -HUGE_VAL, double hi = HUGE_VAL) {
    double v;
    int used = 0;
    if (ok_ && std::sscanf(text_, "%lf%n", &v, &used) == 1 && std::isfinite(v)) {
      field = std::clamp(v, lo, hi);
      text_ += used;
    } else {
      ok_ = false;
    }
    return *this;
  }

  line_values& num(int& field, int lo = INT_MIN, int hi = INT_MAX) {
    int v;
    int used = 0;
    if (ok_ && std::sscanf(text_, "%d%n", &v, &used) == 1) {
      field = std::clamp(v, lo, hi);
      text_ += used;
    } else {
      ok_ = false;
    }
    return *this;
  }

 private:
  const char* text_;
  bool ok_ = true;
};

bool is_key(const char* line, const char* key) { return strncasecmp(line, key, 3) == 0; }

}  // namespace

// Reads the vessel's scenario block: the rocket's own lines by their three-letter key (any letter
// case; the value starts after the third character), every other line to the host's parser, in
// the order they come. Then the animations take the loaded positions.
void tarvon_kx7::clbkLoadStateEx(FILEHANDLE scn, void* status) {
  char* line = nullptr;
  while (oapiReadScenario_nextline(scn, line)) {
    const char* value = line + 3;  // only used once a key of three characters has matched
    if (is_key(line, "ENG")) {
      line_values(value).num(engine_count, 1, 3);
    } else if (is_key(line, "CAN")) {
      line_values(value).num(flap_pos[0], 0.0, 1.0).num(flap_pos[1], 0.0, 1.0);
    } else if (is_key(line, "WNG")) {
      line_values(value).num(flap_pos[2], 0.0, 1.0).num(flap_pos[3], 0.0, 1.0).num(trim, -1.0, 1.0);
    } else if (is_key(line, "LEG")) {
      line_values(value).num(gear_state).num(gear_pos, 0.0, 1.0);
    } else if (is_key(line, "THR")) {
      line_values(value).num(main_level, 0.0, 1.0).num(prop_select);
    } else if (is_key(line, "AUT")) {
      line_values(value).num(landing_burn).num(aero_mode).num(skydive_land).num(turn_side).num(retro_landing);
    } else if (strncasecmp(line, "GUIDANCE", 8) == 0 && (line[8] == ' ' || line[8] == '\t')) {
      // 1 precise, anything else the specified guidance.
      int mode = kx7::guidance_specified;
      line_values(line + 8).num(mode);
      guidance_mode = mode == kx7::guidance_precise ? kx7::guidance_precise : kx7::guidance_specified;
    } else if (is_key(line, "TGT")) {
      // One word, cut to the 255 characters the field holds; the rest of a longer name is dropped.
      std::sscanf(value, "%255s", target_name);
    } else {
      ParseScenarioLineEx(line, status);
    }
  }

  for (int i = 0; i < 4; ++i) SetAnimation(anim_flap[i], flap_pos[i]);
  SetAnimation(anim_gear, gear_pos);

  if (char* plus = std::strchr(target_name, '+')) *plus = ' ';
}
