// Results of a landing campaign: the success rule, runs.csv and the summary.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <istream>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

#include "sim/campaign/campaign.h"

namespace sim::campaign {

namespace {

// read_runs_csv compares this header field by field after split, so a header line ending in \r
// still matches.
constexpr const char* kRunsHeader =
    "index,seed,alt_m,offset_m,offset_dir_deg,vspeed_m_s,wind_m_s,wind_dir_deg,outcome,success,"
    "td_vspeed_m_s,td_hspeed_m_s,tilt_deg,final_tilt_deg,miss_m,td_east_m,td_north_m,propellant_kg,"
    "flight_time_s,nonfinite_calls,fail_reason,out_of_reach_s";
// Must equal the number of fields in kRunsHeader (22).
constexpr int kRunsColumns = 22;
constexpr double kMaxFigure = 1e10;    // m, kg, s: the farthest start from a body's centre
constexpr double kMaxSpeed_m_s = 1e6;  // the fastest start a scenario allows

// Every figure of runs.csv keeps three decimals, written whole however large it is.
std::string cell(double v) {
  // snprintf with a null buffer returns the length the text needs. The string gets one more byte
  // for the terminator and is then cut back to n, so 1e12 becomes "1000000000000.000" whole.
  const int n = std::snprintf(nullptr, 0, "%.3f", v);
  std::string s(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
  std::snprintf(s.data(), s.size(), "%.3f", v);
  s.resize(static_cast<size_t>(std::max(n, 0)));
  return s;
}
// An absent figure is written as an empty cell.
std::string cell(const std::optional<double>& v) { return v ? cell(*v) : std::string(); }
// The value as runs.csv would give it back: 1.23456 becomes 1.235.
double rounded(double v) { return std::strtod(cell(v).c_str(), nullptr); }
void rounded(std::optional<double>& v) {
  if (v) v = rounded(*v);
}

}  // namespace

// Keeps empty fields and drops every \r: "a,,b" gives {"a", "", "b"} and "" gives {""}.
std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// Causes are collected in a fixed order and joined with ';': a crashed run at 5 m/s against a 3
// m/s limit gets "crashed;vspeed". success depends only on the causes found before the propellant
// test, so "out of propellant" never fails a run by itself.
void judge(RunResult& r, const Criteria& c) {
  std::vector<std::string> why;
  if (r.outcome == "failed") why.push_back("host failure");
  if (r.outcome == "timeout") why.push_back("no touchdown");
  if (r.outcome == "crashed") why.push_back("crashed");
  // "Under the limit": a figure that is not a number fails too.
  auto over = [](const std::optional<double>& v, double limit) { return v && !(std::abs(*v) < limit); };
  if (over(r.td_vspeed_m_s, c.max_vspeed_m_s)) why.push_back("vspeed");
  // A miss after the guidance said the target was out of reach is that, not a guidance that missed.
  if (over(r.miss_m, c.max_miss_m)) why.push_back(r.out_of_reach_s ? "out of reach" : "miss");
  if (over(r.tilt_deg, c.max_tilt_deg)) why.push_back("tilt");
  // The tilt at the end is held to the same limit as the tilt at touchdown.
  if (over(r.final_tilt_deg, c.max_tilt_deg)) why.push_back("toppled");
  if (r.nonfinite_calls != 0) why.push_back("nonfinite");
  r.success = why.empty();
  // A likely cause rather than a rule: a failed run that used up its propellant.
  if (!r.success && r.outcome != "failed" && r.propellant_kg <= 0.0) why.push_back("out of propellant");
  r.fail_reason.clear();
  for (const std::string& w : why) r.fail_reason += (r.fail_reason.empty() ? "" : ";") + w;
}

// Gives each figure the value it would have after a round trip through runs.csv, so a run held in
// memory equals the same run read back.
void round_to_csv(RunResult& r) {
  rounded(r.draw.alt_m);
  rounded(r.draw.offset_m);
  rounded(r.draw.vspeed_m_s);
  rounded(r.draw.wind_m_s);
  r.draw.offset_dir_deg = rounded(r.draw.offset_dir_deg);
  r.draw.wind_dir_deg = rounded(r.draw.wind_dir_deg);
  for (auto* f : {&r.td_vspeed_m_s, &r.td_hspeed_m_s, &r.tilt_deg, &r.final_tilt_deg, &r.miss_m, &r.td_east_m,
                  &r.td_north_m})
    rounded(*f);
  r.propellant_kg = rounded(r.propellant_kg);
  r.flight_time_s = rounded(r.flight_time_s);
  rounded(r.out_of_reach_s);
}

// Takes the first line that starts with "<vessel>: target " and contains the mark, and returns the
// number after it, e.g. t=12.5 gives 12.5. A line whose number fails to parse, is not finite or is
// negative is passed over and the search goes on.
std::optional<double> out_of_reach_time_s(const std::vector<std::string>& log, const std::string& vessel) {
  const std::string prefix = vessel + ": target ", mark = " out of reach at t=";
  for (const std::string& line : log) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const auto at = line.find(mark);
    if (at == std::string::npos) continue;
    const char* start = line.c_str() + at + mark.size();
    char* end = nullptr;
    const double t = std::strtod(start, &end);
    if (end != start && std::isfinite(t) && t >= 0.0) return t;
  }
  return std::nullopt;
}

void write_runs_csv(std::ostream& os, const std::vector<RunResult>& runs) {
  os << kRunsHeader << "\n";
  for (const RunResult& r : runs) {
    const Draw& d = r.draw;
    // A direction is written only when its magnitude was drawn. On reading, an empty direction
    // becomes 0.0.
    os << r.index << ',' << r.seed << ',' << cell(d.alt_m) << ',' << cell(d.offset_m) << ','
       << (d.offset_m ? cell(d.offset_dir_deg) : "") << ',' << cell(d.vspeed_m_s) << ',' << cell(d.wind_m_s)
       << ',' << (d.wind_m_s ? cell(d.wind_dir_deg) : "") << ',' << r.outcome << ',' << (r.success ? 1 : 0)
       << ',' << cell(r.td_vspeed_m_s) << ',' << cell(r.td_hspeed_m_s) << ',' << cell(r.tilt_deg) << ','
       << cell(r.final_tilt_deg) << ',' << cell(r.miss_m) << ',' << cell(r.td_east_m) << ','
       << cell(r.td_north_m) << ',' << cell(r.propellant_kg) << ',' << cell(r.flight_time_s) << ','
       << r.nonfinite_calls << ',' << r.fail_reason << ',' << cell(r.out_of_reach_s) << "\n";
  }
}

// Blank lines are skipped but still counted, so the line numbers match the file. col advances with
// each field so that fail names the column being read. Each row is checked on its own and then by
// check.
std::vector<RunResult> read_runs_csv(std::istream& is, const std::string& file, const RowCheck& check) {
  std::vector<RunResult> runs;
  std::string line;
  int ln = 0;
  if (!std::getline(is, line) || split(line, ',') != split(kRunsHeader, ','))
    throw InputError(file, 1, "not a runs.csv of a campaign (header differs)");
  ++ln;
  while (std::getline(is, line)) {
    ++ln;
    if (line.empty() || line == "\r") continue;
    const auto f = split(line, ',');
    if (static_cast<int>(f.size()) != kRunsColumns)
      throw InputError(file, ln, "expected " + std::to_string(kRunsColumns) + " columns");
    size_t col = 0;
    // Builds the error for the current cell with its 1-based column.
    auto fail = [&](const char* what) {
      return InputError(
          file, ln, std::string("bad ") + what + " '" + f[col] + "' in column " + std::to_string(col + 1));
    };
    // An empty cell is absent. Otherwise the whole cell must parse as a finite number of magnitude
    // at most kMaxFigure.
    auto num = [&]() -> std::optional<double> {
      const std::string& s = f[col];
      if (s.empty()) return std::nullopt;
      char* end = nullptr;
      const double v = std::strtod(s.c_str(), &end);
      if (end != s.c_str() + s.size() || !std::isfinite(v)) throw fail("number");
      // No figure of a flight is larger than the farthest start a scenario allows.
      if (std::abs(v) > kMaxFigure) throw fail("number (out of range)");
      return v;
    };
    auto required = [&]() {
      const auto v = num();
      if (!v) throw fail("number");
      return *v;
    };
    // A whole number of digits that fits an int (indices and counts).
    auto integer = [&](const char* what) {
      const std::string& s = f[col];
      // At most 10 digits, so stoll cannot overflow. "9999999999" passes the digit test but fails
      // the int bound.
      if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos)
        throw fail(what);
      const long long v = std::stoll(s);
      if (v > std::numeric_limits<int>::max()) throw fail(what);
      return static_cast<int>(v);
    };
    // A number within [lo, hi] where one is given.
    auto within = [&](double lo, double hi) -> std::optional<double> {
      const auto v = num();
      if (v && (*v < lo || *v > hi)) throw fail("number (out of range)");
      return v;
    };
    constexpr double kInf = std::numeric_limits<double>::infinity();
    RunResult r;
    r.index = integer("index");
    ++col;
    // strtoull reports overflow only through errno, so errno is cleared first. 20 digits can
    // exceed 2^64 - 1, and such a value sets ERANGE.
    errno = 0;
    if (f[col].empty() || f[col].size() > 20 || f[col].find_first_not_of("0123456789") != std::string::npos)
      throw fail("seed");
    r.seed = static_cast<std::uint64_t>(std::strtoull(f[col].c_str(), nullptr, 10));
    if (errno == ERANGE) throw fail("seed");
    ++col;
    r.draw.alt_m = num(), ++col;
    r.draw.offset_m = within(0.0, kInf), ++col;
    r.draw.offset_dir_deg = within(0.0, 360.0).value_or(0.0), ++col;
    r.draw.vspeed_m_s = within(-kMaxSpeed_m_s, kMaxSpeed_m_s), ++col;
    r.draw.wind_m_s = within(0.0, kInf), ++col;
    r.draw.wind_dir_deg = within(0.0, 360.0).value_or(0.0), ++col;
    // The four outcomes that judge and summarize know.
    r.outcome = f[col];
    if (r.outcome != "landed" && r.outcome != "crashed" && r.outcome != "timeout" && r.outcome != "failed")
      throw fail("outcome");
    ++col;
    if (f[col] != "0" && f[col] != "1") throw fail("success flag");
    r.success = f[col] == "1", ++col;
    r.td_vspeed_m_s = within(-kMaxSpeed_m_s, kMaxSpeed_m_s), ++col;
    r.td_hspeed_m_s = within(0.0, kMaxSpeed_m_s), ++col;
    r.tilt_deg = within(0.0, 180.0), ++col;
    r.final_tilt_deg = within(0.0, 180.0), ++col;
    r.miss_m = within(0.0, kInf), ++col;
    r.td_east_m = num(), ++col;
    r.td_north_m = num(), ++col;
    r.propellant_kg = required(), ++col;
    r.flight_time_s = required(), ++col;
    r.nonfinite_calls = integer("count"), ++col;
    r.fail_reason = f[col], ++col;
    r.out_of_reach_s = within(0.0, kMaxFigure);
    // A touchdown has all its figures, a run without one none.
    const bool touched = r.outcome == "landed" || r.outcome == "crashed";
    for (const auto* v : {&r.td_vspeed_m_s, &r.td_hspeed_m_s, &r.tilt_deg, &r.final_tilt_deg, &r.miss_m,
                          &r.td_east_m, &r.td_north_m})
      if (v->has_value() != touched) throw InputError(file, ln, "touchdown figures do not match the outcome");
    if (r.propellant_kg < 0.0 || r.flight_time_s < 0.0)
      throw InputError(file, ln, "negative propellant or flight time");
    // The guidance gives its target up in flight, not after the touchdown.
    if (r.out_of_reach_s && *r.out_of_reach_s > r.flight_time_s)
      throw InputError(file, ln, "out-of-reach verdict after the end of the flight");
    // check may be empty, and then only the row's own consistency is enforced.
    if (check) check(r, ln);
    runs.push_back(std::move(r));
  }
  return runs;
}

Interval wilson_interval(int successes, int n) {
  if (n <= 0) return {};
  // Wilson's score interval: the rates p whose normal test against the observed rate does not
  // reject at 5 % (z = 1.96), solved for p; inside [0, 1] and never empty, unlike p +- z sigma.
  constexpr double z = 1.959963984540054;
  const double nn = n, p = std::clamp(successes / nn, 0.0, 1.0), z2 = z * z;
  const double centre = (p + z2 / (2.0 * nn)) / (1.0 + z2 / nn);
  const double half = z / (1.0 + z2 / nn) * std::sqrt(p * (1.0 - p) / nn + z2 / (4.0 * nn * nn));
  return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

// Interpolates linearly in a list sorted ascending; an empty list gives NaN. For 4 values at p =
// 50, pos = 1.5, halfway between sorted[1] and sorted[2].
double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return std::numeric_limits<double>::quiet_NaN();
  const double pos = std::clamp(p, 0.0, 100.0) / 100.0 * static_cast<double>(sorted.size() - 1);
  const size_t lo = static_cast<size_t>(std::floor(pos));
  const size_t hi = std::min(lo + 1, sorted.size() - 1);
  return sorted[lo] + (pos - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

nlohmann::json summarize(const std::vector<RunResult>& runs, const nlohmann::json& campaign) {
  int successes = 0;
  // Prefilled so that all four outcomes appear in the summary, at zero if need be.
  std::map<std::string, int> outcomes{{"landed", 0}, {"crashed", 0}, {"timeout", 0}, {"failed", 0}};
  std::map<std::string, int> failures;
  for (const RunResult& r : runs) {
    successes += r.success ? 1 : 0;
    ++outcomes[r.outcome];
    // A run with several causes is counted once under each of them.
    if (!r.fail_reason.empty())
      for (const std::string& why : split(r.fail_reason, ';')) ++failures[why];
  }
  // Only runs with a touchdown vertical speed are counted, so propellant and flight time are
  // summarised over those runs alone. Each field's list is sorted for percentile.
  auto stats = [&](auto field) {
    std::vector<double> v;
    for (const RunResult& r : runs)
      if (r.td_vspeed_m_s) v.push_back(field(r));
    std::sort(v.begin(), v.end());
    auto value = [&](double p) {
      return v.empty() ? nlohmann::json(nullptr) : nlohmann::json(percentile(v, p));
    };
    // Each figure is null when no run touched down.
    return nlohmann::json{{"count", v.size()},
                          {"min", value(0)},
                          {"median", value(50)},
                          {"p95", value(95)},
                          {"max", value(100)}};
  };
  const int n = static_cast<int>(runs.size());
  const Interval ci = wilson_interval(successes, n);
  return {
      {"scenario", campaign.value("scenario", "")},
      {"target", campaign.value("target", "")},
      {"criteria", campaign.value("criteria", nlohmann::json::object())},
      {"runs", n},
      {"successes", successes},
      {"success_rate", n > 0 ? static_cast<double>(successes) / n : 0.0},
      // The 95 % Wilson interval of the success rate.
      {"success_rate_ci95", {ci.lo, ci.hi}},
      {"outcomes", outcomes},
      {"failures", failures},
      // Figures of the runs that touched down.
      {"touchdown",
       {{"vspeed_m_s", stats([](const RunResult& r) { return *r.td_vspeed_m_s; })},
        {"hspeed_m_s", stats([](const RunResult& r) { return r.td_hspeed_m_s.value_or(0.0); })},
        {"tilt_deg", stats([](const RunResult& r) { return r.tilt_deg.value_or(0.0); })},
        {"miss_m", stats([](const RunResult& r) { return r.miss_m.value_or(0.0); })},
        {"propellant_kg", stats([](const RunResult& r) { return r.propellant_kg; })},
        {"flight_time_s", stats([](const RunResult& r) { return r.flight_time_s; })}}},
  };
}

}  // namespace sim::campaign
