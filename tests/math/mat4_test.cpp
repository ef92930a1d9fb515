/*
 * Checks the 4x4 float matrix functions against hand-written matrices, against points whose image
 * is known and against a second computation of the same result. Matrices act on column vectors, so
 * in a product the right operand applies first, and translate and rotate multiply on the right of
 * the matrix they are given. Many comparisons are exact or bit for bit, because the order of
 * additions and the separate rounding of products are part of what is pinned. Several tests first
 * assert that their inputs would expose a different evaluation, so inputs and asserts have to
 * change together.
 */
#include "float_bits.h"
#include "math/mat4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// The float nearest pi/2 is not pi/2 itself: its cosine comes out near -4.4e-8 instead of 0, which
// is why tests of quarter turns allow an error of 1e-7 or 2e-7.
constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2.0f;
// Floats just above 1 are 2^-23 apart, so 1 + 2^-24 is a tie and round-to-even picks 1. Two of
// these terms added together first make 2^-23, which does move the 1.
constexpr float kUlpHalfAtOne = 0x1p-24f;  // adding it to 1 alone rounds back to 1

// A homogeneous vector: the perspective tests need w as it stands before the division, and the
// composition test needs inputs with w = 0 as well as w = 1.
struct Vec4 {
    float x, y, z, w;
};

// Computes m * v with v as a column, one output component per row of m. No division by w takes
// place; callers that want clip coordinates divide themselves.
Vec4 apply(const Mat4& m, const Vec4& v) {
    float out[4];
    for (int r = 0; r < 4; ++r) {
        out[r] = ((m.at(r, 0) * v.x + m.at(r, 1) * v.y) + m.at(r, 2) * v.z) + m.at(r, 3) * v.w;
    }
    return {out[0], out[1], out[2], out[3]};
}

// Each inner list is one column, so literals read transposed from the usual notation: in
// generalMatrix the second value of the first list, -1, lands at row 1, column 0. The last list is
// the translation column.
Mat4 fromColumns(const float (&columns)[4][4]) {
    Mat4 m;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            m.at(r, c) = columns[c][r];
        }
    }
    return m;
}

// A matrix with no zero or repeated element, so a swapped index shows up in every product.
Mat4 generalMatrix() {
    // The bottom row is (0.5, 7, -10, 1) rather than (0, 0, 0, 1), so code that assumes an affine
    // matrix and skips row 3 fails the tests that use this.
    return fromColumns({{2, -1, 3, 0.5f}, {-4, 5, 0.25f, 7}, {6, -8, 9, -10}, {11, 12, -13, 1}});
}

// Built without calling translate, so that it can serve as an independent reference for translate
// and for the last column of lookAt.
Mat4 translationByHand(const Vec3& v) {
    Mat4 t = identity();
    t.at(0, 3) = v.x;
    t.at(1, 3) = v.y;
    t.at(2, 3) = v.z;
    return t;
}

TEST(Mat4Test, IdentityHasOnesOnTheDiagonalAndIsNeutral) {
    const Mat4 one = identity();
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // Comparing bits also rejects a -0 off the diagonal, which a plain float comparison
            // would accept as equal to 0.
            EXPECT_EQ(bitsOf(one.at(r, c)), bitsOf(r == c ? 1.0f : 0.0f)) << r << ", " << c;
        }
    }
    const Mat4 m = generalMatrix();
    EXPECT_TRUE(matricesEqual(multiply(one, m), m));
    EXPECT_TRUE(matricesEqual(multiply(m, one), m));
}

TEST(Mat4Test, MultiplyAppliesTheRightOperandFirst) {
    // Small integers keep every product exact, so composition must match to the bit.
    const Mat4 a = generalMatrix();
    const Mat4 b = fromColumns({{1, 0, 2, 0}, {-3, 1, 0, 1}, {0, 4, -1, 0}, {5, -2, 3, 1}});
    // The unit vectors pick out single columns of the product, and the last two mix columns, once
    // with the translation column (w = 1) and once without it (w = 0).
    const Vec4 vectors[] = {{1, 0, 0, 0}, {0, 0, 0, 1}, {2, -3, 0.5f, 1}, {-1, 4, 2, 0}};
    const Mat4 ab = multiply(a, b);
    for (const Vec4& v : vectors) {
        const Vec4 once = apply(ab, v);
        const Vec4 twice = apply(a, apply(b, v));
        EXPECT_EQ(once.x, twice.x);
        EXPECT_EQ(once.y, twice.y);
        EXPECT_EQ(once.z, twice.z);
        EXPECT_EQ(once.w, twice.w);
    }
}

TEST(Mat4Test, MultiplySumsTheFourTermsInIndexOrder) {
    const float e = kUlpHalfAtOne;
    // Row 2 of a becomes (1, e, e, e) and column 1 of b is all ones, so element (2, 1) of the
    // product is the sum 1 + e + e + e. From left to right each e is rounded away and the result
    // stays exactly 1.
    Mat4 a = identity();
    a.at(2, 0) = 1.0f;
    a.at(2, 1) = e;
    a.at(2, 2) = e;
    a.at(2, 3) = e;
    Mat4 b;
    for (int r = 0; r < 4; ++r) {
        b.at(r, 1) = 1.0f;
    }
    // Any other order lets the small terms meet before they meet the 1 and round upwards.
    ASSERT_NE(((e + e) + e) + 1.0f, 1.0f);
    ASSERT_NE((1.0f + e) + (e + e), 1.0f);
    EXPECT_EQ(bitsOf(multiply(a, b).at(2, 1)), bitsOf(1.0f));
}

TEST(Mat4Test, ProductsAreRoundedBeforeTheyAreSummed) {
    // Each case sums x*y and y*(-x), exactly 0 when both products are rounded alike; a fused
    // multiply-add would leave the rounding error of one product in the result.
    const float p = 0.1f;
    const float q = 0.7f;
    const float angle = 0.7f;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    ASSERT_NE(std::fma(q, -p, p * q), 0.0f);
    ASSERT_NE(std::fma(c, -s, s * c), 0.0f);

    // Row 1 of a is (p, q, 0, 0) and column 2 of b is (q, -p, 0, 0), so element (1, 2) of the
    // product is p*q - q*p.
    Mat4 a = identity();
    a.at(1, 0) = p;
    a.at(1, 1) = q;
    Mat4 b = identity();
    b.at(0, 2) = q;
    b.at(1, 2) = -p;
    b.at(2, 2) = 0.0f;
    EXPECT_EQ(multiply(a, b).at(1, 2), 0.0f);

    // The same two products arise in translate, because row 1 of a meets the offset (q, -p, 0) and
    // a.at(1, 3) adds 0.
    EXPECT_EQ(translate(a, Vec3{q, -p, 0}).at(1, 3), 0.0f);

    // Row 0 is (s, 0, c, 0), and the first column of a turn about y is (cos, 0, -sin, 0), so
    // element (0, 0) after rotate is s*c - c*s.
    Mat4 m = identity();
    m.at(0, 0) = s;
    m.at(0, 2) = c;
    EXPECT_EQ(rotate(m, angle, Vec3{0, 1, 0}).at(0, 0), 0.0f);
}

TEST(Mat4Test, MultiplyIsNotCommutative) {
    const Mat4 turn = rotate(identity(), kQuarterTurn, Vec3{0, 1, 0});
    const Mat4 shift = translate(identity(), Vec3{1, 0, 0});
    // Moved to +x first, then turned onto -z.
    EXPECT_TRUE(vectorsNear(transformPoint(multiply(turn, shift), Vec3{}), Vec3{0, 0, -1}, 1e-7f));
    // Turned first (the origin stays put), then moved.
    EXPECT_TRUE(vectorsNear(transformPoint(multiply(shift, turn), Vec3{}), Vec3{1, 0, 0}, 1e-7f));
}

TEST(Mat4Test, TranslateOfIdentityFillsColumnThree) {
    const Mat4 t = translate(identity(), Vec3{0, 0, 2});
    Mat4 expected = identity();
    expected.at(2, 3) = 2.0f;
    EXPECT_TRUE(matricesEqual(t, expected));
    // GL reads the translation from the last four floats of the untransposed array.
    EXPECT_EQ(t.elements[12], 0.0f);
    EXPECT_EQ(t.elements[13], 0.0f);
    EXPECT_EQ(t.elements[14], 2.0f);
    EXPECT_EQ(t.elements[15], 1.0f);
}

// Column 3 of m * T is m applied to (v, 1), and the other columns are those of m. The third case
// has row 0 = (1, e, e, e) and offset (1, 1, 1), which makes the order of the sum visible in
// element (0, 3).
TEST(Mat4Test, TranslateEqualsMultiplyByATranslation) {
    const float e = kUlpHalfAtOne;
    const struct {
        Mat4 m;
        Vec3 v;
    } cases[] = {
        {generalMatrix(), {0.1f, -2.5f, 3.3f}},
        {rotate(identity(), 0.7f, Vec3{1, 2, 3}), {0, 0, 2}},
        // Row 0 sums to exactly 1 only in the written order.
        {fromColumns({{1, 0, 0, 0}, {e, 1, 0, 0}, {e, 0, 1, 0}, {e, 0, 0, 1}}), {1, 1, 1}},
    };
    for (const auto& c : cases) {
        const Mat4 t = translate(c.m, c.v);
        const Mat4 product = multiply(c.m, translationByHand(c.v));
        for (int i = 0; i < 16; ++i) {
            // Float equality lets +0 and -0 pass as equal here. The loop after this one is
            // stricter and compares the translation column by bits.
            EXPECT_EQ(t.elements[i], product.elements[i]) << "element " << i;
        }
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(bitsOf(t.at(r, 3)), bitsOf(product.at(r, 3))) << "row " << r;
        }
    }
    EXPECT_EQ(bitsOf(translate(cases[2].m, cases[2].v).at(0, 3)), bitsOf(1.0f));
}

// One rotation of a point about an axis through the origin. The axis need not have unit length:
// (0, -3, 0) is among the cases, and its negative direction reverses the turn. A third of a turn
// about (1, 1, 1) carries x onto y.
struct TurnCase {
    Vec3 axis;
    float angle;
    Vec3 point;
    Vec3 expected;
};

// Right-hand rule: a positive angle turns counter-clockwise seen from the tip of the axis.
const TurnCase kTurnCases[] = {
    {{0, 1, 0}, kQuarterTurn, {1, 0, 0}, {0, 0, -1}},
    {{0, 1, 0}, kQuarterTurn, {0, 0, 1}, {1, 0, 0}},
    {{0, 1, 0}, -kQuarterTurn, {1, 0, 0}, {0, 0, 1}},
    {{0, 0, 1}, kQuarterTurn, {1, 0, 0}, {0, 1, 0}},
    {{1, 0, 0}, kQuarterTurn, {0, 1, 0}, {0, 0, 1}},
    {{0, -3, 0}, kQuarterTurn, {1, 0, 0}, {0, 0, 1}},
    {{1, 1, 1}, 2.0f * std::numbers::pi_v<float> / 3.0f, {1, 0, 0}, {0, 1, 0}},
};

TEST(Mat4Test, RotateTurnsPointsByTheRightHandRule) {
    for (const TurnCase& c : kTurnCases) {
        SCOPED_TRACE(::testing::Message() << "axis (" << c.axis.x << ", " << c.axis.y << ", "
                                          << c.axis.z << "), angle " << c.angle);
        EXPECT_TRUE(vectorsNear(transformPoint(rotate(identity(), c.angle, c.axis), c.point),
                                c.expected, 2e-7f));
    }
}

TEST(Mat4Test, QuarterTurnAboutYHasTheExpectedColumns) {
    const Mat4 r = rotate(identity(), kQuarterTurn, Vec3{0, 1, 0});
    // Column n is the image of axis n: x goes to -z, y stays, z goes to x.
    const Mat4 expected = fromColumns({{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}});
    EXPECT_TRUE(matricesNear(r, expected, 1e-7f));
}

// The formula is evaluated in double, independently of how rotate builds its matrix. The axis (1,
// 2, 3) has length sqrt(14) and three different components, so swapped axes or a wrong sign in a
// cross term cannot cancel out.
TEST(Mat4Test, RotateMatchesRodriguesAboutAnOddAxis) {
    // Reference in double: v cos t + (k x v) sin t + k (k . v)(1 - cos t).
    const double k[3] = {1 / std::sqrt(14.0), 2 / std::sqrt(14.0), 3 / std::sqrt(14.0)};
    const float angles[] = {0.7f, -2.5f, 4.0f};
    const Vec3 points[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-2, 0.5f, 3}};
    for (const float angle : angles) {
        const Mat4 r = rotate(identity(), angle, Vec3{1, 2, 3});
        const double c = std::cos(static_cast<double>(angle));
        const double s = std::sin(static_cast<double>(angle));
        for (const Vec3& p : points) {
            const double v[3] = {p.x, p.y, p.z};
            const double kxv[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2],
                                   k[0] * v[1] - k[1] * v[0]};
            // The part of v along the axis, which the rotation leaves unchanged.
            const double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
            double expected[3];
            for (int i = 0; i < 3; ++i) {
                expected[i] = v[i] * c + kxv[i] * s + k[i] * kv * (1 - c);
            }
            const Vec3 turned = transformPoint(r, p);
            EXPECT_NEAR(turned.x, expected[0], 2e-6) << "angle " << angle;
            EXPECT_NEAR(turned.y, expected[1], 2e-6) << "angle " << angle;
            EXPECT_NEAR(turned.z, expected[2], 2e-6) << "angle " << angle;
        }
    }
}

// Equality is exact, not approximate, so rotate has to sum its products in the same order as
// multiply does. Changing the arithmetic in only one of the two can break this.
TEST(Mat4Test, RotateComposesOnTheRight) {
    const Mat4 m = generalMatrix();
    const Mat4 turned = rotate(m, 0.7f, Vec3{1, 2, 3});
    const Mat4 product = multiply(m, rotate(identity(), 0.7f, Vec3{1, 2, 3}));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(turned.elements[i], product.elements[i]) << "element " << i;
    }
}

TEST(Mat4Test, RotateIgnoresTheLengthOfTheAxis) {
    const Mat4 m = generalMatrix();
    const float angles[] = {0.3f, kQuarterTurn, -5.0f};
    for (const float angle : angles) {
        const Mat4 unit = rotate(m, angle, Vec3{0, 1, 0});
        // The length 2 has the exact reciprocal 0.5, so normalising (0, 2, 0) gives precisely (0,
        // 1, 0) and the two results can be compared bit for bit.
        const Mat4 longer = rotate(m, angle, Vec3{0, 2, 0});
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(bitsOf(longer.elements[i]), bitsOf(unit.elements[i]))
                << "angle " << angle << ", element " << i;
        }
    }
}

TEST(Mat4Test, EndCubeModelAtThirtySixSeconds) {
    // Scale 3.5, then the offset (0, 0, 2), then three full turns of 30 degrees a second.
    Mat4 model;
    model.at(0, 0) = 3.5f;
    model.at(1, 1) = 3.5f;
    model.at(2, 2) = 3.5f;
    model.at(3, 3) = 1.0f;
    // Steps written later act on a vertex earlier: it is turned, then moved by 2, then scaled. The
    // scale therefore also stretches the offset, giving 3.5 * 2 = 7 in the last column.
    model = translate(model, Vec3{0, 0, 2});
    // 36 s at 0.5235988 rad/s is about 18.85 rad, or 6 pi, so the rotation should come back to the
    // identity within the tolerance.
    model = rotate(model, 36.0f * 0.5235988f, Vec3{0, 1, 0});
    const Mat4 expected =
        fromColumns({{3.5f, 0, 0, 0}, {0, 3.5f, 0, 0}, {0, 0, 3.5f, 0}, {0, 0, 7, 1}});
    EXPECT_TRUE(matricesNear(model, expected, 1e-6f));
}

// One camera and one world point with its expected view coordinates. For an eye at (1, 2, 3)
// looking at (4, 6, 3) the distance is sqrt(9 + 16) = 5, so the centre itself appears at (0, 0,
// -5).
struct ViewCase {
    Vec3 eye;
    Vec3 centre;
    Vec3 up;
    Vec3 worldPoint;
    Vec3 viewPoint;
};

// The view sits at the origin looking down -z, x to its right, y up.
const ViewCase kViewCases[] = {
    {{0, 0, 5}, {0, 0, 4}, {0, 1, 0}, {0, 0, 0}, {0, 0, -5}},
    {{0, 0, 5}, {0, 0, 4}, {0, 1, 0}, {1, 2, 5}, {1, 2, 0}},
    {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 0, 0}, {0, 0, -3}},
    {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {2, 0, 0}},
    {{0, 0, 0}, {1, 0, 0}, {0, 0, 4}, {0, 0, 1}, {0, 1, 0}},
    {{0, 0, 0}, {1, 0, 0}, {0, 0, 4}, {0, 1, 0}, {-1, 0, 0}},
    {{1, 2, 3}, {1, 2, -7}, {0, 1, 0}, {1, 2, -7}, {0, 0, -10}},
    {{1, 2, 3}, {4, 6, 3}, {0, 0, 1}, {4, 6, 3}, {0, 0, -5}},
    {{1, 2, 3}, {4, 6, 3}, {0, 0, 1}, {1, 2, 5}, {0, 2, 0}},
};

TEST(Mat4Test, LookAtPlacesTheEyeAtTheOriginFacingMinusZ) {
    for (const ViewCase& c : kViewCases) {
        SCOPED_TRACE(::testing::Message() << "eye (" << c.eye.x << ", " << c.eye.y << ", "
                                          << c.eye.z << "), point (" << c.worldPoint.x << ", "
                                          << c.worldPoint.y << ", " << c.worldPoint.z << ")");
        const Mat4 view = lookAt(c.eye, c.centre, c.up);
        EXPECT_TRUE(vectorsNear(transformPoint(view, c.worldPoint), c.viewPoint, 1e-6f));
        // The eye has to land on the origin whatever the orientation, which ties the translation
        // column to the rotation rows.
        EXPECT_TRUE(vectorsNear(transformPoint(view, c.eye), Vec3{}, 1e-6f));
    }
}

// With this direction the camera axes equal the world axes, leaving only the shift by -5 in z.
// None of the three up lengths may disturb that, even by rounding.
TEST(Mat4Test, LookAtAlongMinusZIsAShiftByTheEye) {
    Mat4 expected = identity();
    expected.at(2, 3) = -5.0f;
    const Vec3 ups[] = {{0, 1, 0}, {0, 3, 0}, {0, 0.25f, 0}};
    for (const Vec3& up : ups) {
        EXPECT_TRUE(matricesEqual(lookAt(Vec3{0, 0, 5}, Vec3{0, 0, 4}, up), expected))
            << "up (0, " << up.y << ", 0)";
    }
}

TEST(Mat4Test, LookAtIgnoresTheLengthOfUp) {
    const Vec3 eye{1.5f, -0.3f, 7};
    const Vec3 centre{-2, 0.4f, 1};
    const Mat4 unit = lookAt(eye, centre, Vec3{0, 1, 0});
    const Mat4 longer = lookAt(eye, centre, Vec3{0, 3, 0});
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(bitsOf(longer.elements[i]), bitsOf(unit.elements[i])) << "element " << i;
    }
}

TEST(Mat4Test, LookAtBuildsItsRowsFromTheAxesAndTheEye) {
    const Vec3 eye{1.5f, -0.3f, 7};
    const Vec3 centre{-1, 0.4f, 1};
    const Mat4 view = lookAt(eye, centre, Vec3{0, 1, 0});
    // The upper three rows of the view matrix hold the camera's right, up and backward axes, so
    // reading rows recovers them.
    const Vec3 x{view.at(0, 0), view.at(0, 1), view.at(0, 2)};
    const Vec3 y{view.at(1, 0), view.at(1, 1), view.at(1, 2)};
    const Vec3 z{view.at(2, 0), view.at(2, 1), view.at(2, 2)};

    const Vec3 back = normalize(eye - centre);
    EXPECT_EQ(bitsOf(z.x), bitsOf(back.x));
    EXPECT_EQ(bitsOf(z.y), bitsOf(back.y));
    EXPECT_EQ(bitsOf(z.z), bitsOf(back.z));
    // y is used as the cross product comes out; here normalising it again would move a bit.
    const Vec3 y2 = cross(z, x);
    const Vec3 renormalised = normalize(y2);
    // Guards the choice of eye and centre: if normalising y2 changed nothing, the checks below
    // could not tell whether lookAt had done it.
    ASSERT_TRUE(bitsOf(renormalised.x) != bitsOf(y2.x) || bitsOf(renormalised.y) != bitsOf(y2.y) ||
                bitsOf(renormalised.z) != bitsOf(y2.z));
    EXPECT_EQ(bitsOf(y.x), bitsOf(y2.x));
    EXPECT_EQ(bitsOf(y.y), bitsOf(y2.y));
    EXPECT_EQ(bitsOf(y.z), bitsOf(y2.z));

    // The translation column is the general product of those rows with the shift by -eye.
    Mat4 axes = view;
    for (int r = 0; r < 3; ++r) {
        axes.at(r, 3) = 0.0f;
    }
    const Mat4 product = multiply(axes, translationByHand(Vec3{-eye.x, -eye.y, -eye.z}));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(bitsOf(view.elements[i]), bitsOf(product.elements[i])) << "element " << i;
    }
}

TEST(Mat4Test, PerspectiveOfThePiece) {
    const float fovy = std::numbers::pi_v<float> / 3.0f;
    const float aspect = 16.0f / 9.0f;
    // Pinning the bits of the inputs separates a differently rounded argument from a change inside
    // perspective when the exact checks below fail.
    ASSERT_EQ(bitsOf(fovy / 2.0f), 0x3F060A92u);
    ASSERT_EQ(bitsOf(aspect), 0x3FE38E39u);
    ASSERT_EQ(bitsOf(0.1f), 0x3DCCCCCDu);

    const Mat4 p = perspective(fovy, aspect, 0.1f, 400.0f);
    EXPECT_EQ(bitsOf(p.at(2, 2)), 0xBF801064u);
    EXPECT_EQ(bitsOf(p.at(2, 3)), 0xBE4CD9E9u);
    EXPECT_EQ(p.at(3, 2), -1.0f);
    // The two scales are 1 / tan(30 degrees) = 1.7320508 for y, and that divided by 16/9 for x.
    EXPECT_NEAR(p.at(0, 0), 0.9742786f, 1e-6f);
    EXPECT_NEAR(p.at(1, 1), 1.7320509f, 1e-6f);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // Five cells carry values: the first three of the diagonal, the depth offset at (2, 3)
            // and the -1 at (3, 2). Cell (3, 3) has to be 0, unlike in the affine matrices, so
            // that w depends on depth alone.
            const bool filled = (r == c && r < 3) || (r == 2 && c == 3) || (r == 3 && c == 2);
            if (!filled) {
                EXPECT_EQ(p.at(r, c), 0.0f) << r << ", " << c;
            }
        }
    }
}

TEST(Mat4Test, PerspectiveMapsNearAndFarToTheClipRange) {
    const struct {
        float fovy, aspect, near, far;
    } cases[] = {
        {std::numbers::pi_v<float> / 3.0f, 16.0f / 9.0f, 0.1f, 400.0f},
        {kQuarterTurn, 1.0f, 1.0f, 10.0f},
        {0.4f, 0.5f, 2.0f, 3.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "near " << c.near << ", far " << c.far);
        const Mat4 p = perspective(c.fovy, c.aspect, c.near, c.far);
        const Vec4 nearPoint = apply(p, {0, 0, -c.near, 1});
        const Vec4 farPoint = apply(p, {0, 0, -c.far, 1});
        // Row 3 is (0, 0, -1, 0), so w is the distance in front of the eye, exactly. For near 1
        // and far 10, z comes out as -1 at the near plane and 10 at the far plane, and dividing by
        // w = 1 and w = 10 gives -1 and 1.
        EXPECT_EQ(nearPoint.w, c.near);
        EXPECT_EQ(farPoint.w, c.far);
        EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-5f);
        EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-5f);
        // The top and right edges of the view at depth 1 land on the clip border.
        const float h = static_cast<float>(std::tan(static_cast<double>(c.fovy) / 2.0));
        const Vec4 corner = apply(p, {h * c.aspect, h, -1, 1});
        EXPECT_NEAR(corner.x / corner.w, 1.0f, 1e-6f);
        EXPECT_NEAR(corner.y / corner.w, 1.0f, 1e-6f);
    }
}

}  // namespace
