// The browser build's load-time rewrite of our GLSL 3.30 core files into GLSL ES 3.00.
#include "render/glsl_es.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

const std::string kEsHeader =
    "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n#line 2\n";

// The name becomes the suffix of the test name, so it must be unique and made of letters and
// digits.
struct Case {
    const char* name;
    std::string source;
    std::string expected;
};

class GlslEsTest : public testing::TestWithParam<Case> {};

TEST_P(GlslEsTest, RewritesOnlyTheDesktopVersionLine) {
    // Whole strings are compared, so unrecognised input has to come back unchanged, byte for byte.
    EXPECT_EQ(toGlslEs(GetParam().source), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, GlslEsTest,
    testing::Values(
        Case{"CoreFile", "#version 330 core\nvoid main() {}\n", kEsHeader + "void main() {}\n"},
        Case{"WindowsLineEnd", "#version 330 core\r\nvoid main() {}\r\n", kEsHeader + "void main() {}\r\n"},
        Case{"VersionLineOnly", "#version 330 core", kEsHeader},
        Case{"Empty", "", ""},
        Case{"OtherVersion", "#version 410 core\nvoid main() {}\n", "#version 410 core\nvoid main() {}\n"},
        Case{"VersionNotFirst", "// x\n#version 330 core\n", "// x\n#version 330 core\n"},
        Case{"Garbage", "\x01\x02 not a shader", "\x01\x02 not a shader"},
        Case{"LaterLinesUntouched", "#version 330 core\n#version 330 core\nout vec4 c;\n",
             kEsHeader + "#version 330 core\nout vec4 c;\n"}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// Our four shader files as shipped: each starts with the line the rewrite looks for.
TEST(GlslEsFiles, EveryShaderFileStartsWithTheCoreVersionLine) {
    for (const char* file : {"shader.vs", "shader.fs", "endcube.vs", "endcube.fs"}) {
        const std::string path = std::string(TESSALOOM_SOURCE_RESOURCES) + "/" + file;
        // Binary mode keeps a carriage return visible, so a file saved with Windows line ends
        // fails the comparison on every platform.
        FILE* stream = std::fopen(path.c_str(), "rb");
        ASSERT_NE(stream, nullptr) << path;
        char line[64] = {};
        ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr) << path;
        std::fclose(stream);
        // fgets keeps the newline, so trailing blanks after the version fail too.
        EXPECT_STREQ(line, "#version 330 core\n") << path;
    }
}

}  // namespace
