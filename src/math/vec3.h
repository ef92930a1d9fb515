// Three-component vectors: positions, directions and the cube places of the scenes.
// Every operation is a pure function whose float steps run in the order written in vec3.cpp.
#pragma once

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Component by component.
Vec3 operator+(const Vec3& a, const Vec3& b);
Vec3 operator-(const Vec3& a, const Vec3& b);

// (a.y*b.z - a.z*b.y, a.z*b.x - a.x*b.z, a.x*b.y - a.y*b.x).
Vec3 cross(const Vec3& a, const Vec3& b);

// sqrt((x*x + y*y) + z*z).
float length(const Vec3& v);

// v times 1/length(v); a zero vector gives non-finite components.
Vec3 normalize(const Vec3& v);
