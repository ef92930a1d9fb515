// Checks the images and the song that the resource generator writes for the piece: formats and
// sizes the loaders rely on, the properties the scenes show (a seamless floor, a face with a
// transparent surround), the song's levels and tempo, and that the build is reproducible.
#include <gtest/gtest.h>
#include <miniaudio.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path kResources = TESSALOOM_RESOURCE_DIR;
constexpr int kRate = 44100;

// A failed load shows as an empty pixels vector. Samples lie interleaved by channel, top row
// first, with no padding between rows.
struct DecodedImage {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
    // No bounds check: the caller keeps x, y and channel in range. In a 512-wide, 4-channel image
    // at(1, 2, 3) reads index (2 * 512 + 1) * 4 + 3 = 4103.
    int at(int x, int y, int channel) const {
        return pixels[(static_cast<size_t>(y) * width + x) * channels + channel];
    }
    // Rec. 601 luma of an RGB pixel, 0..255.
    double luma(int x, int y) const {
        return 0.299 * at(x, y, 0) + 0.587 * at(x, y, 1) + 0.114 * at(x, y, 2);
    }
};

DecodedImage decode(const fs::path& path) {
    DecodedImage image;
    // The final 0 asks for the file's own channel count, so the data holds exactly image.channels
    // samples per pixel and the copy below has the right length.
    stbi_uc* data = stbi_load(path.c_str(), &image.width, &image.height, &image.channels, 0);
    if (data != nullptr) {
        image.pixels.assign(data, data + image.width * image.height * image.channels);
        stbi_image_free(data);
    }
    return image;
}

struct ImageCase {
    const char* file;
    int width, height, channels;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ImageCase; without it a failure would print the struct's raw bytes.
void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << c.file;
}

class GeneratedImage : public testing::TestWithParam<ImageCase> {};

TEST_P(GeneratedImage, DecodesToItsSizeAndChannelCount) {
    const ImageCase& c = GetParam();
    DecodedImage image = decode(kResources / c.file);
    ASSERT_FALSE(image.pixels.empty()) << c.file << ": " << stbi_failure_reason();
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.channels, c.channels);
    // Rows of 3-channel images are the ones at risk: 512 * 3 = 1536 divides by 4, while a width of
    // 510 would give 1530 and leave 2 over.
    EXPECT_EQ(image.width * image.channels % 4, 0) << "rows must suit GL's 4-byte unpack alignment";
}

INSTANTIATE_TEST_SUITE_P(Resources, GeneratedImage,
                         testing::Values(ImageCase{"marble.jpg", 1024, 1024, 3},
                                         ImageCase{"container.jpg", 512, 512, 3},
                                         ImageCase{"awesomeface.png", 512, 512, 4}),
                         [](const testing::TestParamInfo<ImageCase>& param) {
                             // Test names may hold only letters, digits and underscores, so the
                             // extension with its dot is dropped: marble.jpg becomes marble.
                             return fs::path(param.param.file).stem().string();
                         });

// Mean absolute luma step between row (or column) a and b.
double lineStep(const DecodedImage& image, int a, int b, bool rows) {
    double sum = 0.0;
    const int length = rows ? image.width : image.height;
    for (int i = 0; i < length; ++i) {
        sum += rows ? std::fabs(image.luma(i, a) - image.luma(i, b))
                    : std::fabs(image.luma(a, i) - image.luma(b, i));
    }
    return sum / length;
}

TEST(Marble, WrapsWithoutASeamInBothDirections) {
    DecodedImage marble = decode(kResources / "marble.jpg");
    ASSERT_EQ(marble.channels, 3);
    for (bool rows : {true, false}) {
        const int count = rows ? marble.height : marble.width;
        double inside = 0.0;
        for (int i = 0; i + 1 < count; ++i)
            inside += lineStep(marble, i, i + 1, rows);
        // There are count - 1 neighbouring pairs among count lines. The wrap pair may then step up
        // to twice their mean plus 0.5: a mean of 1.5 allows anything below 3.5.
        inside /= count - 1;
        // Across the wrap the image must continue like it does between neighbours inside.
        EXPECT_LT(lineStep(marble, count - 1, 0, rows), 2.0 * inside + 0.5)
            << (rows ? "top and bottom" : "left and right") << " edges do not meet";
    }
}

TEST(Marble, IsLightStoneWithDarkVeins) {
    DecodedImage marble = decode(kResources / "marble.jpg");
    ASSERT_EQ(marble.channels, 3);
    double sum = 0.0, darkest = 255.0, maxTint = 0.0;
    for (int y = 0; y < marble.height; ++y) {
        for (int x = 0; x < marble.width; ++x) {
            double l = marble.luma(x, y);
            sum += l;
            darkest = std::min(darkest, l);
            int r = marble.at(x, y, 0), g = marble.at(x, y, 1), b = marble.at(x, y, 2);
            maxTint =
                std::max(maxTint, static_cast<double>(std::max({r, g, b}) - std::min({r, g, b})));
        }
    }
    EXPECT_GT(sum / (marble.width * marble.height), 190.0);
    EXPECT_LT(darkest, 110.0);
    EXPECT_LT(maxTint, 40.0) << "marble should be nearly grey";
}

TEST(Face, IsOpaqueInTheMiddleOnATransparentGroundWithSoftEdges) {
    DecodedImage face = decode(kResources / "awesomeface.png");
    ASSERT_EQ(face.channels, 4);
    const int last = face.width - 1;
    for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}}) {
        EXPECT_EQ(face.at(x, y, 3), 0) << "corner " << x << "," << y;
    }
    EXPECT_EQ(face.at(face.width / 2, face.height / 2, 3), 255);
    int partial = 0;
    for (int y = 0; y < face.height; ++y) {
        for (int x = 0; x < face.width; ++x)
            partial += face.at(x, y, 3) > 0 && face.at(x, y, 3) < 255;
    }
    // The rim of a disc this size is about 1500 pixels long; an aliased edge would have none.
    EXPECT_GT(partial, 500);
}

// Stays at its defaults when the file can't be opened, and frames() then returns 0 instead of
// dividing by zero.
struct Song {
    ma_format format = ma_format_unknown;
    ma_uint32 channels = 0, sampleRate = 0;
    std::vector<int16_t> samples;  // interleaved
    size_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

Song decodeSong() {
    Song song;
    ma_decoder decoder;
    // Without a config the decoder keeps the file's own format, channel count and rate, so the
    // tests see what was written and not a conversion.
    if (ma_decoder_init_file((kResources / "song-150bpm.wav").c_str(), nullptr, &decoder) !=
        MA_SUCCESS) {
        return song;
    }
    song.format = decoder.outputFormat;
    song.channels = decoder.outputChannels;
    song.sampleRate = decoder.outputSampleRate;
    // The chunk is typed for 16-bit samples, so another format is left unread and shows up as a
    // wrong format with no samples.
    if (song.format == ma_format_s16) {
        std::vector<int16_t> chunk(4096 * song.channels);
        ma_uint64 read = 0;
        while (ma_decoder_read_pcm_frames(&decoder, chunk.data(), 4096, &read) == MA_SUCCESS &&
               read > 0) {
            // The last chunk is usually short, so only the frames read are copied; the rest of the
            // buffer still holds older samples.
            song.samples.insert(song.samples.end(), chunk.begin(),
                                chunk.begin() + read * song.channels);
        }
    }
    ma_decoder_uninit(&decoder);
    return song;
}

class SongFile : public testing::Test {
protected:
    static void SetUpTestSuite() { song = new Song(decodeSong()); }
    static void TearDownTestSuite() { delete song; }
    static Song* song;
};
Song* SongFile::song = nullptr;

TEST_F(SongFile, Is44kStereo16BitAndOutlastsTheScenes) {
    EXPECT_EQ(song->format, ma_format_s16);
    EXPECT_EQ(song->channels, 2u);
    EXPECT_EQ(song->sampleRate, static_cast<ma_uint32>(kRate));
    EXPECT_GE(song->frames(), static_cast<size_t>(64 * kRate));
}

TEST_F(SongFile, StaysBelowMinusOneDbfsWithoutDcAndFadesOut) {
    ASSERT_EQ(song->channels, 2u);
    // -1 dB is a factor of about 0.891, so the ceiling lies near 29204 of 32768.
    const double ceiling = 32768.0 * std::pow(10.0, -1.0 / 20.0);
    for (size_t channel = 0; channel < 2; ++channel) {
        double sum = 0.0, peak = 0.0;
        for (size_t i = channel; i < song->samples.size(); i += 2) {
            sum += song->samples[i];
            peak = std::max(peak, std::fabs(static_cast<double>(song->samples[i])));
        }
        EXPECT_LE(peak, ceiling) << "channel " << channel;
        EXPECT_LT(std::fabs(sum / song->frames()), 0.001 * 32768.0) << "DC in channel " << channel;
    }
    // An ending, not a cut: the last tenth of a second is all but silent.
    const size_t tail = kRate / 10 * 2;
    int tailPeak = 0;
    for (size_t i = song->samples.size() - tail; i < song->samples.size(); ++i) {
        tailPeak = std::max(tailPeak, std::abs(static_cast<int>(song->samples[i])));
    }
    EXPECT_LT(tailPeak, 100);
}

// Onset strength in 10 ms hops: the rise of log energy from one hop to the next.
std::vector<double> onsetStrength(const Song& song) {
    // 441 frames at 44.1 kHz. The mono sum below reads two samples a frame, so callers must first
    // assert a stereo song.
    const size_t hop = kRate / 100;
    std::vector<double> logEnergy;
    for (size_t start = 0; start + hop <= song.frames(); start += hop) {
        // Starting at 1 makes digital silence log to 0 rather than minus infinity.
        double energy = 1.0;
        for (size_t i = start; i < start + hop; ++i) {
            double mono = song.samples[2 * i] + song.samples[2 * i + 1];
            energy += mono * mono;
        }
        logEnergy.push_back(std::log(energy));
    }
    std::vector<double> strength(logEnergy.size(), 0.0);
    for (size_t i = 1; i < logEnergy.size(); ++i) {
        // Only rises count: a decaying note would otherwise cancel the onsets. The first hop has
        // no predecessor and keeps 0.
        strength[i] = std::max(0.0, logEnergy[i] - logEnergy[i - 1]);
    }
    return strength;
}

TEST_F(SongFile, OnsetsFollowABeatEveryFourTenthsOfASecondFromTheStart) {
    ASSERT_EQ(song->channels, 2u);
    const std::vector<double> strength = onsetStrength(*song);
    // The strongest periodicity between 100 and 240 beats per minute is the beat itself.
    size_t bestLag = 0;
    // Lags are in 10 ms hops: 25 is 240 beats per minute and 60 is 100. The range leaves out 20
    // and 80, half and twice the expected 40, which could score well too. Starting below zero lets
    // the first lag win even on a silent song, and a tie keeps the shorter lag.
    double best = -1.0;
    for (size_t lag = 25; lag <= 60; ++lag) {
        double sum = 0.0;
        for (size_t i = lag; i < strength.size(); ++i)
            sum += strength[i] * strength[i - lag];
        if (sum > best) {
            best = sum;
            bestLag = lag;
        }
    }
    EXPECT_EQ(bestLag, 40u) << "beat period " << bestLag * 10 << " ms";

    // Folded onto one beat, the onsets pile up at the grid lines, not between them; a tempo
    // even slightly off would smear them over the whole beat.
    std::vector<double> folded(40, 0.0);
    for (size_t i = 0; i < strength.size(); ++i)
        folded[i % 40] += strength[i];
    size_t peak = std::max_element(folded.begin(), folded.end()) - folded.begin();
    // Bin 1 is allowed because an attack that straddles a hop boundary may show its greatest rise
    // one hop late.
    EXPECT_LE(peak, 1u) << "onsets peak " << peak * 10 << " ms after the beat";
    std::vector<double> sorted = folded;
    std::sort(sorted.begin(), sorted.end());
    // sorted[20] is the upper median of the 40 bins, a level that a few tall bins hardly move.
    EXPECT_GT(folded[peak], 2.0 * sorted[20]);
}

TEST_F(SongFile, KeepsASteadyLoudnessThroughTheScenes) {
    ASSERT_EQ(song->channels, 2u);
    // 3.2 s windows from the end of the intro to the end of the scenes, in dB.
    std::vector<double> levels;
    // 141120 frames, or eight beats of 0.4 s, so each window spans whole beats. From 8 s, 13
    // windows fit and the last ends at 49.6 s; a partial one is not measured.
    const size_t window = 32 * kRate / 10;
    for (size_t start = 8 * kRate; start + window <= 52 * static_cast<size_t>(kRate);
         start += window) {
        double sum = 0.0;
        for (size_t i = 2 * start; i < 2 * (start + window); ++i) {
            sum += static_cast<double>(song->samples[i]) * song->samples[i];
        }
        // A window holds 2 * window samples, so this is mean power; the added 1 keeps the
        // logarithm finite on silence.
        levels.push_back(10.0 * std::log10(sum / (2 * window) + 1.0));
    }
    ASSERT_FALSE(levels.empty());
    auto [quietest, loudest] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_LT(*loudest - *quietest, 6.0);
}

// Binary mode keeps bytes untranslated. A file that can't be opened yields an empty string, which
// the generator test rejects.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Generator, WritesTheSameBytesOnEveryRun) {
    // The process id keeps test processes that run at the same time out of each other's folders.
    const fs::path base =
        fs::temp_directory_path() / ("tessaloom-resources-" + std::to_string(::getpid()));
    const fs::path runs[2] = {base / "a", base / "b"};
    for (const fs::path& dir : runs) {
        fs::create_directories(dir);
        const std::string command =
            std::string("\"") + TESSALOOM_MAKE_RESOURCES + "\" \"" + dir.string() + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    for (const char* file : {"marble.jpg", "container.jpg", "awesomeface.png", "song-150bpm.wav"}) {
        std::string first = slurp(runs[0] / file);
        EXPECT_FALSE(first.empty()) << file;
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both files' contents on a
        // mismatch.
        EXPECT_TRUE(first == slurp(runs[1] / file)) << file << " differs between runs";
    }
    fs::remove_all(base);
}

}  // namespace
