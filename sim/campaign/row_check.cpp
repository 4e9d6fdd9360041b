// The checks of a campaign's rows against its parameters, shared by the merge and the resume.
#include "sim/campaign/row_check.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace sim::campaign {

namespace {

// runs.csv keeps three decimals: a figure read back lies within half a unit of the last one of
// the value it was written from.
constexpr double kHalfUnit = 5e-4;

}  // namespace

RowCheck campaign_row_check(const nlohmann::json& campaign, const std::string& file) {
  const int planned = campaign["runs"].get<int>();
  const int shard = campaign["shard"][0].get<int>(), shard_count = campaign["shard"][1].get<int>();
  const auto seed = campaign["seed"].get<std::uint64_t>();
  const double duration_s = campaign["duration_s"].get<double>();
  Criteria criteria;
  criteria.max_vspeed_m_s = campaign["criteria"]["max_vspeed_m_s"].get<double>();
  criteria.max_miss_m = campaign["criteria"]["max_miss_m"].get<double>();
  criteria.max_tilt_deg = campaign["criteria"]["max_tilt_deg"].get<double>();
  const nlohmann::json disp = campaign["dispersion"];
  const nlohmann::json tanks = campaign.value("tank_capacity_kg", nlohmann::json());
  auto seen = std::make_shared<std::set<int>>();
  return [=](const RunResult& r, int line) {
    auto bad = [&](const std::string& what) { return InputError(file, line, what); };
    const std::string run = "run " + std::to_string(r.index);
    if (r.index >= planned) throw bad(run + " is beyond the campaign's " + std::to_string(planned) + " runs");
    if (r.index % shard_count != shard)
      throw bad(run + " is not one of shard " + std::to_string(shard) + "/" + std::to_string(shard_count));
    if (!seen->insert(r.index).second) throw bad(run + " is in the file twice");
    if (r.seed != run_seed(seed, r.index))
      throw bad("the seed of " + run + " is not the campaign's (" + std::to_string(run_seed(seed, r.index)) +
                ")");
    // Each drawn quantity within its range (to the rounding of the file), the others absent.
    const std::pair<const char*, const std::optional<double>*> draws[] = {{"alt_m", &r.draw.alt_m},
                                                                          {"offset_m", &r.draw.offset_m},
                                                                          {"vspeed_m_s", &r.draw.vspeed_m_s},
                                                                          {"wind_m_s", &r.draw.wind_m_s}};
    for (const auto& [key, v] : draws) {
      const nlohmann::json& range = disp.contains(key) ? disp[key] : nlohmann::json();
      if (range.is_null() != !v->has_value() ||
          (v->has_value() &&
           (**v < range[0].get<double>() - kHalfUnit || **v > range[1].get<double>() + kHalfUnit)))
        throw bad(std::string("the draw ") + key + " is not within the campaign's range");
    }
    // A run ends at the campaign's time limit at the latest (its last frame may end a frame late).
    if (r.flight_time_s > duration_s + campaign["dt_s"].get<double>() + kHalfUnit)
      throw bad("the flight time of " + run + " is beyond the campaign's duration of " +
                campaign["duration_s"].dump() + " s");
    // No run ends with more propellant than its tanks hold.
    if (!tanks.is_null() && r.propellant_kg > tanks.get<double>() + kHalfUnit)
      throw bad("the propellant of " + run + " is beyond what the tanks hold (" + tanks.dump() + " kg)");
    // The miss distance is the length of the touchdown point's offset (each figure rounded).
    if (r.miss_m && std::abs(std::hypot(*r.td_east_m, *r.td_north_m) - *r.miss_m) > 4.0 * kHalfUnit)
      throw bad("the touchdown point of " + run + " (td_east_m, td_north_m) is not at its miss distance");
    RunResult judged = r;
    judge(judged, criteria);
    if (judged.success != r.success || judged.fail_reason != r.fail_reason)
      throw bad("the success flag or causes of " + run +
                " do not follow from its figures and the campaign's limits");
  };
}

bool read_track_line(const std::string& line, int& index) {
  // Read with from_chars (a merge reads millions of these lines): the four fields in their plain
  // decimal form, each ended by the comma or the line's end.
  const char* p = line.data();
  const char* const end = p + line.size();
  const char* const index_end = std::find(p, end, ',');
  if (index_end - p > 9) return false;
  const auto [after_index, ec] = std::from_chars(p, index_end, index);
  if (ec != std::errc() || after_index != index_end || index_end == end) return false;
  p = index_end + 1;
  double v[3];
  for (int k = 0; k < 3; ++k) {
    const auto [after, e] = std::from_chars(p, end, v[k]);
    if (e != std::errc() || after == p) return false;
    p = after;
    if (k < 2) {
      if (p == end || *p != ',') return false;
      ++p;
    }
  }
  return p == end && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && v[2] >= 0.0;
}

}  // namespace sim::campaign
