/*
 * Turns the command line into options one argument at a time and stops at the first error. The
 * helpers hand back a message, where an empty string means success. Each value is checked alone as
 * it is read; rules that involve several options wait until the loop is done, so the order of the
 * options does not matter. A repeated option overwrites its earlier value.
 */
#include "capture/capture_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

constexpr const char* kDefaultVideoPath = "tessaloom.mp4";
// These limits and the preset names are also spelled out in the error messages, and some in the
// usage text, so change them together.
constexpr int kMaxFps = 240;
constexpr int kMinSide = 16;
constexpr int kMaxSide = 8192;
constexpr std::string_view kPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                         "medium",    "slow",      "slower",   "veryslow"};

// Accepts plain decimal digits filling the whole text: "60" gives 60, while "60x", "+60" and ""
// give nothing. The first character is checked by hand because strtol itself would take a sign or
// skip a space.
std::optional<long> wholeNumber(std::string_view text) {
    const std::string copy(text);
    if (copy.empty() || copy.front() == '+' || copy.front() == '-' || copy.front() == ' ') {
        return std::nullopt;
    }
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would otherwise reject a
    // good number.
    errno = 0;
    const long value = std::strtol(copy.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

// Fractions and exponents pass, so "1e3" is 1000. strtod also reads "inf" and "nan", which the
// finite check turns away; 86400 is the largest time accepted.
std::optional<double> seconds(std::string_view text) {
    const std::string copy(text);
    if (copy.empty() || copy.front() == ' ') {
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < 0.0 || value > 86400.0) {
        return std::nullopt;
    }
    return value;
}

// Splits at the first x: "1280x720" gives 1280 and 720, while "1280x720x2" fails because "720x2"
// is no whole number. The options change only when both sides pass, and the range check comes
// before the narrowing to int.
std::string parseSize(std::string_view text, CaptureOptions& options) {
    const std::size_t x = text.find('x');
    const std::string bad = "--size wants WIDTHxHEIGHT, two even numbers from 16 to 8192, not '" +
                            std::string(text) + "'";
    if (x == std::string_view::npos) {
        return bad;
    }
    const auto width = wholeNumber(text.substr(0, x));
    const auto height = wholeNumber(text.substr(x + 1));
    if (!width || !height || *width < kMinSide || *height < kMinSide || *width > kMaxSide ||
        *height > kMaxSide || *width % 2 != 0 || *height % 2 != 0) {
        return bad;  // H.264 in 4:2:0 wants even sides
    }
    options.width = static_cast<int>(*width);
    options.height = static_cast<int>(*height);
    return {};
}

// Stores one value and returns an empty string, or returns the reason and leaves that option's
// field as it was.
std::string parseOne(std::string_view name, std::string_view value, CaptureOptions& options) {
    if (name == "--output") {
        options.videoPath = value;
    } else if (name == "--frames-dir") {
        options.framesDir = value;
    } else if (name == "--contact-sheet") {
        options.contactSheetPath = value;
    } else if (name == "--fps") {
        const auto fps = wholeNumber(value);
        if (!fps || *fps < 1 || *fps > kMaxFps) {
            return "--fps wants a whole number of frames per second from 1 to 240, not '" + std::string(value) + "'";
        }
        options.fps = static_cast<int>(*fps);
    } else if (name == "--size") {
        return parseSize(value, options);
    } else if (name == "--from" || name == "--to") {
        const auto time = seconds(value);
        if (!time) {
            return std::string(name) + " wants a time in seconds from 0, not '" + std::string(value) + "'";
        }
        (name == "--from" ? options.fromSeconds : options.toSeconds) = *time;
    } else if (name == "--preset") {
        for (std::string_view preset : kPresets) {
            if (value == preset) {
                options.preset = value;
                return {};
            }
        }
        return "--preset wants one of ultrafast, superfast, veryfast, faster, fast, medium, slow, "
               "slower, veryslow, not '" + std::string(value) + "'";
    } else {
        return "unknown option '" + std::string(name) + "'";
    }
    return {};
}

// Decides whether the caller may consume the next argument as a value. An option added to parseOne
// must be listed here as well, or it is refused as unknown before parseOne sees it.
bool takesValue(std::string_view name) {
    return name == "--output" || name == "--frames-dir" || name == "--contact-sheet" || name == "--fps" ||
           name == "--size" || name == "--from" || name == "--to" || name == "--preset";
}

// Needs outputGiven because an empty videoPath alone cannot tell "--output=" from no --output at
// all.
std::string checkTogether(CaptureOptions& options, bool outputGiven) {
    if (outputGiven && options.videoPath.empty()) {
        return "--output wants a file name";
    }
    if (outputGiven && !options.framesDir.empty()) {
        return "--frames-dir writes PNG frames instead of a video: give it or --output, not both";
    }
    if (options.toSeconds && options.end == CaptureEnd::ScenesPlusTwo) {
        return "--to and --to-scenes-end both set the end: give one";
    }
    // Equal times are refused as well: from 10 to 10 would leave nothing to capture. With only one
    // of the two given, nothing is compared here.
    if (options.fromSeconds && options.toSeconds && *options.toSeconds <= *options.fromSeconds) {
        return "--to must come after --from";
    }
    // The default name applies only when no output of any kind was asked for, so --contact-sheet
    // alone writes no video.
    if (!outputGiven && options.framesDir.empty() && options.contactSheetPath.empty()) {
        options.videoPath = kDefaultVideoPath;
    }
    return {};
}

}  // namespace

ParsedOptions parseCaptureOptions(int argc, const char* const* argv) {
    ParsedOptions parsed;
    CaptureOptions& options = parsed.options;
    bool outputGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        // Help ends the reading at once: mistakes further along go unreported and the combined
        // checks are skipped, but a mistake before it has already returned.
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            return parsed;
        }
        // Matched whole, as it takes no value; "--to-scenes-end=1" falls through and is refused as
        // an unknown option.
        if (argument == "--to-scenes-end") {
            options.end = CaptureEnd::ScenesPlusTwo;
            continue;
        }
        std::string_view name = argument;
        std::string_view value;
        bool hasValue = false;
        // Only the first equals sign splits, so "--output=a=b.mp4" names the file a=b.mp4.
        // hasValue records that a value was attached even when it is empty, which keeps the next
        // argument from being taken instead.
        if (const std::size_t equals = argument.find('='); argument.starts_with("--") && equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            hasValue = true;
        }
        if (!takesValue(name)) {
            parsed.error = argument.starts_with("-") ? "unknown option '" + std::string(name) + "'"
                                                      : "unexpected argument '" + std::string(argument) + "'";
            return parsed;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                parsed.error = std::string(name) + " wants a value";
                return parsed;
            }
            // The next argument is taken whatever it looks like: "--output --fps" names a file
            // "--fps". Advancing i keeps the loop from reading it again as an option.
            value = argv[++i];
        }
        outputGiven = outputGiven || name == "--output";
        if (parsed.error = parseOne(name, value, options); !parsed.error.empty()) {
            return parsed;
        }
    }
    parsed.error = checkTogether(options, outputGiven);
    return parsed;
}

std::string captureUsage() {
    return R"(Usage: tessaloom-capture [OPTION]...
Renders Tessaloom offline, frame by frame, and writes it as an H.264/AAC MP4 video with its
song (through the ffmpeg program), as PNG frames, or as a contact sheet. Run it from the
folder that holds resources/.

  --output FILE        the video to write (default tessaloom.mp4, unless only --frames-dir
                       or --contact-sheet is given)
  --fps N              frames per second, 1 to 240 (default 60)
  --size WxH           frame size in pixels, even numbers (default 1920x1080)
  --from SECONDS       the first frame's time on the piece's clock (default 0)
  --to SECONDS         capture up to this time (default: the end of the song)
  --to-scenes-end      capture up to two seconds past the end of the last scene instead
  --frames-dir DIR     write each frame as DIR/frame-NNNNN.png instead of a video
  --contact-sheet FILE write one thumbnail per second of the capture (from the middle of
                       each second), in a grid, as a PNG
  --preset NAME        the H.264 encoder's preset, ultrafast to veryslow (default veryfast)
  --help               show this text

Frame i shows the piece at from + i/fps seconds. Progress goes to the standard error stream,
the final figures (frames, seconds, frames per second) to the standard output stream.
Exit status: 0 on success, 1 if the capture failed, 2 for a bad command line.
)";
}
