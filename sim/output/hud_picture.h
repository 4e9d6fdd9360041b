// What a vessel drew on its HUD, as text lines for the terminal and as an SVG picture.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "sim/output/atomic_file.h"
#include "sim/output/hud.h"
#include "sim/world/world.h"

namespace sim {

// HUD text as UTF-8. A module's own 8-bit text is Latin-1 (the degree sign 0xB0), while the names
// it shows come from the scenario in UTF-8 (a pad named "Pad-Ü" ends in the bytes C3 9C), often in
// one line: each well-formed UTF-8 sequence is kept as it is, every other byte from 0x80 is taken as
// Latin-1.
std::string latin1_to_utf8(const std::string& s);

// HUD text as UTF-8 (as latin1_to_utf8) for a terminal: control characters shown as \xNN.
std::string latin1_for_terminal(const std::string& s);

// "hud t=T vessel=NAME size=WxH", then "X Y 0xBBGGRR TEXT" for each text the vessel drew on a
// W x H HUD; the name and texts with their control characters escaped.
void print_hud(const World& world, const HostVessel& v, const std::vector<HudText>& texts, std::ostream& out,
               int W, int H);

// The texts drawn as a W x H picture: each in its colour at its pixel position (x, y the top left
// of the text) on a dark background.
std::string hud_svg(const std::vector<HudText>& texts, int W, int H);

// Writes the texts as an SVG picture file, whole or not at all (into the held folder when one is
// given). Throws OutputError when the file cannot be written.
void write_hud_svg(const std::vector<HudText>& texts, const std::string& file, int W, int H,
                   const HeldFolder* held = nullptr);

}  // namespace sim
