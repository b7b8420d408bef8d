/*
 * Compares vectors and matrices element by element with non-fatal expectations, and builds a
 * matrix from a flat list of numbers.
 */
#pragma once
// Shared expectations for the maths and geometry tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <numbers>

#include "core/math.h"

namespace math_expect {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTol = 1e-5f;

inline void ExpectVec(const Vec4& v, float x, float y, float z, float w, float tol = kTol) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
  EXPECT_NEAR(v.w, w, tol);
}

inline void ExpectMat(const Mat44& m, const Mat44& e, float tol = kTol) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(m(i, j), e(i, j), tol) << "element " << i << j;
}

// Pass exactly 16 values, row by row: the copy is as long as the list, not as long as the matrix.
inline Mat44 Rows(std::initializer_list<float> v) {
  Mat44 m;
  std::copy(v.begin(), v.end(), m.data());
  return m;
}

}  // namespace math_expect
