/*
 * Makes an offscreen framebuffer out of two renderbuffers, so a benchmark's drawing does not
 * depend on a window's size.
 */
#pragma once
// The 1280 x 720 colour and depth target the drawing benchmarks render into, bound and viewed.
#include "System/Graphics/GL.h"

// Needs a current GL context. The caller owns the returned framebuffer and both renderbuffers,
// colour in buffers[0] and depth in buffers[1].
inline GLuint MakeBenchSceneTarget(GLuint buffers[2])
{
    glGenRenderbuffers(2, buffers);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1280, 720);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 1280, 720);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    glViewport(0, 0, 1280, 720);
    return framebuffer;
}
