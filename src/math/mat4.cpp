#include "math/mat4.h"

#include <cmath>

namespace {

// Row `row` of (column 0 * w0 + column 1 * w1) + column 2 * w2, the sum order that translate and
// rotate share.
float columnSum(const Mat4& m, int row, float w0, float w1, float w2) {
    return (m.at(row, 0) * w0 + m.at(row, 1) * w1) + m.at(row, 2) * w2;
}

}  // namespace

Mat4 identity() {
    Mat4 result;
    for (int i = 0; i < 4; ++i) {
        result.at(i, i) = 1.0f;
    }
    return result;
}

Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 result;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            result.at(r, c) = ((a.at(r, 0) * b.at(0, c) + a.at(r, 1) * b.at(1, c)) +
                               a.at(r, 2) * b.at(2, c)) +
                              a.at(r, 3) * b.at(3, c);
        }
    }
    return result;
}

Mat4 translate(const Mat4& m, const Vec3& v) {
    Mat4 result = m;
    for (int r = 0; r < 4; ++r) {
        result.at(r, 3) = columnSum(m, r, v.x, v.y, v.z) + m.at(r, 3);
    }
    return result;
}

Mat4 rotate(const Mat4& m, float angle, const Vec3& axis) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const Vec3 n = normalize(axis);
    const float oneMinusC = 1.0f - c;
    const float tx = oneMinusC * n.x;
    const float ty = oneMinusC * n.y;
    const float tz = oneMinusC * n.z;

    float rot[3][3];  // [row][column]
    rot[0][0] = c + tx * n.x;
    rot[1][0] = tx * n.y + s * n.z;
    rot[2][0] = tx * n.z - s * n.y;
    rot[0][1] = ty * n.x - s * n.z;
    rot[1][1] = c + ty * n.y;
    rot[2][1] = ty * n.z + s * n.x;
    rot[0][2] = tz * n.x + s * n.y;
    rot[1][2] = tz * n.y - s * n.x;
    rot[2][2] = c + tz * n.z;

    Mat4 result = m;
    for (int j = 0; j < 3; ++j) {
        for (int r = 0; r < 4; ++r) {
            result.at(r, j) = columnSum(m, r, rot[0][j], rot[1][j], rot[2][j]);
        }
    }
    return result;
}

Mat4 lookAt(const Vec3& eye, const Vec3& centre, const Vec3& up) {
    const Vec3 zAxis = normalize(eye - centre);
    // Normalising up first keeps a long up vector from changing the rounding of the cross product.
    const Vec3 xAxis = normalize(cross(normalize(up), zAxis));
    const Vec3 yAxis = cross(zAxis, xAxis);

    Mat4 rotation = identity();
    const Vec3 rows[3] = {xAxis, yAxis, zAxis};
    for (int r = 0; r < 3; ++r) {
        rotation.at(r, 0) = rows[r].x;
        rotation.at(r, 1) = rows[r].y;
        rotation.at(r, 2) = rows[r].z;
    }

    Mat4 shift = identity();
    shift.at(0, 3) = -eye.x;
    shift.at(1, 3) = -eye.y;
    shift.at(2, 3) = -eye.z;

    // The general product, not a hand-expanded dot product: its sum order fixes the last bits.
    return multiply(rotation, shift);
}

Mat4 perspective(float fovy, float aspect, float near, float far) {
    const float h = std::tan(fovy / 2.0f);
    Mat4 result;
    result.at(0, 0) = 1.0f / (h * aspect);
    result.at(1, 1) = 1.0f / h;
    result.at(2, 2) = -(far + near) / (far - near);
    result.at(2, 3) = -(2.0f * far * near) / (far - near);
    result.at(3, 2) = -1.0f;
    return result;
}
