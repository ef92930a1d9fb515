/*
 * Turns a count of finished frames into progress text in one of two modes. On a terminal, update
 * redraws a bar at most every 100 ms, plus once for the last frame; elsewhere it prints a line
 * when the count reaches another tenth of the total. Rate and time left are averages since
 * construction, so setup time spent after that would skew them.
 */
#include "capture/progress_meter.h"

#include <string>

namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

std::string minutesAndSeconds(double seconds) {
    // Rounding before the split makes 59.6 print as 1:00, not 0:60.
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

}  // namespace

// A total of at least 1 keeps the divisions by total_ defined, and the backdated lastDrawn_ lets
// the first update draw at once.
ProgressMeter::ProgressMeter(std::int64_t totalFrames, bool terminal, std::FILE* stream)
    : total_(totalFrames > 0 ? totalFrames : 1),
      terminal_(terminal),
      stream_(stream),
      start_(std::chrono::steady_clock::now()),
      lastDrawn_(start_ - kRedrawEvery) {}

double ProgressMeter::elapsedSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ProgressMeter::update(std::int64_t framesDone) {
    if (terminal_) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastDrawn_ >= kRedrawEvery || framesDone == total_) {
            lastDrawn_ = now;
            drawBar(framesDone);
        }
        return;
    }
    // Of 250 frames, 24 gives 0 and 25 gives 1. A short capture skips tenths: 1 of 4 gives 2.
    const std::int64_t tenth = framesDone * 10 / total_;
    if (tenth == lastTenth_) {
        return;
    }
    lastTenth_ = tenth;
    const double elapsed = elapsedSeconds();
    const double rate = elapsed > 0.0 ? static_cast<double>(framesDone) / elapsed : 0.0;
    const double left = rate > 0.0 ? static_cast<double>(total_ - framesDone) / rate : 0.0;
    std::fprintf(stream_, "frame %lld of %lld (%lld%%), %.1f frames/s, %s left\n",
                 static_cast<long long>(framesDone), static_cast<long long>(total_),
                 static_cast<long long>(framesDone * 100 / total_), rate, minutesAndSeconds(left).c_str());
    std::fflush(stream_);
}

void ProgressMeter::drawBar(std::int64_t framesDone) {
    const double elapsed = elapsedSeconds();
    const double rate = elapsed > 0.0 ? static_cast<double>(framesDone) / elapsed : 0.0;
    const double left = rate > 0.0 ? static_cast<double>(total_ - framesDone) / rate : 0.0;
    // 125 of 250 frames fill 15 of the 30 cells. framesDone must not exceed total_, or the number
    // of dots below would go negative.
    const auto filled = static_cast<int>(framesDone * kBarWidth / total_);
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
    std::fprintf(stream_, "\r[%s] %lld/%lld frames  %.1f fps  %s left ", bar.c_str(),
                 static_cast<long long>(framesDone), static_cast<long long>(total_), rate,
                 minutesAndSeconds(left).c_str());
    std::fflush(stream_);
}

void ProgressMeter::finish() {
    if (terminal_) {
        std::fputc('\n', stream_);
        std::fflush(stream_);
    }
}
