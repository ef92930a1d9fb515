// tessaloom-capture: renders the piece offline, frame-exact, on a hidden GL context and writes it
// as an MP4 with its song (through the ffmpeg program), as PNG frames, or as a contact sheet.
#include "app/frame.h"
#include "app/resource_files.h"
#include "app/scene_resources.h"
#include "app/scene_timeline.h"
#include "audio/music.h"
#include "capture/capture_context.h"
#include "capture/capture_options.h"
#include "capture/contact_sheet.h"
#include "capture/frame_schedule.h"
#include "capture/frame_target.h"
#include "capture/held_clock.h"
#include "capture/pending_file.h"
#include "capture/png_frame.h"
#include "capture/progress_meter.h"
#include "capture/song_length.h"
#include "capture/video_encoder.h"
#include "render/gl.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kCaptureFailed = 1;
constexpr int kBadCommandLine = 2;
constexpr int kInterrupted = 130;
constexpr std::int64_t kAfterScenesNs = 2 * kNanosecondsPerSecond;

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

int fail(const std::string& message, int status = kCaptureFailed) {
    std::fprintf(stderr, "tessaloom-capture: %s\n", message.c_str());
    return status;
}

bool hasFolder(const std::string& file) {
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    std::error_code error;
    return folder.empty() || std::filesystem::is_directory(folder, error);
}

// One frame per whole second of the capture, from the middle of that second: the scenes change
// little within a second, but the end cube shows its best view between whole seconds.
std::vector<std::int64_t> thumbnailFrames(const FrameSchedule& schedule) {
    constexpr std::int64_t kHalfSecond = kNanosecondsPerSecond / 2;
    std::vector<std::int64_t> frames;
    const std::int64_t firstSecond = (schedule.fromNs - kHalfSecond + kNanosecondsPerSecond - 1) / kNanosecondsPerSecond;
    for (std::int64_t middle = firstSecond * kNanosecondsPerSecond + kHalfSecond;; middle += kNanosecondsPerSecond) {
        const std::int64_t frame = firstFrameFrom(schedule, middle);
        if (frame >= schedule.frameCount) {
            return frames;
        }
        frames.push_back(frame);
    }
}

struct Outputs {
    std::unique_ptr<PendingFile> videoFile;
    VideoEncoder video;
    std::string framesDir;
    std::optional<ContactSheet> sheet;
    std::vector<std::int64_t> thumbnails;
    std::size_t nextThumbnail = 0;
};

// Hands one frame to every output asked for; false with the reason in `error`.
bool deliver(Outputs& outputs, std::int64_t index, const Frame& frame, std::string& error) {
    if (outputs.videoFile && !outputs.video.writeFrame(frame)) {
        error = "ffmpeg stopped taking frames";
        return false;
    }
    if (!outputs.framesDir.empty() && !writeFramePng(framePngPath(outputs.framesDir, index), frame)) {
        error = "could not write " + framePngPath(outputs.framesDir, index);
        return false;
    }
    if (outputs.sheet && outputs.nextThumbnail < outputs.thumbnails.size() &&
        outputs.thumbnails[outputs.nextThumbnail] == index) {
        placeThumbnail(*outputs.sheet, static_cast<int>(outputs.nextThumbnail), frame);
        ++outputs.nextThumbnail;
    }
    return true;
}

int capture(const CaptureOptions& options) {
    Outputs outputs;
    std::string ffmpeg;
    if (!options.videoPath.empty()) {
        ffmpeg = findOnPath("ffmpeg");
        if (ffmpeg.empty()) {
            return fail("the ffmpeg program is not on PATH; it writes the video (Debian: apt-get install "
                        "ffmpeg). --frames-dir and --contact-sheet need no ffmpeg.");
        }
        if (!hasFolder(options.videoPath)) {
            return fail("no folder to write " + options.videoPath + " in");
        }
    }
    if (!options.contactSheetPath.empty() && !hasFolder(options.contactSheetPath)) {
        return fail("no folder to write " + options.contactSheetPath + " in");
    }
    const std::optional<std::int64_t> songNs = songLengthNs(songPath);
    if (!songNs) {
        return fail("cannot read the song " + songPath +
                    ": run tessaloom-capture from the folder that holds resources/");
    }

    const std::int64_t fromNs = toNanoseconds(options.fromSeconds.value_or(0.0));
    const std::int64_t toNs = options.toSeconds ? toNanoseconds(*options.toSeconds)
                              : options.end == CaptureEnd::SongEnd
                                  ? *songNs
                                  : toNanoseconds(kSceneTwoEnd) + kAfterScenesNs;
    const FrameSchedule schedule = makeFrameSchedule(fromNs, toNs, options.fps);
    if (schedule.frameCount == 0) {
        char reason[128];
        std::snprintf(reason, sizeof reason, "nothing to capture from %.3f s to %.3f s",
                      static_cast<double>(fromNs) / 1e9, static_cast<double>(toNs) / 1e9);
        return fail(reason, kBadCommandLine);
    }
    if (!options.framesDir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.framesDir, error);
        if (!std::filesystem::is_directory(options.framesDir, error)) {
            return fail("cannot make the folder " + options.framesDir);
        }
        outputs.framesDir = options.framesDir;
    }

    CaptureContext context = openCaptureContext();
    if (context.window == nullptr) {
        return fail(context.error);
    }
    if (!anchorHeldClock()) {
        closeCaptureContext(context);
        return fail("cannot hold the window library's clock still (is GLFW linked statically?)");
    }
    // The piece's own start-up, minus the window and the music.
    const SceneResources scene = loadSceneResources();
    setSamplerUnits(scene);
    glEnable(GL_DEPTH_TEST);
    FrameTarget target;
    if (!createFrameTarget(options.width, options.height, target)) {
        closeCaptureContext(context);
        return fail("no " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                    " framebuffer on this GL");
    }

    if (!options.contactSheetPath.empty()) {
        outputs.thumbnails = thumbnailFrames(schedule);
        outputs.sheet = makeContactSheet(static_cast<int>(outputs.thumbnails.size()), options.width, options.height);
    }
    std::string error;
    if (!options.videoPath.empty()) {
        outputs.videoFile = std::make_unique<PendingFile>(options.videoPath);
        const VideoSettings settings{ffmpeg, outputs.videoFile->temporaryPath(), songPath,
                                     options.width, options.height, options.fps,
                                     static_cast<double>(fromNs) / 1e9, videoSeconds(schedule), options.preset};
        if (!outputs.video.start(settings, error)) {
            closeCaptureContext(context);
            return fail(error);
        }
    }

    std::fprintf(stderr, "tessaloom-capture: %lld frames of %dx%d at %d fps, %.3f s to %.3f s, on %s\n",
                 static_cast<long long>(schedule.frameCount), options.width, options.height, options.fps,
                 static_cast<double>(fromNs) / 1e9, static_cast<double>(frameTimeNs(schedule, schedule.frameCount)) / 1e9,
                 context.platform.c_str());
    ProgressMeter progress(schedule.frameCount, isatty(STDERR_FILENO) != 0, stderr);
    std::vector<std::uint8_t> pixels;
    float lastFrame = 0.0f;
    bool ok = true;
    for (std::int64_t i = 0; i < schedule.frameCount && ok; ++i) {
        holdClock(frameTimeNs(schedule, i));
        drawFrame(scene, lastFrame);
        releaseClock();
        ok = deliver(outputs, i, readFrame(target, pixels), error);
        if (stopRequested != 0) {
            ok = false;
            error = "interrupted";
        }
        progress.update(i + 1);
    }
    progress.finish();
    deleteFrameTarget(target);
    releaseSceneResources(scene);
    closeCaptureContext(context);

    if (ok && outputs.videoFile) {
        ok = outputs.video.finish(error) && outputs.videoFile->commit();
        if (!ok && error.empty()) {
            error = "could not rename the video to " + options.videoPath;
        }
    }
    if (ok && outputs.sheet && !writeContactSheet(*outputs.sheet, options.contactSheetPath)) {
        ok = false;
        error = "could not write " + options.contactSheetPath;
    }
    if (!ok) {
        return fail(error, stopRequested != 0 ? kInterrupted : kCaptureFailed);
    }

    const double seconds = progress.elapsedSeconds();
    const double pieceSeconds = videoSeconds(schedule);
    std::printf("captured %lld frames (%.2f s of the piece at %dx%d, %d fps) in %.1f s: %.1f frames/s, %.2f x real time\n",
                static_cast<long long>(schedule.frameCount), pieceSeconds, options.width, options.height,
                options.fps, seconds, static_cast<double>(schedule.frameCount) / seconds, pieceSeconds / seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedOptions parsed = parseCaptureOptions(argc, argv);
    if (!parsed.error.empty()) {
        fail(parsed.error + " (see --help)");
        return kBadCommandLine;
    }
    if (parsed.options.help) {
        std::fputs(captureUsage().c_str(), stdout);
        return 0;
    }
    // A broken pipe to ffmpeg is a failed write to handle, not a reason to die mid-file.
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction stop {};
    stop.sa_handler = requestStop;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    return capture(parsed.options);
}
