#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "tarvon_kx7/control/control_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"

namespace {

// Command limits: the cosine of each flap's full fold, and fully out.
const double cos_fwd_fold = std::cos(kx7::flap_fold_fwd_deg * RAD);
const double cos_aft_fold = std::cos(kx7::flap_fold_aft_deg * RAD);

double fold_deg(int i) { return i < 2 ? kx7::flap_fold_fwd_deg : kx7::flap_fold_aft_deg; }

double dead_band(double x) { return std::abs(x) < kx7::flap_dead_band ? 0.0 : x; }

}  // namespace

flap_demand flap_demands(const flap_demand& in, double airspeed_y_m_s, bool surfaces_on) {
  flap_demand d = in;
  if (airspeed_y_m_s > 0.0) {
    d.pitch = -d.pitch;
    d.bank = -d.bank;
  }
  d.pitch = dead_band(d.pitch);
  d.bank = dead_band(d.bank);
  d.yaw = dead_band(d.yaw);
  if (!surfaces_on) d.pitch = d.bank = d.yaw = 0.0;
  return d;
}

flap_commands flap_mix(const flap_demand& d, int aero_mode, double trim) {
  const double p = d.pitch, b = d.bank, y = d.yaw;
  const double kp = kx7::flap_pitch_gain, kb = kx7::flap_bank_gain, ky = kx7::flap_yaw_gain;
  flap_commands out{};
  double* f = out.command;
  if (aero_mode == 1) {
    // REENTRY: flaps half folded; a demand opens the flaps on its side.
    for (int i = 0; i < 4; ++i) f[i] = cos_fwd_fold;
    if (p > 0.0) f[0] += kp * p, f[1] += kp * p;
    if (p < 0.0) f[2] -= kp * p, f[3] -= kp * p;
    if (b > 0.0) f[1] += kb * b, f[3] += kb * b;
    if (b < 0.0) f[0] -= kb * b, f[2] -= kb * b;
    f[0] -= ky * y, f[1] += ky * y, f[2] += ky * y, f[3] -= ky * y;
  } else {
    // SKYDIVE: flaps fully out; a demand folds the flaps on the other side.
    for (int i = 0; i < 4; ++i) f[i] = 1.0;
    if (p > 0.0) f[2] -= kp * p, f[3] -= kp * p;
    if (p < 0.0) f[0] += kp * p, f[1] += kp * p;
    if (b > 0.0) f[0] -= kb * b, f[2] -= kb * b;
    if (b < 0.0) f[1] += kb * b, f[3] += kb * b;
    f[0] += ky * y, f[1] -= ky * y, f[2] -= ky * y, f[3] += ky * y;
  }

  // In SKYDIVE the trim can only fold the aft flaps.
  out.trim = (aero_mode == 0 && trim < 0.0) ? 0.0 : trim;
  const double trim_cmd = (cos_fwd_fold - cos_aft_fold) * (out.trim * kx7::flap_trim_gain);
  f[2] -= trim_cmd;
  f[3] -= trim_cmd;

  for (int i = 0; i < 4; ++i) f[i] = std::min(std::max(f[i], i < 2 ? cos_fwd_fold : cos_aft_fold), 1.0);
  return out;
}

double flap_target(int i, double command) {
  // The command is inside its limits, so acos is defined; rounding may leave the quotient an ulp
  // outside 0..1.
  const double t = std::acos(std::clamp(command, -1.0, 1.0)) / (fold_deg(i) * RAD);
  return std::clamp(t, 0.0, 1.0);
}

double flap_step(double pos, double target, double simdt_s) {
  const double r = simdt_s * kx7::flap_rate_1_s;
  if (target > pos) return std::min(pos + r, target);
  if (target < pos) return std::max(pos - r, target);
  return pos;
}

namespace {

// Bounds of cos x from its Taylor series, which brackets it for every real x (cut after a negative
// term it lies below, after a positive one above), moved apart by a margin far wider than the
// rounding of the bounds, of acos (within an ulp) and of the division by the fold: a command below
// the lower bound at x has an acos above x, one above the upper bound an acos below x.
constexpr double full_step_margin = 1e-9;
double cos_below(double x) {
  const double x2 = x * x;
  return (1.0 - full_step_margin) + x2 * (-1.0 / 2.0 + x2 * (1.0 / 24.0 - x2 * (1.0 / 720.0)));
}
double cos_above(double x) {
  const double x2 = x * x;
  return (1.0 + full_step_margin) + x2 * (-1.0 / 2.0 + x2 * (1.0 / 24.0));
}

}  // namespace

bool flap_full_step(int i, double pos, double command, double simdt_s, double& next_pos) {
  // flap_target: acos of the command (limited to -1..1) over the full fold, limited to 0..1. A
  // command outside -1..1 passes the tests below as its limit would.
  const double r = simdt_s * kx7::flap_rate_1_s;
  if (!(r >= 0.0)) return false;
  const double fold_rad = fold_deg(i) * RAD;
  // Target above pos + r (which lies below 1, the target's limit): flap_step gives pos + r.
  const double up = pos + r;
  if (up < 1.0 && command < cos_below(fold_rad * up)) {
    next_pos = up;
    return true;
  }
  // Target below pos - r (which lies above 0): flap_step gives pos - r.
  const double down = pos - r;
  if (down > 0.0 && command > cos_above(fold_rad * down)) {
    next_pos = down;
    return true;
  }
  return false;
}

flap_airfoil flap_airfoil_shape(int i, double pos) {
  // The folding flap's centre of pressure moves inboard; its area shrinks with the fold's cosine.
  const VECTOR3 ref0 = i < 2 ? kx7::canard_ref_m[i] : kx7::wing_ref_m[i - 2];
  const double inboard = ref0.x < 0.0 ? 1.0 : -1.0;
  const double area0 = i < 2 ? kx7::canard_area_m2 : kx7::wing_area_m2;
  return {_V(ref0.x + inboard * kx7::flap_inboard_shift_m * pos, ref0.y, ref0.z),
          area0 * std::cos(fold_deg(i) * pos * RAD)};
}

double fin_fold_rad(double aft_left_pos, double aft_right_pos) {
  return kx7::flap_fold_aft_deg * (aft_left_pos + aft_right_pos) * 0.5 * RAD;
}

double fin_area_of_fold_m2(double fold_rad) { return kx7::fin_area_per_fold_m2 * std::sin(fold_rad); }

double fin_area_m2(double aft_left_pos, double aft_right_pos) {
  return fin_area_of_fold_m2(fin_fold_rad(aft_left_pos, aft_right_pos));
}

double drag_couple_n(double drag_n, double yaw_demand) {
  return drag_n * (yaw_demand * kx7::drag_couple_yaw_gain) * kx7::drag_couple_scale;
}

aerosurface_output aerosurface_law(const aerosurface_input& in) {
  aerosurface_memo none;
  return aerosurface_law(in, none);
}

namespace {

// The inputs a step's flap results depend on, as aerosurface_memo keeps them.
void step_key(const aerosurface_input& in, std::uint64_t (&k)[12]) {
  for (int i = 0; i < 4; ++i) k[i] = std::bit_cast<std::uint64_t>(in.flap_pos[i]);
  k[4] = std::bit_cast<std::uint64_t>(in.demand.pitch);
  k[5] = std::bit_cast<std::uint64_t>(in.demand.bank);
  k[6] = std::bit_cast<std::uint64_t>(in.demand.yaw);
  k[7] = std::bit_cast<std::uint64_t>(in.trim);
  k[8] = std::bit_cast<std::uint64_t>(in.simdt_s);
  k[9] = in.airspeed_y_m_s > 0.0;
  k[10] = in.surfaces_on;
  k[11] = static_cast<std::uint64_t>(static_cast<std::int64_t>(in.aero_mode));
}

// Whether in is the step kept as steady, compared in the key's order (a moving flap differs at once).
bool is_steady(const aerosurface_input& in, const aerosurface_memo& memo) {
  const std::uint64_t* k = memo.steady_key;
  for (int i = 0; i < 4; ++i)
    if (std::bit_cast<std::uint64_t>(in.flap_pos[i]) != k[i]) return false;
  return memo.steady_set && std::bit_cast<std::uint64_t>(in.demand.pitch) == k[4] &&
         std::bit_cast<std::uint64_t>(in.demand.bank) == k[5] &&
         std::bit_cast<std::uint64_t>(in.demand.yaw) == k[6] &&
         std::bit_cast<std::uint64_t>(in.trim) == k[7] && std::bit_cast<std::uint64_t>(in.simdt_s) == k[8] &&
         static_cast<std::uint64_t>(in.airspeed_y_m_s > 0.0) == k[9] &&
         static_cast<std::uint64_t>(in.surfaces_on) == k[10] &&
         static_cast<std::uint64_t>(static_cast<std::int64_t>(in.aero_mode)) == k[11];
}

}  // namespace

namespace {

// A step that is not the steady one, its results written into memo.last. (Out of line: the steady
// step then needs none of its registers.)
[[gnu::noinline]] const aerosurface_output& moving_step(const aerosurface_input& in, aerosurface_memo& memo) {
  aerosurface_output& out = memo.last;  // every field is set below
  out.demand = flap_demands(in.demand, in.airspeed_y_m_s, in.surfaces_on);
  const flap_commands cmd = flap_mix(out.demand, in.aero_mode, in.trim);
  out.trim = cmd.trim;
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    // A flap sure to move a whole step does so without its target being formed.
    const double command[1] = {cmd.command[i]};
    double target;
    if (memo.target[i].find(command, target)) {
      out.flap_pos[i] = flap_step(in.flap_pos[i], target, in.simdt_s);
    } else if (!flap_full_step(i, in.flap_pos[i], command[0], in.simdt_s, out.flap_pos[i])) {
      target = memo.target[i].put(command, flap_target(i, command[0]));
      out.flap_pos[i] = flap_step(in.flap_pos[i], target, in.simdt_s);
    }
    const double pos[1] = {out.flap_pos[i]};
    out.flap[i] = memo.shape[i].get(pos, [&] { return flap_airfoil_shape(i, pos[0]); });
  }
  // Kept by the mean fold itself: aft flaps that move against each other leave it where it was.
  const double fin_fold[1] = {fin_fold_rad(out.flap_pos[2], out.flap_pos[3])};
  out.fin_area_m2 = memo.fin_area_m2.get(fin_fold, [&] { return fin_area_of_fold_m2(fin_fold[0]); });
  out.couple_n = drag_couple_n(in.drag_n, out.demand.yaw);
  // Only a step that left the flaps where they were can come again with the folds it found.
  bool at_rest = true;
  for (int i = 0; i < 4; ++i)
    at_rest = at_rest &&
              std::bit_cast<std::uint64_t>(out.flap_pos[i]) == std::bit_cast<std::uint64_t>(in.flap_pos[i]);
  memo.last_is_steady = at_rest;
  if (at_rest) {
    memo.steady_set = true;
    step_key(in, memo.steady_key);
    memo.steady = out;
  }
  return out;
}

}  // namespace

// A steady step costs the comparison of its inputs, and the copy of the kept results only when the
// last step was another one. (Out of line: measured cheaper than inline in the vessel's frame.)
[[gnu::noinline]] const aerosurface_output& aerosurface_step(const aerosurface_input& in,
                                                             aerosurface_memo& memo) {
  if (!is_steady(in, memo)) return moving_step(in, memo);
  if (!memo.last_is_steady) {
    memo.last = memo.steady;
    memo.last_is_steady = true;
  }
  memo.last.couple_n = drag_couple_n(in.drag_n, memo.last.demand.yaw);
  return memo.last;
}

aerosurface_output aerosurface_law(const aerosurface_input& in, aerosurface_memo& memo) {
  return aerosurface_step(in, memo);
}
