// What a vessel drew on its HUD, as text lines for the terminal and as an SVG picture.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "sim/simulation.h"

namespace sim {

// 8-bit (Latin-1) HUD text as UTF-8.
std::string latin1_to_utf8(const std::string& s);

// 8-bit (Latin-1) HUD text as UTF-8 for a terminal: control characters shown as \xNN.
std::string latin1_for_terminal(const std::string& s);

// "hud t=T vessel=NAME size=WxH", then "X Y 0xBBGGRR TEXT" for each text the focus vessel drew; the
// name and texts with their control characters escaped.
void print_hud(Simulation& sim, std::ostream& out, int W, int H);

// The texts drawn as a W x H picture: each in its colour at its pixel position (x, y the top left
// of the text) on a dark background.
std::string hud_svg(const std::vector<HudText>& texts, int W, int H);

// Draws the focus vessel's HUD and writes it as an SVG file, whole or not at all. Throws OutputError
// when the file cannot be written.
void write_hud_svg(Simulation& sim, const std::string& file, int W, int H);

}  // namespace sim
