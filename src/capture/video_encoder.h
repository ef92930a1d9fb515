// The video file: frames are streamed raw over a pipe to the ffmpeg program, which encodes them
// as H.264 (4:2:0, BT.709) and muxes them with the song's matching stretch as AAC into an MP4.
#pragma once

#include "capture/frame_target.h"

#include <string>
#include <sys/types.h>
#include <vector>

struct VideoSettings {
    std::string ffmpegPath;
    std::string outputPath;  // written as MP4 whatever its name ends in
    std::string songPath;
    int width;
    int height;
    int fps;
    double fromSeconds;  // the song starts here, as the frames do
    double seconds;      // length of both streams; the song is padded with silence if it ends first
    std::string preset;  // x264's
};

// The full path of an executable called `name` on PATH; empty if there is none.
std::string findOnPath(const std::string& name);

// ffmpeg's command line for the settings, program name first.
std::vector<std::string> ffmpegCommand(const VideoSettings& settings);

class VideoEncoder {
public:
    VideoEncoder() = default;
    // Stops ffmpeg if it is still running.
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Starts ffmpeg waiting for frames on its standard input; false with the reason in `error`.
    bool start(const VideoSettings& settings, std::string& error);

    // Sends one frame, flipped so the top row goes first; false once ffmpeg takes no more.
    bool writeFrame(const Frame& frame);

    // Ends the frames and waits for ffmpeg to write the file; false with the reason in `error`.
    bool finish(std::string& error);

private:
    void stop();

    pid_t process_ = -1;
    int pipe_ = -1;
};
