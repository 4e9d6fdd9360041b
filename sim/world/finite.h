// Whether several numbers are all finite, in one test: a finite number times zero is a zero, an
// infinite or NaN one gives NaN, so the sum of the products is zero exactly when every number is
// finite (whatever their size: unlike a sum of the numbers themselves, it cannot overflow).
#pragma once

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

}  // namespace sim
