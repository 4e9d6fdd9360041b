#include "sim/cli/hud_output.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sim {

std::string latin1_to_utf8(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void print_hud(Simulation& sim, std::ostream& out, int W, int H) {
  HostVessel* v = sim.focus();
  if (v == nullptr) return;
  char head[256];
  std::snprintf(head, sizeof head, "hud t=%.2f vessel=%s size=%dx%d", sim.time(), v->name.c_str(), W, H);
  out << head << "\n";
  for (const HudText& t : sim.draw_hud(*v, W, H)) {
    char pre[64];
    std::snprintf(pre, sizeof pre, "%d %d 0x%06x ", t.x, t.y, static_cast<unsigned>(t.colour));
    out << pre << latin1_to_utf8(t.text) << "\n";
  }
}

namespace {

// Text content of an SVG element: markup characters escaped, control characters (which XML does
// not allow) shown as U+FFFD.
std::string xml_text(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20)
          out += "\xEF\xBF\xBD";
        else
          out += c;
    }
  }
  return out;
}

}  // namespace

std::string hud_svg(const std::vector<HudText>& texts, int W, int H) {
  // The HUD font: about 14 px at a HUD 768 px high, so lines 16 px apart do not touch.
  const int font_px = std::max(8, H * 14 / 768);
  std::ostringstream os;
  os << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << W << "\" height=\"" << H
     << "\" viewBox=\"0 0 " << W << " " << H << "\" xml:space=\"preserve\">\n"
     << "<rect x=\"0\" y=\"0\" width=\"" << W << "\" height=\"" << H << "\" fill=\"#101418\"/>\n"
     << "<g font-family=\"monospace\" font-size=\"" << font_px
     << "\" dominant-baseline=\"text-before-edge\" style=\"white-space:pre\">\n";
  for (const HudText& t : texts) {
    // Sketchpad colours are 0x00BBGGRR.
    char fill[8];
    std::snprintf(fill, sizeof fill, "#%02x%02x%02x", static_cast<unsigned>(t.colour & 0xff),
                  static_cast<unsigned>((t.colour >> 8) & 0xff),
                  static_cast<unsigned>((t.colour >> 16) & 0xff));
    os << "<text x=\"" << t.x << "\" y=\"" << t.y << "\" fill=\"" << fill << "\">"
       << xml_text(latin1_to_utf8(t.text)) << "</text>\n";
  }
  os << "</g>\n</svg>\n";
  return os.str();
}

void write_hud_svg(Simulation& sim, const std::string& file, int W, int H) {
  HostVessel* v = sim.focus();
  const std::vector<HudText> texts = v != nullptr ? sim.draw_hud(*v, W, H) : std::vector<HudText>{};
  std::ofstream out(file, std::ios::binary);
  if (!out) throw std::runtime_error("cannot write " + file);
  out << hud_svg(texts, W, H);
}

}  // namespace sim
