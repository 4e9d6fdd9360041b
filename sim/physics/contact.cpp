// Ground contact: whether the ground holds an assembly at rest, the record of the first touchdown,
// the crash rule, and what a vessel senses of its environment (atmosphere, contact) after a step.
#include <cmath>
#include <limits>

#include "sim/physics/dynamics_work.h"

namespace sim {

// Whether the ground can hold the assembly at rest against the non-contact forces of e.
bool ground_holds(const Assembly& a, const State& s, const Eval& e) {
  const Body& b = *a.root->ref;
  const VECTOR3 up = unit(s.pos - b.pos);
  int carrying = 0;
  double k_sum = 0.0, max_depth = -std::numeric_limits<double>::infinity(), mu_sum = 0.0, d_support = 1e300;
  for (const TOUCHDOWNVTX& td : a.root->touchdown) {
    const VECTOR3 arm = mul(s.rot, td.pos);
    const double depth = b.radius - length(s.pos + arm - b.pos);
    max_depth = std::max(max_depth, depth);
    if (depth < -kHoldLiftSlack_m) continue;
    ++carrying;
    k_sum += std::max(0.0, td.stiffness);
    mu_sum += std::max(0.0, std::min(td.mu, td.mu_lng));
    d_support = std::min(d_support, length(arm - up * dotp(arm, up)));
  }
  if (carrying < 3 || k_sum <= 0.0) return false;
  const double mu = mu_sum / carrying;  // the friction the carrying points offer in any direction

  const double weight = a.mass * length(gravity_accel(a.gm, s.pos - b.pos));
  const VECTOR3 reaction = corotation_accel(b, s.pos) * a.mass - e.force_nc;
  const double normal = dotp(reaction, up);
  if (normal < kHoldLoadFraction * weight) return false;  // thrust or lift carries the vessel
  if (length(reaction - up * normal) > kHoldFrictionFraction * mu * normal) return false;

  const VECTOR3 t = mul(s.rot, e.torque_nc);  // the ground must answer it
  const double t_up = dotp(t, up);
  const double lever = 0.5 * d_support;
  if (length(t - up * t_up) > kHoldLoadFraction * normal * lever) return false;
  if (std::abs(t_up) > kHoldFrictionFraction * mu * normal * lever) return false;

  const double static_sink = normal / k_sum;
  if (max_depth > kHoldSinkFactor * static_sink + kHoldSinkSlack_m) return false;  // points moved down
  return true;
}

// Records the first ground contact. The state is the one at the end of the sub-step in which a
// point first reached the ground, with the leapfrog's mid-step velocity (before the ground
// reaction acted); it is taken back to the moment of contact (the deepest point's depth over its
// sinking speed) under the other forces.
void record_touchdown(DynamicsWork& w, const Assembly& a, const State& s_end, const VECTOR3& accel_nc,
                      double t_end, double h) {
  HostVessel& v = *a.root;
  const Body& b = *v.ref;
  std::vector<PointState>& pts = w.points;
  touchdown_points(a, s_end, pts);
  double back = 0.0;
  for (const PointState& p : pts) {
    const double sink = -dotp(p.cp.vel_rel_global, p.cp.up);
    if (p.cp.depth_m > 0.0 && sink > 0.0) back = std::max(back, std::min(h, p.cp.depth_m / sink));
  }
  State s = s_end;
  s.pos -= s.vel * back;
  s.vel += accel_nc * (0.5 * h - back);
  const double t = t_end - back;
  const VECTOR3 up = unit(s.pos - b.pos);
  const VECTOR3 vrel = ground_rel_vel(b, s);
  Touchdown td;
  td.t = t;
  td.vspeed = dotp(vrel, up);
  td.hspeed = length(vrel - up * td.vspeed);
  double lng, lat, r;
  global_to_equ(b, t, s.pos, lng, lat, r);
  td.lon = lng * DEG;
  td.lat = lat * DEG;
  double heading, pitch, bank;
  hpb_from_attitude(mul(transpose(horizon_basis(b, s.pos)), s.rot), heading, pitch, bank);
  td.pitch = pitch * DEG;
  td.bank = bank * DEG;
  td.tilt = std::acos(std::clamp(dotp(mul(s.rot, _V(0, 0, 1)), up), -1.0, 1.0)) * DEG;
  td.crashed = length(vrel) > kCrashImpactSpeed_m_s;
  v.touchdown_record = td;
}

// Whether a touchdown point of the root is driven deeper than any structure survives.
bool crushed(const Assembly& a, const State& s) {
  const Body& b = *a.root->ref;
  for (const TOUCHDOWNVTX& td : a.root->touchdown)
    if (b.radius - length(s.pos + mul(s.rot, td.pos) - b.pos) > kCrashCompression_m) return true;
  return false;
}

// Whether the vessel's origin lies below the surface (the body's mean radius).
bool origin_below_surface(const Body& b, const State& s) {
  const VECTOR3 r = s.pos - b.pos;
  return dotp(r, r) < b.radius * b.radius;
}

// A broken vessel stays where it hit, turning with the ground.
void hold_wreck(const Body& b, double t, HostVessel& v, const State& s) {
  v.crashed = true;
  v.resting = true;
  v.pos = s.pos;
  v.rot = orthonormalise(s.rot);
  capture_rest(b, t, v);
  place_resting(b, t, v);
}

namespace {

// update_environment with the world's scratch memory at hand (inlined in the loop of end_frame: it
// runs for every vessel every frame).
[[gnu::always_inline]] inline void sense_environment(DynamicsWork& w, HostVessel& v) {
  if (v.ref == nullptr) return;
  const Body& b = *v.ref;
  // A resting vessel keeps its height: where it still stands where it was put to rest, take the
  // height of that place on the body, which (unlike the height of its turning position, rounded
  // anew every frame) does not change, so its atmosphere is not computed again.
  double alt_m = altitude_meanrad(v);
  if (v.resting) {
    const double rest_alt_m = length(v.rest_pos_body) - b.radius;
    if (std::abs(rest_alt_m - alt_m) < kRestHeightMatch_m) alt_m = rest_alt_m;
  }
  DynamicsWork::Memo& m = w.memo(v);
  v.atm = DynamicsWork::atmosphere(m, b, alt_m);
  bool contact = v.resting;  // a resting vessel stands on its points by definition
  // No point can touch while the vessel is higher than its farthest point reaches (with a metre
  // to spare for rounding).
  const bool within_reach = !contact && !v.touchdown.empty() && alt_m <= DynamicsWork::reach(m, v) + 1.0;
  for (size_t i = 0; within_reach && i < v.touchdown.size() && !contact; ++i)
    contact = length(v.pos + mul(v.rot, v.touchdown[i].pos) - b.pos) <= b.radius;
  v.ground_contact = contact;
  if (!contact) v.airborne_since_start = true;
}

}  // namespace

void update_environment(World& sim, HostVessel& v) { sense_environment(dynamics_work(sim), v); }

void end_frame(World& sim) {
  DynamicsWork& w = dynamics_work(sim);
  for (auto& p : sim.vessels()) {
    HostVessel& v = *p;
    v.added_forces.clear();
    sense_environment(w, v);
    // A free vessel at rest is landed, a landed one that moves is flying; the parent is looked up
    // only when the status would change.
    if (v.resting) {
      if (v.status != FlightStatus::Landed && v.parent() == nullptr) v.status = FlightStatus::Landed;
    } else if (v.status == FlightStatus::Landed && v.parent() == nullptr) {
      v.status = FlightStatus::Flying;
    }
  }
}

}  // namespace sim
