// Helpers shared by the math tests: bit patterns of floats and element-wise matrix comparison.
#pragma once

#include "math/mat4.h"
#include "math/vec3.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

// Unlike ==, comparing patterns tells 0 from -0 and lets a NaN match an identical NaN.
inline std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

// EXPECT rather than ASSERT, so a mismatch in x does not hide one in y or z.
inline void expectSameBits(const Vec3& actual, const Vec3& expected) {
    EXPECT_EQ(bitsOf(actual.x), bitsOf(expected.x));
    EXPECT_EQ(bitsOf(actual.y), bitsOf(expected.y));
    EXPECT_EQ(bitsOf(actual.z), bitsOf(expected.z));
}

inline ::testing::AssertionResult matricesNear(const Mat4& actual, const Mat4& expected,
                                               float tolerance) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            const float difference = std::fabs(actual.at(r, c) - expected.at(r, c));
            // Written as a negated <= because comparisons with NaN are false: a NaN element fails
            // here, whereas difference > tolerance would let it pass.
            if (!(difference <= tolerance)) {
                return ::testing::AssertionFailure()
                       << "element (" << r << ", " << c << ") is " << actual.at(r, c)
                       << ", expected " << expected.at(r, c) << " within " << tolerance;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Zeros of either sign compare equal here, as the products may flip them.
inline ::testing::AssertionResult matricesEqual(const Mat4& actual, const Mat4& expected) {
    return matricesNear(actual, expected, 0.0f);
}

// Treats p as a column vector with w = 1, so column 3 adds the translation: identity with -5 at
// (2, 3) takes the origin to (0, 0, -5). The bottom row is not read and nothing is divided by w,
// so this suits affine matrices such as a view, not a perspective projection.
inline Vec3 transformPoint(const Mat4& m, const Vec3& p) {
    return {m.at(0, 0) * p.x + m.at(0, 1) * p.y + m.at(0, 2) * p.z + m.at(0, 3),
            m.at(1, 0) * p.x + m.at(1, 1) * p.y + m.at(1, 2) * p.z + m.at(1, 3),
            m.at(2, 0) * p.x + m.at(2, 1) * p.y + m.at(2, 2) * p.z + m.at(2, 3)};
}

inline ::testing::AssertionResult vectorsNear(const Vec3& actual, const Vec3& expected,
                                              float tolerance) {
    // The tolerance bounds each component separately, not the distance between the points, and a
    // NaN component leads to the failure below.
    if (std::fabs(actual.x - expected.x) <= tolerance &&
        std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z
                                         << ") is not within " << tolerance << " of ("
                                         << expected.x << ", " << expected.y << ", " << expected.z
                                         << ")";
}
