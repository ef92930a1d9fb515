#include "render/mesh.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "render/shader_program.h"
#include "scratch_files.h"
#include "support/gl_context.h"

namespace {

// Mirrors one table entry: five floats, 20 bytes, position first. The same layout reappears below
// as the stride of 20 and the texture coordinate offset of 12.
struct Vertex {
    float position[3];
    float u;
    float v;
};

Vertex vertexAt(const float* table, int index) {
    Vertex vertex{};
    // Copying the bytes avoids viewing the float array through a pointer to another type. The
    // index is not checked and has to lie within the table.
    std::memcpy(&vertex, table + index * kFloatsPerVertex, sizeof vertex);
    return vertex;
}

// The six vertices from first on are two triangles on the corners of one axis-aligned rectangle,
// split along a diagonal, so together they cover it exactly once.
void expectTwoTrianglesCoverTheRectangle(const float* table, int first, int axisA, int axisB) {
    // Drops the axis on which the rectangle is flat and returns the other two coordinates. They
    // are compared exactly, so the same corner has to be written with identical values in both
    // triangles.
    auto corner = [&](int index) {
        const Vertex vertex = vertexAt(table, first + index);
        return std::pair{vertex.position[axisA], vertex.position[axisB]};
    };
    for (int triangle = 0; triangle < 2; ++triangle) {
        const auto a = corner(3 * triangle);
        const auto b = corner(3 * triangle + 1);
        const auto c = corner(3 * triangle + 2);
        EXPECT_TRUE(a != b && b != c && a != c)
            << "degenerate triangle at vertex " << first + 3 * triangle;
    }
    // The corner of each triangle that the other lacks: opposite corners mean a shared diagonal.
    auto lonely = [&](int triangle, int other) {
        for (int i = 0; i < 3; ++i) {
            const auto candidate = corner(3 * triangle + i);
            if (candidate != corner(3 * other) && candidate != corner(3 * other + 1) &&
                candidate != corner(3 * other + 2)) {
                return candidate;
            }
        }
        return std::pair{NAN, NAN};
    };
    const auto first0 = lonely(0, 1);
    const auto first1 = lonely(1, 0);
    // Opposite corners differ in both coordinates. With triangles (0,0) (1,0) (1,1) and (1,1)
    // (0,1) (0,0), the unshared corners are (1,0) and (0,1).
    EXPECT_NE(first0.first, first1.first) << "face from vertex " << first;
    EXPECT_NE(first0.second, first1.second) << "face from vertex " << first;
}

// Describes one face: position[axis] is fixed at side, and u and v each follow one of the other
// two axes. A sign of -1 makes the texture coordinate fall as the position rises.
struct CubeFace {
    int axis;
    float side;
    int uAxis;
    float uSign;
    int vAxis;
    float vSign;
};

// In table order. Every face maps its square onto the whole texture, u and v each running from
// 0 to 1 along one edge.
const CubeFace kCubeFaces[] = {
    {2, -0.5f, 0, 1.0f, 1, 1.0f}, {2, 0.5f, 0, 1.0f, 1, 1.0f},   {0, -0.5f, 1, 1.0f, 2, -1.0f},
    {0, 0.5f, 1, 1.0f, 2, -1.0f}, {1, -0.5f, 0, 1.0f, 2, -1.0f}, {1, 0.5f, 0, 1.0f, 2, -1.0f},
};

TEST(MeshTables, CubeIsSixTexturedFacesInOrder) {
    for (int face = 0; face < 6; ++face) {
        const CubeFace& f = kCubeFaces[face];
        for (int i = 0; i < 6; ++i) {
            const int index = 6 * face + i;
            const Vertex vertex = vertexAt(cubeVertices, index);
            for (const float coordinate : vertex.position) {
                EXPECT_EQ(std::abs(coordinate), 0.5f) << "vertex " << index;
            }
            EXPECT_EQ(vertex.position[f.axis], f.side) << "vertex " << index;
            // Positions are +0.5 or -0.5, so the result is exactly 0 or 1. With a sign of -1, a
            // position of -0.5 gives 0.5 + 0.5 = 1.
            EXPECT_EQ(vertex.u, f.uSign * vertex.position[f.uAxis] + 0.5f) << "vertex " << index;
            EXPECT_EQ(vertex.v, f.vSign * vertex.position[f.vAxis] + 0.5f) << "vertex " << index;
        }
        expectTwoTrianglesCoverTheRectangle(cubeVertices, 6 * face, f.uAxis, f.vAxis);
    }
}

TEST(MeshTables, FloorIsARectangleWhoseTextureRepeatsTwice) {
    for (int index = 0; index < kFloorVertexCount; ++index) {
        const Vertex vertex = vertexAt(floorVertices, index);
        EXPECT_EQ(std::abs(vertex.position[0]), 5.0f) << "vertex " << index;
        EXPECT_EQ(vertex.position[1], -0.5f) << "vertex " << index;
        EXPECT_EQ(std::abs(vertex.position[2]), 75.0f) << "vertex " << index;
        // For x = -5 and 5 this gives u = 0 and 2; in the next check z = 75 and -75 give v = 0 and
        // 2. Each direction thus spans two repeats of the texture.
        EXPECT_EQ(vertex.u, (vertex.position[0] + 5.0f) / 5.0f) << "vertex " << index;
        EXPECT_EQ(vertex.v, (75.0f - vertex.position[2]) / 75.0f) << "vertex " << index;
    }
    expectTwoTrianglesCoverTheRectangle(floorVertices, 0, 0, 2);
}

// Where each cube stands, without a copy of the table: two rows 1.6 apart on the floor's level,
// a cube every 2 along -z from the origin. Which row each is in shows in the first scene's frames
// (the look tests), which draw the first two.
TEST(MeshTables, CubePositionsStandInTwoRowsTwoApartAlongTheFlight) {
    ASSERT_NE(cubePositions, nullptr);
    for (int i = 0; i < kCubePositionCount; ++i) {
        const Vec3& p = cubePositions[i];
        EXPECT_EQ(std::abs(p.x), 0.8f) << i;
        EXPECT_EQ(p.y, 0.0f) << i;
        EXPECT_EQ(p.z, -2.0f * static_cast<float>(i)) << i;
    }
}

// One mesh with the figures its tests expect. expectedBytes is written out separately from the
// sizeof value, as 36 * 20 = 720 for the cube and 6 * 20 = 120 for the floor, so a table that
// grows or shrinks is noticed.
struct MeshCase {
    const char* name;
    const float* table;
    GLsizeiptr tableBytes;
    GLint expectedBytes;
    GLsizei vertexCount;
    // Maps the mesh onto the middle half of the target, u running left to right and v bottom to
    // top: the cube as it is, the floor seen from above with -z up.
    float xScale;
    // Screen height comes from y for the cube and from z for the floor. There z = -75 times -1/150
    // gives 0.5, the upper edge of the middle half.
    float yScaleFromY;
    float yScaleFromZ;
    // Brings the texture coordinates into 0 to 1 so that a colour channel can hold them; the
    // floor's range of 0 to 2 is halved.
    float uvScale;
};

const MeshCase kMeshCases[] = {
    {"Cube", cubeVertices, sizeof cubeVertices, 720, kCubeVertexCount, 1.0f, 1.0f, 0.0f, 1.0f},
    {"Floor", floorVertices, sizeof floorVertices, 120, kFloorVertexCount, 0.1f, 0.0f,
     -1.0f / 150.0f, 0.5f},
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const MeshCase& c, std::ostream* out) { *out << c.name; }

// Creates a fresh mesh for each test and deletes it afterwards, so no test sees buffers altered by
// another.
class MeshTest : public GlTest, public ::testing::WithParamInterface<MeshCase> {
protected:
    void SetUp() override {
        // Both bindings are cleared first, so what the binding test finds afterwards was left by
        // createMesh and not by an earlier test.
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        createMesh(GetParam().table, GetParam().tableBytes, vao, vbo);
    }
    void TearDown() override {
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &vao);
        glDeleteBuffers(1, &vbo);
    }

    // Both start at 0, a name the GL delete calls ignore, so TearDown can run even if nothing was
    // created.
    GLuint vao = 0;
    GLuint vbo = 0;
};

TEST_P(MeshTest, BufferHoldsTheWholeTable) {
    const MeshCase& c = GetParam();
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    // Has to stop the test on a mismatch, because size also sets how many bytes of the table
    // memcmp reads below.
    ASSERT_EQ(size, c.expectedBytes);
    GLint usage = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
    EXPECT_EQ(usage, GL_STATIC_DRAW);
    std::vector<float> contents(static_cast<std::size_t>(size) / sizeof(float));
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, size, contents.data());
    EXPECT_EQ(std::memcmp(contents.data(), c.table, static_cast<std::size_t>(size)), 0);
}

TEST_P(MeshTest, LeavesNoVertexArrayBoundButItsBuffer) {
    // Starts at -1 so that a query that writes nothing cannot pass for an unbound vertex array.
    GLint vertexArray = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    EXPECT_EQ(vertexArray, 0);
    GLint arrayBuffer = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    // The array buffer binding is not part of the vertex array's state, so unbinding the vertex
    // array leaves it in place.
    EXPECT_EQ(arrayBuffer, static_cast<GLint>(vbo));
}

TEST_P(MeshTest, VertexArrayDescribesPositionAndTextureCoordinate) {
    const struct {
        GLuint location;
        GLint components;
        std::uintptr_t offset;
    } attributes[] = {{0, 3, 0}, {1, 2, 12}};

    // Attribute queries answer for the vertex array that is bound, and createMesh leaves none
    // bound.
    glBindVertexArray(vao);
    for (const auto& a : attributes) {
        auto query = [&](GLenum parameter) {
            GLint value = -1;
            glGetVertexAttribiv(a.location, parameter, &value);
            return value;
        };
        SCOPED_TRACE("location " + std::to_string(a.location));
        EXPECT_EQ(query(GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_TRUE);
        EXPECT_EQ(query(GL_VERTEX_ATTRIB_ARRAY_SIZE), a.components);
        EXPECT_EQ(query(GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_FLOAT);
        EXPECT_EQ(query(GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), GL_FALSE);
        EXPECT_EQ(query(GL_VERTEX_ATTRIB_ARRAY_STRIDE), 20);
        EXPECT_EQ(query(GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING), static_cast<GLint>(vbo));
        // With a buffer attached, GL reports the byte offset into it as a pointer. The texture
        // coordinate follows three floats, hence 3 * 4 = 12.
        void* pointer = nullptr;
        glGetVertexAttribPointerv(a.location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pointer), a.offset);
    }
    GLint thirdEnabled = -1;
    glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &thirdEnabled);
    EXPECT_EQ(thirdEnabled, GL_FALSE);
}

// Scales the mesh to its place on the target and passes the rescaled texture coordinate on, using
// the same attribute locations 0 and 1 that the layout test checks.
constexpr char kMeshVertexShader[] = R"(#version 330 core
layout (location = 0) in vec3 aPos;
layout (location = 1) in vec2 aTexCoord;
uniform mat4 transform;
uniform float uvScale;
out vec2 uv;
void main() {
    gl_Position = transform * vec4(aPos, 1.0);
    uv = aTexCoord * uvScale;
}
)";

// Writes u to red and v to green, so each pixel shows its interpolated texture coordinate. Alpha 1
// marks it as covered.
constexpr char kMeshFragmentShader[] = R"(#version 330 core
in vec2 uv;
out vec4 colour;
void main() {
    colour = vec4(uv, 0.0, 1.0);
}
)";

TEST_P(MeshTest, DrawCoversTheMiddleHalfWithItsTextureCoordinates) {
    const MeshCase& c = GetParam();
    ScratchFolder folder;
    const ShaderProgram program(folder.write("mesh.vs", kMeshVertexShader).c_str(),
                                folder.write("mesh.fs", kMeshFragmentShader).c_str());
    // Row 2 stays zero, so all vertices land at depth 0 and the mesh is flattened. The cube's
    // front and back faces then cover the same square with the same coordinates, and its side
    // faces collapse to lines.
    Mat4 transform;
    transform.at(0, 0) = c.xScale;
    transform.at(1, 1) = c.yScaleFromY;
    transform.at(1, 2) = c.yScaleFromZ;
    transform.at(3, 3) = 1.0f;

    constexpr int size = 64;
    OffscreenFramebuffer target(size, size);
    // Everything lies at the same depth and only the colour buffer is cleared, so a depth test
    // could reject fragments for reasons unrelated to the mesh.
    glDisable(GL_DEPTH_TEST);
    // Alpha 0 is the mark of an untouched pixel, against the 1 that the fragment shader writes.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    program.activate();
    program.setUniformMat4("transform", transform);
    program.setUniformFloat("uvScale", c.uvScale);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, c.vertexCount);
    glBindVertexArray(0);
    // A program still in use would only be flagged for deletion, so it is released first.
    glUseProgram(0);
    glDeleteProgram(program.programId);

    // Pixel centres 16..47 lie inside [-0.5, 0.5] in clip space, the others outside.
    const std::vector<Rgba> pixels = target.pixels();
    int wrong = 0;
    // Both loops end after five wrong pixels, which keeps a badly drawn mesh from reporting
    // thousands of failures.
    for (int y = 0; y < size && wrong < 5; ++y) {
        for (int x = 0; x < size && wrong < 5; ++x) {
            const Rgba p = pixels[static_cast<std::size_t>(y * size + x)];
            const bool inside = x >= 16 && x < 48 && y >= 16 && y < 48;
            // The covered square starts at pixel edge 16 and the centre of pixel x is x + 0.5,
            // which gives x - 15.5 over a width of 32. Pixel 16 expects 255 * 0.5 / 32, about 4,
            // and pixel 47 expects 251.
            const int u = static_cast<int>(std::lround(255.0 * (x - 15.5) / 32.0));
            const int v = static_cast<int>(std::lround(255.0 * (y - 15.5) / 32.0));
            const bool right =
                inside ? p.a == 255 && std::abs(p.r - u) <= 2 && std::abs(p.g - v) <= 2 : p.a == 0;
            if (!right) {
                ++wrong;
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") "
                              << (inside ? "inside" : "outside") << ": " << int{p.r} << ", "
                              << int{p.g} << ", " << int{p.b} << ", " << int{p.a};
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Meshes, MeshTest, ::testing::ValuesIn(kMeshCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
