#include "System/Graphics/FrameCache.h"

#include "System/Graphics/GL.h"
#include "System/Graphics/PostProcessor.h"
#include "System/Log.h"

namespace FrameCache {
namespace {

struct Objects {
    GLuint framebuffer = 0;
    GLuint colour = 0, depth = 0;
    int width = 0, height = 0;
    bool holds = false;
    std::uint64_t signature = 0;
    bool failed = false; // said once
};
Objects gl;

void Delete()
{
    if (gl.framebuffer) glDeleteFramebuffers(1, &gl.framebuffer);
    if (gl.colour) glDeleteRenderbuffers(1, &gl.colour);
    if (gl.depth) glDeleteRenderbuffers(1, &gl.depth);
    gl.framebuffer = gl.colour = gl.depth = 0;
    gl.width = gl.height = 0;
    gl.holds = false;
}

} // namespace

bool Holds(std::uint64_t signature)
{
    const glm::ivec2 screen = PostProcessor::ScreenSize();
    const int w = screen.x, h = screen.y;
    return gl.holds && gl.signature == signature && gl.width == w && gl.height == h;
}

bool Bind()
{
    const glm::ivec2 screen = PostProcessor::ScreenSize();
    const int w = screen.x, h = screen.y;
    if (w <= 0 || h <= 0 || gl.failed) return false;
    if (!gl.framebuffer || gl.width != w || gl.height != h) {
        Delete();
        // The screen's eight bits a channel and depth as fine as the window's, so a picture drawn
        // here is the picture drawn on the window.
        glGenRenderbuffers(1, &gl.colour);
        glBindRenderbuffer(GL_RENDERBUFFER, gl.colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, w, h);
        glGenRenderbuffers(1, &gl.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, gl.depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &gl.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, gl.colour);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, gl.depth);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl.width = w;
        gl.height = h;
        // A screen that cannot take the copy (one with several samples a pixel) is found now,
        // before a frame depends on it: the screen holds nothing yet that this frame needs.
        while (glGetError() != GL_NO_ERROR) {
        }
        if (complete) Present();
        if (!complete || glGetError() != GL_NO_ERROR) {
            Log::Print("Error", Log::WARNING, "The kept picture cannot be made or copied to the screen; every frame is drawn anew.");
            Delete();
            gl.failed = true;
            PostProcessor::BindScreen();
            return false;
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer);
    glViewport(0, 0, gl.width, gl.height);
    gl.holds = false;
    return true;
}

void Keep(std::uint64_t signature)
{
    gl.holds = gl.framebuffer != 0;
    gl.signature = signature;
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
    gl = Objects{};
}

} // namespace FrameCache
