// Gravity and the aerodynamic forces of a vessel: airfoils, the simple drag model, rotational drag.
#include <algorithm>
#include <cmath>

#include "sim/physics/force_laws.h"

namespace sim {

AirfoilLoad airfoil_load(AIRFOIL_ORIENTATION orientation, const VECTOR3& ref, double chord_m, double area_m2,
                         const VECTOR3& a, double density_kg_m3, double cl, double cm, double cd) {
  const Airflow flow = airflow_of(a);
  if (flow.speed <= 0.0 || density_kg_m3 <= 0.0) return AirfoilLoad{};
  // q S is 1/2 rho |a|^2 S, multiplied in this order.
  return airfoil_load(orientation, ref, chord_m, area_m2, flow, 0.5 * density_kg_m3 * flow.speed * flow.speed,
                      cl, cm, cd);
}

VECTOR3 simple_drag(const std::array<double, 4>& cw, const VECTOR3& cs, const VECTOR3& a,
                    double density_kg_m3) {
  const double speed = length(a);
  if (speed <= 0.0 || density_kg_m3 <= 0.0) return _V(0, 0, 0);
  const VECTOR3 d = a / speed;
  const double cw_z = d.z >= 0.0 ? cw[0] : cw[1];
  const double cwa =
      cw_z * cs.z * std::abs(d.z) + cw[2] * cs.x * std::abs(d.x) + cw[3] * cs.y * std::abs(d.y);
  return d * (-0.5 * density_kg_m3 * speed * speed * cwa);
}

}  // namespace sim
