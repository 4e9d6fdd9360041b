// Whether several numbers are all finite, in one test: a finite number times zero is a zero, an
// infinite or NaN one gives NaN, so the sum of the products is zero exactly when every number is
// finite (whatever their size: unlike a sum of the numbers themselves, it cannot overflow).
#pragma once

#if defined(__AVX__)
#include <immintrin.h>
#endif

#include "host/vecmat.h"

namespace sim {

inline double zero_if_finite(double x) { return x * 0.0; }
inline double zero_if_finite(const VECTOR3& v) { return v.x * 0.0 + v.y * 0.0 + v.z * 0.0; }
inline double zero_if_finite(const MATRIX3& m) {
  return m.m11 * 0.0 + m.m12 * 0.0 + m.m13 * 0.0 + m.m21 * 0.0 + m.m22 * 0.0 + m.m23 * 0.0 + m.m31 * 0.0 +
         m.m32 * 0.0 + m.m33 * 0.0;
}

// values: numbers, vectors and matrices (each one of the zero_if_finite above).
template <typename... T>
inline bool all_finite(const T&... values) {
  return (zero_if_finite(values) + ...) == 0.0;
}

// all_finite of the four numbers at c (32-byte aligned), in one vector test where the build has
// AVX: each x * 0 is a zero (of either sign) exactly when x is finite, so no bit but the signs is
// set in the four products when all are.
inline bool all_finite4(const double* c) {
#if defined(__AVX__)
  const __m256d zeros = _mm256_mul_pd(_mm256_load_pd(c), _mm256_setzero_pd());
  return _mm256_testz_si256(_mm256_castpd_si256(zeros), _mm256_set1_epi64x(0x7fffffffffffffff)) != 0;
#else
  return all_finite(c[0], c[1], c[2], c[3]);
#endif
}

}  // namespace sim
