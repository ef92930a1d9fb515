/*
 * Runs ffmpeg as a child process and feeds it raw frames through a pipe on its standard input,
 * while ffmpeg reads the song from its file by itself. A run goes start, then writeFrame once per
 * frame in order, then finish, which closes the pipe and collects the exit status. If finish is
 * not reached, the destructor terminates the child instead. pipe_ and process_ carry the state
 * between these calls, and -1 marks each as not in use.
 */
#include "capture/video_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <climits>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// Sends all the parts in order, however the kernel splits the writes, and alters the array as it
// goes. With parts of 7680 bytes and 10000 written, the first is dropped and the second advances
// by 2320, leaving 5360 for the next call.
bool writeAll(int fd, iovec* parts, int count) {
    while (count > 0) {
        // writev rejects more than IOV_MAX parts; with the Linux limit of 1024, the 1080 rows of a
        // 1080p frame need at least two calls.
        const ssize_t written = writev(fd, parts, std::min(count, IOV_MAX));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        auto left = static_cast<std::size_t>(written);
        while (count > 0 && left >= parts->iov_len) {
            left -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + left;
            parts->iov_len -= left;
        }
    }
    return true;
}

}  // namespace

std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    std::string folder;
    // An empty entry in PATH stands for the current directory. With PATH unset the loop never runs
    // and the result is empty.
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// Order matters here: options placed before an -i apply to that input, so -ss and -t cut the song
// and not the frames. apad adds silence when the song's stretch is shorter than the video. The
// list goes to the child without a shell, so paths need no quoting.
std::vector<std::string> ffmpegCommand(const VideoSettings& s) {
    const std::string seconds = decimal(s.seconds);
    return {
        s.ffmpegPath, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
        // The frames: raw RGBA, top row first, as fast as we can draw them.
        "-f", "rawvideo", "-pixel_format", "rgba",
        "-video_size", std::to_string(s.width) + "x" + std::to_string(s.height),
        "-framerate", std::to_string(s.fps), "-i", "pipe:0",
        // The song's stretch under the same frames.
        "-ss", decimal(s.fromSeconds), "-t", seconds, "-i", s.songPath,
        "-map", "0:v:0", "-map", "1:a:0",
        "-vf", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
        "-c:v", "libx264", "-preset", s.preset, "-crf", "20",
        "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv",
        "-af", "apad=whole_dur=" + seconds,
        "-c:a", "aac", "-b:a", "192k",
        "-movflags", "+faststart", "-f", "mp4", s.outputPath,
    };
}

VideoEncoder::~VideoEncoder() { stop(); }

bool VideoEncoder::start(const VideoSettings& settings, std::string& error) {
    int ends[2];
    // Close-on-exec keeps the write end out of ffmpeg; if the child held a copy, it would never
    // see the end of its input.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        error = "no pipe to ffmpeg";
        return false;
    }
    // A frame of 1080p is 8 MB; a bigger pipe lets the encoder and the renderer overlap more.
    fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);

    const std::vector<std::string> command = ffmpegCommand(settings);
    std::vector<char*> argv;
    for (const std::string& argument : command) {
        // argv borrows the strings in command, which must stay alive and unchanged until the
        // spawn.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate made on standard input does not inherit close-on-exec, so it alone survives
    // into ffmpeg.
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    // We ignore SIGPIPE; ffmpeg gets the default back.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The signal set takes effect only with this flag.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const int result = posix_spawn(&process_, settings.ffmpegPath.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // With our copy of the read end closed, a write fails once ffmpeg has gone, where it could
    // otherwise block on a full pipe.
    close(ends[0]);
    if (result != 0) {
        close(ends[1]);
        process_ = -1;
        error = "could not start " + settings.ffmpegPath;
        return false;
    }
    pipe_ = ends[1];
    return true;
}

// Flips the frame without copying pixels: one iovec per row, last row first. It blocks until the
// pipe has taken the whole frame.
bool VideoEncoder::writeFrame(const Frame& frame) {
    if (pipe_ < 0) {
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * 4;
    std::vector<iovec> rows(static_cast<std::size_t>(frame.height));
    for (int row = 0; row < frame.height; ++row) {
        const std::uint8_t* source = frame.pixels + rowBytes * static_cast<std::size_t>(frame.height - 1 - row);
        rows[static_cast<std::size_t>(row)] = {const_cast<std::uint8_t*>(source), rowBytes};
    }
    return writeAll(pipe_, rows.data(), frame.height);
}

bool VideoEncoder::finish(std::string& error) {
    if (pipe_ >= 0) {
        // Closing the write end is what tells ffmpeg the frames are over; waiting before that
        // would hang.
        close(pipe_);
        pipe_ = -1;
    }
    if (process_ < 0) {
        error = "ffmpeg is not running";
        return false;
    }
    int status = 0;
    while (waitpid(process_, &status, 0) < 0 && errno == EINTR) {
    }
    // The child has been reaped, so the destructor's stop must not signal this process id again.
    process_ = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return true;
    }
    error = WIFEXITED(status) ? "ffmpeg failed with exit status " + std::to_string(WEXITSTATUS(status))
                              : "ffmpeg was stopped by signal " + std::to_string(WTERMSIG(status));
    return false;
}

void VideoEncoder::stop() {
    if (pipe_ >= 0) {
        close(pipe_);
        pipe_ = -1;
    }
    // The test also guards kill, since an id of -1 would signal every process we may signal.
    if (process_ > 0) {
        kill(process_, SIGTERM);
        int status = 0;
        // Waiting reaps the child and ensures it has ended before the caller goes on to remove its
        // output file.
        while (waitpid(process_, &status, 0) < 0 && errno == EINTR) {
        }
        process_ = -1;
    }
}
