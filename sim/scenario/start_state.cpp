// Start states of the vessels of a scenario: where the standard lines put a vessel, and the
// checks that refuse a free start state no flight of this host could follow.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "sim/scenario/scenario.h"
#include "sim/world/frames.h"

namespace sim {

namespace {

// Limits of a start state of a free vessel: beyond them it is no flight this host integrates.
constexpr double kMaxStartDistance_m = 1e10;   // origin from the reference body's centre
constexpr double kMaxStartSpeed_m_s = 1e6;     // velocity relative to the body's centre
constexpr double kMaxStartRate_deg_s = 36000;  // each axis of VROT: a hundred turns a second
// Touchdown points starting deeper than this are lifted onto the surface (a compressed spring
// would throw the vessel out with energy it never had); shallower ones are the contact a save
// written during a touchdown holds (a 2 m/s touchdown on the rocket's legs compresses them ~1.5 cm).
constexpr double kStartSinkTolerance_m = 0.02;

// Refuses a free start state out of range (naming the line that set it) and lifts a vessel whose
// touchdown points start below the surface onto it, with a warning in the log.
void check_start_state(World& sim, HostVessel& v, const VesselStatus& st, const std::string& file,
                       int block_line) {
  const Body& b = *v.ref;
  const bool orbiting = v.status == FlightStatus::Orbiting;
  auto line_of = [&](const char* key) {
    const auto it = st.lines.find(key);
    return it != st.lines.end() ? it->second : block_line;
  };
  auto refuse = [&](const char* key, const std::string& what) {
    throw InputError(file, line_of(key), "vessel '" + excerpt(v.name) + "': " + what);
  };
  char buf[160];
  const double r = length(v.pos - b.pos);
  const char* pos_key = orbiting ? "RPOS" : "ALT";
  if (!(r <= kMaxStartDistance_m)) {
    std::snprintf(buf, sizeof buf, "%s puts it %.4g m from the centre of %s (at most %.4g m)", pos_key, r,
                  b.name.c_str(), kMaxStartDistance_m);
    refuse(pos_key, buf);
  }
  if (r < b.radius) {
    std::snprintf(buf, sizeof buf, "%s puts it inside %s, %.6g m below the surface", pos_key, b.name.c_str(),
                  b.radius - r);
    refuse(pos_key, buf);
  }
  const double speed = length(v.vel);
  if (!(speed <= kMaxStartSpeed_m_s)) {
    std::snprintf(buf, sizeof buf, "a speed of %.4g m/s is out of range (at most %.4g m/s)", speed,
                  kMaxStartSpeed_m_s);
    refuse(orbiting ? "RVEL" : "GSPEED", buf);
  }
  const VECTOR3 rate = v.omega * DEG;
  if (!(std::abs(rate.x) <= kMaxStartRate_deg_s && std::abs(rate.y) <= kMaxStartRate_deg_s &&
        std::abs(rate.z) <= kMaxStartRate_deg_s)) {
    std::snprintf(buf, sizeof buf, "VROT is out of range (at most %.6g deg/s about each axis)",
                  kMaxStartRate_deg_s);
    refuse("VROT", buf);
  }
  if (st.attached) return;  // placed by its parent
  double deepest = -std::numeric_limits<double>::infinity();
  for (const TOUCHDOWNVTX& td : v.touchdown)
    deepest = std::max(deepest, b.radius - length(v.pos + mul(v.rot, td.pos) - b.pos));
  if (deepest > kStartSinkTolerance_m) {
    v.pos = v.pos + unit(v.pos - b.pos) * deepest;
    std::snprintf(buf, sizeof buf, "touchdown points start %.3f m below the surface; lifted onto it",
                  deepest);
    sim.write_log("host: " + file + ":" + std::to_string(block_line) + ": vessel '" + v.name + "': " + buf);
  }
}
}  // namespace

void place_from_status(World& sim, HostVessel& v, const VesselStatus& st, const std::string& file, int line) {
  Body* b = sim.body(st.body);
  if (b == nullptr)
    throw InputError(file, line,
                     "unknown body '" + excerpt(st.body) + "' for vessel '" + excerpt(v.name) + "'");
  v.ref = b;
  v.status = *st.status;
  const double lng = st.lon_deg.value_or(0.0) * RAD, lat = st.lat_deg.value_or(0.0) * RAD;
  switch (v.status) {
    case FlightStatus::Landed: {
      const double h = v.touchdown.size() >= 3 ? support_height(v.touchdown) : 0.0;
      v.pos = equ_to_global(*b, sim.time(), lng, lat, b->radius + h);
      const MATRIX3 hb = horizon_basis(*b, v.pos);
      v.rot =
          mul(hb, v.touchdown.size() >= 3 ? landed_attitude(v.touchdown, st.heading_deg.value_or(0.0) * RAD)
                                          : attitude_from_hpb(st.heading_deg.value_or(0.0) * RAD, 0, 0));
      v.vel = surface_velocity(*b, v.pos);
      v.omega = _V(0, 0, 0);
      v.resting = true;
      v.ground_contact = true;
      break;
    }
    case FlightStatus::Flying: {
      v.pos = equ_to_global(*b, sim.time(), lng, lat, b->radius + st.alt_m.value_or(0.0));
      const MATRIX3 hb = horizon_basis(*b, v.pos);
      const VECTOR3 att = st.att_deg.value_or(_V(0, 0, 0)) * RAD;
      v.rot = mul(hb, attitude_from_hpb(att.x, att.y, att.z));
      v.vel = surface_velocity(*b, v.pos) + mul(hb, st.gspeed.value_or(_V(0, 0, 0)));
      v.omega = st.vrot_deg.value_or(_V(0, 0, 0)) * RAD;
      v.airborne_since_start = true;
      break;
    }
    case FlightStatus::Orbiting:
      v.pos = b->pos + st.rpos.value_or(_V(b->radius * 1.1, 0, 0));
      v.vel = st.rvel.value_or(_V(0, 0, 0));
      v.rot = rotation_from_euler(st.arot_deg.value_or(_V(0, 0, 0)) * RAD);
      v.omega = st.vrot_deg.value_or(_V(0, 0, 0)) * RAD;
      v.airborne_since_start = true;
      break;
  }
  if (v.status != FlightStatus::Landed) check_start_state(sim, v, st, file, line);
  for (const auto& [i, f] : st.prplevel) {
    if (i < 0 || static_cast<size_t>(i) >= v.propellants.size()) continue;
    auto& p = *v.propellants[i];
    p.mass = std::clamp(f, 0.0, 1.0) * p.max_mass;
  }
  for (const auto& [i, l] : st.thlevel) {
    if (i < 0 || static_cast<size_t>(i) >= v.thrusters.size()) continue;
    v.thrusters[i]->level = std::clamp(l, 0.0, 1.0);
  }
  for (int m : st.navmodes) v.navmode[m] = true;
  if (st.afcmode) v.adctrl_mode = static_cast<DWORD>(*st.afcmode);
  if (st.rcsmode) v.attitude_mode = std::clamp(*st.rcsmode, RCS_NONE, RCS_LIN);
}

}  // namespace sim
