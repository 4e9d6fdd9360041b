// One run of a landing campaign in a world of its own: its dispersed scenario, its flight and its
// figures.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "sim/campaign/campaign.h"
#include "sim/campaign/scenario_lines.h"
#include "sim/flight/flight.h"
#include "sim/flight/target.h"
#include "sim/scenario/scenario.h"
#include "sim/world/frames.h"

namespace sim::campaign {

namespace {

// Tilt (deg) of a vessel's +z axis from the local vertical.
double tilt_of(const HostVessel& v) {
  const VECTOR3 up = unit(v.pos - v.ref->pos);
  return std::acos(std::clamp(dotp(mul(v.rot, _V(0, 0, 1)), up), -1.0, 1.0)) * DEG;
}

// The focus vessel's undispersed scenario position (its POS line), or where it starts without one:
// what the miss distance is measured against without --target.
SurfacePoint scenario_position(Simulation& sim, const std::string& file, const ScenarioData& data,
                               const HostVessel& focus) {
  const VesselBlock& b = focus_block(data, file);
  if (const ScenarioLine* pos = block_line(b, "POS")) {
    const auto w = words_of(pos->text);
    return {number_at(w, 1, file, pos->number), number_at(w, 2, file, pos->number)};
  }
  double lng, lat, r;
  global_to_equ(*focus.ref, sim.time(), focus.pos, lng, lat, r);
  return {lng * DEG, lat * DEG};
}

}  // namespace

RunOutput fly_run(const Config& c, int index) {
  const std::string file = c.scenario_file.string();
  RunOutput out;
  RunResult& r = out.result;
  r.index = index;
  r.seed = run_seed(c.seed, index);
  r.draw = draw_dispersion(r.seed, c.dispersion);

  Options opts = c.host;
  opts.seed = r.seed;
  Simulation sim(opts);
  const ScenarioData data = parse_scenario(c.scenario_text, file);
  const Body* body = sim.body(status_word(focus_block(data, file), 2));
  out.scenario = disperse_scenario(c.scenario_text, file, r.draw, body != nullptr ? body->radius : 6371010.0);
  if (!c.guidance.empty()) out.scenario = with_guidance(out.scenario, file, c.guidance);
  if (!c.turbulence.empty()) out.scenario = with_turbulence(out.scenario, c.turbulence);
  sim.load_scenario_text(out.scenario, file);
  HostVessel* v = sim.focus();
  if (v == nullptr || v->ref == nullptr) throw InputError(file, 0, "the focus vessel is not near a body");
  const FlightTarget named = find_target(sim, c.target, file);
  const SurfacePoint start = c.target.empty() ? scenario_position(sim, file, data, *v) : SurfacePoint{};

  auto where = [&](double lon, double lat) {
    const SurfacePoint t = c.target.empty() ? start : named.where(sim).value_or(SurfacePoint{});
    return surface_offset(v->ref->radius, t.lon_deg, t.lat_deg, lon, lat);
  };
  auto track = [&] {
    double lng, lat, rad;
    global_to_equ(*v->ref, sim.time(), v->pos, lng, lat, rad);
    const Offset o = where(lng * DEG, lat * DEG);
    out.track.push_back({sim.time(), altitude_ground(*v), std::hypot(o.east_m, o.north_m)});
  };

  // Fly until the vessel has stood still on the ground for a second after its touchdown, broke, or
  // kept moving on the ground for a minute after it; or until the time limit. Nothing of the flight
  // is printed: a non-finite state goes into the run's log.
  FlightRules rules;
  rules.dt_s = c.dt_s;
  rules.duration_s = c.duration_s;
  rules.until = FlightRules::Until::settled_after_touchdown;
  std::ostream silent(nullptr);
  Flight flight(sim, std::move(rules), silent, silent);
  track();
  double next_track = c.track_every_s;
  while (!flight.finished()) {
    flight.step();
    if (sim.time() >= next_track - kSameTime_s) {
      track();
      next_track += c.track_every_s;
    }
  }
  if (out.track.back().t_s < sim.time()) track();

  for (const auto& p : v->propellants) r.propellant_kg += p->mass;
  r.nonfinite_calls = sim.nonfinite_calls();
  if (const auto& td = v->touchdown_record) {
    r.outcome = td->crashed || v->crashed ? "crashed" : "landed";
    r.td_vspeed_m_s = -td->vspeed;
    r.td_hspeed_m_s = td->hspeed;
    r.tilt_deg = td->tilt;
    r.final_tilt_deg = tilt_of(*v);
    const Offset o = where(td->lon, td->lat);
    r.td_east_m = o.east_m;
    r.td_north_m = o.north_m;
    r.miss_m = std::hypot(o.east_m, o.north_m);
    r.flight_time_s = td->t;
  } else {
    r.outcome = "timeout";
    r.flight_time_s = sim.time();
  }
  out.log = sim.log();
  r.out_of_reach_s = out_of_reach_time_s(out.log, v->name);
  round_to_csv(r);
  return out;
}

nlohmann::json describe(const Config& c, std::optional<double> tank_capacity_kg) {
  // FNV-1a of the scenario text: shards of one campaign must fly the same scenario.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char ch : c.scenario_text) h = (h ^ ch) * 0x100000001b3ULL;
  char hex[20];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  auto range = [](const std::optional<Range>& r) {
    return r ? nlohmann::json::array({r->min, r->max}) : nlohmann::json(nullptr);
  };
  return {
      {"scenario", c.scenario_file.filename().string()},
      {"scenario_fnv1a", hex},
      {"runs", c.runs},
      {"seed", c.seed},
      {"target", c.target},
      {"dispersion",
       {{"alt_m", range(c.dispersion.alt_m)},
        {"offset_m", range(c.dispersion.offset_m)},
        {"vspeed_m_s", range(c.dispersion.vspeed_m_s)},
        {"wind_m_s", range(c.dispersion.wind_m_s)}}},
      {"criteria",
       {{"max_vspeed_m_s", c.criteria.max_vspeed_m_s},
        {"max_miss_m", c.criteria.max_miss_m},
        {"max_tilt_deg", c.criteria.max_tilt_deg}}},
      {"guidance", c.guidance.empty() ? "scenario" : c.guidance},
      {"turbulence", c.turbulence.empty() ? "scenario" : c.turbulence},
      {"duration_s", c.duration_s},
      {"dt_s", c.dt_s},
      {"tank_capacity_kg", tank_capacity_kg ? nlohmann::json(*tank_capacity_kg) : nlohmann::json(nullptr)}};
}

}  // namespace sim::campaign
