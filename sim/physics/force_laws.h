// Pure functions of the flight dynamics: the arithmetic of gravity, aerodynamics, ground contact,
// rigid-body motion and attachment geometry, apart from the host records they read and write.
// Frames follow records.h: vessel frame, left-handed, component cross product; a force F at r
// gives the torque crossp(F, r), a body point r moves with crossp(r, omega).
#pragma once

#include <algorithm>
#include <cmath>

#include "sim/world/finite.h"
#include "sim/world/records.h"

namespace sim {

constexpr double kGravitationalConstant = 6.67430e-11;  // m^3 / (kg s^2)
constexpr double kAirViscosity_Pa_s = 1.6894e-5;        // dynamic viscosity used for Reynolds numbers
constexpr double kRotDragSpeedOffset_m_s = 30.0;        // airspeed added in the rotational drag pressure

// A force and its torque about the vessel origin, both in the vessel frame.
struct Wrench {
  VECTOR3 force{0, 0, 0};
  VECTOR3 torque{0, 0, 0};
};

inline Wrench& operator+=(Wrench& a, const Wrench& b) {
  a.force += b.force;
  a.torque += b.torque;
  return a;
}

// Torque of a force applied at a point (vessel frame).
inline VECTOR3 torque_of(const VECTOR3& force, const VECTOR3& point) { return crossp(force, point); }

// Gravitational acceleration towards a point mass gm_m3_s2 at relative position rel (global).
// (Inline, as angular_accel: the integration asks for it in every force evaluation.)
inline VECTOR3 gravity_accel(double gm_m3_s2, const VECTOR3& rel_m) {
  const double r2 = dotp(rel_m, rel_m);
  if (r2 <= 0.0) return _V(0, 0, 0);  // at the centre: no direction to fall in
  const double r = std::sqrt(r2);
  return rel_m * (-gm_m3_s2 / (r2 * r));
}

// --- Aerodynamics ---

// Angle the coefficient function of an airfoil gets for the airspeed vector a (vessel frame):
// vertical lift: atan2(-a.y, a.z); horizontal lift: atan2(-a.x, a.z).
// (Inline, as airflow_of: the force evaluation asks for them twice a frame.)
inline double airfoil_angle(AIRFOIL_ORIENTATION orientation, const VECTOR3& a) {
  // The contract's range is (-pi, pi]. atan2 gives -pi for flow straight from behind with a
  // negative zero across it (-(+0) is -0), so that end is folded onto +pi. atan2(0, 0) is 0 (no
  // airflow: no angle).
  const double angle = orientation == LIFT_VERTICAL ? std::atan2(-a.y, a.z) : std::atan2(-a.x, a.z);
  return angle <= -PI ? PI : angle;
}

struct AirfoilLoad {
  Wrench wrench;          // force at the reference point and its torque, plus the airfoil moment
  VECTOR3 lift{0, 0, 0};  // lift force, vessel frame
  VECTOR3 drag{0, 0, 0};  // drag force, vessel frame
};

// The airflow over a part, shared by all its airfoils: the airspeed vector a (vessel frame), its
// length, the angle of each orientation (airfoil_angle), the lift direction in each airfoil plane
// (unit, zero when the flow is normal to the plane) and the drag direction.
struct Airflow {
  VECTOR3 air{0, 0, 0};
  double speed = 0.0;
  double angle[2] = {0.0, 0.0};                  // by AIRFOIL_ORIENTATION
  VECTOR3 lift_dir[2] = {{0, 0, 0}, {0, 0, 0}};  // by AIRFOIL_ORIENTATION
  VECTOR3 drag_dir{0, 0, 0};
};
// speed_m_s: length(a) (the caller's, when it has it at hand).
inline Airflow airflow_of(const VECTOR3& a, double speed_m_s) {
  Airflow f;
  f.air = a;
  f.speed = speed_m_s;
  if (f.speed <= 0.0) return f;  // no airflow: no angle, no direction
  // Lift: perpendicular to the airflow within the airfoil's plane (y-z for vertical lift, x-z
  // for horizontal), towards +y (+x) when the flow comes straight along +z.
  f.lift_dir[LIFT_VERTICAL] = unit(_V(0, a.z, -a.y));
  f.lift_dir[LIFT_HORIZONTAL] = unit(_V(a.z, 0, -a.x));
  f.drag_dir = a * (-1.0 / f.speed);
  f.angle[LIFT_VERTICAL] = airfoil_angle(LIFT_VERTICAL, a);
  f.angle[LIFT_HORIZONTAL] = airfoil_angle(LIFT_HORIZONTAL, a);
  return f;
}
inline Airflow airflow_of(const VECTOR3& a) { return airflow_of(a, length(a)); }

// Forces of one airfoil from its coefficients: lift perpendicular to the airflow in the airfoil's
// plane, drag along the airflow, both q S coefficient at the reference point; the moment
// q S chord cm about the axis normal to the airfoil's plane (x for vertical lift, nose up
// positive; y for horizontal lift, nose towards +x positive).
AirfoilLoad airfoil_load(AIRFOIL_ORIENTATION orientation, const VECTOR3& ref, double chord_m, double area_m2,
                         const VECTOR3& airspeed_vessel, double density_kg_m3, double cl, double cm,
                         double cd);

// airfoil_load with the airflow and the dynamic pressure q = 1/2 rho |a|^2 (Pa, > 0) of the part,
// shared by its airfoils. Any orientation other than LIFT_VERTICAL counts as horizontal. (Inline:
// the frame's force evaluation calls it for every airfoil.)
inline AirfoilLoad airfoil_load(AIRFOIL_ORIENTATION orientation, const VECTOR3& ref, double chord_m,
                                double area_m2, const Airflow& flow, double q_pa, double cl, double cm,
                                double cd) {
  const bool vertical = orientation == LIFT_VERTICAL;
  const double qs = q_pa * area_m2;
  AirfoilLoad out;
  out.lift = flow.lift_dir[vertical ? LIFT_VERTICAL : LIFT_HORIZONTAL] * (qs * cl);
  out.drag = flow.drag_dir * (qs * cd);
  out.wrench.force = out.lift + out.drag;
  out.wrench.torque = torque_of(out.wrench.force, ref);
  // Positive cm noses up for vertical lift (+x: omega.x > 0 pitches up), and towards +x for
  // horizontal lift (-y: omega.y > 0 yaws towards -x).
  const double moment = qs * chord_m * cm;
  if (vertical)
    out.wrench.torque.x += moment;
  else
    out.wrench.torque.y -= moment;
  return out;
}

// Drag of the simple model: along the airflow, q times the cross sections seen by the airflow
// weighted with the drag coefficient of each axis (cw: +z, -z, x, y).
VECTOR3 simple_drag(const std::array<double, 4>& cw, const VECTOR3& cross_sections_m2,
                    const VECTOR3& airspeed_vessel, double density_kg_m3);

// Decay rate (1/s) of each component of the angular velocity relative to the air under
// rotational drag: q' S_y c_i / I_i with q' = 1/2 rho (|a| + 30 m/s)^2. (Inline: once a sub-step.)
inline VECTOR3 rot_drag_rates(const VECTOR3& rot_drag, double cs_y_m2, double airspeed_m_s,
                              double density_kg_m3, const VECTOR3& inertia) {
  if (density_kg_m3 <= 0.0) return _V(0, 0, 0);
  const double v = airspeed_m_s + kRotDragSpeedOffset_m_s;
  const double qs = 0.5 * density_kg_m3 * v * v * cs_y_m2;
  auto rate = [qs](double c, double i) { return i > 0.0 ? std::max(0.0, qs * c / i) : 0.0; };
  return _V(rate(rot_drag.x, inertia.x), rate(rot_drag.y, inertia.y), rate(rot_drag.z, inertia.z));
}

// --- Ground contact ---

struct ContactPoint {
  VECTOR3 pos_vessel{};      // touchdown point, vessel frame
  double depth_m = 0.0;      // below the surface (positive) or above it (negative)
  VECTOR3 up{};              // surface normal at the point, global
  VECTOR3 vel_rel_global{};  // velocity of the point relative to the ground, global
  VECTOR3 long_global{};     // the vessel's longitudinal (+z) direction laid on the ground, unit
};

// Reaction force (global) of the ground on one touchdown point: spring and damper along the
// normal (never pulling), friction along the ground as Coulomb friction mu N, regularised by a
// viscous term of coefficient viscous_long / viscous_lat (N s/m) that stops slipping smoothly.
VECTOR3 contact_force(const TOUCHDOWNVTX& td, const ContactPoint& cp, double viscous_long_n_s_m,
                      double viscous_lat_n_s_m);

// Inverse effective mass (1/kg) of a rigid body for a push at point p (vessel frame) along the
// direction d (vessel frame, unit): 1/m + sum_i (p x d)_i^2 / I_i.
double inverse_effective_mass(double mass_kg, const VECTOR3& inertia_kg_m2, const VECTOR3& p,
                              const VECTOR3& d);

// Largest step (s) for which the explicit spring-damper update stays well inside its stability
// limit, given bounds on the stiffness and damping rates (sum of k w and c w over the points).
double stable_contact_step(double stiffness_rate_1_s2, double damping_rate_1_s);

// --- Rigid-body motion ---

// Rotation of the body frame over a step h at the constant angular velocity omega (vessel
// frame): R(t+h) = R(t) * step_rotation(omega, h).
MATRIX3 step_rotation(const VECTOR3& omega_rad_s, double h_s);

// A unit vector perpendicular to the unit vector u.
VECTOR3 perpendicular(const VECTOR3& u);

// Re-orthonormalises a rotation matrix (columns), keeping the third axis as the component
// cross product of the first two, as every vessel frame of the host is built. (Inline: once a
// frame for every free vessel.)
inline MATRIX3 orthonormalise(const MATRIX3& r) {
  // unit() by hand, its length kept: the unit vector of a non-zero length is never of length 0,
  // and one whose length exceeds 1e-12 is divided by that same length.
  VECTOR3 x = _V(r.m11, r.m21, r.m31);
  const double x_len = length(x);
  x = x_len > 0.0 ? x / x_len : _V(1, 0, 0);
  const VECTOR3 col1 = _V(r.m12, r.m22, r.m32);
  VECTOR3 y = col1 - x * dotp(x, col1);
  const double y_len = length(y);
  y = y_len > 1e-12 ? y / y_len : perpendicular(x);
  const VECTOR3 z = crossp(x, y);
  return _M(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);  // columns x, y, z
}

// Angular acceleration by Euler's equations in the host's frame: I dw/dt = tau + w x (I w).
inline VECTOR3 angular_accel(const VECTOR3& inertia_kg_m2, const VECTOR3& omega_rad_s,
                             const VECTOR3& torque_n_m) {
  const VECTOR3& w = omega_rad_s;
  const VECTOR3 iw = _V(inertia_kg_m2.x * w.x, inertia_kg_m2.y * w.y, inertia_kg_m2.z * w.z);
  const VECTOR3 t = torque_n_m + crossp(w, iw);
  auto div = [](double a, double i) { return i > 0.0 ? a / i : 0.0; };
  return _V(div(t.x, inertia_kg_m2.x), div(t.y, inertia_kg_m2.y), div(t.z, inertia_kg_m2.z));
}

// --- Attachment geometry ---

// Pose of a child attached by its point cp to its parent's point pp: the rotation from the child
// frame to the parent frame and the child origin in the parent frame.
struct RelativePose {
  MATRIX3 rot = identity3();
  VECTOR3 pos{0, 0, 0};
};
RelativePose attachment_pose(const HostAttachment& parent_point, const HostAttachment& child_point);

}  // namespace sim
