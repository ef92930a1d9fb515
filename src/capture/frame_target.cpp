/*
 * Frames are drawn into a framebuffer object backed by two renderbuffers. Reading binds it for
 * reads only, and deletion goes back to the default framebuffer and clears the handles.
 */
#include "capture/frame_target.h"

bool createFrameTarget(int width, int height, FrameTarget& target) {
    target.width = width;
    target.height = height;
    glGenFramebuffers(1, &target.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glGenRenderbuffers(1, &target.colour);
    glBindRenderbuffer(GL_RENDERBUFFER, target.colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target.colour);
    glGenRenderbuffers(1, &target.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.depth);
    glViewport(0, 0, width, height);
    // The GL names are already stored in target by now, so after a false result the caller can
    // still release them with deleteFrameTarget.
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

Frame readFrame(const FrameTarget& target, std::vector<std::uint8_t>& pixels) {
    pixels.resize(static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    // Rows are packed without padding, which the width * height * 4 buffer size relies on.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, target.width, target.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The frame only points into pixels, so it holds until that vector is next changed or
    // destroyed.
    return {pixels.data(), target.width, target.height};
}

void deleteFrameTarget(FrameTarget& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &target.depth);
    glDeleteRenderbuffers(1, &target.colour);
    glDeleteFramebuffers(1, &target.framebuffer);
    target = {};
}
