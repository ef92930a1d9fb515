/*
 * Checks sum, difference, cross product, length and normalisation of three-component float
 * vectors. Results that floats can hold exactly are compared exactly; the others are compared with
 * a small tolerance or bit for bit against the formula written out in the test. Where rounding
 * matters, asserts first show that another order or a fused multiply-add would give a different
 * value for the chosen input.
 */
#include "float_bits.h"
#include "math/vec3.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Two operands with all three results. The fourth case swaps the operands of the first, so its
// cross product is (0, 0, -1) instead of (0, 0, 1).
struct PairCase {
    Vec3 a;
    Vec3 b;
    Vec3 sum;
    Vec3 difference;
    Vec3 cross;
};

// Values chosen so every expected result is exact in float.
const PairCase kPairCases[] = {
    {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, -1, 0}, {0, 0, 1}},
    {{0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, -1}, {1, 0, 0}},
    {{0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {-1, 0, 1}, {0, 1, 0}},
    {{0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, -1}},
    {{1, 2, 3}, {4, 5, 6}, {5, 7, 9}, {-3, -3, -3}, {-3, 6, -3}},
    {{0.5f, -4, 8}, {2, 0.25f, -1}, {2.5f, -3.75f, 7}, {-1.5f, -4.25f, 9}, {2, 16.5f, 8.125f}},
};

TEST(Vec3Test, SumDifferenceAndCrossComponentByComponent) {
    for (const PairCase& c : kPairCases) {
        SCOPED_TRACE(::testing::Message() << "a = (" << c.a.x << ", " << c.a.y << ", " << c.a.z
                                          << "), b = (" << c.b.x << ", " << c.b.y << ", " << c.b.z
                                          << ")");
        const Vec3 sum = c.a + c.b;
        const Vec3 difference = c.a - c.b;
        const Vec3 product = cross(c.a, c.b);
        // A tolerance of 0 demands exact results, so new cases need values like 0.5 * 0.25 - (-4 *
        // 2) = 8.125 that float holds without rounding.
        EXPECT_TRUE(vectorsNear(sum, c.sum, 0.0f));
        EXPECT_TRUE(vectorsNear(difference, c.difference, 0.0f));
        EXPECT_TRUE(vectorsNear(product, c.cross, 0.0f));
    }
}

TEST(Vec3Test, LengthOfExactTriples) {
    const struct {
        Vec3 v;
        float length;
    } cases[] = {
        {{3, 4, 12}, 13},
        {{-2, 3, -6}, 7},
        {{0, 0, -0.5f}, 0.5f},
        {{0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(length(c.v), c.length);
    }
}

TEST(Vec3Test, LengthSumsRoundedSquaresXThenYThenZ) {
    // For these components every other order, and fusing a square into its sum, rounds elsewhere.
    const Vec3 v{0.37f, 0.825f, 0.3f};
    // The reference must itself be evaluated with each square rounded separately, so the rule
    // against fusing applies to the build of this test as well.
    const float inOrder = std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
    ASSERT_NE(bitsOf(inOrder), bitsOf(std::sqrt(v.x * v.x + (v.y * v.y + v.z * v.z))));
    ASSERT_NE(bitsOf(inOrder), bitsOf(std::sqrt((v.z * v.z + v.y * v.y) + v.x * v.x)));
    ASSERT_NE(bitsOf(inOrder), bitsOf(std::sqrt(std::fma(v.z, v.z, std::fma(v.y, v.y, v.x * v.x)))));
    ASSERT_NE(bitsOf(inOrder), bitsOf(std::sqrt(std::fma(v.z, v.z, v.x * v.x + v.y * v.y))));
    EXPECT_EQ(bitsOf(length(v)), bitsOf(inOrder));
}

TEST(Vec3Test, CrossOfAVectorWithItselfIsExactlyZero) {
    // Holds only while both products of each component are rounded the same way before the
    // difference; a fused multiply-add leaves the rounding error of one of them behind.
    const Vec3 vectors[] = {{0.1f, 0.7f, 1.3f}, {-2.2f, 0.37f, 5.9f}, {3e-3f, 11.1f, -0.6f}};
    for (const Vec3& v : vectors) {
        // Shows that y * z really has a rounding error for this vector; with an exact product the
        // zero would prove nothing.
        ASSERT_NE(std::fma(v.y, v.z, -(v.z * v.y)), 0.0f);
        const Vec3 c = cross(v, v);
        EXPECT_EQ(c.x, 0.0f);
        EXPECT_EQ(c.y, 0.0f);
        EXPECT_EQ(c.z, 0.0f);
    }
}

TEST(Vec3Test, NormalizeMultipliesByTheReciprocalLength) {
    // 6 / sqrt(41) and 6 * (1 / sqrt(41)) differ in the last bit.
    const Vec3 v{6, 2, 1};
    const float l = length(v);
    const float k = 1.0f / l;
    ASSERT_NE(bitsOf(v.x * k), bitsOf(v.x / l));
    expectSameBits(normalize(v), Vec3{v.x * k, v.y * k, v.z * k});
}

TEST(Vec3Test, NormalizeGivesUnitVectorsAlongTheInput) {
    const Vec3 inputs[] = {{0, 2, 0}, {-3, 0, 0}, {1, 1, 1}, {3, -4, 12}, {1e-3f, 2e-3f, -5e-3f}};
    for (const Vec3& v : inputs) {
        const Vec3 n = normalize(v);
        EXPECT_NEAR(length(n), 1.0f, 2e-7f);
        // Parallel and pointing the same way.
        EXPECT_TRUE(vectorsNear(cross(n, v), Vec3{}, 1e-6f * length(v)));
        EXPECT_GT(n.x * v.x + n.y * v.y + n.z * v.z, 0.0f);
    }
}

TEST(Vec3Test, NormalizeOfZeroIsNotFinite) {
    // The length is 0 and its reciprocal infinite, and 0 * infinity is NaN. Callers must therefore
    // keep zero vectors away from normalize.
    const Vec3 n = normalize(Vec3{});
    EXPECT_FALSE(std::isfinite(n.x));
    EXPECT_FALSE(std::isfinite(n.y));
    EXPECT_FALSE(std::isfinite(n.z));
}

}  // namespace
