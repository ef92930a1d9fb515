// What one run of the capture program is asked to do, read from its command line.
#pragma once

#include "app/piece_window.h"

#include <optional>
#include <string>

enum class CaptureEnd {
    SongEnd,        // to the last sample of the song
    ScenesPlusTwo,  // two seconds past the end of the last scene
};

struct CaptureOptions {
    std::string videoPath;         // the MP4 to write; empty when no video is wanted
    std::string framesDir;         // a PNG per frame goes here instead of a video; empty if not
    std::string contactSheetPath;  // one thumbnail per second in a grid PNG; empty if not
    int fps = 60;
    int width = kPieceWidth;
    int height = kPieceHeight;
    std::optional<double> fromSeconds;  // default 0
    std::optional<double> toSeconds;    // default: by `end`
    CaptureEnd end = CaptureEnd::SongEnd;
    std::string preset = "veryfast";  // the H.264 encoder's speed/size trade-off
    bool help = false;
};

struct ParsedOptions {
    CaptureOptions options;
    std::string error;  // empty when the command line was understood
};

// Reads argv[1..argc-1]. A bad value or an unknown option leaves a one-line reason in `error`.
ParsedOptions parseCaptureOptions(int argc, const char* const* argv);

// The --help text.
std::string captureUsage();
