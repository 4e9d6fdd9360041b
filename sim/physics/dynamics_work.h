// Inside the dynamics (sim/physics/): the constants of the integration, the rigid assembly a free
// vessel and its attached children form, the state the integrator moves, what one force evaluation
// yields, the scratch memory a world keeps for the dynamics, and the steps the files of the frame
// share (assembly.cpp, forces.cpp, contact.cpp, resting.cpp, integrate.cpp, attachments.cpp).
// Nothing outside sim/physics/ includes it.
#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "sim/physics/dynamics.h"
#include "sim/physics/force_laws.h"
#include "sim/world/frames.h"

namespace sim {

// Constants of the integration, with units.
constexpr double kMinMass_kg = 1e-3;             // guards the division by a massless vessel
constexpr int kMaxSubsteps = 4000;               // per frame
constexpr double kContactMargin_m = 0.5;         // distance from the ground at which contact sub-steps start
constexpr double kFrictionStopFraction = 0.5;    // share of the slip friction removes per sub-step
constexpr double kMaxRotationPerStep_rad = 0.5;  // rotation per sub-step of a fast spin
constexpr double kSettleDepth_m = 1e-5;          // landed vessels: touchdown points this far in the ground
constexpr double kRestSpeed_m_s = 0.02;          // at rest: speed relative to the ground below this
constexpr double kRestRate_rad_s = 0.002;        // and rotation relative to the ground below this
constexpr double kRestAccel_m_s2 = 0.05;         // and acceleration relative to the ground below this
constexpr double kRestAngAccel_rad_s2 = 0.005;
constexpr double kHoldLoadFraction = 0.5;      // the ground must carry at least this share of the weight
constexpr double kHoldFrictionFraction = 0.5;  // sideways load at most this share of mu N
constexpr double kHoldSinkFactor = 1.5;        // points may sink this times the static compression
constexpr double kHoldSinkSlack_m = 0.01;      // plus this
constexpr double kHoldLiftSlack_m = 1e-3;      // a point this far above the ground no longer carries
constexpr double kStillAir_m_s = 1e-6;         // airspeed below which the air exerts nothing
// A resting vessel this close to the height of its place is at it: global positions far from the
// Sun's origin round to about 3e-5 m, so a resting vessel's height jitters by that much as it turns.
constexpr double kRestHeightMatch_m = 1e-3;
// Crash: no landing structure survives hitting the ground faster than this (a fall from 11.5 m;
// legs and crushable cores are built for a few m/s), nor a touchdown point driven this deep into
// the ground (further than any leg's stroke).
constexpr double kCrashImpactSpeed_m_s = 15.0;
constexpr double kCrashCompression_m = 1.0;

struct Part {
  HostVessel* v = nullptr;
  RelativePose pose;  // part frame to root frame
  double mass = 0.0;  // at mid-frame, kg
};

struct State {
  VECTOR3 pos{}, vel{};  // global
  MATRIX3 rot{};         // root frame to global
  VECTOR3 omega{};       // root frame
};

struct Assembly {
  HostVessel* root = nullptr;
  std::vector<Part> parts;   // root first
  double mass = 0.0;         // kg
  VECTOR3 inertia{1, 1, 1};  // principal moments in the root frame, kg m^2
  Wrench fixed;              // thrust and added forces of the frame (root frame)
  double gm = 0.0;           // gravitational parameter of the reference body
  double reach = 0.0;        // farthest touchdown point from the origin, m
  // The inertia of the last lone vessel (nothing attached below it) with what it was computed from.
  struct InertiaKey {
    const HostVessel* root = nullptr;
    double mass = 0.0;  // kg
    VECTOR3 pmi{0, 0, 0};
    VECTOR3 inertia{0, 0, 0};
  } inertia_key;
};

// The forces at a state of an assembly, as evaluate finds them.
struct Eval {
  VECTOR3 force_nc{};   // global: gravity, thrust, aerodynamics, added forces
  VECTOR3 torque_nc{};  // root frame
  VECTOR3 force_gr{};   // global: ground reaction
  VECTOR3 torque_gr{};  // root frame
  int contacts = 0;
  double airspeed = 0.0;  // m/s
  double density = 0.0;   // kg/m^3
  VECTOR3 force() const { return force_nc + force_gr; }
  VECTOR3 torque() const { return torque_nc + torque_gr; }
};

// A touchdown point of the root at a state.
struct PointState {
  ContactPoint cp{};
  const TOUCHDOWNVTX* td = nullptr;
};

// How many times attach or detach changed an attachment, in any world of the process (what an
// index of the attachments is kept against).
std::uint64_t attachment_edits();

// Scratch memory of the integration, owned by the simulation (no allocation and no thread-local
// look-up per frame), and the frame's index of attachments.
struct DynamicsWork {
  Assembly assembly;
  // A thruster that delivers thrust in this frame: its index, its resource's index among the
  // vessel's propellants (-1: not one of them or not looked up), its mean thrust over the frame
  // (N), its specific impulse at the ambient pressure (m/s).
  struct LitThruster {
    size_t k = 0;
    int res = -1;
    double thrust = 0.0;  // N
    double isp = 0.0;     // m/s
  };
  std::vector<LitThruster> lit;
  std::vector<double> demand, fed;  // per resource
  std::vector<PointState> points;
  std::vector<const HostVessel*> tree;  // an assembly's vessels, breadth first
  // (parent, child) of every attachment, children in vessel order; rebuilt once per frame.
  std::vector<std::pair<const HostVessel*, HostVessel*>> links;

  // What the integration remembers of one vessel between frames.
  struct Memo {
    const HostVessel* v = nullptr;
    // The atmosphere at the altitude it was last computed for.
    const Body* atm_body = nullptr;
    double atm_alt_m = 0.0;
    Atmosphere atm;
    bool atm_valid = false;
    // The last time the ground was found to hold the resting vessel with nothing acting on it but
    // gravity, in still air: the parts of its assembly with their masses, and its touchdown points.
    bool held = false;
    std::vector<std::pair<const HostVessel*, double>> held_parts;
    unsigned held_touchdown_edits = 0;
    // The farthest touchdown point from the origin, as of the given edit of the points.
    double reach_m = 0.0;
    unsigned reach_edits = 0;
    bool reach_valid = false;
    // Where the integration last put it on the turning surface: while it is still there, nothing
    // else has moved it.
    VECTOR3 placed_pos{0, 0, 0};
    MATRIX3 placed_rot{};
  };
  std::vector<Memo> memos;  // by vessel index (grown only by first_memo)
  size_t memo_slots = 0;    // memos.size(), kept at hand: no division by the size of a memo per look-up

  Memo& memo(const HostVessel& v) {
    const size_t i = static_cast<size_t>(std::max(v.index, 0));
    if (i < memo_slots && memos[i].v == &v) [[likely]]
      return memos[i];
    return first_memo(v, i);
  }
  [[gnu::noinline]] Memo& first_memo(const HostVessel& v, size_t i) {
    if (i >= memos.size()) memos.resize(i + 1);  // references to memos last until the next call
    memo_slots = memos.size();
    Memo& m = memos[i];
    m = Memo();  // first use of the slot
    m.v = &v;
    return m;
  }

  // The farthest touchdown point of the vessel from its origin, m.
  double reach(const HostVessel& v) { return reach(memo(v), v); }
  // The same with the vessel's memo at hand.
  static double reach(Memo& m, const HostVessel& v) {
    if (!m.reach_valid || m.reach_edits != v.touchdown_edits) {
      m.reach_m = 0.0;
      for (const TOUCHDOWNVTX& td : v.touchdown) m.reach_m = std::max(m.reach_m, length(td.pos));
      m.reach_edits = v.touchdown_edits;
      m.reach_valid = true;
    }
    return m.reach_m;
  }

  // The atmosphere of the vessel's body at an altitude; computed again only when it changes.
  const Atmosphere& atmosphere(const HostVessel& v, const Body& b, double alt_m) {
    return atmosphere(memo(v), b, alt_m);
  }
  // The same with the vessel's memo at hand.
  static const Atmosphere& atmosphere(Memo& m, const Body& b, double alt_m) {
    if (!m.atm_valid || m.atm_body != &b || m.atm_alt_m != alt_m) {
      m.atm = b.has_atmosphere ? standard_atmosphere(alt_m) : Atmosphere{};
      m.atm_body = &b;
      m.atm_alt_m = alt_m;
      m.atm_valid = true;
    }
    return m.atm;
  }

  // Whether each vessel (in the world's order) hangs on a parent; rebuilt with links.
  std::vector<unsigned char> attached;

  // Makes links and attached for the world's vessels, again only when the list of vessels (which
  // only grows) or some attachment (attach, detach) has changed since the last time.
  void index_attachments(World& sim) {
    const std::uint64_t edits = attachment_edits();
    if (indexed_valid && indexed_vessels == sim.vessels().size() && indexed_edits == edits) return;
    indexed_valid = true;
    indexed_vessels = sim.vessels().size();
    indexed_edits = edits;
    links.clear();
    attached.clear();
    for (auto& v : sim.vessels()) {
      const HostVessel* p = v->parent();
      attached.push_back(p != nullptr);
      if (p != nullptr) links.emplace_back(p, v.get());
    }
    vessels_indexed += sim.vessels().size();
  }
  std::uint64_t vessels_indexed = 0;  // by index_attachments, over the world's life
  // What the index was made from: the number of vessels and the count of attachment edits.
  bool indexed_valid = false;
  size_t indexed_vessels = 0;
  std::uint64_t indexed_edits = 0;
};

inline VECTOR3 rot_from_body(const MATRIX3& rot, const Body& b) { return tmul(rot, body_omega(b)); }

// Ground-relative quantities of the root at a state.
inline VECTOR3 ground_rel_vel(const Body& b, const State& s) { return s.vel - surface_velocity(b, s.pos); }

inline VECTOR3 corotation_accel(const Body& b, const VECTOR3& pos) {
  return crossp(crossp(pos - b.pos, body_omega(b)), body_omega(b));
}

// The wind at a global position and altitude, global frame.
inline VECTOR3 wind_global(World& sim, const Body& b, const VECTOR3& pos, double alt_m) {
  if (sim.wind().empty()) return _V(0, 0, 0);
  return mul(horizon_basis(b, pos), wind_at(sim.wind(), alt_m));
}

// The motion of the air around the root (global frame): the wind and, in turbulence, its gust.
inline VECTOR3 air_motion_global(World& sim, const HostVessel& root, const Body& b, const VECTOR3& pos,
                                 double alt_m) {
  const VECTOR3 wind = wind_global(sim, b, pos, alt_m);
  return root.gusty ? wind + root.gust_global : wind;
}

// Whether no touchdown point can be within `margin` of the ground at the altitude alt_m of the
// root (length(s.pos - b.pos) - b.radius of its state).
inline bool far_from_ground(const Assembly& a, double alt_m, double margin_m) {
  return alt_m > a.reach + margin_m;
}

// Builds the assembly of a free vessel, burns the frame's propellant and sums the frame's
// thrust and added forces.
// root_memo: the memo of root.
void build_assembly(DynamicsWork& w, DynamicsWork::Memo& root_memo, HostVessel& root, double dt, Assembly& a);

// A touchdown point of the root at a state. z_g, y_g: the root's +z and +y axes (global), for
// its longitudinal direction on the ground; null: that direction is not wanted (left unset).
void touchdown_point(const Body& b, const State& s, const TOUCHDOWNVTX& td, const VECTOR3* z_g,
                     const VECTOR3* y_g, PointState& out);

// The touchdown points of the root at a state.
void touchdown_points(const Assembly& a, const State& s, std::vector<PointState>& out);

// All forces at a state, into e. h: the sub-step, which sets the viscous regularisation of friction.
// known_atm: the atmosphere at the state when the caller has it already.
// root_memo: the memo of a.root.
void evaluate(World& sim, DynamicsWork::Memo& root_memo, const Assembly& a, const State& s, double h,
              bool with_ground, bool record, Eval& e, const Atmosphere* known_atm = nullptr);

// Whether the ground can hold the assembly at rest against the non-contact forces of e.
bool ground_holds(const Assembly& a, const State& s, const Eval& e);

// Records the first ground contact. The state is the one at the end of the sub-step in which a
// point first reached the ground, with the leapfrog's mid-step velocity (before the ground
// reaction acted); it is taken back to the moment of contact (the deepest point's depth over its
// sinking speed) under the other forces.
void record_touchdown(DynamicsWork& w, const Assembly& a, const State& s_end, const VECTOR3& accel_nc,
                      double t_end, double h);

// Whether a touchdown point of the root is driven deeper than any structure survives.
bool crushed(const Assembly& a, const State& s);
// Whether the vessel's origin lies below the surface (the body's mean radius).
bool origin_below_surface(const Body& b, const State& s);

// A broken vessel stays where it hit, turning with the ground.
void hold_wreck(const Body& b, double t, HostVessel& v, const State& s);

// Remembers where a resting vessel stands on its body at time t.
void capture_rest(const Body& b, double t, HostVessel& v);

// Puts a resting vessel where it stands at time t, turning with the surface. Computed from the
// body-fixed place each time, so no rounding accumulates however long it rests. (Inline, and its
// matrix products inlined in it: every resting vessel is placed every frame.)
[[gnu::flatten]] inline void place_resting(const Body& b, const MATRIX3& br, HostVessel& v) {
  const VECTOR3 body_w = body_omega(b);
  // br turns about +y (every body spins so: see body_rotation): its other entries are the constants
  // 0 and 1, written as such.
  const MATRIX3 r = _M(br.m11, 0, br.m13, 0, 1, 0, br.m31, 0, br.m33);
  v.pos = b.pos + mul(r, v.rest_pos_body);
  v.rot = mul(r, v.rest_rot_body);
  v.vel = crossp(v.pos - b.pos, body_w);  // surface_velocity(b, v.pos)
  v.omega = tmul(v.rot, body_w);          // rot_from_body(v.rot, b)
}

void place_resting(const Body& b, double t, HostVessel& v);

// Whether the remembered place still is where the vessel is (something else may have moved it).
bool rest_place_current(const Body& b, const MATRIX3& br, const HostVessel& v);

bool rest_place_current(const Body& b, double t, const HostVessel& v);

// A part of a resting vessel as the ground held it: the same vessel of the same mass, no force
// other than zero added (as a resting drag couple, which adds nothing), no thruster lit.
inline bool held_part_unchanged(const HostVessel& v, const std::pair<const HostVessel*, double>& held) {
  if (held.first != &v || held.second != v.mass()) return false;
  for (const auto& [f, at] : v.added_forces)
    if (!same(f, _V(0, 0, 0))) return false;
  for (const auto& t : v.thrusters)
    if (t->level > 0.0) return false;
  return true;
}

bool held_tree_unchanged(DynamicsWork& w, const DynamicsWork::Memo& m, const HostVessel& root);

// Whether a resting vessel still stands as the ground last held it: in the same place, in still
// air, with the same parts of the same masses on the same touchdown points, no thruster lit and
// no force other than zero added to any part. Everything acting on it is then what acted then
// (gravity and the turning of the planet, constant in the planet's frame), so the ground holds it
// again. (Inline: asked of every resting vessel
// every frame.)
// m: the memo of root.
inline bool still_held(World& sim, DynamicsWork& w, const DynamicsWork::Memo& m, const HostVessel& root) {
  if (!root.resting || root.crashed || !sim.wind().empty()) return false;
  if (!m.held || root.touchdown_edits != m.held_touchdown_edits) return false;
  if (w.links.empty()) {  // nothing is attached anywhere: the vessel alone
    if (m.held_parts.size() != 1 || !held_part_unchanged(root, m.held_parts[0])) return false;
  } else if (!held_tree_unchanged(w, m, root)) {
    return false;
  }
  const bool placed = same(root.pos, m.placed_pos) && same(root.rot, m.placed_rot);
  return placed || rest_place_current(*root.ref, sim.time(), root);
}

// Remembers where the integration put a resting vessel (m: its memo).
inline void remember_placed(DynamicsWork::Memo& m, const HostVessel& v) {
  m.placed_pos = v.pos;
  m.placed_rot = v.rot;
}

// Places the vessels attached below parent (its children, theirs, ...) at their points.
void place_subtree(const HostVessel& parent);

}  // namespace sim
