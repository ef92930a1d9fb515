// The end cube's shader draws plank joints, bolts and the face's rim over the places where the
// generator painted them; it declares the generator's layout figures itself, so each of them
// must match the generator's own.
#include "resources/end_cube_layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

namespace {

std::string readShader() {
    std::ifstream file(TESSALOOM_END_CUBE_SHADER);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The value of `const float name = 1.0;` or `const vec2 name = vec2(1.0);` in the shader.
std::optional<double> declaredValue(const std::string& shader, const std::string& name) {
    const std::regex declaration("const\\s+(float|vec2)\\s+" + name +
                                 "\\s*=\\s*(vec2\\s*\\(\\s*)?([0-9]+(\\.[0-9]*)?)\\s*\\)?\\s*;");
    std::smatch match;
    if (!std::regex_search(shader, match, declaration))
        return std::nullopt;
    return std::stod(match[3].str());
}

struct Figure {
    const char* shaderName;
    double generatorValue;
};

TEST(EndCubeLayout, TheShaderDeclaresTheGeneratorsFigures) {
    const std::string shader = readShader();
    ASSERT_FALSE(shader.empty()) << TESSALOOM_END_CUBE_SHADER;
    const Figure figures[] = {
        {"kTexels", kEndCubeTexels},        {"kFrame", kCrateFrame},
        {"kPlanks", kCratePlanks},          {"kBoltRadius", kCrateBoltRadius},
        {"kBoltInset", kCrateBoltInset},    {"kFaceCentre", kFaceCentre},
        {"kHeadRadius", kFaceRadius},       {"kRimWidth", kFaceRimWidth},
    };
    for (const Figure& figure : figures) {
        const std::optional<double> declared = declaredValue(shader, figure.shaderName);
        ASSERT_TRUE(declared.has_value()) << figure.shaderName << " is not declared with a number";
        EXPECT_EQ(*declared, figure.generatorValue) << figure.shaderName;
    }
}

}  // namespace
