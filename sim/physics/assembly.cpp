// The rigid assembly of a free vessel for one frame: its parts, mass and inertia, and the
// frame's thrust and added forces.
//
// Propellant: each frame the flow of every thruster (thrust / Isp / efficiency) is taken from its
// resource first; a resource that cannot feed the whole frame empties to exactly 0 and its
// thrusters deliver only the matching part of the frame's impulse. The dynamics use the mass at
// mid-frame, which makes the velocity change follow the rocket equation to second order.
#include <algorithm>
#include <cmath>

#include "sim/physics/dynamics_work.h"
#include "sim/physics/propulsion.h"

namespace sim {

namespace {

// The first thruster from k on that is not idle (whose level is not <= 0), n if none.
size_t next_not_idle(const std::unique_ptr<HostThruster>* t, size_t k, size_t n) {
  while (k < n && t[k]->level <= 0.0) ++k;
  return k;
}

// The frame's flow of the lit thrusters that all burn from the one resource res (not null), which
// need not be one of the vessel's: burn_propellant's arithmetic for a single resource.
void burn_one_resource(std::vector<DynamicsWork::LitThruster>& lit, const HostVessel& v, HostPropellant& res,
                       double dt) {
  // Nothing is taken from a resource that is not the vessel's, and its thrusters deliver in full.
  if (std::none_of(v.propellants.begin(), v.propellants.end(),
                   [&](const auto& r) { return r.get() == &res; }))
    return;
  const double eff = res.efficiency > 0.0 ? res.efficiency : 1.0;
  double demand = 0.0;
  for (const DynamicsWork::LitThruster& l : lit)
    if (!(l.isp <= 0.0)) demand += l.thrust / l.isp / eff * dt;
  if (demand <= 0.0) return;
  if (demand >= res.mass) {  // runs dry in this frame: exactly empty
    const double fed = res.mass > 0.0 ? res.mass / demand : 0.0;
    res.mass = 0.0;
    for (DynamicsWork::LitThruster& l : lit) l.thrust *= fed;
  } else {
    res.mass -= demand;  // every thruster fed in full
  }
}

// Propellant of the frame: takes each thruster's flow from its resource and lists in w.lit, in
// thruster order, every thruster of the vessel that delivers thrust with its mean thrust over the
// frame (less than its thrust where its resource runs dry). Idle thrusters are passed over once.
bool burn_propellant(DynamicsWork& w, HostVessel& v, double dt) {
  const double p = v.atm.pressure;
  std::vector<DynamicsWork::LitThruster>& lit = w.lit;
  lit.clear();
  const auto* const thrusters = v.thrusters.data();
  const size_t n = v.thrusters.size();
  for (size_t k = 0;; ++k) {
    // Idle thrusters (no thrust, no flow) passed over in a loop of their own: most are idle.
    k = next_not_idle(thrusters, k, n);
    if (k == n) break;
    // thruster_thrust_at, the Isp at the pressure kept for the flow.
    const HostThruster& t = *thrusters[k];
    if (!thruster_fed(t)) continue;
    const double isp = thruster_isp_at(t, p);
    const double thrust = t.level * thruster_max_for_isp(t, isp);
    if (thrust > 0.0) lit.push_back({k, -1, thrust, isp});
  }
  if (lit.empty()) return false;
  // Mostly every lit thruster burns from one resource (one thruster, a group on one tank).
  HostPropellant* const res0 = thrusters[lit[0].k]->res;
  bool one_resource = true;
  for (size_t j = 1; j < lit.size(); ++j) one_resource &= thrusters[lit[j].k]->res == res0;
  if (one_resource) {
    burn_one_resource(lit, v, *res0, dt);
    return true;
  }
  std::vector<double>& demand = w.demand;
  std::vector<double>& fed = w.fed;
  demand.assign(v.propellants.size(), 0.0);
  for (DynamicsWork::LitThruster& l : lit) {
    const HostThruster& t = *v.thrusters[l.k];
    for (size_t i = 0; i < v.propellants.size(); ++i)
      if (v.propellants[i].get() == t.res) {
        l.res = static_cast<int>(i);
        break;
      }
    if (l.res < 0 || l.isp <= 0.0) continue;
    const double eff = t.res->efficiency > 0.0 ? t.res->efficiency : 1.0;
    demand[l.res] += l.thrust / l.isp / eff * dt;
  }
  fed.assign(v.propellants.size(), 1.0);
  for (size_t i = 0; i < v.propellants.size(); ++i) {
    HostPropellant& res = *v.propellants[i];
    if (demand[i] <= 0.0) continue;
    if (demand[i] >= res.mass) {  // runs dry in this frame: exactly empty
      fed[i] = res.mass > 0.0 ? res.mass / demand[i] : 0.0;
      res.mass = 0.0;
    } else {
      res.mass -= demand[i];
    }
  }
  for (DynamicsWork::LitThruster& l : lit)
    if (l.res >= 0) l.thrust *= fed[l.res];
  return true;
}

}  // namespace

DynamicsWork& dynamics_work(World& world) {
  std::shared_ptr<DynamicsWork>& w = world.physics_scratch();
  if (!w) w = std::make_shared<DynamicsWork>();
  return *w;
}

std::uint64_t vessels_indexed(World& world) { return dynamics_work(world).vessels_indexed; }

// Builds the assembly of a free vessel, burns the frame's propellant and sums the frame's
// thrust and added forces.
void build_assembly(DynamicsWork& w, DynamicsWork::Memo& root_memo, HostVessel& root, double dt,
                    Assembly& a) {
  // A vessel with nothing attached below it is its only part, at the identity pose: kept from
  // the last assembly when that was the same lone vessel.
  const bool lone =
      std::none_of(w.links.begin(), w.links.end(), [&](const auto& l) { return l.first == &root; });
  const bool same_lone = lone && a.root == &root && a.parts.size() == 1;
  a.root = &root;
  if (!same_lone) {
    a.parts.clear();
    a.parts.push_back({&root, RelativePose{}, 0.0});
  }
  for (size_t i = 0; !lone && i < a.parts.size(); ++i) {  // breadth first through the children
    for (const auto& [parent, c] : w.links) {
      if (parent != a.parts[i].v) continue;
      const HostAttachment* cp = c->parent_point();
      if (cp == nullptr || cp->peer == nullptr) continue;
      const RelativePose rel = attachment_pose(*cp->peer, *cp);
      RelativePose pose;
      pose.rot = mul(a.parts[i].pose.rot, rel.rot);
      pose.pos = a.parts[i].pose.pos + mul(a.parts[i].pose.rot, rel.pos);
      a.parts.push_back({c, pose, 0.0});
    }
  }

  a.fixed = Wrench{};
  a.mass = 0.0;
  a.inertia = _V(0, 0, 0);
  bool same_inertia = false;
  for (Part& part : a.parts) {
    HostVessel& v = *part.v;
    const double m0 = v.mass();
    const bool thrusting = burn_propellant(w, v, dt);
    const double m1 = thrusting ? v.mass() : m0;  // nothing burnt: the same sum
    part.mass = std::max(0.5 * (m0 + m1), kMinMass_kg);
    a.mass += part.mass;

    const MATRIX3& r = part.pose.rot;
    const bool root_part = &part == &a.parts.front();  // at the identity pose
    // finite: whether f_part and at_part are known to be finite.
    auto add = [&](const VECTOR3& f_part, const VECTOR3& at_part, bool finite) {
      // Turning a finite vector by the identity, or moving it by the zero offset, changes at most
      // the sign of a zero component, which sums that start from +0, as these do, do not keep:
      // the same sums without either.
      if (root_part && finite) {
        a.fixed.force += f_part;
        a.fixed.torque += torque_of(f_part, at_part);
        return;
      }
      const VECTOR3 f = mul(r, f_part);
      a.fixed.force += f;
      a.fixed.torque += torque_of(f, part.pose.pos + mul(r, at_part));
    };
    // Thrusters and added forces are finite (their setters and AddForce see to it): summed as such
    // and checked once, in the sums, which any term that is not finite (a force, a point, so its
    // torque) leaves not finite. Otherwise the sums are made again with each term checked, which
    // also gives a sum that overflowed from finite terms as it was.
    // checked: each term tested, one that is not finite left out.
    auto add_forces = [&](bool checked) {
      for (size_t j = 0; thrusting && j < w.lit.size(); ++j) {
        const DynamicsWork::LitThruster& l = w.lit[j];
        const HostThruster& t = *v.thrusters[l.k];
        if (!(l.thrust > 0.0) || (checked && !is_finite(t.dir))) continue;
        const VECTOR3 f = t.dir * l.thrust;
        add(f, t.pos, !checked || all_finite(f, t.pos));
      }
      for (const auto& [f, at] : v.added_forces)
        if (!checked || all_finite(f, at)) add(f, at, true);
    };
    const Wrench before = a.fixed;
    add_forces(false);
    if (!all_finite(a.fixed.force, a.fixed.torque)) {
      a.fixed = before;
      add_forces(true);
    }

    // Inertia: the part's principal moments turned into the root frame (diagonal terms) plus
    // the parallel-axis terms of its offset. A lone vessel's depends only on its mass and its
    // principal moments: while they are those of the last one, so is its inertia.
    const Assembly::InertiaKey& key = a.inertia_key;
    same_inertia = lone && key.root == &root && key.mass == part.mass && same(key.pmi, v.pmi);
    if (same_inertia) continue;
    const VECTOR3 ip = _V(std::max(v.pmi.x, 0.0), std::max(v.pmi.y, 0.0), std::max(v.pmi.z, 0.0)) * part.mass;
    if (lone && all_finite(ip)) {
      // The identity pose at the origin: each term but the moment about the axis itself is a zero
      // (of either sign, which the sum from +0 drops).
      a.inertia += ip;
      continue;
    }
    const VECTOR3 p = part.pose.pos;
    const double p2 = dotp(p, p);
    a.inertia.x +=
        r.m11 * r.m11 * ip.x + r.m12 * r.m12 * ip.y + r.m13 * r.m13 * ip.z + part.mass * (p2 - p.x * p.x);
    a.inertia.y +=
        r.m21 * r.m21 * ip.x + r.m22 * r.m22 * ip.y + r.m23 * r.m23 * ip.z + part.mass * (p2 - p.y * p.y);
    a.inertia.z +=
        r.m31 * r.m31 * ip.x + r.m32 * r.m32 * ip.y + r.m33 * r.m33 * ip.z + part.mass * (p2 - p.z * p.z);
  }
  if (same_inertia) {
    a.inertia = a.inertia_key.inertia;
  } else {
    // A body without rotational inertia would spin up without bound: give it a token one.
    const double floor_i = 1e-6 * a.mass;
    a.inertia =
        _V(std::max(a.inertia.x, floor_i), std::max(a.inertia.y, floor_i), std::max(a.inertia.z, floor_i));
    a.inertia_key =
        lone ? Assembly::InertiaKey{&root, a.parts[0].mass, root.pmi, a.inertia} : Assembly::InertiaKey{};
  }
  a.gm = root.ref != nullptr ? kGravitationalConstant * root.ref->mass : 0.0;
  a.reach = DynamicsWork::reach(root_memo, root);
}

}  // namespace sim
