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

// What a run draws, worked out before any GL object or file is made.
struct CapturePlan {
    FrameSchedule schedule;
    std::string ffmpeg;  // the encoder's path; empty when no video is asked for
};

// Why a run stops early, and with which exit status.
struct Failure {
    std::string message;
    int status = kCaptureFailed;
};

// Finds ffmpeg and the song, checks the output folders and schedules the frames.
std::optional<Failure> planCapture(const CaptureOptions& options, CapturePlan& plan) {
    if (!options.videoPath.empty()) {
        plan.ffmpeg = findOnPath("ffmpeg");
        if (plan.ffmpeg.empty()) {
            return Failure{"the ffmpeg program is not on PATH; it writes the video (Debian: apt-get install "
                           "ffmpeg). --frames-dir and --contact-sheet need no ffmpeg."};
        }
        if (!hasFolder(options.videoPath)) {
            return Failure{"no folder to write " + options.videoPath + " in"};
        }
    }
    if (!options.contactSheetPath.empty() && !hasFolder(options.contactSheetPath)) {
        return Failure{"no folder to write " + options.contactSheetPath + " in"};
    }
    const std::optional<std::int64_t> songNs = songLengthNs(songPath);
    if (!songNs) {
        return Failure{"cannot read the song " + songPath + ": run tessaloom-capture from the folder that holds resources/"};
    }

    const std::int64_t fromNs = toNanoseconds(options.fromSeconds.value_or(0.0));
    const std::int64_t toNs = options.toSeconds ? toNanoseconds(*options.toSeconds)
                              : options.end == CaptureEnd::SongEnd
                                  ? *songNs
                                  : toNanoseconds(kSceneTwoEnd) + kAfterScenesNs;
    plan.schedule = makeFrameSchedule(fromNs, toNs, options.fps);
    if (plan.schedule.frameCount == 0) {
        char reason[128];
        std::snprintf(reason, sizeof reason, "nothing to capture from %.3f s to %.3f s",
                      static_cast<double>(fromNs) / 1e9, static_cast<double>(toNs) / 1e9);
        return Failure{reason, kBadCommandLine};
    }
    return std::nullopt;
}

// The piece drawn offscreen, made in member order by openOffscreenPiece. The destructor releases
// whatever was made in reverse order: the scene and the target are GL objects of the context.
struct OffscreenPiece {
    CaptureContext context;
    std::optional<SceneResources> scene;
    FrameTarget target;

    OffscreenPiece() = default;
    OffscreenPiece(const OffscreenPiece&) = delete;
    OffscreenPiece& operator=(const OffscreenPiece&) = delete;
    ~OffscreenPiece() {
        if (target.framebuffer != 0) {
            deleteFrameTarget(target);
        }
        if (scene) {
            releaseSceneResources(*scene);
        }
        if (context.window != nullptr) {
            closeCaptureContext(context);
        }
    }
};

// A hidden context, the piece's own start-up without the window and the music, and a target of
// the frame size.
std::optional<Failure> openOffscreenPiece(const CaptureOptions& options, OffscreenPiece& piece) {
    piece.context = openCaptureContext();
    if (piece.context.window == nullptr) {
        return Failure{piece.context.error};
    }
    piece.scene = loadScenes();
    glEnable(GL_DEPTH_TEST);
    if (!createFrameTarget(options.width, options.height, piece.target)) {
        return Failure{"the GL driver refused a " + std::to_string(options.width) + "x" +
                       std::to_string(options.height) + " offscreen framebuffer (too large for it?)"};
    }
    return std::nullopt;
}

// Where the frames go. The video must stop before its pending file is removed, so it is declared
// after it (members are destroyed in reverse).
struct Outputs {
    std::unique_ptr<PendingFile> videoFile;
    VideoEncoder video;
    std::string framesDir;
    std::optional<ContactSheet> sheet;
    std::vector<std::int64_t> thumbnails;
    std::size_t nextThumbnail = 0;
};

// Makes the frames folder, the contact sheet and starts ffmpeg on a pending file, as asked for.
std::optional<Failure> openOutputs(const CaptureOptions& options, const CapturePlan& plan, Outputs& outputs) {
    if (!options.framesDir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.framesDir, error);
        if (!std::filesystem::is_directory(options.framesDir, error)) {
            return Failure{"cannot make the folder " + options.framesDir +
                           (error ? ": " + error.message() : std::string())};
        }
        outputs.framesDir = options.framesDir;
    }
    if (!options.contactSheetPath.empty()) {
        outputs.thumbnails = thumbnailFrames(plan.schedule);
        outputs.sheet = makeContactSheet(static_cast<int>(outputs.thumbnails.size()), options.width, options.height);
    }
    if (!options.videoPath.empty()) {
        outputs.videoFile = std::make_unique<PendingFile>(options.videoPath);
        const VideoSettings settings{plan.ffmpeg, outputs.videoFile->temporaryPath(), songPath,
                                     options.width, options.height, options.fps,
                                     static_cast<double>(plan.schedule.fromNs) / 1e9, videoSeconds(plan.schedule),
                                     options.preset};
        std::string error;
        if (!outputs.video.start(settings, error)) {
            return Failure{error};
        }
    }
    return std::nullopt;
}

// Hands one frame to every output asked for.
std::optional<Failure> deliver(Outputs& outputs, std::int64_t index, const Frame& frame) {
    if (outputs.videoFile && !outputs.video.writeFrame(frame)) {
        return Failure{"ffmpeg stopped taking frames (see its messages above)"};
    }
    if (!outputs.framesDir.empty() && !writeFramePng(framePngPath(outputs.framesDir, index), frame)) {
        return Failure{"could not write " + framePngPath(outputs.framesDir, index)};
    }
    if (outputs.sheet && outputs.nextThumbnail < outputs.thumbnails.size() &&
        outputs.thumbnails[outputs.nextThumbnail] == index) {
        placeThumbnail(*outputs.sheet, static_cast<int>(outputs.nextThumbnail), frame);
        ++outputs.nextThumbnail;
    }
    return std::nullopt;
}

// Draws every planned frame through the piece's own frame code, the clock held at the frame's
// time, and delivers it; stops at the first failure or on SIGINT/SIGTERM.
std::optional<Failure> renderFrames(const CapturePlan& plan, OffscreenPiece& piece, Outputs& outputs,
                                    ProgressMeter& progress) {
    std::vector<std::uint8_t> pixels;
    float lastFrame = 0.0f;
    for (std::int64_t i = 0; i < plan.schedule.frameCount; ++i) {
        holdClock(frameTimeNs(plan.schedule, i));
        drawFrame(*piece.scene, lastFrame);
        releaseClock();
        const std::optional<Failure> failure = deliver(outputs, i, readFrame(piece.target, pixels));
        // A stop signal reaches ffmpeg too, so a failed delivery may be the stop's doing.
        if (stopRequested != 0) {
            return Failure{"interrupted", kInterrupted};
        }
        if (failure) {
            return failure;
        }
        progress.update(i + 1);
    }
    return std::nullopt;
}

// Waits for ffmpeg and renames the video into place, then writes the contact sheet.
std::optional<Failure> finishOutputs(const CaptureOptions& options, Outputs& outputs) {
    if (outputs.videoFile) {
        std::string error;
        if (!outputs.video.finish(error)) {
            return Failure{error};
        }
        if (!outputs.videoFile->commit()) {
            return Failure{"could not rename " + outputs.videoFile->temporaryPath() + " to " + options.videoPath};
        }
    }
    if (outputs.sheet && !writeContactSheet(*outputs.sheet, options.contactSheetPath)) {
        return Failure{"could not write " + options.contactSheetPath};
    }
    return std::nullopt;
}

int fail(const Failure& failure) { return fail(failure.message, failure.status); }

int capture(const CaptureOptions& options) {
    CapturePlan plan;
    if (std::optional<Failure> failure = planCapture(options, plan)) {
        return fail(*failure);
    }
    Outputs outputs;
    std::optional<Failure> failure;
    double elapsed = 0.0;
    {
        OffscreenPiece piece;
        failure = openOffscreenPiece(options, piece);
        if (!failure) {
            failure = openOutputs(options, plan, outputs);
        }
        if (failure) {
            return fail(*failure);
        }
        std::fprintf(stderr, "tessaloom-capture: %lld frames of %dx%d at %d fps, %.3f s to %.3f s, on %s\n",
                     static_cast<long long>(plan.schedule.frameCount), options.width, options.height, options.fps,
                     static_cast<double>(plan.schedule.fromNs) / 1e9,
                     static_cast<double>(frameTimeNs(plan.schedule, plan.schedule.frameCount)) / 1e9,
                     piece.context.platform.c_str());
        ProgressMeter progress(plan.schedule.frameCount, isatty(STDERR_FILENO) != 0, stderr);
        failure = renderFrames(plan, piece, outputs, progress);
        progress.finish();
        elapsed = progress.elapsedSeconds();
    }  // the GL side is released here, before ffmpeg is waited for
    if (!failure) {
        failure = finishOutputs(options, outputs);
    }
    if (failure) {
        return fail(*failure);
    }
    const double pieceSeconds = videoSeconds(plan.schedule);
    std::printf("captured %lld frames (%.2f s of the piece at %dx%d, %d fps) in %.1f s: %.1f frames/s, %.2f x real time\n",
                static_cast<long long>(plan.schedule.frameCount), pieceSeconds, options.width, options.height,
                options.fps, elapsed, static_cast<double>(plan.schedule.frameCount) / elapsed, pieceSeconds / elapsed);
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
