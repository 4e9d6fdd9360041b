/*
 * Prints the report a run ends with for the focus vessel: a summary line built from flight_sample,
 * then either its recorded touchdown or "touchdown: none". Nothing is printed when there is no
 * focus vessel.
 */
#include "sim/output/run_summary.h"

#include <cmath>
#include <cstdio>

#include "sim/output/flight_sample.h"

namespace sim {

void print_run_summary(const World& world, std::ostream& out) {
  const HostVessel* v = world.focus();
  if (v == nullptr) return;
  const FlightSample s = flight_sample(world, *v);
  const VECTOR3& gs = s.groundspeed_horizon_m_s;
  // Both lines are formatted into one 512-byte buffer; snprintf truncates anything longer.
  char buf[512];
  std::snprintf(
      buf, sizeof buf,
      "summary: t=%.2f s vessel=%s status=%s alt=%.2f m lon=%.6f lat=%.6f vspeed=%.2f m/s hspeed=%.2f m/s "
      "mass=%.1f kg ground_contact=%s",
      world.time(), excerpt(v->name).c_str(), s.status, finite_or_nan(s.alt_ground_m),
      finite_or_nan(s.lon_deg), finite_or_nan(s.lat_deg), finite_or_nan(gs.y),
      std::hypot(finite_or_nan(gs.x), finite_or_nan(gs.z)), finite_or_nan(s.mass_kg),
      v->ground_contact ? "yes" : "no");
  out << buf << "\n";
  // The touchdown line is printed from the stored record, not the current state, and adds "
  // CRASHED" when it is flagged.
  if (v->touchdown_record) {
    const Touchdown& t = *v->touchdown_record;
    std::snprintf(buf, sizeof buf,
                  "touchdown: t=%.2f s vspeed=%.2f m/s hspeed=%.2f m/s lon=%.6f lat=%.6f pitch=%.2f "
                  "bank=%.2f tilt=%.2f%s",
                  t.t, t.vspeed, t.hspeed, t.lon, t.lat, t.pitch, t.bank, t.tilt,
                  t.crashed ? " CRASHED" : "");
    out << buf << "\n";
  } else {
    out << "touchdown: none\n";
  }
}

}  // namespace sim
