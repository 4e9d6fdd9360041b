#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvon_kx7/tarvon_kx7.h"

namespace {

// Values of one scenario line, read in order. A value that does not parse, or a number that is not
// finite, ends the line: it and every value after it leave their fields unchanged. A field given a
// range takes a value outside it as the nearest end of the range: the rocket has no leg or flap
// beyond its travel, no trim beyond full, no fourth engine and no throttle above full.
class line_values {
 public:
  explicit line_values(const char* text) : text_(text) {}

  // A number written in digits beyond what a double holds (1e400) is as far as it can be, the nearest
  // end of a field's range; "inf" and "nan" are no numbers here.
  line_values& num(double& field, double lo = -HUGE_VAL, double hi = HUGE_VAL) {
    double v, d;
    int used = 0;
    if (ok_ && std::sscanf(text_, "%lf%n", &v, &used) == 1 &&
        (std::isfinite(v) || (std::isinf(v) && decimal_number(text_, d) == text_ + used)) &&
        std::isfinite(std::clamp(v, lo, hi))) {
      field = std::clamp(v, lo, hi);
      text_ += used;
    } else {
      ok_ = false;
    }
    return *this;
  }

  // An integer reads the number as written, fraction and exponent included, and takes its whole
  // part: beyond the field's range or type (2147483648, 1e300) it is the nearest end of it, never a
  // wrapped value or the digits before an exponent.
  line_values& num(int& field, int lo = INT_MIN, int hi = INT_MAX) {
    double v;
    const char* end = ok_ ? decimal_number(text_, v) : nullptr;
    if (end != nullptr) {
      field = static_cast<int>(std::clamp(std::trunc(v), static_cast<double>(lo), static_cast<double>(hi)));
      text_ = end;
    } else {
      ok_ = false;
    }
    return *this;
  }

 private:
  // After leading blanks, a decimal number: an optional sign, digits, an optional fraction and an
  // optional exponent. Returns where it ends and sets v (infinite beyond any double), or nullptr when
  // no digit starts it (hexadecimal, "inf" and "nan" are not numbers here).
  static const char* decimal_number(const char* p, double& v) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v') ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    if (!digit(*p)) return nullptr;
    while (digit(*p)) ++p;
    if (*p == '.')
      for (++p; digit(*p);) ++p;
    if (*p == 'e' || *p == 'E') {
      const char* e = p + 1;
      if (*e == '+' || *e == '-') ++e;
      if (digit(*e)) {
        while (digit(*e)) ++e;
        p = e;
      }
    }
    v = std::strtod(std::string(start, p).c_str(), nullptr);
    return p;
  }

  const char* text_;
  bool ok_ = true;
};

// The GUIDANCE value: 0 (the specified guidance) or 1 (the precise one), alone on the line; -1 for
// anything else.
int guidance_value(const char* text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (blank(*text)) ++text;
  if (*text != '0' && *text != '1') return -1;
  const int mode = *text++ == '1' ? kx7::guidance_precise : kx7::guidance_specified;
  while (blank(*text)) ++text;
  return *text == '\0' ? mode : -1;
}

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
    } else if (strncasecmp(line, "GUIDANCE", 8) == 0 &&
               (line[8] == ' ' || line[8] == '\t' || line[8] == '\0')) {
      // A choice of guidance that is neither is refused: flying the other one would be a silent
      // change of the whole landing.
      const int mode = guidance_value(line + 8);
      if (mode >= 0) {
        guidance_mode = mode;
      } else {
        char what[160];
        std::snprintf(what, sizeof what,
                      "expected 'GUIDANCE 0' (specified) or 'GUIDANCE 1' (precise), got '%.60s'", line);
        oapiRefuseScenarioLine(status, what);
      }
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
