// Tessaloom in a browser: the same scenes, frame and song as the desktop piece, started by a
// click on the page instead of at launch. Browsers start sound and full screen only from a
// user gesture, so the piece waits on a still title frame; the click starts the song, and the
// pictures follow the song as it is heard. A page has no process to exit, so where the desktop
// returns an exit code the page shows the same line and stays in an ended or failed state from
// which it can start again.
#include "app/frame.h"
#include "app/frame_clock.h"
#include "app/piece_window.h"
#include "app/scene_resources.h"
#include "app/scene_timeline.h"
#include "math/camera.h"
#include "render/gl.h"
#include "web/page_bridge.h"
#include "web/page_song.h"

#include <GLFW/glfw3.h>
#include <emscripten.h>

#include <iostream>
#include <optional>

namespace {

struct WebPiece {
    GLFWwindow* window = nullptr;
    std::optional<SceneResources> scene;  // made once the GL context exists
    PagePhase phase = PagePhase::Title;
    double startOffset = 0.0;   // seconds of the piece at the click ("#t=" in the address)
    float lastFrame = 0.0f;
};

WebPiece piece;

// The clock held at the start time, for the still title frame.
double heldAtStartOffset() { return piece.startOffset; }

void publish() {
    const bool playing = piece.phase == PagePhase::Playing;
    publishPageState(piece.phase, playing ? songClock() : piece.lastFrame, piece.lastFrame,
                     playing ? songHeardPosition() : -1.0, piece.startOffset);
}

void endPiece() {
    publish();  // the last clock and song position, while the song still plays
    stopSong();
    piece.phase = PagePhase::Ended;
    publishPageState(piece.phase, piece.lastFrame, piece.lastFrame, -1.0, piece.startOffset);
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
    if (startSong(piece.startOffset) != 0) {  // the song's line is already on the page's error output
        piece.phase = PagePhase::Failed;
        publish();
        return;
    }

    camera.reset();
    piece.lastFrame = 0.0f;  // the first frame moves the camera as far as the offset, as a late first frame does
    setFrameClockSource(songClock);
    piece.phase = PagePhase::Playing;
    publish();
}

// Called by the page when the viewer ends the piece without the key (full screen or the page
// left, a tap on a picture playing in the page): the same end as Escape.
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
    // The drawing size; the page letterboxes it to the window.
    piece.window = glfwCreateWindow(kPieceWidth, kPieceHeight, kPieceTitle, nullptr, nullptr);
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
    loadSong();
    publish();

    // One frame per display refresh; main returns and the page keeps running.
    emscripten_set_main_loop(runFrame, 0, 0);
    return 0;
}
