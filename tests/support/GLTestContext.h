#pragma once
// For tests that need OpenGL: a hidden window with a current context and the entry points loaded.
// Without a display such a test is skipped, unless BLASTOVAR_REQUIRE_DISPLAY=1 makes it a failure.
#include "System/Graphics/GL.h"
#include "support/RequiredByTheRun.h"

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace TestSupport {

// SDL unloads the GL library when its last window goes, taking the DRI driver with it. The driver
// keeps a few allocations to the end of the process, and once its code is unmapped the leak checker
// can no longer name it, so the suppressions for it stop matching. Call with a context made: every
// loaded DRI driver stays mapped until the process ends.
inline void KeepGLDriverLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

class GLTestContext {
public:
    GLTestContext() = default;
    GLTestContext(const GLTestContext&) = delete;
    GLTestContext& operator=(const GLTestContext&) = delete;
    ~GLTestContext() { Close(); }

    // Returns false with the reason when no window or context can be made.
    bool Open(std::string& error)
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Failed(error, "SDL video: ");
        videoStarted = true;
        window = SDL_CreateWindow("test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 64,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return Failed(error, "window: ");
        context = SDL_GL_CreateContext(window);
        if (!context) return Failed(error, "context: ");
        if (SDL_GL_MakeCurrent(window, context) != 0) return Failed(error, "make current: ");
        GL::Load();
        KeepGLDriverLoaded();
        return true;
    }

    void Close()
    {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        context = nullptr;
        window = nullptr;
        videoStarted = false;
    }

    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

private:
    bool Failed(std::string& error, const char* what)
    {
        error = std::string(what) + SDL_GetError();
        Close();
        return false;
    }

    bool videoStarted = false;
};

// Runs `work` on a thread of its own with `context` current there, as the loading worker does, and
// waits for it: its GL work finished, the context released and what SDL keeps for a thread that
// made a context current freed (SDL frees it only for threads it started).
template <typename Work>
void OnWorkerThread(SDL_Window* window, SDL_GLContext context, Work&& work)
{
    std::thread([&] {
        SDL_GL_MakeCurrent(window, context);
        work();
        glFinish();
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_TLSCleanup();
    }).join();
}

} // namespace TestSupport

// Ends the current test: a failure when the run requires a display, a skip otherwise.
#define BLASTOVAR_NO_DISPLAY(reason) BLASTOVAR_MISSING("BLASTOVAR_REQUIRE_DISPLAY", std::string("No display: ") + (reason))

// Fixture for plain GL tests.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        if (!gl.Open(error)) BLASTOVAR_NO_DISPLAY(error);
    }

    TestSupport::GLTestContext gl;
};
