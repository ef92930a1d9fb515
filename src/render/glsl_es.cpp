#include "render/glsl_es.h"

namespace {

constexpr const char* kDesktopVersionLine = "#version 330 core";
constexpr const char* kEsHeader =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "precision highp sampler2D;\n"
    "#line 2\n";

}  // namespace

std::string toGlslEs(const std::string& source) {
    const std::string::size_type lineEnd = source.find('\n');
    std::string firstLine = source.substr(0, lineEnd);
    if (!firstLine.empty() && firstLine.back() == '\r') {
        firstLine.pop_back();
    }
    if (firstLine != kDesktopVersionLine) {
        return source;
    }
    const std::string rest = lineEnd == std::string::npos ? std::string() : source.substr(lineEnd + 1);
    return kEsHeader + rest;
}
