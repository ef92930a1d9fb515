#include "web/page_bridge.h"

#include <emscripten.h>

namespace {

// The page defines window.tessaloomPage.show(phase) in shell.html; before it exists (tests that
// load only the module) the state is still published.
EM_JS(void, publishToPage, (int phase, double clock, double frameTime, double songPosition, double startOffset), {
    const names = ["title", "playing", "ended", "failed"];
    const state = {phase: names[phase], clock: clock, frameTime: frameTime,
                   songPosition: songPosition < 0 ? null : songPosition,
                   startOffset: startOffset};
    window.tessaloom = state;
    if (window.tessaloomPage) window.tessaloomPage.show(state);
});

EM_JS(double, readStartOffset, (), {
    for (const part of window.location.hash.slice(1).split("&")) {
        if (!part.startsWith("t=")) continue;
        const text = part.slice(2);
        const seconds = Number(text);
        return text.length > 0 && Number.isFinite(seconds) && seconds >= 0 ? seconds : 0;
    }
    return 0;
});

}  // namespace

void publishPageState(PagePhase phase, double clock, double frameTime, double songPosition,
                      double startOffset) {
    publishToPage(static_cast<int>(phase), clock, frameTime, songPosition, startOffset);
}

double startOffsetFromAddress() { return readStartOffset(); }
