#include "sim/world/input_error.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace sim {

std::string read_file(const std::filesystem::path& p) {
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) throw InputError(p.string(), 0, "is a directory, not a file");
  // Plain C file reads: no stream (and locale) is set up for a file read once.
  std::FILE* f = std::fopen(p.c_str(), "rb");
  if (f == nullptr) throw InputError(p.string(), 0, "cannot read the file");
  std::string text;
  char buf[16384];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw InputError(p.string(), 0, "cannot read the file");
  return text;
}

std::vector<std::string> text_lines(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < text.size();) {
    const size_t end = std::min(text.find('\n', i), text.size());
    lines.emplace_back(text.substr(i, end - i));
    i = end + 1;
  }
  return lines;
}

std::string trim_copy(std::string s) {
  const auto b = s.find_first_not_of(" \t\r");
  const auto e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string excerpt(std::string_view text, size_t max_chars) {
  std::string out;
  size_t shown = 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // A character starts here (a UTF-8 sequence counts as one; stray continuation bytes are
    // bounded by the size of what is shown).
    if ((c & 0xC0) != 0x80 || out.size() >= 4 * max_chars) {
      if (shown >= max_chars || out.size() >= 4 * max_chars) {
        out += "...";
        break;
      }
      ++shown;
    }
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

bool plain_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

// The message's text is input as often as not: control bytes are escaped, and a message that
// still runs long (a long file name) is cut.
namespace {
// "FILE:LINE: WHAT", or "FILE: WHAT" without a line (built by appending: GCC 12 warns falsely
// about "..." + std::string at -O3).
std::string located(const std::string& f, int l, const std::string& w) {
  std::string s = f;
  if (l > 0) s.append(":").append(std::to_string(l));
  return s.append(": ").append(w);
}
}  // namespace

InputError::InputError(const std::string& f, int l, const std::string& w)
    : std::runtime_error(excerpt(located(f, l, w), 1000)), file(f), line(l) {}

}  // namespace sim
