/*
 * Reads scenario lines word by word: a line is split at white space, a key matches a line's first
 * word in any case, and a number must be a whole finite word. focus_block picks the vessel block,
 * block_line finds one of its lines by key, and status_word takes a word out of that block's
 * STATUS line.
 */
#include "sim/campaign/scenario_lines.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace sim::campaign {

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream is(line);
  std::vector<std::string> w;
  for (std::string s; is >> s;) w.push_back(s);
  return w;
}

bool same_word(const std::string& a, const char* b) {
  // The lengths are compared first, so std::equal never reads past b's terminator: 'Status'
  // matches "STATUS", but 'STAT' does not.
  return a.size() == std::char_traits<char>::length(b) &&
         std::equal(a.begin(), a.end(), b, [](char x, char y) { return std::toupper(x) == std::toupper(y); });
}

double number_at(const std::vector<std::string>& w, size_t i, const std::string& file, int line) {
  if (i < w.size()) {
    char* end = nullptr;
    const double v = std::strtod(w[i].c_str(), &end);
    // The whole word must be read and the value finite: '1e3' gives 1000, while '12m', 'nan' and
    // 'inf' are refused.
    if (end != w[i].c_str() && *end == '\0' && std::isfinite(v)) return v;
  }
  throw InputError(file, line, "expected a number in '" + w.front() + "' line");
}

const VesselBlock& focus_block(const ScenarioData& data, const std::string& file) {
  for (const VesselBlock& b : data.vessels)
    if (data.focus.empty() || b.name == data.focus) return b;
  throw InputError(
      file, 0, data.focus.empty() ? "the scenario has no vessel" : "no focus vessel '" + data.focus + "'");
}

// The block's line with this key, or null.
const ScenarioLine* block_line(const VesselBlock& b, const char* key) {
  for (const ScenarioLine& l : b.lines) {
    const auto w = words_of(l.text);
    if (!w.empty() && same_word(w[0], key)) return &l;
  }
  return nullptr;
}

std::string status_word(const VesselBlock& b, size_t i) {
  const ScenarioLine* l = block_line(b, "STATUS");
  if (l == nullptr) return "";
  const auto w = words_of(l->text);
  // A missing STATUS line and a line too short for word i both give an empty string.
  return i < w.size() ? w[i] : "";
}

}  // namespace sim::campaign
