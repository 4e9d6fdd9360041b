// The frame integration of every free vessel.
//
// Integrator: each free vessel and everything attached below it form one rigid assembly, moved
// by a kick-drift-kick leapfrog (velocity Verlet) in sub-steps:
//   v += h/2 F/m, w += h/2 dw/dt;  x += h v, R = R exp(W(w) h);  forces at the new state;
//   v += h/2 F/m, w += h/2 dw/dt.
// The forces at the end of a sub-step start the next one, so a sub-step costs one force
// evaluation. Leapfrog is symplectic and time-reversible for position-dependent forces: an orbit
// keeps its energy to (w h)^2 with no drift, where a Runge-Kutta scheme would drift; velocity-
// dependent forces (drag, dampers) see the half-step velocity, which keeps the damped contact
// stable up to the explicit limit. The attitude moves on the exact rotation for the sub-step's
// angular velocity (Rodrigues' formula) and is re-orthonormalised after every frame; Euler's
// equations take the torques of all forces about the vessel origin. Rotational drag is applied
// as the exact exponential decay of the angular velocity relative to the air.
//
// Sub-steps: one per frame in free flight; near the ground as many as the stiffness and damping of
// the touchdown points need (bounded by the sums of k w and c w over the points, w being the
// inverse effective mass a point sees), so frames up to 0.1 s stay stable.
#include <cmath>
#include <limits>

#include "sim/physics/dynamics_work.h"

namespace sim {

namespace {

// Number of sub-steps the frame needs.
int substeps_for(World& sim, DynamicsWork::Memo& root_memo, const Assembly& a, const State& s, double dt) {
  double h = dt;
  const Body& b = *a.root->ref;
  const double alt = length(s.pos - b.pos) - b.radius;
  const double density = DynamicsWork::atmosphere(root_memo, b, alt).density;
  // A fast spin: limit the rotation per sub-step so the explicit gyroscopic terms stay accurate.
  const double spin = length(s.omega);
  const VECTOR3 ground_vel = ground_rel_vel(b, s);
  const double ground_speed = length(ground_vel);
  if (spin * dt > kMaxRotationPerStep_rad) h = std::min(h, kMaxRotationPerStep_rad / spin);
  // Dense air on a light vessel: keep the drag's damping explicit-stable.
  if (density > 0.0) {
    // (Less a zero wind, the ground velocity is the same vector.)
    const double airspeed = sim.wind().empty() && !a.root->gusty
                                ? ground_speed
                                : length(ground_vel - air_motion_global(sim, *a.root, b, s.pos, alt));
    double area = 0.0;
    for (const Part& p : a.parts) {
      if (p.v->airfoils.empty())
        area += std::max({p.v->cw[0], p.v->cw[1], p.v->cw[2], p.v->cw[3]}) *
                (p.v->cross_sections.x + p.v->cross_sections.y + p.v->cross_sections.z);
      else
        for (const auto& af : p.v->airfoils) area += 2.0 * std::abs(af->area);
    }
    const double rate = density * (airspeed + 1.0) * area / a.mass;
    if (rate * h > 0.5) h = 0.5 / rate;
  }
  // Touchdown points within reach of the ground in this frame.
  const double fall = ground_speed + a.reach * spin;
  if (!a.root->touchdown.empty() && !far_from_ground(a, alt, kContactMargin_m + 2.0 * fall * dt)) {
    double k_rate = 0.0, c_rate = 0.0;
    for (const TOUCHDOWNVTX& td : a.root->touchdown) {
      PointState p;
      touchdown_point(b, s, td, nullptr, nullptr, p);  // (its direction along the ground not needed)
      const double reach = kContactMargin_m + 2.0 * length(p.cp.vel_rel_global) * dt;
      if (p.cp.depth_m < -reach) continue;
      const double w = inverse_effective_mass(a.mass, a.inertia, p.td->pos, tmul(s.rot, p.cp.up));
      k_rate += std::max(0.0, p.td->stiffness) * w;
      c_rate += std::max(0.0, p.td->damping) * w;
    }
    h = std::min(h, stable_contact_step(k_rate, c_rate));
  }
  // (A frame in one sub-step, h still dt: dt / dt is exactly 1, and ceil(1 - 1e-9) is 1.)
  const double n = h == dt && dt <= std::numeric_limits<double>::max() ? 1.0 : std::ceil(dt / h - 1e-9);
  return static_cast<int>(std::clamp(n, 1.0, static_cast<double>(kMaxSubsteps)));
}

void integrate_assembly(World& sim, DynamicsWork& w, DynamicsWork::Memo& memo, Assembly& a, double dt) {
  HostVessel& root = *a.root;
  const Body& b = *root.ref;
  State s{root.pos, root.vel, root.rot, root.omega};

  if (root.crashed) {
    place_resting(b, sim.time() + dt, root);
    return;
  }
  memo.held = false;
  if (root.resting) {
    if (!rest_place_current(b, sim.time(), root)) capture_rest(b, sim.time(), root);
    Eval e;
    evaluate(sim, memo, a, s, dt, false, true, e, &root.atm);
    if (ground_holds(a, s, e)) {
      place_resting(b, sim.time() + dt, root);
      if (same(a.fixed.force, _V(0, 0, 0)) && same(a.fixed.torque, _V(0, 0, 0)) && sim.wind().empty()) {
        memo.held = true;
        memo.held_parts.clear();
        for (const Part& p : a.parts) memo.held_parts.emplace_back(p.v, p.v->mass());
        memo.held_touchdown_edits = root.touchdown_edits;
      }
      return;
    }
    root.resting = false;
  }

  const int n = substeps_for(sim, memo, a, s, dt);
  const double h = dt / n;
  const double t0 = sim.time();
  Eval e;
  // (The atmosphere at this state: substeps_for has just taken it from the memo.)
  evaluate(sim, memo, a, s, h, true, false, e, &memo.atm);
  // A free vessel in contact that was never judged started its flight on or in the ground: its
  // touchdown is now, at the speed it has before the ground acts on it, under the crash rule.
  if (e.contacts > 0 && root.airborne_since_start && !root.touchdown_record) {
    record_touchdown(w, a, s, e.force_nc / a.mass, t0, 0.0);
    if (root.touchdown_record->crashed || crushed(a, s)) {
      root.touchdown_record->crashed = true;
      hold_wreck(b, t0, root, s);  // where it was at the start of the frame
      place_resting(b, t0 + dt, root);
      return;
    }
  }
  bool contact_prev = root.ground_contact;
  const VECTOR3 body_w = body_omega(b);
  // The half-step kicks' factors (the assembly's mass stays the frame's).
  const double kick_per_force = 0.5 * h / a.mass, half_h = 0.5 * h;
  for (int i = 0; i < n; ++i) {
    s.vel += e.force() * kick_per_force;
    s.omega += angular_accel(a.inertia, s.omega, e.torque()) * half_h;
    s.pos += s.vel * h;
    s.rot = mul(s.rot, step_rotation(s.omega, h));
    if (e.density > 0.0) {  // rotational drag: exact decay of the rotation relative to the air
      const VECTOR3 rates =
          rot_drag_rates(root.rot_drag, root.cross_sections.y, e.airspeed, e.density, a.inertia);
      const VECTOR3 air_w = tmul(s.rot, body_w);
      VECTOR3 rel = s.omega - air_w;
      rel.x *= std::exp(-rates.x * h);
      rel.y *= std::exp(-rates.y * h);
      rel.z *= std::exp(-rates.z * h);
      s.omega = air_w + rel;
    }
    evaluate(sim, memo, a, s, h, true, i == n - 1, e);
    const VECTOR3 vel_before_contact = s.vel;
    s.vel += e.force() * kick_per_force;
    s.omega += angular_accel(a.inertia, s.omega, e.torque()) * half_h;

    const bool contact = e.contacts > 0;
    if (!contact) root.airborne_since_start = true;
    if (contact && !contact_prev && root.airborne_since_start && !root.touchdown_record) {
      // The speed of the impact: before this sub-step's ground reaction acted on it.
      State at_contact = s;
      at_contact.vel = vel_before_contact;
      record_touchdown(w, a, at_contact, e.force_nc / a.mass, t0 + (i + 1) * h, h);
    }
    contact_prev = contact;
    // Only the touchdown points meet the ground: a vessel turned so that none lies below its origin
    // would sink through the surface. Its origin reaching the surface is an impact no structure
    // survives: a wreck, held where the origin met the surface (and a save of it loads again).
    if (origin_below_surface(b, s)) {
      s.pos = b.pos + unit(s.pos - b.pos) * b.radius;
      if (!root.touchdown_record) record_touchdown(w, a, s, e.force_nc / a.mass, t0 + (i + 1) * h, 0.0);
      root.touchdown_record->crashed = true;
      hold_wreck(b, t0 + (i + 1) * h, root, s);
      place_resting(b, t0 + dt, root);
      return;
    }
    if (contact && root.touchdown_record && (root.touchdown_record->crashed || crushed(a, s))) {
      root.touchdown_record->crashed = true;
      hold_wreck(b, t0 + (i + 1) * h, root, s);  // where it hit, turning with the ground since
      place_resting(b, t0 + dt, root);
      return;
    }
  }
  s.rot = orthonormalise(s.rot);

  // Come to rest on the ground: hold it there from now on.
  if (e.contacts >= 3) {
    const VECTOR3 a_rel = e.force() / a.mass - corotation_accel(b, s.pos);
    const VECTOR3 w_rel = s.omega - rot_from_body(s.rot, b);
    const VECTOR3 alpha = angular_accel(a.inertia, s.omega, e.torque());
    if (length(ground_rel_vel(b, s)) < kRestSpeed_m_s && length(w_rel) < kRestRate_rad_s &&
        length(a_rel) < kRestAccel_m_s2 && length(alpha) < kRestAngAccel_rad_s2 && ground_holds(a, s, e)) {
      root.pos = s.pos, root.rot = s.rot;
      root.resting = true;
      capture_rest(b, t0 + dt, root);
      place_resting(b, t0 + dt, root);
      return;
    }
  }
  root.pos = s.pos, root.vel = s.vel, root.rot = s.rot, root.omega = s.omega;
}

}  // namespace

void integrate(World& sim, double dt) {
  if (!(dt > 0.0)) return;
  DynamicsWork& w = dynamics_work(sim);
  w.index_attachments(sim);
  Assembly& a = w.assembly;
  // The turning of the planet over the frame, for the vessels resting on it.
  const Body* turning = nullptr;
  MATRIX3 br1;  // set with turning
  const auto& vessels = sim.vessels();
  for (size_t i = 0; i < vessels.size(); ++i) {
    HostVessel& v = *vessels[i];
    if (w.attached[i] || v.ref == nullptr) continue;
    if (v.resting && v.ref != turning) {
      turning = v.ref;
      br1 = body_rotation(*turning, sim.time() + dt);
    }
    // Its memo: it stays where it is while this vessel is integrated (no other vessel's is asked for).
    DynamicsWork::Memo& m = w.memo(v);
    // (Children hang below a vessel only where some vessel has a parent: place_subtree.)
    if (v.resting && still_held(sim, w, m, v)) {  // nothing to integrate: it turns with the planet
      place_resting(*v.ref, br1, v);
      remember_placed(m, v);
      if (!w.links.empty()) place_subtree(v);
      continue;
    }
    build_assembly(w, m, v, dt, a);
    integrate_assembly(sim, w, m, a, dt);
    // Where it was put matters only to a vessel the ground may hold next frame (a vessel that
    // was integrated is held only after a frame in which it rested).
    if (v.resting) remember_placed(m, v);
    if (!w.links.empty()) place_subtree(v);
  }
}

}  // namespace sim
