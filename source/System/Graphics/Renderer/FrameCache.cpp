/*
 * Keeps one copy of the window's picture in an offscreen renderbuffer and blits it back on
 * request. Capture fills the copy and records its signature and size, Holds compares both with
 * what is wanted now, and Present does the blit without checking anything, so ask Holds first. All
 * of them share the one `gl` record and need the context current.
 */
#include "System/Graphics/Renderer/FrameCache.h"

#include "System/Graphics/GL.h"
#include "System/Graphics/PostProcessor.h"
#include "System/Log.h"

namespace FrameCache {
namespace {

struct Objects {
    GLuint framebuffer = 0;
    GLuint colour = 0;
    int width = 0, height = 0;
    bool complete = false;
    bool holds = false;
    std::uint64_t signature = 0;
    // Outlasts Delete, so after one failure Capture returns false at once until Shutdown resets
    // the record.
    bool failed = false; // said once
};
Objects gl;

void Delete()
{
    if (gl.framebuffer) glDeleteFramebuffers(1, &gl.framebuffer);
    if (gl.colour) glDeleteRenderbuffers(1, &gl.colour);
    gl.framebuffer = gl.colour = 0;
    gl.complete = false;
    gl.width = gl.height = 0;
    gl.holds = false;
}

} // namespace

bool Holds(std::uint64_t signature)
{
    const glm::ivec2 screen = PostProcessor::ScreenSize();
    const int w = screen.x, h = screen.y;
    // A picture taken at 1280x720 does not count once the screen is 1920x1080, even under the same
    // signature.
    return gl.holds && gl.signature == signature && gl.width == w && gl.height == h;
}

bool Capture(std::uint64_t signature)
{
    const glm::ivec2 screen = PostProcessor::ScreenSize();
    const int w = screen.x, h = screen.y;
    // Dropped before any early return, so a capture that fails cannot leave the older picture
    // passing for current.
    gl.holds = false;
    if (w <= 0 || h <= 0 || gl.failed) return false;
    if (!gl.framebuffer || gl.width != w || gl.height != h) {
        Delete();
        // The screen's eight bits a channel, so the copy is the picture on the window.
        glGenRenderbuffers(1, &gl.colour);
        glBindRenderbuffer(GL_RENDERBUFFER, gl.colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &gl.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, gl.colour);
        gl.complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl.width = w;
        gl.height = h;
    }
    // A screen that cannot be copied (one with several samples a pixel) is found at the first copy;
    // the screen still shows this frame, drawn in full.
    while (glGetError() != GL_NO_ERROR) {
    }
    // The loop above emptied the error queue, so an error read after this blit is the blit's own.
    if (gl.complete) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gl.framebuffer);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    if (!gl.complete || glGetError() != GL_NO_ERROR) {
        Log::Print("Error", Log::WARNING, "The kept picture cannot be made or copied to the screen; every frame is drawn anew.");
        Delete();
        gl.failed = true;
        PostProcessor::BindScreen();
        return false;
    }
    PostProcessor::BindScreen();
    gl.holds = true;
    gl.signature = signature;
    return true;
}

void Forget() { gl.holds = false; }

void Present()
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, gl.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, gl.width, gl.height, 0, 0, gl.width, gl.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    PostProcessor::BindScreen();
}

void Shutdown()
{
    Delete();
    // Delete leaves `failed` and `signature` as they were; this clears them, so a later Capture
    // may try again.
    gl = Objects{};
}

} // namespace FrameCache
