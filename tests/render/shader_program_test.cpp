/*
 * Writes vertex and fragment sources to a scratch folder, builds a ShaderProgram from them and
 * compares what it prints with text assembled by giving GL the same sources directly. The helpers
 * compile and link on their own to obtain the driver's wording, so the expected output adapts to
 * the GL in use. Further tests pin the output's shape without that full comparison, then check
 * attached shaders, activation and uniforms on a program that built silently. All GL calls need
 * the current context that the GlTest base provides.
 */
#include "render/shader_program.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

#include "scratch_files.h"
#include "support/gl_context.h"

namespace {

// texCoord is the output that kFragmentSource reads, so the name and type must match for the pair
// to link. transform feeds gl_Position, which keeps it active for the read-back test.
constexpr std::string_view kVertexSource = R"(#version 330 core
layout (location = 0) in vec3 aPos;
layout (location = 1) in vec2 aTexCoord;
uniform mat4 transform;
out vec2 texCoord;
void main() {
    gl_Position = transform * vec4(aPos, 1.0);
    texCoord = aTexCoord;
}
)";

// Both uniforms feed the output colour. The linker may drop an unused uniform, and its location
// would then be -1 when the tests read it back.
constexpr std::string_view kFragmentSource = R"(#version 330 core
in vec2 texCoord;
out vec4 fragColor;
uniform int choice;
uniform float brightness;
void main() {
    fragColor = vec4(texCoord, float(choice), brightness);
}
)";

constexpr std::string_view kBrokenVertexSource = R"(#version 330 core
void main() {
    gl_Position = vec4(1.0)
}
)";

constexpr std::string_view kBrokenFragmentSource = R"(#version 330 core
out vec4 fragColor;
void main() {
    fragColor = vec4(1.0) +;
}
)";

// Every statement names an unknown variable, so the compiler has far more than 511 characters to
// say about it.
std::string fragmentWithLongLog() {
    // The opening is valid GLSL, so the errors come from the loop's lines. The number gives each
    // line its own unknown name, since a compiler may report a repeated name just once.
    std::string source =
        "#version 330 core\nout vec4 fragColor;\nvoid main() {\n    fragColor = vec4(0.0);\n";
    for (int i = 0; i < 40; ++i) {
        source += "    fragColor += vec4(undeclaredQuantityNumber" + std::to_string(i) + ");\n";
    }
    return source + "}\n";
}

// Shaders and programs have separate query functions in GL, so the caller must say which kind of
// object it passes.
std::string infoLogOf(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram) {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    // The length GL reports includes the terminating null, so the buffer has room for it.
    std::string log(static_cast<std::size_t>(length), '\0');
    if (isProgram) {
        glGetProgramInfoLog(object, length, nullptr, log.data());
    } else {
        glGetShaderInfoLog(object, length, nullptr, log.data());
    }
    // Drops the terminator and anything after it: a reported length of 6 for "error" leaves 5
    // characters. With a length of 0 the string is empty, find returns npos and the size stays 0.
    log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
    return log;
}

// Returns the shader whether or not it compiled, and the caller must delete it. The null length
// array makes GL read the text up to its terminating null, so an empty string is a valid, empty
// source.
GLuint compiled(GLenum stage, const std::string& source) {
    const GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// GL's own verdict on one stage: its whole log when the source does not compile.
std::optional<std::string> compileFailure(GLenum stage, const std::string& source) {
    const GLuint shader = compiled(stage, source);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // Stays nullopt when the stage compiles. A failure with an empty log still holds a value, so
    // callers can tell the two apart.
    std::optional<std::string> log;
    if (status == 0) {
        log = infoLogOf(shader, false);
    }
    glDeleteShader(shader);
    return log;
}

// Attaches both stages even if one did not compile. The link then fails as well, which is why a
// syntax error yields a link group after its compile group.
std::optional<std::string> linkFailure(const std::string& vertex, const std::string& fragment) {
    const GLuint vertexShader = compiled(GL_VERTEX_SHADER, vertex);
    const GLuint fragmentShader = compiled(GL_FRAGMENT_SHADER, fragment);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    std::optional<std::string> log;
    if (status == 0) {
        // The log belongs to the program object, so it has to be read before the deletion below.
        log = infoLogOf(program, true);
    }
    glDeleteProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    return log;
}

// A log as it comes out of a 512-byte buffer.
std::string cut(const std::string& log) { return log.substr(0, 511); }

// The lines the constructor owes us when GL is given these two source texts.
std::string expectedOutput(bool fileNotRead, const std::string& vertex,
                           const std::string& fragment) {
    // The groups are independent and their order is fixed: unread file, vertex, fragment, link.
    // One broken stage therefore adds its own group and the link group, while a good pair adds
    // nothing and gives an empty string.
    std::string out;
    if (fileNotRead) {
        out += "ERROR::SHADER::FILE_NOT_READ\n";
    }
    if (const auto log = compileFailure(GL_VERTEX_SHADER, vertex)) {
        out += "ERROR::SHADER::VERTEX::COMPILATION_FAILED\n" + cut(*log) + "\n";
    }
    if (const auto log = compileFailure(GL_FRAGMENT_SHADER, fragment)) {
        out += "ERROR::SHADER::FRAGMENT::COMPILATION_FAILED\n" + cut(*log) + "\n";
    }
    if (const auto log = linkFailure(vertex, fragment)) {
        // Unlike the compile headings, this one has no newline before the log.
        out += "linking failed" + cut(*log) + "\n";
    }
    return out;
}

// Tells whether a file has been opened since the watch began.
class OpenWatch {
public:
    // Create the watch after the file is written, because writing opens the file too and would be
    // counted. The non-blocking flag lets opened() return at once when nothing has happened.
    // ASSERT macros return from the function and cannot be used in a constructor, hence EXPECT.
    explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        EXPECT_GE(inotify_add_watch(fd_, path.c_str(), IN_OPEN), 0) << path;
    }
    ~OpenWatch() { close(fd_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // Reading consumes the queued events, so a second call reports just the opens since the first.
    bool opened() const {
        alignas(inotify_event) char events[4096];
        // With no event queued the non-blocking read returns -1, which counts as not opened. The
        // events themselves are not examined, because the watch asks for opens of one file.
        return read(fd_, events, sizeof events) > 0;
    }

private:
    int fd_;
};

// One row of the table: what to put on disk and what the constructor should do with it.
struct ShaderFilesCase {
    const char* name;
    std::optional<std::string> vertexFile;  // nullopt: no such file
    std::optional<std::string> fragmentFile;
    // Also makes the test expect GL's answer to two empty sources instead of the file contents.
    bool fileNotRead;
    bool fragmentOpened;  // only looked at when the fragment file exists
};

// An empty file counts as read, so just the missing files set fileNotRead. A missing vertex file
// must also keep the existing fragment file from being opened.
const ShaderFilesCase kShaderFilesCases[] = {
    {"ReadablePair", std::string(kVertexSource), std::string(kFragmentSource), false, true},
    {"MissingVertexFile", std::nullopt, std::string(kFragmentSource), true, false},
    {"MissingFragmentFile", std::string(kVertexSource), std::nullopt, true, false},
    {"EmptyVertexFile", std::string(), std::string(kFragmentSource), false, true},
    {"EmptyFragmentFile", std::string(kVertexSource), std::string(), false, true},
    {"VertexSyntaxError", std::string(kBrokenVertexSource), std::string(kFragmentSource), false,
     true},
    {"FragmentSyntaxError", std::string(kVertexSource), std::string(kBrokenFragmentSource), false,
     true},
    {"FragmentLogLongerThanTheBuffer", std::string(kVertexSource), fragmentWithLongLog(), false,
     true},
};

// googletest calls this to show a case by its name instead of dumping the struct's bytes.
void PrintTo(const ShaderFilesCase& c, std::ostream* out) { *out << c.name; }

class ShaderProgramFilesTest : public GlTest,
                               public ::testing::WithParamInterface<ShaderFilesCase> {
protected:
    ScratchFolder folder;
};

TEST_P(ShaderProgramFilesTest, PrintsExactlyWhatWentWrongInOrderAndStillYieldsAProgram) {
    const ShaderFilesCase& c = GetParam();
    // file() builds a path without creating anything, which is how the missing case gets a name
    // that does not exist.
    const std::string vertexPath =
        c.vertexFile ? folder.write("shader.vs", *c.vertexFile) : folder.file("missing.vs");
    const std::string fragmentPath =
        c.fragmentFile ? folder.write("shader.fs", *c.fragmentFile) : folder.file("missing.fs");
    // Optional because a watch cannot be placed on a path that does not exist.
    std::optional<OpenWatch> fragmentWatch;
    if (c.fragmentFile) {
        fragmentWatch.emplace(fragmentPath);
    }

    std::string output;
    GLuint program = 0;
    {
        // The scope gives std::cout back before the checks run, so the text is copied out first.
        CoutCapture capture;
        // Keeps just the id of a temporary object; the program must survive that object for the
        // check below, and the test deletes it at the end.
        program = ShaderProgram(vertexPath.c_str(), fragmentPath.c_str()).programId;
        output = capture.text();
    }

    // After a file failure neither text reaches GL, not even one that was read.
    const std::string vertexUsed = c.fileNotRead ? std::string() : c.vertexFile.value_or("");
    const std::string fragmentUsed = c.fileNotRead ? std::string() : c.fragmentFile.value_or("");
    if (c.fileNotRead) {
        // Only meaningful if GL would answer differently had the readable text been used.
        ASSERT_NE(expectedOutput(true, "", ""),
                  expectedOutput(true, c.vertexFile.value_or(""), c.fragmentFile.value_or("")));
    }
    EXPECT_EQ(output, expectedOutput(c.fileNotRead, vertexUsed, fragmentUsed));
    // Holds for the failing cases too: a program that did not link is still a program object.
    EXPECT_EQ(glIsProgram(program), GL_TRUE);
    if (fragmentWatch) {
        EXPECT_EQ(fragmentWatch->opened(), c.fragmentOpened);
    }
    glDeleteProgram(program);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShaderProgramFilesTest, ::testing::ValuesIn(kShaderFilesCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The table above compares with what GL says of the same texts; these pin the shape of the output
// without leaning on that comparison.
class ShaderProgramOutputTest : public GlTest {
protected:
    std::string build(const std::string& vertex, const std::string& fragment) {
        const std::string vertexPath = folder.write("shader.vs", vertex);
        const std::string fragmentPath = folder.write("shader.fs", fragment);
        CoutCapture capture;
        // The program is built and deleted before text() is read, so the returned string holds all
        // that the constructor printed.
        glDeleteProgram(ShaderProgram(vertexPath.c_str(), fragmentPath.c_str()).programId);
        return capture.text();
    }

    ScratchFolder folder;
};

TEST_F(ShaderProgramOutputTest, FragmentSyntaxErrorGivesTheFragmentGroupThenTheLinkGroup) {
    const std::string output =
        build(std::string(kVertexSource), std::string(kBrokenFragmentSource));
    const std::string header = "ERROR::SHADER::FRAGMENT::COMPILATION_FAILED\n";
    // A reverse search from position 0 can match just at the start, so this is a prefix check.
    ASSERT_EQ(output.rfind(header, 0), 0u) << output;
    EXPECT_EQ(output.find("VERTEX"), std::string::npos) << output;
    const std::size_t link = output.find("\nlinking failed");
    ASSERT_NE(link, std::string::npos) << output;
    // Takes what lies between the heading and the newline before the link group. A newline that
    // ends the log itself stays in, as in the log it is compared with. That log is not cut, so it
    // has to fit in 511 characters.
    const std::string fragmentLog = output.substr(header.size(), link - header.size());
    EXPECT_EQ(fragmentLog, *compileFailure(GL_FRAGMENT_SHADER, std::string(kBrokenFragmentSource)));
    EXPECT_EQ(output.back(), '\n');
}

TEST_F(ShaderProgramOutputTest, LongLogIsCutTo511Characters) {
    const std::string source = fragmentWithLongLog();
    // If the source compiled after all, the empty string fails the size check below instead of an
    // empty optional being dereferenced.
    const std::string fullLog = compileFailure(GL_FRAGMENT_SHADER, source).value_or("");
    ASSERT_GT(fullLog.size(), 511u);
    const std::string output = build(std::string(kVertexSource), source);
    // The link heading must follow right after character 511 and one newline, so a single
    // character more or less breaks the match.
    const std::string group = "ERROR::SHADER::FRAGMENT::COMPILATION_FAILED\n" +
                              fullLog.substr(0, 511) + "\nlinking failed";
    EXPECT_EQ(output.rfind(group, 0), 0u) << output;
}

class ShaderProgramUniformTest : public GlTest {
protected:
    void SetUp() override {
        const std::string vertexPath = folder.write("shader.vs", kVertexSource);
        const std::string fragmentPath = folder.write("shader.fs", kFragmentSource);
        CoutCapture capture;
        // Built here rather than with the fixture because the files must exist first.
        program.emplace(vertexPath.c_str(), fragmentPath.c_str());
        // Silence means that both stages compiled and the program linked, which the uniform tests
        // depend on.
        ASSERT_EQ(capture.text(), "");
    }
    void TearDown() override {
        // GL only marks a program for deletion while it is current, so it is released first.
        glUseProgram(0);
        glDeleteProgram(program->programId);
    }

    GLint location(const char* name) const {
        return glGetUniformLocation(program->programId, name);
    }

    ScratchFolder folder;
    std::optional<ShaderProgram> program;
};

TEST_F(ShaderProgramUniformTest, LinksAndLetsGoOfItsShaders) {
    GLint linked = 0;
    glGetProgramiv(program->programId, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);

    // Room for four, so an unexpected extra attachment would show up in the count.
    GLuint shaders[4] = {};
    GLsizei count = 0;
    glGetAttachedShaders(program->programId, 4, &count, shaders);
    ASSERT_EQ(count, 2);
    for (int i = 0; i < count; ++i) {
        GLint deleted = GL_FALSE;
        glGetShaderiv(shaders[i], GL_DELETE_STATUS, &deleted);
        // A deleted shader lives on while it is attached, with its delete status set. Seeing that
        // flag proves the constructor gave up its own hold.
        EXPECT_EQ(deleted, GL_TRUE) << "shader " << shaders[i];
    }
}

TEST_F(ShaderProgramUniformTest, ActivateMakesItCurrent) {
    // Clears the current program so that the check cannot pass on a leftover binding.
    glUseProgram(0);
    program->activate();
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), program->programId);
}

TEST_F(ShaderProgramUniformTest, SettersReachTheProgramAndReadBack) {
    // The glUniform calls write to the current program, while the read-back below names the
    // program by id.
    program->activate();
    program->setUniformInt("choice", -7);
    program->setUniformFloat("brightness", 0.375f);
    Mat4 matrix;
    for (int i = 0; i < 16; ++i) {
        // Gives sixteen distinct values from 0.5 to 8.0, all exact in binary. A transposed upload
        // would swap element 1 (1.0) with element 4 (2.5).
        matrix.elements[i] = static_cast<float>(i + 1) * 0.5f;
    }
    program->setUniformMat4("transform", matrix);

    GLint choice = 0;
    glGetUniformiv(program->programId, location("choice"), &choice);
    EXPECT_EQ(choice, -7);
    GLfloat brightness = 0.0f;
    glGetUniformfv(program->programId, location("brightness"), &brightness);
    EXPECT_EQ(brightness, 0.375f);
    // Read back in GL's column-major order: equal element by element means no transpose.
    GLfloat transform[16] = {};
    glGetUniformfv(program->programId, location("transform"), transform);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(transform[i], matrix.elements[i]) << "element " << i;
    }
}

TEST_F(ShaderProgramUniformTest, UnknownNameIsIgnoredSilently) {
    program->activate();
    // Each call returns and clears one error flag, so the loop runs until none is left over from
    // earlier calls.
    while (glGetError() != GL_NO_ERROR) {
    }
    CoutCapture capture;
    program->setUniformInt("noSuchUniform", 3);
    program->setUniformFloat("noSuchUniform", 3.0f);
    program->setUniformMat4("noSuchUniform", Mat4{});
    // GL reports location -1 for an unknown name and ignores a value set there without raising an
    // error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(capture.text(), "");
}

}  // namespace
