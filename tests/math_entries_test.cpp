// The maths entries past the C library's error reporting: the same bits as the standard
// functions, so that flights stay the same whichever entry a build finds.
#include "common/math_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Arguments over many scales, both signs, the edges and the non-finite values.
std::vector<double> arguments() {
  std::vector<double> out = {0.0,
                             -0.0,
                             std::numeric_limits<double>::denorm_min(),
                             1.0,
                             -1.0,
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             709.78,
                             -745.13,
                             0.5,
                             -0.5,
                             1.0 - 1e-16,
                             -(1.0 - 1e-16)};
  std::mt19937_64 rng(20261213);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-60, 12);
  for (int i = 0; i < 4000; ++i) out.push_back(std::ldexp(mantissa(rng), exponent(rng)));
  return out;
}

TEST(MathEntries, GiveTheStandardFunctionsBits) {
  const std::vector<double> args = arguments();
  for (size_t i = 0; i < args.size(); ++i) {
    const double x = args[i], y = args[(i * 7 + 3) % args.size()];
    ASSERT_EQ(bits(math_entries::atan2(y, x)), bits(std::atan2(y, x))) << "atan2(" << y << ", " << x << ")";
    ASSERT_EQ(bits(math_entries::exp(x)), bits(std::exp(x))) << "exp(" << x << ")";
    ASSERT_EQ(bits(math_entries::pow(std::fabs(y), x)), bits(std::pow(std::fabs(y), x)))
        << "pow(" << std::fabs(y) << ", " << x << ")";
    ASSERT_EQ(bits(math_entries::pow(y, std::round(x))), bits(std::pow(y, std::round(x))))
        << "pow(" << y << ", " << std::round(x) << ")";
    const double c = std::clamp(x, -1.0, 1.0);  // acos and asin: within their domain, as called
    ASSERT_EQ(bits(math_entries::acos(c)), bits(std::acos(c))) << "acos(" << c << ")";
    ASSERT_EQ(bits(math_entries::asin(c)), bits(std::asin(c))) << "asin(" << c << ")";
  }
}

#if defined(__GLIBC__)
// On glibc the direct entries are found (a glibc that dropped them would leave the standard
// functions in place, correct but slower: this says so).
TEST(MathEntries, GlibcEntriesAreFound) {
  ASSERT_TRUE(math_entries::table_resolved);
  EXPECT_NE(math_entries::table.atan2, static_cast<math_entries::binary>(::atan2));
  EXPECT_NE(math_entries::table.acos, static_cast<math_entries::unary>(::acos));
  EXPECT_NE(math_entries::table.asin, static_cast<math_entries::unary>(::asin));
  EXPECT_NE(math_entries::table.exp, static_cast<math_entries::unary>(::exp));
  EXPECT_NE(math_entries::table.pow, static_cast<math_entries::binary>(::pow));
}
#endif

}  // namespace
