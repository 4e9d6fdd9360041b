// The draws of a campaign's runs and the scenarios they make: seeds, dispersed start conditions,
// the guidance chosen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "sim/campaign/campaign.h"
#include "sim/campaign/scenario_lines.h"
#include "sim/world/frames.h"

namespace sim::campaign {

namespace {

// Uniform in [0, 1) from the top 53 bits of a 64-bit draw: the same on every standard library,
// unlike std::uniform_real_distribution.
double unit_draw(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

double in_range(std::mt19937_64& rng, const std::optional<Range>& r, std::optional<double>& out) {
  const double u = unit_draw(rng);  // drawn whether used or not: the other draws never shift
  if (r) out = r->min + u * (r->max - r->min);
  return u;
}

// A scenario line with numbers, written whole however large they are (a scenario's own GSPEED may
// hold any finite number: the scenario's checks judge it, not a cut copy).
std::string fmt(const char* format, double a, double b = 0.0, double c = 0.0) {
  const int n = std::max(0, std::snprintf(nullptr, 0, format, a, b, c));
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), format, a, b, c);
  s.resize(static_cast<size_t>(n));
  return s;
}

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The point at distance d (m) from (lon, lat) along the azimuth az on a sphere of radius R.
void move_on_sphere(double R, double d, double az_rad, double& lon_deg, double& lat_deg) {
  const double lat1 = lat_deg * RAD, delta = d / R;
  const double s = std::clamp(
      std::sin(lat1) * std::cos(delta) + std::cos(lat1) * std::sin(delta) * std::cos(az_rad), -1.0, 1.0);
  const double lat2 = std::asin(s);
  const double dlon =
      std::atan2(std::sin(az_rad) * std::sin(delta) * std::cos(lat1), std::cos(delta) - std::sin(lat1) * s);
  lat_deg = lat2 * DEG;
  lon_deg = std::remainder(lon_deg + dlon * DEG, 360.0);
}

}  // namespace

double dispersion_limit(const std::string& key) {
  // A start height or an offset beyond the farthest start a scenario allows gives no flight; a
  // wind of W from any direction blows up to W each way.
  if (key == "alt_m" || key == "offset_m") return 1e10;
  if (key == "vspeed_m_s") return 1e6;
  if (key == "wind_m_s") return 1000.0;
  return 0.0;
}

Range parse_range(const std::string& text, const std::string& option, bool non_negative, double max_abs) {
  auto bad = [&](const std::string& why) {
    return std::invalid_argument(option + " expects MIN:MAX, got '" + text + "': " + why);
  };
  auto num = [&](const std::string& s) {
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size()) throw bad("'" + s + "' is not a number");
    if (!std::isfinite(v)) throw bad("bounds must be finite");
    return v;
  };
  const auto colon = text.find(':');
  Range r;
  r.min = num(colon == std::string::npos ? text : text.substr(0, colon));
  r.max = colon == std::string::npos ? r.min : num(text.substr(colon + 1));
  if (r.min > r.max) throw bad("MIN is above MAX");
  if (non_negative && r.min < 0.0) throw bad("bounds must not be negative");
  if (std::abs(r.min) > max_abs || std::abs(r.max) > max_abs) {
    char limit[64];
    std::snprintf(limit, sizeof limit, "%g", max_abs);
    throw bad(std::string("bounds must be at most ") + limit + " in size (beyond it no run can fly)");
  }
  return r;
}

Draw draw_dispersion(std::uint64_t seed, const Dispersion& d) {
  std::mt19937_64 rng(seed);
  Draw out;
  in_range(rng, d.alt_m, out.alt_m);
  in_range(rng, d.offset_m, out.offset_m);
  out.offset_dir_deg = 360.0 * unit_draw(rng);
  in_range(rng, d.vspeed_m_s, out.vspeed_m_s);
  in_range(rng, d.wind_m_s, out.wind_m_s);
  out.wind_dir_deg = 360.0 * unit_draw(rng);
  return out;
}

std::uint64_t splitmix64(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

std::uint64_t run_seed(std::uint64_t campaign_seed, int index) {
  return splitmix64(splitmix64(campaign_seed) + static_cast<std::uint64_t>(index));
}

Offset surface_offset(double radius_m, double ref_lon_deg, double ref_lat_deg, double lon_deg,
                      double lat_deg) {
  // Unit vectors of both points in the body frame; the difference projected onto the reference
  // point's east and north directions.
  const double l0 = ref_lon_deg * RAD, b0 = ref_lat_deg * RAD, l1 = lon_deg * RAD, b1 = lat_deg * RAD;
  const VECTOR3 p0 = _V(std::cos(b0) * std::cos(l0), std::sin(b0), std::cos(b0) * std::sin(l0));
  const VECTOR3 p1 = _V(std::cos(b1) * std::cos(l1), std::sin(b1), std::cos(b1) * std::sin(l1));
  const VECTOR3 east = _V(-std::sin(l0), 0.0, std::cos(l0));
  const VECTOR3 north = _V(-std::sin(b0) * std::cos(l0), std::cos(b0), -std::sin(b0) * std::sin(l0));
  const VECTOR3 d = (p1 - p0) * radius_m;
  return {dotp(d, east), dotp(d, north)};
}

namespace {

// Puts line in the environment section in place of every line that starts with word there (before
// END_ENVIRONMENT; in a section of its own before BEGIN_SHIPS when the scenario has none). The
// description's lines are text, never read.
void set_environment_line(std::vector<std::string>& lines, std::vector<bool>& dropped, const char* word,
                          const std::string& line) {
  bool in_desc = false, in_env = false, placed = false;
  for (size_t i = 0; i < lines.size() && !placed; ++i) {
    const std::string t = trimmed(lines[i]);
    if (in_desc) {
      in_desc = t != "END_DESC";
    } else if (t == "BEGIN_DESC") {
      in_desc = true;
    } else if (t == "BEGIN_ENVIRONMENT") {
      in_env = true;
    } else if (in_env && t == "END_ENVIRONMENT") {
      lines[i] = line + "\n" + lines[i];
      placed = true;
    } else if (in_env && !t.empty() && same_word(words_of(t)[0], word)) {
      dropped[i] = true;
    } else if (!in_env && t == "BEGIN_SHIPS") {
      lines[i] = "BEGIN_ENVIRONMENT\n" + line + "\nEND_ENVIRONMENT\n" + lines[i];
      placed = true;
    }
  }
}

}  // namespace

std::string disperse_scenario(std::string_view text, const std::string& file, const Draw& d,
                              double body_radius_m) {
  const ScenarioData data = parse_scenario(text, file);
  const VesselBlock& b = focus_block(data, file);
  std::vector<std::string> lines = split_lines(text);
  std::vector<bool> dropped(lines.size(), false);
  const bool flying = same_word(status_word(b, 1), "Flying");
  auto needs_flying = [&](const char* what) {
    if (!flying)
      throw InputError(
          file, b.line,
          std::string(what) + " needs the focus vessel '" + b.name + "' to be flying (STATUS Flying)");
  };

  if (d.alt_m) {
    needs_flying("--alt");
    const ScenarioLine* l = block_line(b, "ALT");
    if (l == nullptr) throw InputError(file, b.line, "--alt needs an ALT line in the focus vessel's block");
    lines[l->number - 1] = fmt("  ALT %.3f", *d.alt_m);
  }
  if (d.offset_m) {
    const ScenarioLine* l = block_line(b, "POS");
    if (l == nullptr) throw InputError(file, b.line, "--offset needs a POS line in the focus vessel's block");
    const auto w = words_of(l->text);
    double lon = number_at(w, 1, file, l->number), lat = number_at(w, 2, file, l->number);
    move_on_sphere(body_radius_m, *d.offset_m, d.offset_dir_deg * RAD, lon, lat);
    lines[l->number - 1] = fmt("  POS %.9f %.9f", lon, lat);
  }
  if (d.vspeed_m_s) {
    needs_flying("--vspeed");
    if (const ScenarioLine* l = block_line(b, "GSPEED")) {
      const auto w = words_of(l->text);
      lines[l->number - 1] = fmt("  GSPEED %.6f %.6f %.6f", number_at(w, 1, file, l->number), -*d.vspeed_m_s,
                                 number_at(w, 3, file, l->number));
    } else {
      lines[b.line - 1] += fmt("\n  GSPEED 0 %.6f 0", -*d.vspeed_m_s);
    }
  }
  if (d.wind_m_s) {
    // From the azimuth az: the air moves towards az + 180 degrees.
    const double az = d.wind_dir_deg * RAD;
    const std::string layer =
        fmt("  WIND 0 %.6f %.6f", -*d.wind_m_s * std::sin(az), -*d.wind_m_s * std::cos(az));
    set_environment_line(lines, dropped, "WIND", layer);
  }

  std::string out;
  for (size_t i = 0; i < lines.size(); ++i)
    if (!dropped[i]) out += lines[i] + "\n";
  return out;
}

std::string with_guidance(std::string_view text, const std::string& file, const std::string& guidance) {
  const ScenarioData data = parse_scenario(text, file);
  const VesselBlock& b = focus_block(data, file);
  // After the block's last line, so that it wins over a GUIDANCE line the block has.
  const int after = b.lines.empty() ? b.line : b.lines.back().number;
  std::vector<std::string> lines = split_lines(text);
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    out += lines[i] + "\n";
    if (static_cast<int>(i) + 1 == after) out += guidance == "precise" ? "  GUIDANCE 1\n" : "  GUIDANCE 0\n";
  }
  return out;
}

std::string with_turbulence(std::string_view text, const std::string& turbulence) {
  std::vector<std::string> lines = split_lines(text);
  std::vector<bool> dropped(lines.size(), false);
  set_environment_line(lines, dropped, "TURBULENCE", "  TURBULENCE " + turbulence);
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i)
    if (!dropped[i]) out += lines[i] + "\n";
  return out;
}

std::optional<std::string> turbulence_word(const std::string& turbulence) {
  try {
    const std::string line =
        turbulence_line(parse_turbulence_line({"TURBULENCE", turbulence}, "--turbulence", 0));
    return line.substr(line.find(' ') + 1);
  } catch (const InputError&) {
    return std::nullopt;
  }
}

}  // namespace sim::campaign
