// Pure arithmetic of the rocket's keyboard and head-up display: inputs in, figures out, no host calls.
// The vessel's operations read the host, call these and write the host; the tests check these alone
// with tables.
#pragma once

#include <cstddef>

#include "host/vecmat.h"

// --- Keys ---

// A key counts as down when bit 0x80 of its byte in the 256-byte key-state array is set.
inline bool key_down(const char* kstate, unsigned code) { return (kstate[code] & 0x80) != 0; }

// Gear state after a G press: 0 up -> 1 extending; 1 extending or 2 down -> 3 retracting;
// 3 retracting -> 1 extending; any other value stays.
int next_gear_state(int gear_state);

// Camera view after an E press: 0 -> 1 -> 2 -> 3 -> 4 -> 0; a value outside 0..4 stays.
int next_camera_view(int camera_view);

// Copies a NUL-terminated name into a field of cap bytes; an empty name empties the field. A name
// that is absent or longer than cap - 1 characters is refused: the field keeps its value and the
// result is false. The source is never read past cap bytes, so a name without a terminator within
// reach is refused too.
bool copy_name(char* field, std::size_t cap, const char* name);

// --- Head-up display ---

// Pixel positions of the thirteen HUD lines for a HUD of W x H pixels: the block laid out for a
// HUD 768 pixels high, scaled by height, shifted right and up on wide screens.
struct hud_layout {
  int x;
  int y[13];
};
hud_layout hud_layout_for(int W, int H);

// A figure truncated toward zero to an int for display. Out-of-range values stop at the int range,
// NaN shows as 0.
int hud_int(double v);

// Ideal velocity change (m/s) of burning the main tank alone at exhaust speed isp_m_s:
// Isp ln((m_e + m_r + m_m) / (m_e + m_r)). 0 where the masses give no finite positive ratio.
double main_tank_delta_v_m_s(double isp_m_s, double empty_kg, double rcs_kg, double main_kg);

// Trim as a whole percentage, truncated toward zero.
int trim_percent(double trim);

// Angle of attack (deg) the pitch trim is expected to hold: 58 + 22 trim at or above 0,
// 58 + 42.5 trim below.
double trim_aoa_deg(double trim);

// Angle in radians as whole degrees, truncated toward zero.
int whole_degrees(double angle_rad);
