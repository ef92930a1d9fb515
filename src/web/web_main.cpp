// Tessaloom in a browser: the same scenes, frame and song as the desktop piece, started by a
// click on the page instead of at launch. Browsers start sound and full screen only from a
// user gesture, so the piece waits on a still title frame; the click starts the song and the
// clock together. A page has no process to exit, so where the desktop returns an exit code the
// page shows the same line and stays in an ended or failed state from which it can start again.
#include "app/frame.h"
#include "app/frame_clock.h"
#include "app/scene_resources.h"
#include "app/scene_timeline.h"
#include "audio/music.h"
#include "audio/music_device.h"
#include "math/camera.h"
#include "render/gl.h"
#include "web/page_bridge.h"

#include <GLFW/glfw3.h>
#include <emscripten.h>

#include <iostream>
#include <optional>

namespace {

constexpr int kCanvasWidth = 1920;   // the drawing size; the page letterboxes it to the window
constexpr int kCanvasHeight = 1080;
constexpr const char* kWindowTitle = "Tessaloom";

struct WebPiece {
    GLFWwindow* window = nullptr;
    std::optional<SceneResources> scene;  // made once the GL context exists
    PagePhase phase = PagePhase::Title;
    double startOffset = 0.0;   // seconds of the piece at the click ("#t=" in the address)
    double startMs = 0.0;       // the browser's clock at the click
    float lastFrame = 0.0f;
};

WebPiece piece;

// The piece's clock while it plays: seconds since the click, from where the address asked.
double secondsSinceStart() { return piece.startOffset + (emscripten_get_now() - piece.startMs) / 1000.0; }

// The clock held at the start time, for the still title frame.
double heldAtStartOffset() { return piece.startOffset; }

double songSeconds() {
    ma_uint64 cursor = 0;
    if (ma_decoder_get_cursor_in_pcm_frames(&songDecoder, &cursor) != MA_SUCCESS ||
        songDecoder.outputSampleRate == 0) {
        return 0.0;
    }
    return static_cast<double>(cursor) / songDecoder.outputSampleRate;
}

void publish() {
    const bool playing = piece.phase == PagePhase::Playing;
    publishPageState(piece.phase, playing ? secondsSinceStart() : piece.lastFrame, piece.lastFrame,
                     playing ? songSeconds() : 0.0, piece.startOffset);
}

void endPiece() {
    publish();  // the last clock and song position, while the decoder still exists
    stopMusic();
    piece.phase = PagePhase::Ended;
    publishPageState(piece.phase, piece.lastFrame, piece.lastFrame, 0.0, piece.startOffset);
}

void runFrame() {
    if (piece.phase != PagePhase::Playing) {
        return;
    }
    const bool escapeHeld = glfwGetKey(piece.window, GLFW_KEY_ESCAPE) == GLFW_PRESS;
    drawFrame(*piece.scene, piece.lastFrame);  // as on the desktop, the Escape frame is still drawn
    publish();
    if (escapeHeld) {
        endPiece();
    }
}

void drawTitleFrame() {
    setFrameClockSource(heldAtStartOffset);
    piece.lastFrame = 0.0f;
    camera.reset();
    drawFrame(*piece.scene, piece.lastFrame);
}

}  // namespace

// Called by the page's start button inside the click, so the audio context may start.
extern "C" EMSCRIPTEN_KEEPALIVE void tessaloom_start() {
    if (piece.phase == PagePhase::Playing) {
        return;
    }
    if (startMusic() != 0) {  // the song's line is already on the page's error output
        piece.phase = PagePhase::Failed;
        publish();
        return;
    }
    // Audio runs on the page's own thread here: no callback can read before this seek.
    // A start past the song's end starts it at its end: silence, as on the desktop by then.
    auto startFrame = static_cast<ma_uint64>(piece.startOffset * songDecoder.outputSampleRate);
    ma_uint64 songFrames = 0;
    if (ma_decoder_get_length_in_pcm_frames(&songDecoder, &songFrames) == MA_SUCCESS && startFrame > songFrames) {
        startFrame = songFrames;
    }
    ma_decoder_seek_to_pcm_frame(&songDecoder, startFrame);

    camera.reset();
    piece.lastFrame = 0.0f;  // the first frame moves the camera as far as the offset, as a late first frame does
    piece.startMs = emscripten_get_now();
    setFrameClockSource(secondsSinceStart);
    piece.phase = PagePhase::Playing;
    publish();
}

// Called by the page when full screen is left while the piece plays: the same end as Escape.
extern "C" EMSCRIPTEN_KEEPALIVE void tessaloom_end() {
    if (piece.phase == PagePhase::Playing) {
        endPiece();
    }
}

int main() {
    glfwInit();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    piece.window = glfwCreateWindow(kCanvasWidth, kCanvasHeight, kWindowTitle, nullptr, nullptr);
    if (piece.window == nullptr) {
        std::cout << "Failed to create GLFW window" << std::endl;
        piece.phase = PagePhase::Failed;
        publish();
        return -1;
    }
    glfwMakeContextCurrent(piece.window);
    glfwSetFramebufferSizeCallback(piece.window, framebufferSizeCallback);

    piece.scene.emplace(loadScenes());
    glEnable(GL_DEPTH_TEST);
    piece.startOffset = startOffsetFromAddress();
    drawTitleFrame();
    publish();

    // One frame per display refresh; main returns and the page keeps running.
    emscripten_set_main_loop(runFrame, 0, 0);
    return 0;
}
