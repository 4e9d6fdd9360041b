#include "sim/output/trace.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "sim/output/flight_sample.h"

namespace sim {

namespace {

// A number of a row; a non-finite one prints as nan, whatever its sign.
double fin(double x) { return std::isfinite(x) ? x : std::numeric_limits<double>::quiet_NaN(); }

}  // namespace

const char* const kTraceHeader =
    "t,alt_ground,lon,lat,vspeed,hspeed,heading,pitch,bank,mass,main_level,ground_contact,status,propellant,"
    "target_lon,target_lat,tilt,aoa,phase";

void write_trace_row(std::ostream& os, Simulation& sim, HostVessel& v, FlightPhase phase,
                     const std::optional<SurfacePoint>& target) {
  const FlightSample s = flight_sample(sim, v);
  const HostThrusterGroup* main_group = v.group_of_type(THGROUP_MAIN);
  const VECTOR3& gs = s.groundspeed_horizon_m_s;
  // The target's cells stay empty without a target; the row ends with the phase, never empty.
  char target_cells[64] = ",";
  if (target)
    std::snprintf(target_cells, sizeof target_cells, "%.7f,%.7f", fin(target->lon_deg), fin(target->lat_deg));
  char buf[640];
  std::snprintf(buf, sizeof buf,
                "%.3f,%.3f,%.7f,%.7f,%.3f,%.3f,%.3f,%.3f,%.3f,%.1f,%.4f,%d,%s,%.1f,%s,%.3f,%.3f,%s\n",
                sim.time(), fin(s.alt_ground_m), fin(s.lon_deg), fin(s.lat_deg), fin(gs.y),
                std::hypot(fin(gs.x), fin(gs.z)), fin(s.heading_deg), fin(s.pitch_deg), fin(s.bank_deg),
                fin(s.mass_kg), main_group != nullptr ? main_group->level() : 0.0, v.ground_contact ? 1 : 0,
                s.status, fin(s.mass_kg) - fin(s.empty_mass_kg), target_cells, fin(90.0 - s.pitch_deg),
                fin(angle_of_attack_deg(s.nose_horizon, s.airspeed_horizon_m_s)), phase_name(phase));
  os << buf;
}

}  // namespace sim
