// tessaloom-make-resources: writes the piece's three images and its song into the folder given
// as the only argument. Everything is computed here from fixed seeds, so the build produces the
// same bytes on every run and the project carries no binary assets: marble.jpg (the floor and
// the flight's cubes), container.jpg and awesomeface.png (the turning end cube), and
// song-150bpm.wav.
#include <stb_image_write.h>

#include <cstdio>
#include <string>

#include "image.h"
#include "song.h"
#include "synth.h"
#include "wav_writer.h"

namespace {

constexpr int kJpegQuality = 92;

bool writeJpeg(const std::string& path, const Image& image) {
    return stbi_write_jpg(path.c_str(), image.width, image.height, image.channels,
                          image.pixels.data(), kJpegQuality) != 0;
}

bool writePng(const std::string& path, const Image& image) {
    return stbi_write_png(path.c_str(), image.width, image.height, image.channels,
                          image.pixels.data(), image.width * image.channels) != 0;
}

bool report(bool written, const std::string& path) {
    if (!written)
        std::fprintf(stderr, "Could not write %s\n", path.c_str());
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    bool ok = report(writeJpeg(folder + "marble.jpg", makeMarble()), folder + "marble.jpg");
    ok = report(writeJpeg(folder + "container.jpg", makeCrate()), folder + "container.jpg") && ok;
    ok = report(writePng(folder + "awesomeface.png", makeFace()), folder + "awesomeface.png") && ok;
    ok = report(writeWav(folder + "song-150bpm.wav", renderSong(), kSongChannels, kSampleRate),
                folder + "song-150bpm.wav") &&
         ok;
    return ok ? 0 : 1;
}
