#include "sim/output/hud_picture.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "sim/output/atomic_file.h"

namespace sim {

namespace {

// The length of the well-formed UTF-8 sequence of two to four bytes at s[i], or 0 when none starts
// there (overlong forms, surrogates and code points beyond U+10FFFF are not well formed).
size_t utf8_sequence(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (s.size() - i < n || byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  return n;
}

// Calls ascii(c) for each byte below 0x80, utf8(seq) for each well-formed UTF-8 sequence and
// latin1(c) for every other byte.
template <typename Ascii, typename Utf8, typename Latin1>
void each_character(std::string_view s, Ascii ascii, Utf8 utf8, Latin1 latin1) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ascii(c);
      ++i;
    } else if (const size_t n = utf8_sequence(s, i); n > 0) {
      utf8(s.substr(i, n));
      i += n;
    } else {
      latin1(c);
      ++i;
    }
  }
}

void append_latin1(std::string& out, unsigned char c) {
  out += static_cast<char>(0xC0 | (c >> 6));
  out += static_cast<char>(0x80 | (c & 0x3F));
}

void append_escaped(std::string& out, std::string_view bytes) {
  for (const char ch : bytes) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(ch)));
    out += buf;
  }
}

}  // namespace

std::string latin1_to_utf8(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  each_character(
      s, [&](unsigned char c) { out += static_cast<char>(c); }, [&](std::string_view seq) { out += seq; },
      [&](unsigned char c) { append_latin1(out, c); });
  return out;
}

std::string latin1_for_terminal(const std::string& s) {
  std::string out;
  // C0 and C1 control characters and DEL would act on the terminal (escape sequences, a window
  // title, a cleared screen), as a byte or as UTF-8 (U+0080 to U+009F): they are shown as \xNN, a
  // byte each.
  each_character(
      s,
      [&](unsigned char c) {
        if (c < 0x20 || c == 0x7F)
          append_escaped(out, std::string_view(reinterpret_cast<const char*>(&c), 1));
        else
          out += static_cast<char>(c);
      },
      [&](std::string_view seq) {
        if (static_cast<unsigned char>(seq[0]) == 0xC2 && static_cast<unsigned char>(seq[1]) < 0xA0)
          append_escaped(out, seq);
        else
          out += seq;
      },
      [&](unsigned char c) {
        if (c < 0xA0)
          append_escaped(out, std::string_view(reinterpret_cast<const char*>(&c), 1));
        else
          append_latin1(out, c);
      });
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
  // U+FFFE and U+FFFF are no XML characters either.
  for (size_t at = 0; (at = out.find("\xEF\xBF", at)) != std::string::npos; at += 3)
    if (at + 2 < out.size() && (out[at + 2] == '\xBE' || out[at + 2] == '\xBF')) out[at + 2] = '\xBD';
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
