/*
 * Names a capture's numbered frames and repacks a bottom-up RGBA frame as top-down RGB, encoded
 * through a PendingFile so that the final name appears only after a successful write.
 */
#include "capture/png_frame.h"

#include "capture/pending_file.h"

#include <stb_image_write.h>

#include <cstdio>
#include <vector>

std::string framePngPath(const std::string& folder, std::int64_t index) {
    char name[32];
    // Five digits are a minimum: 7 gives frame-00007.png, 100000 gives frame-100000.png.
    std::snprintf(name, sizeof name, "frame-%05lld.png", static_cast<long long>(index));
    return folder + "/" + name;
}

bool writeFramePng(const std::string& path, const Frame& frame) {
    const auto width = static_cast<std::size_t>(frame.width);
    const auto height = static_cast<std::size_t>(frame.height);
    std::vector<std::uint8_t> rgb(width * height * 3);
    for (std::size_t row = 0; row < height; ++row) {
        // In a 1080-row frame, output row 0 reads source row 1079.
        const std::uint8_t* source = frame.pixels + (height - 1 - row) * width * 4;
        std::uint8_t* target = rgb.data() + row * width * 3;
        for (std::size_t x = 0; x < width; ++x) {
            target[3 * x] = source[4 * x];
            target[3 * x + 1] = source[4 * x + 1];
            target[3 * x + 2] = source[4 * x + 2];
        }
    }
    // Its destructor removes the temporary file if encoding or renaming fails.
    PendingFile file(path);
    return stbi_write_png(file.temporaryPath().c_str(), frame.width, frame.height, 3, rgb.data(),
                          frame.width * 3) != 0 &&
           file.commit();
}
