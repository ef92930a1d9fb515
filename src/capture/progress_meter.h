// How far a capture has come, on the standard error stream: a bar redrawn in place on a
// terminal (frames done, frames per second, time left), a plain line per tenth otherwise.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

class ProgressMeter {
public:
    // `terminal` picks the bar; the caller asks isatty.
    ProgressMeter(std::int64_t totalFrames, bool terminal, std::FILE* stream);

    // Reports that `framesDone` frames are finished.
    void update(std::int64_t framesDone);

    // Ends the bar's line, if there is one.
    void finish();

    // Seconds since the meter was made.
    double elapsedSeconds() const;

private:
    void drawBar(std::int64_t framesDone);

    std::int64_t total_;
    bool terminal_;
    std::FILE* stream_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawn_;
    std::int64_t lastTenth_ = 0;
};
