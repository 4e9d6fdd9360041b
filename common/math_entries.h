// The maths functions the frame calls most (atan2, acos, asin, exp, pow), entered past the
// C library's error reporting.
//
// glibc's atan2, acos, asin, exp and pow are wrappers that set errno (acos and asin also raise
// the invalid exception) around the function that computes the result, and return that result
// as it is. Nothing here reads errno. glibc also exports the inner functions themselves, under
// a compatibility version kept for programs built against older headers (__atan2_finite and the
// like, GLIBC_2.15). Where these are found, and each gives the very bits of its wrapper on a
// table of arguments (checked once, when the library or module loads), calls go straight to
// them: about 17 instructions fewer per atan2, 16 per exp. Elsewhere (another C library, a
// glibc without them) they go to the standard functions; the results are the same either way.
//
// acos and asin of an argument outside [-1, 1] are a NaN either way, not always of the same
// sign: callers clamp their arguments (as every caller in this project does).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#if defined(__GLIBC__)
#include <dlfcn.h>
#include <gnu/lib-names.h>
#endif

namespace math_entries {

using unary = double (*)(double);
using binary = double (*)(double, double);

// The functions called; the standard ones until the direct entries are found.
struct Table {
  binary atan2 = static_cast<binary>(::atan2);
  unary acos = static_cast<unary>(::acos);
  unary asin = static_cast<unary>(::asin);
  unary exp = static_cast<unary>(::exp);
  binary pow = static_cast<binary>(::pow);
};

namespace detail {

inline bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Arguments the direct entries are checked on: signed zeros, tiny, ordinary, large and
// non-finite values (acos and asin take those within their domain; atan2 and pow each value
// with the one three places on, as a few calls, not a table of every pair, keep loading quick).
constexpr double kProbe[] = {0.0,  -0.0, 5e-324, 1e-300, 0.3,      -0.7, 1.0,
                             -1.0, 2.5,  -745.5, 1e300,  INFINITY, NAN};
constexpr int kProbes = sizeof kProbe / sizeof kProbe[0];

inline bool same_as(unary direct, unary standard, bool domain_only) {
  for (double x : kProbe) {
    if (domain_only && !(std::fabs(x) <= 1.0)) continue;
    if (!same_bits(direct(x), standard(x))) return false;
  }
  return true;
}
inline bool same_as(binary direct, binary standard) {
  for (int i = 0; i < kProbes; ++i) {
    const double a = kProbe[i], b = kProbe[(i + 3) % kProbes];
    if (!same_bits(direct(a, b), standard(a, b))) return false;
  }
  return true;
}

// The table with every direct entry that is there and agrees with its wrapper.
inline Table resolve() noexcept {
  Table t;
#if defined(__GLIBC__)
  void* libm = dlopen(LIBM_SO, RTLD_LAZY | RTLD_NOLOAD);  // already loaded: the standard ones come from it
  if (libm == nullptr) return t;
  auto entry = [libm](const char* name) { return dlvsym(libm, name, "GLIBC_2.15"); };
  if (auto f = reinterpret_cast<binary>(entry("__atan2_finite")); f != nullptr && same_as(f, t.atan2))
    t.atan2 = f;
  if (auto f = reinterpret_cast<unary>(entry("__acos_finite")); f != nullptr && same_as(f, t.acos, true))
    t.acos = f;
  if (auto f = reinterpret_cast<unary>(entry("__asin_finite")); f != nullptr && same_as(f, t.asin, true))
    t.asin = f;
  if (auto f = reinterpret_cast<unary>(entry("__exp_finite")); f != nullptr && same_as(f, t.exp, false))
    t.exp = f;
  if (auto f = reinterpret_cast<binary>(entry("__pow_finite")); f != nullptr && same_as(f, t.pow)) t.pow = f;
  dlclose(libm);  // (a handle of a library that stays loaded)
#endif
  return t;
}

}  // namespace detail

// The table in use: the standard functions from the start (constant-initialised, so a call made
// while the program or module is still being initialised is served too), the direct entries
// once found. Each library and module keeps its own (hidden), reached without an indirection.
[[gnu::visibility("hidden")]] inline constinit Table table{};
[[gnu::visibility("hidden")]] inline const bool table_resolved = (table = detail::resolve(), true);

inline double atan2(double y, double x) { return table.atan2(y, x); }
inline double acos(double x) { return table.acos(x); }
inline double asin(double x) { return table.asin(x); }
inline double exp(double x) { return table.exp(x); }
inline double pow(double x, double y) { return table.pow(x, y); }

}  // namespace math_entries
