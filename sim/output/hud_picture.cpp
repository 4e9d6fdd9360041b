#include "sim/output/hud_picture.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "sim/output/atomic_file.h"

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

std::string latin1_for_terminal(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    // C0 and C1 control characters and DEL would act on the terminal (escape sequences, a window
    // title, a cleared screen): they are shown as \xNN.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += latin1_to_utf8(std::string(1, static_cast<char>(c)));
    }
  }
  return out;
}

void print_hud(const World& world, const HostVessel& v, const std::vector<HudText>& texts, std::ostream& out,
               int W, int H) {
  out << "hud t=";
  char num[64];
  std::snprintf(num, sizeof num, "%.2f", world.time());
  out << num << " vessel=" << excerpt(v.name) << " size=" << W << "x" << H << "\n";
  for (const HudText& t : texts) {
    char pre[64];
    std::snprintf(pre, sizeof pre, "%d %d 0x%06x ", t.x, t.y, static_cast<unsigned>(t.colour));
    out << pre << latin1_for_terminal(t.text) << "\n";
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

void write_hud_svg(const std::vector<HudText>& texts, const std::string& file, int W, int H,
                   const HeldFolder* held) {
  write_file_atomically(file, hud_svg(texts, W, H), held);
}

}  // namespace sim
