/*
 * Encodes small images with known pixels, loads them through loadTexture and checks the resulting
 * GL texture. One formula supplies both the pixels written to disk and those expected back, so
 * encoder, loader and upload are tested in one pass. Other tests draw with the texture to see its
 * channels as a shader does, feed the loader unreadable paths, and check which texture unit it
 * binds. The queries work on the texture bound to the active unit, so they rely on loadTexture
 * leaving its result bound.
 */
#include "render/texture.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/shader_program.h"
#include "scratch_files.h"
#include "support/gl_context.h"

namespace {

// Picks the encoder in writeImage and the pixel formula in sample.
enum class Encoding { Png8, Png16, Jpeg };

// One image to write and load. PNG is lossless and gets tolerance 0, while JPEG may shift a sample
// by up to 4.
struct ImageCase {
    const char* name;
    Encoding encoding;
    int width;
    int height;
    int channels;
    int tolerance;  // largest difference allowed per sample after decoding
};

// Rows of 1- and 3-channel images are 4-byte multiples only at widths that are multiples of 4;
// 2-channel rows only at even widths.
const ImageCase kImageCases[] = {
    {"Grey8Wide", Encoding::Png8, 8, 3, 1, 0},
    {"Grey5Wide", Encoding::Png8, 5, 3, 1, 0},
    {"GreyAlpha4Wide", Encoding::Png8, 4, 3, 2, 0},
    {"GreyAlpha3Wide", Encoding::Png8, 3, 4, 2, 0},
    {"Rgb4Wide", Encoding::Png8, 4, 3, 3, 0},
    {"Rgb7Wide", Encoding::Png8, 7, 5, 3, 0},
    {"Rgba5Wide", Encoding::Png8, 5, 3, 4, 0},
    {"Rgb16Bit3Wide", Encoding::Png16, 3, 4, 3, 0},
    {"GreyAlpha16Bit5Wide", Encoding::Png16, 5, 2, 2, 0},
    {"Rgba16Bit2Wide", Encoding::Png16, 2, 3, 4, 0},
    {"Jpeg16Wide", Encoding::Jpeg, 16, 8, 3, 4},
    {"Jpeg13Wide", Encoding::Jpeg, 13, 7, 3, 4},
};

void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.name; }

// Every row differs from its neighbours, so a skewed or flipped upload cannot go unnoticed. JPEG
// gets a gentle gradient instead, which survives its compression nearly unchanged.
std::uint8_t sample(const ImageCase& image, int x, int y, int c) {
    if (image.encoding == Encoding::Jpeg) {
        // Stays within a byte for the table's sizes: the largest value, in the 16 by 8 image, is
        // 30 + 90 + 70 + 50 = 240. Wrapping would put a sharp edge in the gradient.
        return static_cast<std::uint8_t>(30 + 6 * x + 10 * y + 25 * c);
    }
    // Wraps modulo 256 on purpose. Pixel (0,0) gives 17 in channel 0, its right neighbour 70 and
    // the pixel below it 118.
    return static_cast<std::uint8_t>((53 * x + 101 * y + 29 * c + 17) & 0xFF);
}

// Row 0 first, channels interleaved and no padding between rows. The encoders and the comparison
// both depend on this layout.
std::vector<std::uint8_t> sourcePixels(const ImageCase& image) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            for (int c = 0; c < image.channels; ++c) {
                pixels.push_back(sample(image, x, y, c));
            }
        }
    }
    return pixels;
}

// PNG stores its integers with the most significant byte first; 13 becomes the bytes 0, 0, 0, 13.
void appendBigEndian32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

// The CRC-32 that PNG requires, worked out bit by bit without a table.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // The cast stops a negative char from being sign-extended into the upper bits.
        crc ^= static_cast<std::uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            // The subtraction gives all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied just when a one is shifted out.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::string pngChunk(const std::string& type, const std::string& data) {
    std::string chunk;
    // The length counts the data alone, while the checksum below covers the type as well. An empty
    // chunk such as IEND therefore has length 0 but still carries a checksum.
    appendBigEndian32(chunk, static_cast<std::uint32_t>(data.size()));
    chunk += type + data;
    appendBigEndian32(chunk, crc32(type + data));
    return chunk;
}

// stb writes only 8-bit PNGs. This one stores 16-bit samples in uncompressed deflate blocks.
std::string png16(int width, int height, int channels, const std::vector<std::uint16_t>& samples) {
    // Index 0 is a filler, so channels must be 1 to 4.
    static const char colourTypes[] = {0, 0, 4, 2, 6};  // by channel count
    std::string header;
    appendBigEndian32(header, static_cast<std::uint32_t>(width));
    appendBigEndian32(header, static_cast<std::uint32_t>(height));
    // The braces make a string of five bytes: bit depth, colour type, compression, filter and
    // interlace. With width and height this gives the 13 bytes of an IHDR chunk.
    header += std::string{16, colourTypes[channels], 0, 0, 0};

    std::string raw;
    const std::size_t rowSamples = static_cast<std::size_t>(width * channels);
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // no filter
        for (std::size_t i = 0; i < rowSamples; ++i) {
            const std::uint16_t value = samples[static_cast<std::size_t>(y) * rowSamples + i];
            // 16-bit samples are stored with the high byte first.
            raw += static_cast<char>(value >> 8);
            raw += static_cast<char>(value & 0xFF);
        }
    }

    std::string zlib = "\x78\x01";
    // A stored deflate block keeps its length in 16 bits, so it can hold at most 65535 bytes.
    for (std::size_t start = 0; start < raw.size(); start += 65535) {
        const std::size_t length = std::min<std::size_t>(65535, raw.size() - start);
        // The flag 1 marks the last block, and the zero type bits mean stored data.
        zlib += static_cast<char>(start + length == raw.size() ? 1 : 0);
        zlib += static_cast<char>(length & 0xFF);
        zlib += static_cast<char>(length >> 8);
        // The length is followed by its complement. The 3 by 4 RGB image has 4 rows of 19 bytes,
        // 76 in all, so its block starts with 01 4C 00 B3 FF.
        zlib += static_cast<char>(~length & 0xFF);
        zlib += static_cast<char>((~length >> 8) & 0xFF);
        zlib += raw.substr(start, length);
    }
    // Adler-32 over the uncompressed bytes, filter bytes included, which closes a zlib stream.
    // Both sums stay below 65521, so each fits its 16-bit half.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const char byte : raw) {
        a = (a + static_cast<std::uint8_t>(byte)) % 65521u;
        b = (b + a) % 65521u;
    }
    appendBigEndian32(zlib, (b << 16) | a);

    // The signature is eight bytes long without the literal's terminating null. IHDR has to come
    // first and IEND last.
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", zlib) +
           pngChunk("IEND", "");
}

// Writes the image and returns its path. A failed stb write is reported with EXPECT, because
// ASSERT cannot be used in a function that returns a value.
std::string writeImage(const ScratchFolder& folder, const ImageCase& image) {
    const std::vector<std::uint8_t> pixels = sourcePixels(image);
    switch (image.encoding) {
    case Encoding::Png16: {
        // v * 257 narrows to v whether the decoder keeps the high byte or rounds.
        std::vector<std::uint16_t> wide(pixels.begin(), pixels.end());
        for (std::uint16_t& value : wide) {
            // Puts the same byte in both halves: 17 becomes 4369, or 0x1111. The largest sample,
            // 255, becomes 65535 and still fits.
            value = static_cast<std::uint16_t>(value * 257);
        }
        return folder.write("image16.png", png16(image.width, image.height, image.channels, wide));
    }
    case Encoding::Jpeg: {
        const std::string path = folder.file("image.jpg");
        EXPECT_NE(stbi_write_jpg(path.c_str(), image.width, image.height, image.channels,
                                 pixels.data(), 100),
                  0);
        return path;
    }
    case Encoding::Png8:
        break;
    }
    const std::string path = folder.file("image.png");
    // The last argument is the distance between rows in bytes, with no padding.
    EXPECT_NE(stbi_write_png(path.c_str(), image.width, image.height, image.channels, pixels.data(),
                             image.width * image.channels),
              0);
    return path;
}

// Indexed by channel count from 1 to 4; entry 0 is a filler.
GLenum readbackFormat(int channels) {
    static const GLenum formats[] = {0, GL_RED, GL_RG, GL_RGB, GL_RGBA};
    return formats[channels];
}

// Reports the binding of the active unit, so the caller selects the unit first.
GLint boundTexture() {
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return name;
}

GLint levelParameter(int level, GLenum parameter) {
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, parameter, &value);
    return value;
}

class TextureImageTest : public GlTest, public ::testing::WithParamInterface<ImageCase> {
protected:
    void SetUp() override {
        glActiveTexture(GL_TEXTURE0);
        const std::string path = writeImage(folder, GetParam());
        CoutCapture capture;
        texture = loadTexture(path.c_str());
        // A loader message means the load failed, and the assertion then keeps the test body from
        // running.
        ASSERT_EQ(capture.text(), "");
    }
    // Deleting the bound texture also resets the binding, and a name of 0 is ignored.
    void TearDown() override { glDeleteTextures(1, &texture); }

    ScratchFolder folder;
    GLuint texture = 0;
};

TEST_P(TextureImageTest, HoldsEverySourcePixelWithRowZeroAtTZero) {
    const ImageCase& image = GetParam();
    // The level queries and the read-back below act on the bound texture, so they mean nothing
    // unless it is the loaded one.
    ASSERT_EQ(boundTexture(), static_cast<GLint>(texture));
    ASSERT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), image.width);
    ASSERT_EQ(levelParameter(0, GL_TEXTURE_HEIGHT), image.height);
    // Ties the internal format to the channel count: a 3-channel image stored as GL_RGBA would
    // fail here.
    EXPECT_EQ(levelParameter(0, GL_TEXTURE_INTERNAL_FORMAT),
              static_cast<GLint>(readbackFormat(image.channels)));

    const std::vector<std::uint8_t> expected = sourcePixels(image);
    // One spare byte at the end shows whether GL wrote past the image.
    std::vector<std::uint8_t> texels(expected.size() + 1, 0xA5);
    // The default alignment of 4 would pad the rows. The 5 by 3 grey image needs 15 bytes, but GL
    // would start each row 8 bytes after the last and run past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, readbackFormat(image.channels), GL_UNSIGNED_BYTE,
                  texels.data());
    EXPECT_EQ(texels.back(), 0xA5);

    int mismatches = 0;
    // Stops after five mismatches, so that a wholly wrong image does not flood the report.
    for (std::size_t i = 0; i < expected.size() && mismatches < 5; ++i) {
        if (std::abs(texels[i] - expected[i]) > image.tolerance) {
            ++mismatches;
            // Turns the byte index back into a position. In the 7-wide RGB image, byte 25 lies in
            // pixel 8, which is (1, 1), channel 1.
            const std::size_t pixel = i / static_cast<std::size_t>(image.channels);
            ADD_FAILURE() << "pixel (" << pixel % static_cast<std::size_t>(image.width) << ", "
                          << pixel / static_cast<std::size_t>(image.width) << ") channel "
                          << i % static_cast<std::size_t>(image.channels) << ": texel "
                          << int{texels[i]} << ", source " << int{expected[i]};
        }
    }
}

// The alignment belongs to the context, not the texture, and the context is shared. A value left
// behind by the load would affect later uploads.
TEST_P(TextureImageTest, LeavesTheUnpackAlignmentAtItsDefault) {
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
}

TEST_P(TextureImageTest, HasAFullMipmapChainAndRepeatingTrilinearSampling) {
    const ImageCase& image = GetParam();
    int levels = 1;
    // Counts levels down to 1 by 1. A 7 by 5 image gives 7, 3 and 1 on its longer side, so 3
    // levels.
    while ((std::max(image.width, image.height) >> levels) > 0) {
        ++levels;
    }
    for (int level = 0; level < levels; ++level) {
        // The shorter side reaches 1 first and stays there: at level 4 a 16 by 8 image is 1 by 1,
        // although 8 >> 4 is 0.
        EXPECT_EQ(levelParameter(level, GL_TEXTURE_WIDTH), std::max(1, image.width >> level))
            << "level " << level;
        EXPECT_EQ(levelParameter(level, GL_TEXTURE_HEIGHT), std::max(1, image.height >> level))
            << "level " << level;
    }

    const struct {
        GLenum parameter;
        GLint value;
    } parameters[] = {
        {GL_TEXTURE_WRAP_S, GL_REPEAT},
        {GL_TEXTURE_WRAP_T, GL_REPEAT},
        {GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR},
        {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
    };
    for (const auto& p : parameters) {
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, p.parameter, &value);
        EXPECT_EQ(value, p.value) << "parameter 0x" << std::hex << p.parameter;
    }
}

INSTANTIATE_TEST_SUITE_P(Images, TextureImageTest, ::testing::ValuesIn(kImageCases),
                         [](const auto& test) { return std::string(test.param.name); });

struct ShadedCase {
    const char* name;
    int channels;
    std::uint8_t value[4];
    // A grey image fills just red, and GL supplies 0 for green and blue and 1 for alpha. Grey with
    // alpha is expected as grey in all three colours with its second channel in alpha, which takes
    // a texture swizzle.
    Rgba seen;
};

// What a shader reads from a one-colour image of each channel count.
const ShadedCase kShadedCases[] = {
    {"Grey", 1, {200}, {200, 0, 0, 255}},
    {"GreyAlpha", 2, {200, 90}, {200, 200, 200, 90}},
    {"Rgb", 3, {10, 20, 30}, {10, 20, 30, 255}},
    {"Rgba", 4, {10, 20, 30, 40}, {10, 20, 30, 40}},
};

void PrintTo(const ShadedCase& c, std::ostream* out) { *out << c.name; }

// Builds one triangle from the vertex number, with corners (-1,-1), (3,-1) and (-1,3). It covers
// the whole viewport and needs no vertex buffer.
constexpr char kSampleVertexShader[] = R"(#version 330 core
void main() {
    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";

constexpr char kSampleFragmentShader[] = R"(#version 330 core
uniform sampler2D image;
out vec4 colour;
void main() {
    colour = texture(image, vec2(0.5, 0.5));
}
)";

class TextureShadingTest : public GlTest, public ::testing::WithParamInterface<ShadedCase> {};

TEST_P(TextureShadingTest, ShaderSeesTheDocumentedChannels) {
    const ShadedCase& c = GetParam();
    ScratchFolder folder;
    // Three pixels wide, so the 1-, 2- and 3-channel rows are not 4-byte multiples.
    constexpr int width = 3;
    constexpr int height = 2;
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) {
        // Copies just the channels in use, leaving out the unused tail of the four-byte array.
        pixels.insert(pixels.end(), c.value, c.value + c.channels);
    }
    const std::string path = folder.file("flat.png");
    ASSERT_NE(
        stbi_write_png(path.c_str(), width, height, c.channels, pixels.data(), width * c.channels),
        0);

    const ShaderProgram program(folder.write("sample.vs", kSampleVertexShader).c_str(),
                                folder.write("sample.fs", kSampleFragmentShader).c_str());
    // The sampler uniform is set to 0 below, so the texture has to be bound on this unit.
    glActiveTexture(GL_TEXTURE0);
    GLuint texture = loadTexture(path.c_str());
    GLuint emptyVertexArray = 0;
    // A core profile refuses to draw without a vertex array bound, even when the shader reads no
    // attributes.
    glGenVertexArrays(1, &emptyVertexArray);
    {
        // The clear and the draw rely on this leaving its framebuffer bound. The scope destroys it
        // before the remaining GL objects are released.
        OffscreenFramebuffer target(4, 4);
        glDisable(GL_DEPTH_TEST);
        // All the expected colours have a nonzero alpha, so a draw that produced nothing cannot
        // pass.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        program.activate();
        program.setUniformInt("image", 0);
        glBindVertexArray(emptyVertexArray);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        const Rgba seen = target.pixel(2, 2);
        EXPECT_EQ(seen.r, c.seen.r);
        EXPECT_EQ(seen.g, c.seen.g);
        EXPECT_EQ(seen.b, c.seen.b);
        EXPECT_EQ(seen.a, c.seen.a);
    }
    // The context outlives the test, so its bindings are reset.
    glBindVertexArray(0);
    glUseProgram(0);
    glDeleteVertexArrays(1, &emptyVertexArray);
    glDeleteTextures(1, &texture);
    glDeleteProgram(program.programId);
}

INSTANTIATE_TEST_SUITE_P(Channels, TextureShadingTest, ::testing::ValuesIn(kShadedCases),
                         [](const auto& test) { return std::string(test.param.name); });

struct UnreadableCase {
    const char* name;
    // Says what stands at the path: nothing, a directory, or a file holding contents.
    enum class Kind { Missing, Folder, File } kind;
    // Must not be null for a File case, the one kind whose contents are written.
    const char* contents;  // of the file
};

const UnreadableCase kUnreadableFiles[] = {
    {"Missing", UnreadableCase::Kind::Missing, nullptr},
    {"Folder", UnreadableCase::Kind::Folder, nullptr},
    {"Empty", UnreadableCase::Kind::File, ""},
    {"NotAnImage", UnreadableCase::Kind::File, "this is not an image\n"},
};

std::string makeUnreadable(const ScratchFolder& folder, const UnreadableCase& c) {
    switch (c.kind) {
    case UnreadableCase::Kind::Missing:
        return folder.file("missing.png");
    case UnreadableCase::Kind::Folder:
        std::filesystem::create_directory(folder.file("folder.png"));
        return folder.file("folder.png");
    case UnreadableCase::Kind::File:
        break;
    }
    return folder.write("broken.png", c.contents);
}

void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.name; }

class TextureFailureTest : public GlTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(TextureFailureTest, PrintsThePathAndReturnsANameNeverBound) {
    const UnreadableCase& c = GetParam();
    ScratchFolder folder;
    const std::string path = makeUnreadable(folder, c);
    GLuint before = 0;
    glGenTextures(1, &before);
    glActiveTexture(GL_TEXTURE0);
    // With a real texture bound beforehand, the test can tell a binding left alone from one reset
    // to 0.
    glBindTexture(GL_TEXTURE_2D, before);

    GLuint texture = 0;
    std::string output;
    {
        CoutCapture capture;
        texture = loadTexture(path.c_str());
        output = capture.text();
    }

    // The path follows the word "path" with no space between.
    EXPECT_EQ(output, "Texture loading failed : path" + path + "\n");
    // A failed load still uses up a generated name, which the caller has to delete.
    EXPECT_NE(texture, 0u);
    EXPECT_NE(texture, before);
    // A generated name becomes a texture only when first bound.
    EXPECT_EQ(glIsTexture(texture), GL_FALSE);
    EXPECT_EQ(boundTexture(), static_cast<GLint>(before));
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    glDeleteTextures(1, &before);
}

INSTANTIATE_TEST_SUITE_P(Files, TextureFailureTest, ::testing::ValuesIn(kUnreadableFiles),
                         [](const auto& test) { return std::string(test.param.name); });

class TextureBindingTest : public GlTest {};

TEST_F(TextureBindingTest, LoadedTextureIsBoundOnTheActiveUnitOnly) {
    ScratchFolder folder;
    const std::uint8_t pixels[4 * 4 * 3] = {};
    const std::string path = folder.file("black.png");
    ASSERT_NE(stbi_write_png(path.c_str(), 4, 4, 3, pixels, 4 * 3), 0);
    glActiveTexture(GL_TEXTURE0);
    // Unit 0 starts out empty, so a texture found there later could only come from the load.
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE5);

    const GLuint texture = loadTexture(path.c_str());

    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE5);
    EXPECT_EQ(boundTexture(), static_cast<GLint>(texture));
    // Clears unit 5 before leaving it, so that later tests do not inherit the binding.
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(boundTexture(), 0);
    glDeleteTextures(1, &texture);
}

}  // namespace
