// The failed runs that get a replay page: the first ones and the worst of each cause.
#include "sim/campaign/page_selection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>

namespace sim::campaign {

namespace {

using Figure = std::optional<double>;

Figure magnitude(const std::optional<double>& v) {
  if (!v) return std::nullopt;
  return std::abs(*v);
}

// Each cause with the figure that says how badly a run failed for it (none: the run holds none).
struct CauseFigure {
  std::string_view cause;
  Figure (*of)(const RunResult&);
};

constexpr std::array<CauseFigure, kFailureCauses> kCauseFigures{{
    {"host failure", [](const RunResult&) -> Figure { return std::nullopt; }},
    {"no touchdown", [](const RunResult&) -> Figure { return std::nullopt; }},
    {"crashed",
     [](const RunResult& r) -> Figure {
       if (!r.td_vspeed_m_s || !r.td_hspeed_m_s) return magnitude(r.td_vspeed_m_s);
       return std::hypot(*r.td_vspeed_m_s, *r.td_hspeed_m_s);
     }},
    {"vspeed", [](const RunResult& r) { return magnitude(r.td_vspeed_m_s); }},
    {"out of propellant", [](const RunResult& r) { return magnitude(r.td_vspeed_m_s); }},
    {"miss", [](const RunResult& r) { return magnitude(r.miss_m); }},
    {"out of reach", [](const RunResult& r) { return magnitude(r.miss_m); }},
    {"tilt", [](const RunResult& r) { return magnitude(r.tilt_deg); }},
    {"toppled", [](const RunResult& r) { return magnitude(r.final_tilt_deg); }},
    {"nonfinite", [](const RunResult& r) -> Figure { return static_cast<double>(r.nonfinite_calls); }},
}};

bool has_cause(const std::string& reasons, std::string_view cause) {
  const std::vector<std::string> causes = split(reasons, ';');
  return std::find(causes.begin(), causes.end(), cause) != causes.end();
}

// Whether figure a is worse than figure b: present over absent, not a number over any number, then
// the larger.
bool worse(const Figure& a, const Figure& b) {
  if (!a || !b) return a.has_value() && !b.has_value();
  if (std::isnan(*a) || std::isnan(*b)) return std::isnan(*a) && !std::isnan(*b);
  return *a > *b;
}

}  // namespace

std::set<int> select_replay_pages(const std::vector<RunResult>& runs) {
  std::vector<const RunResult*> failed;
  for (const RunResult& r : runs)
    if (!r.success) failed.push_back(&r);
  std::sort(failed.begin(), failed.end(),
            [](const RunResult* a, const RunResult* b) { return a->index < b->index; });

  std::set<int> pages;
  for (size_t i = 0; i < failed.size() && i < static_cast<size_t>(kFirstFailedPages); ++i)
    pages.insert(failed[i]->index);
  for (const CauseFigure& c : kCauseFigures) {
    const RunResult* worst = nullptr;
    Figure worst_figure;
    // In index order, a run replaces the one found only when strictly worse: of equals the first.
    for (const RunResult* r : failed) {
      if (!has_cause(r->fail_reason, c.cause)) continue;
      const Figure f = c.of(*r);
      if (worst == nullptr || worse(f, worst_figure)) {
        worst = r;
        worst_figure = f;
      }
    }
    if (worst != nullptr) pages.insert(worst->index);
  }
  return pages;
}

}  // namespace sim::campaign
