/*
 * Builds what a 3D replay or live scene draws of a flight: the focus vessel's shape, one sample of
 * its state per moment, the other vessels as boxes with lights, and the sun's height.
 * drawn_thrusters picks the thrusters shown, and that same index list must be passed to
 * thruster_percent, scene_sample and focus_geometry, since all three index flames and thruster
 * levels by position in it. scene_sample grows flames across calls, and focus_geometry reads the
 * sizes kept there. Latitude and longitude become metres east and north of a SceneOrigin through
 * its east_m and north_m.
 */
#include "sim/output/replay_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/output/flight_sample.h"
#include "sim/world/frames.h"

namespace sim {

namespace {

// A number as the page reads it: non-finite numbers (never expected) as 0, so the page stays JSON.
void put(std::string& out, const char* fmt, double x) {
  char buf[48];
  // Each caller's format holds exactly one double conversion, and snprintf cuts the text at the
  // buffer's end, so out never gets more than 47 characters per call.
  std::snprintf(buf, sizeof buf, fmt, std::isfinite(x) ? x : 0.0);
  out += buf;
}

}  // namespace

nlohmann::json json_vec(const VECTOR3& v) {
  auto n = [](double x) { return std::isfinite(x) ? x : 0.0; };
  return nlohmann::json::array({n(v.x), n(v.y), n(v.z)});
}

bool in_main_group(const HostVessel& v, const HostThruster* t) {
  const HostThrusterGroup* g = v.group_of_type(THGROUP_MAIN);
  // False for a vessel with no main group; otherwise a linear search that compares thruster
  // pointers.
  return g != nullptr && std::find(g->thrusters.begin(), g->thrusters.end(), t) != g->thrusters.end();
}

nlohmann::json focus_geometry(const HostVessel& v, const std::vector<int>& drawn,
                              const std::vector<std::pair<double, double>>& flames) {
  // The sentinels make the first point seen set both ends.
  double zmin = 1e300, zmax = -1e300;
  auto span = [&](const VECTOR3& p) {
    zmin = std::min(zmin, p.z);
    zmax = std::max(zmax, p.z);
  };
  for (const auto& t : v.touchdown) span(t.pos);
  for (const auto& a : v.attachments) span(a->pos);
  for (const auto& t : v.thrusters)
    if (in_main_group(v, t.get())) span(t->pos);
  // With no points, or all of them at one z (a single touchdown point at z = -2 gives zmin = zmax
  // = -2), the length falls back to ±size.
  if (!(zmax > zmin)) zmin = -v.size, zmax = v.size;
  nlohmann::json g;
  // Treats the z cross-section as a circle's area, r = sqrt(A / π), so A = 12.57 m² gives r ≈ 2.0
  // m. A negative area counts as 0, and the radius is never under 0.2 m.
  g["radius_m"] = std::max(0.2, std::sqrt(std::max(0.0, v.cross_sections.z) / PI));
  g["zmin_m"] = zmin;
  g["zmax_m"] = zmax;
  nlohmann::json flaps = nlohmann::json::array(), legs = nlohmann::json::array();
  for (size_t a = 0; a < v.animations.size(); ++a) {
    for (const HostAnimComponent* c : v.animations[a].components) {
      // Only top-level rotations (no parent) become flaps or legs; children are read below through
      // their parent.
      if (c->trans == nullptr || c->trans->Type() != MGROUP_TRANSFORM::ROTATE || c->parent != nullptr)
        continue;
      const auto* r = static_cast<const MGROUP_ROTATE*>(c->trans);
      const HostAnimComponent* child = nullptr;
      // If several components share c as parent, the last one listed is taken.
      for (const HostAnimComponent* d : v.animations[a].components)
        if (d->parent == c) child = d;
      // "anim" keeps the animation's index, which the legs' state lookup below reads back.
      nlohmann::json part{{"anim", a},
                          {"s0", c->state0},
                          {"s1", c->state1},
                          {"ref", json_vec(r->ref)},
                          {"axis", json_vec(r->axis)},
                          {"angle_rad", r->angle}};
      // A rotation carrying a translation is a leg, and a rotation with no child is a flap. A
      // rotation whose child is anything else is left out of both.
      if (child != nullptr && child->trans != nullptr &&
          child->trans->Type() == MGROUP_TRANSFORM::TRANSLATE) {
        part["shift"] = json_vec(static_cast<const MGROUP_TRANSLATE*>(child->trans)->shift);
        part["e0"] = child->state0;
        part["e1"] = child->state1;
        legs.push_back(part);
      } else if (child == nullptr) {
        flaps.push_back(part);
      }
    }
  }
  // Where the touchdown points reach now, and whether the legs stand deployed: the page sizes the legs
  // from it.
  double td_zmin = 0.0, legs_state = 0.0;
  // The minimum starts at 0, so touchdown_zmin_m is never above 0 even when every touchdown point
  // lies at positive z.
  for (const auto& t : v.touchdown) td_zmin = std::min(td_zmin, t.pos.z);
  // The most deployed leg animation sets the state; with no legs it stays 0, and legs_deployed
  // needs at least 0.999.
  for (const auto& l : legs) legs_state = std::max(legs_state, v.animations[l["anim"].get<size_t>()].state);
  g["touchdown_zmin_m"] = td_zmin;
  g["legs_deployed"] = legs_state >= 0.999;
  g["flaps"] = flaps;
  g["legs"] = legs;
  nlohmann::json th = nlohmann::json::array();
  for (size_t k = 0; k < drawn.size(); ++k) {
    // drawn[k] indexes v.thrusters and flames[k] belongs to the same thruster, so flames needs at
    // least drawn.size() entries.
    const HostThruster* t = v.thrusters[static_cast<size_t>(drawn[k])].get();
    const auto [len, width] = flames[k];
    th.push_back({{"pos", json_vec(t->pos)},
                  {"dir", json_vec(t->dir)},
                  {"main", in_main_group(v, t)},
                  {"length_m", len},
                  {"width_m", width}});
  }
  g["thrusters"] = th;
  return g;
}

std::vector<int> drawn_thrusters(const HostVessel& v) {
  std::vector<int> drawn;
  for (size_t i = 0; i < v.thrusters.size(); ++i) {
    const HostThruster* t = v.thrusters[i].get();
    const bool flame =
        std::any_of(v.exhausts.begin(), v.exhausts.end(), [&](const Exhaust& e) { return e.thruster == t; });
    // Indices come out in ascending thruster order. A main engine is drawn even when no exhaust
    // refers to it.
    if (flame || in_main_group(v, t)) drawn.push_back(static_cast<int>(i));
  }
  return drawn;
}

std::vector<int> thruster_percent(const HostVessel& v, const std::vector<int>& drawn,
                                  std::vector<std::pair<double, double>>& flames, int& engines) {
  std::vector<int> pct_of;
  engines = 0;
  for (size_t k = 0; k < drawn.size(); ++k) {
    const HostThruster* t = v.thrusters[static_cast<size_t>(drawn[k])].get();
    bool flame = false;
    for (const Exhaust& e : v.exhausts)
      if (e.thruster == t) {
        flame = true;
        // Sizes only grow: each call keeps the largest length and width of any exhaust on this
        // thruster. Entries must exist before the call and carry over between samples.
        flames[k].first = std::max(flames[k].first, e.length);
        flames[k].second = std::max(flames[k].second, e.width);
      }
    // Level is clamped to [0, 1] and rounded, so 0.456 gives 46. A thruster with no exhaust now
    // reports 0 whatever its level.
    const int pct = flame ? static_cast<int>(std::lround(std::clamp(t->level, 0.0, 1.0) * 100.0)) : 0;
    pct_of.push_back(pct);
    // A main engine at level below 0.005 rounds to 0 % and is not counted.
    if (pct > 0 && in_main_group(v, t)) ++engines;
  }
  return pct_of;
}

SceneSample scene_sample(World& world, const HostVessel& v, FlightPhase phase, const std::vector<int>& drawn,
                         std::vector<std::pair<double, double>>& flames) {
  const FlightSample s = flight_sample(world, v);
  SceneSample x;
  x.t = world.time();
  x.lon_deg = s.lon_deg;
  x.lat_deg = s.lat_deg;
  x.alt_m = s.alt_ground_m;
  x.heading_deg = s.heading_deg;
  x.pitch_deg = s.pitch_deg;
  x.bank_deg = s.bank_deg;
  // The horizon frame's y is up, so its y speed is the vertical speed and the x and z components
  // give the horizontal speed.
  x.vspeed = s.groundspeed_horizon_m_s.y;
  x.hspeed = std::hypot(s.groundspeed_horizon_m_s.x, s.groundspeed_horizon_m_s.z);
  const HostThrusterGroup* g = v.group_of_type(THGROUP_MAIN);
  x.main_level = g != nullptr ? g->level() : 0.0;
  // Propellant is the difference between current and empty mass.
  x.propellant_kg = s.mass_kg - s.empty_mass_kg;
  x.phase = static_cast<int>(phase);
  x.thruster_pct = thruster_percent(v, drawn, flames, x.engines);
  // Every animation is listed, so the states line up with focus_geometry's "anim" indices; a
  // non-finite state becomes 0.
  for (const auto& a : v.animations) x.anim.push_back(std::isfinite(a.state) ? a.state : 0.0);
  // Left empty out of turbulence, which drops the gust field from the row.
  if (world.turbulence().on()) x.gust_m_s = length(s.gust_horizon_m_s);
  return x;
}

void append_sample_row(std::string& out, const SceneSample& x, const SceneOrigin& origin) {
  out += "[";
  put(out, "%.3f", x.t);
  put(out, ",%.2f", origin.east_m(x.lon_deg));
  put(out, ",%.2f", origin.north_m(x.lat_deg));
  put(out, ",%.3f", x.alt_m);
  put(out, ",%.3f", x.heading_deg);
  put(out, ",%.3f", x.pitch_deg);
  put(out, ",%.3f", x.bank_deg);
  put(out, ",%.3f", x.vspeed);
  put(out, ",%.3f", x.hspeed);
  put(out, ",%.4f", x.main_level);
  // engines and phase are ints, passed to put as doubles and printed with no decimals.
  put(out, ",%.0f", x.engines);
  put(out, ",%.1f", x.propellant_kg);
  put(out, ",%.0f", x.phase);
  out += ",[";
  // Only the first element goes without a leading comma, so an empty list prints as [].
  for (size_t k = 0; k < x.thruster_pct.size(); ++k) put(out, k == 0 ? "%.0f" : ",%.0f", x.thruster_pct[k]);
  out += "],[";
  for (size_t k = 0; k < x.anim.size(); ++k) put(out, k == 0 ? "%.3f" : ",%.3f", x.anim[k]);
  out += "]";
  // Appended after the animation array only when set, so rows from a run with turbulence have one
  // more element.
  if (x.gust_m_s) put(out, ",%.2f", std::isfinite(*x.gust_m_s) ? *x.gust_m_s : 0.0);
  out += "]";
}

std::vector<int> lights_of(const HostVessel& v) {
  std::vector<int> on;
  // Same filters and order as other_vessel_json's beacons and spots (beacons with a position, then
  // SpotLights), so entry i here switches that list's lamp i.
  for (const BEACONLIGHTSPEC* b : v.beacons)
    if (b->pos != nullptr) on.push_back(b->active ? 1 : 0);
  for (const auto& l : v.lights)
    if (dynamic_cast<const SpotLight*>(l.get()) != nullptr) on.push_back(l->IsActive() ? 1 : 0);
  return on;
}

double SceneOrigin::east_m(double lon_deg_of) const {
  // Equirectangular at the origin's latitude. std::remainder wraps the longitude difference into
  // the half-turn about zero, so a point just across the ±180° meridian lands a short distance
  // away rather than nearly a circumference off.
  return radius_m * std::cos(lat_deg * RAD) * std::remainder((lon_deg_of - lon_deg) * RAD, PI2);
}

// Linear in latitude difference on the body's radius, with no wrap needed.
double SceneOrigin::north_m(double lat_deg_of) const { return radius_m * (lat_deg_of - lat_deg) * RAD; }

SceneOrigin scene_origin(World& world, const Body& body, const std::string& target_name, double lon_deg,
                         double lat_deg) {
  // Default: the given point with an empty name, returned as-is when no target is named.
  SceneOrigin origin{lon_deg, lat_deg, body.radius, ""};
  if (target_name.empty()) return origin;
  // A vessel of that name wins over a base. A vessel with no reference body is skipped, and the
  // base list is tried instead.
  if (const HostVessel* tv = world.vessel(target_name); tv != nullptr && tv->ref != nullptr) {
    const FlightSample ts = flight_sample(world, *tv);
    origin.lon_deg = ts.lon_deg, origin.lat_deg = ts.lat_deg, origin.name = tv->name;
  } else {
    // If several bases share the name, the last one wins; with no match the given point and empty
    // name stay.
    for (const auto& b : body.bases)
      if (b->name == target_name)
        origin.lon_deg = b->lng * DEG, origin.lat_deg = b->lat * DEG, origin.name = b->name;
  }
  return origin;
}

nlohmann::json other_vessel_json(World& world, const HostVessel& o, const SceneOrigin& origin) {
  const FlightSample s = flight_sample(world, o);
  // Starting the box with the vessel origin means it always contains (0,0,0), even without
  // touchdown or attachment points.
  VECTOR3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  auto grow = [&](const VECTOR3& p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  };
  // The block spans the vessel's own points (origin, touchdown and attachment points); lamps on
  // masts stand apart.
  grow({0, 0, 0});
  for (const auto& t : o.touchdown) grow(t.pos);
  for (const auto& a : o.attachments) grow(a->pos);
  nlohmann::json beacons = nlohmann::json::array(), spots = nlohmann::json::array();
  for (const BEACONLIGHTSPEC* b : o.beacons) {
    if (b->pos == nullptr) continue;
    // A beacon without a colour is sent as white.
    beacons.push_back({{"pos", json_vec(*b->pos)},
                       {"col", b->col != nullptr ? json_vec(*b->col) : json_vec({1, 1, 1})},
                       {"size", b->size},
                       {"period", b->period},
                       {"duration", b->duration},
                       {"tofs", b->tofs}});
  }
  for (const auto& l : o.lights)
    if (const auto* sp = dynamic_cast<const SpotLight*>(l.get())) {
      spots.push_back({{"pos", json_vec(sp->GetPosition())},
                       {"dir", json_vec(sp->GetDirection())},
                       {"range", sp->GetRange()}});
    }
  // pos is east and north of the origin in metres, then height above ground.
  return {{"name", o.name},
          {"class", o.class_name},
          {"pos", {origin.east_m(s.lon_deg), origin.north_m(s.lat_deg), s.alt_ground_m}},
          {"hpb", {s.heading_deg, s.pitch_deg, s.bank_deg}},
          {"box", {json_vec(lo), json_vec(hi)}},
          {"beacons", beacons},
          {"spots", spots}};
}

std::optional<double> sun_elevation_deg(World& world, const HostVessel& v) {
  const Body* sun = world.body("Sun");
  // The sun is found by the name "Sun". There is no elevation when it is missing, when it is the
  // vessel's own reference body, or when the vessel has none.
  if (sun == nullptr || sun == v.ref || v.ref == nullptr) return std::nullopt;
  const VECTOR3 up = v.pos - v.ref->pos, to_sun = sun->pos - v.pos;
  const double n = length(up) * length(to_sun);
  // asin of the cosine between local up and the sun direction is 90° minus their angle, i.e.
  // elevation. The clamp absorbs rounding past ±1, and a zero-length vector gives 90.
  return n > 0.0 ? std::asin(std::clamp(dotp(up, to_sun) / n, -1.0, 1.0)) * DEG : 90.0;
}

}  // namespace sim
