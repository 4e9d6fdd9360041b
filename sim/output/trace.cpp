/*
 * Writes the CSV trace of the focus vessel: trace_header gives the column names and
 * write_trace_row appends one row per call at the world's time. Both add the three gust columns
 * only while turbulence is on, so header and rows stay aligned only if that setting does not
 * change between them. Row values come from flight_sample and pass through finite_or_nan.
 */
#include "sim/output/trace.h"

#include <cmath>
#include <cstdio>

#include "sim/output/flight_sample.h"

namespace sim {

const char* const kTraceHeader =
    "t,alt_ground,lon,lat,vspeed,hspeed,heading,pitch,bank,mass,main_level,ground_contact,status,propellant,"
    "target_lon,target_lat,tilt,aoa,phase";

std::string trace_header(const World& world) {
  std::string h = kTraceHeader;
  // Gust columns run east, up, north to match the horizon frame's x, y, z written in each row.
  if (world.turbulence().on()) h += ",gust_east,gust_up,gust_north";
  return h;
}

void write_trace_row(std::ostream& os, const World& world, const HostVessel& v, FlightPhase phase,
                     const std::optional<SurfacePoint>& target) {
  const FlightSample s = flight_sample(world, v);
  const HostThrusterGroup* main_group = v.group_of_type(THGROUP_MAIN);
  const VECTOR3& gs = s.groundspeed_horizon_m_s;
  // The target's cells stay empty without a target; the row ends with the phase, never empty.
  char target_cells[64] = ",";
  if (target)
    std::snprintf(target_cells, sizeof target_cells, "%.7f,%.7f", finite_or_nan(target->lon_deg),
                  finite_or_nan(target->lat_deg));
  char buf[640];
  std::snprintf(
      buf, sizeof buf, "%.3f,%.3f,%.7f,%.7f,%.3f,%.3f,%.3f,%.3f,%.3f,%.1f,%.4f,%d,%s,%.1f,%s,%.3f,%.3f,%s",
      world.time(), finite_or_nan(s.alt_ground_m), finite_or_nan(s.lon_deg), finite_or_nan(s.lat_deg),
      finite_or_nan(gs.y), std::hypot(finite_or_nan(gs.x), finite_or_nan(gs.z)), finite_or_nan(s.heading_deg),
      finite_or_nan(s.pitch_deg), finite_or_nan(s.bank_deg), finite_or_nan(s.mass_kg),
      main_group != nullptr ? main_group->level() : 0.0, v.ground_contact ? 1 : 0, s.status,
      finite_or_nan(s.mass_kg) - finite_or_nan(s.empty_mass_kg), target_cells,
      finite_or_nan(90.0 - s.pitch_deg),
      finite_or_nan(angle_of_attack_deg(s.nose_horizon, s.airspeed_horizon_m_s)), phase_name(phase));
  os << buf;
  if (world.turbulence().on()) {
    const VECTOR3& g = s.gust_horizon_m_s;
    std::snprintf(buf, sizeof buf, ",%.3f,%.3f,%.3f", finite_or_nan(g.x), finite_or_nan(g.y),
                  finite_or_nan(g.z));
    os << buf;
  }
  os << '\n';
}

}  // namespace sim
