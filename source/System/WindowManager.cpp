#include "System/WindowManager.h"

#include "System/DisplayLoss.h"
#include "System/Engine.h"
#include "System/Graphics/GL.h"
#include "System/Log.h"
#include "Utility/Exception.h"
#include "debug/DebugMenuRegistry.h"
#include "debug/imguiext/DebugUI.h"

#include <imgui.h>

#include <cstring>
#include <string>

namespace WindowManager {

SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;
SDL_Window* loadingWindow = nullptr;
SDL_GLContext loadingContext = nullptr;
std::function<void(int, int)> onResize;
std::function<void()> onClose;

namespace {

// What the "System/Window" debug window edits.
struct WindowPanel {
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    int swapInterval = 0; // read back from the driver at start-up
    bool borderless = false;
    bool fullscreen = false;
    int savedWidth = kDefaultWidth;
    int savedHeight = kDefaultHeight;
};
WindowPanel panel;

// On whichever thread found the display gone: it leaves as a polite kill does.
void OnDisplayLost()
{
    Log::Print("Error", Log::WARNING, "The display went away: the game quits.");
    Engine::RequestQuitFromSignal();
}

[[noreturn]] void Fail(const char* what) { throw Utility::Exception(std::string(what) + SDL_GetError()); }

void SetSwapInterval(int interval)
{
    // Some drivers (Xvfb's among them) have no swap control and refuse any change; that matters
    // only when the interval in force is not the one asked for.
    const bool refused = SDL_GL_SetSwapInterval(interval) != 0;
    const std::string error = refused ? SDL_GetError() : "";
    panel.swapInterval = SDL_GL_GetSwapInterval();
    if (refused && panel.swapInterval != interval)
        Log::Print("Default", Log::WARNING, "Could not set the swap interval to %d: %s", interval, error.c_str());
}

void DestroyEverything()
{
    if (DisplayLost()) {
        // Tearing a window down, SDL waits for an answer from the X server that never comes: the
        // windows and contexts are left for the process's end, and only SDL's other services stop.
        loadingContext = nullptr;
        loadingWindow = nullptr;
        context = nullptr;
        window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_EVERYTHING & ~(SDL_INIT_VIDEO | SDL_INIT_EVENTS));
        return;
    }
    if (loadingContext) SDL_GL_DeleteContext(loadingContext);
    if (loadingWindow) SDL_DestroyWindow(loadingWindow);
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    loadingContext = nullptr;
    loadingWindow = nullptr;
    context = nullptr;
    window = nullptr;
    SDL_Quit();
}

// Without a display SDL falls back to a video driver that shows nothing, and the game would run
// unseen: those drivers serve only when asked for by name (SDL_VIDEODRIVER).
bool RunsUnseen()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return false;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    return !(asked && *asked);
}

bool DisplayIsSet()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = SDL_getenv(name); value && *value) return true;
    return false;
}

// SDL with every subsystem, or without audio and haptics when those fail (a machine without a
// sound device can still play: those services report it). The reason is kept for the log.
void InitSubsystems(std::string& withoutAudio)
{
    withoutAudio.clear();
    if (SDL_Init(SDL_INIT_EVERYTHING) == 0) return;
    withoutAudio = SDL_GetError();
    if (SDL_Init(SDL_INIT_EVERYTHING & ~(SDL_INIT_AUDIO | SDL_INIT_HAPTIC)) != 0) Fail("Failed to initialize SDL2! ");
}

void StartSDL()
{
    constexpr int kDisplayTries = 20;
    std::string withoutAudio;
    for (int attempt = 1;; ++attempt) {
        InitSubsystems(withoutAudio);
        if (!RunsUnseen()) break;
        const std::string driver = SDL_GetCurrentVideoDriver();
        SDL_Quit();
        // A display that is set but did not answer may be between clients (an X server resets when
        // its last client leaves): it is asked again for two seconds before the game gives up.
        if (DisplayIsSet() && attempt < kDisplayTries) {
            SDL_Delay(100);
            continue;
        }
        throw Utility::Exception(std::string(DisplayIsSet() ? "the display did not answer" : "no window can be shown") +
                                 ": SDL found no display and fell back to its \"" + driver + "\" video driver");
    }
    if (!withoutAudio.empty()) Log::Print("Default", Log::WARNING, "SDL started without audio and haptics: %s", withoutAudio.c_str());
}

} // namespace

void Init()
{
    panel = WindowPanel{};
    StartSDL();
    try {
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BUFFER_SIZE, 32);
        // Depth as fine as the scene target's, so a frame without effects can be drawn on the window
        // itself rather than copied there.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

        window = SDL_CreateWindow("Blastovar", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kDefaultWidth,
                                  kDefaultHeight, SDL_WINDOW_OPENGL);
        if (!window) Fail("Failed to create window! ");

        // Every later context (the loading one) shares textures, buffers and shaders with this one.
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
        // No version or profile is asked for: the sprite pass needs the compatibility alpha test.
        context = SDL_GL_CreateContext(window);
        if (!context) Fail("Failed to make create OpenGL Context! ");
        if (SDL_GL_MakeCurrent(window, context) != 0) Fail("Failed to make context current! ");
        WatchForDisplayLoss(window, &OnDisplayLost);
        // No vertical sync: the frame limiter paces the game. Needs the context, so it comes here.
        SetSwapInterval(0);

        SDL_ShowCursor(SDL_DISABLE);
        GL::Load();
        Log::Print("Default", "OpenGL version %s successfully initialized! Using graphics card '%s'.",
                   reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                   reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);

        DebugUI::Init(window);
    } catch (...) {
        DestroyEverything();
        throw;
    }
    DebugMenuRegistry::Register("System/Window", &ShowWindowWindow);
}

void Shutdown()
{
    if (!window) return;
    DebugMenuRegistry::Unregister("System/Window");
    DebugUI::Shutdown();
    DestroyEverything();
    onResize = nullptr;
    onClose = nullptr;
}

void CreateLoadingContext()
{
    if (loadingContext) throw Utility::Exception("Attempted to create duplicate loading context!");
    // Once the display has gone, Xlib answers every request with nothing, and SDL making a context
    // reads the window's visual from a reply it never got (the quit that follows the loss would
    // crash there). The state is entered on the main thread instead.
    if (DisplayLost()) throw Utility::Exception("The display went away");
    // Made while the main context is current, so it shares the main context's objects. Making it
    // also makes it current here; the worker binds it, so the main context goes back at once.
    loadingContext = SDL_GL_CreateContext(window);
    SDL_GL_MakeCurrent(window, context);
    if (!loadingContext) Fail("Failed to make create loading OpenGL Context! ");
    // The hidden window is made here rather than on the worker: SDL wants its video calls on the
    // main thread. It is made once and kept for every later load.
    if (!loadingWindow) {
        loadingWindow = SDL_CreateWindow("loading", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                         SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!loadingWindow) {
            SDL_GL_DeleteContext(loadingContext);
            loadingContext = nullptr;
            Fail("Failed to create loading window! ");
        }
    }
}

void BindLoadingContext()
{
    if (!loadingContext || !loadingWindow)
        throw Utility::Exception("Attempted to bind a loading context that was not created!");
    if (SDL_GL_MakeCurrent(loadingWindow, loadingContext) != 0) {
        Utility::Exception failure(std::string("Failed to make loading context current! ") + SDL_GetError());
        SDL_TLSCleanup(); // the worker ends here, without the release below
        throw failure;
    }
}

void ReleaseLoadingContext()
{
    if (SDL_GL_GetCurrentContext() != loadingContext || !loadingContext) return;
    // Objects made here are only safe to use from the main context once their commands completed.
    glFinish();
    SDL_GL_MakeCurrent(loadingWindow, nullptr);
    // SDL keeps a block for every thread that made a context current (the current window and
    // context), and frees it only for threads it started itself. Every load runs on a new thread,
    // which ends after this call: without this each change of screen would leave one behind.
    SDL_TLSCleanup();
}

void DestroyLoadingContext()
{
    if (loadingContext) SDL_GL_DeleteContext(loadingContext);
    loadingContext = nullptr;
    if (!window) return;
    SDL_GL_MakeCurrent(window, context);
    SDL_SetWindowInputFocus(window);
}

bool IsFullscreen() { return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN); }

void SetFullscreen(bool on, bool borderless)
{
    if (!window) return;
    if (!on) {
        // The window keeps its size until someone sets a new one.
        if (SDL_SetWindowFullscreen(window, 0) != 0) Log::Print("Default", Log::WARNING, "Could not leave full screen: %s", SDL_GetError());
        return;
    }
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window);
    if (SDL_SetWindowFullscreen(window, borderless ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN) != 0) {
        Log::Print("Default", Log::WARNING, "Could not enter full screen: %s", SDL_GetError());
        return;
    }
    const int got = borderless ? SDL_GetCurrentDisplayMode(display, &mode) : SDL_GetDesktopDisplayMode(display, &mode);
    if (got != 0) {
        Log::Print("Default", Log::WARNING, "Could not read the display mode: %s", SDL_GetError());
        return;
    }
    SetWindowSize(mode.w, mode.h);
}

void SetWindowSize(int width, int height)
{
    if (width < 1 || height < 1) {
        Log::Print("Default", Log::WARNING, "Refused window size %dx%d.", width, height);
        return;
    }
    if (window) SDL_SetWindowSize(window, width, height);
    if (context) glViewport(0, 0, width, height);
    if (onResize) onResize(width, height);
}

void ToggleFullscreen(int windowedWidth, int windowedHeight)
{
    if (!window) return;
    if (IsFullscreen()) {
        SetFullscreen(false, true);
        SetWindowSize(windowedWidth, windowedHeight);
    } else {
        SetFullscreen(true, true);
    }
}

void SwapBuffers()
{
    SDL_GL_SwapWindow(window);
    glClear(GL_COLOR_BUFFER_BIT);
}

void ShowWindowWindow()
{
    if (ImGui::Begin("Window Manager", nullptr, ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::InputInt("Width##Window", &panel.width);
        ImGui::InputInt("Height##Window", &panel.height);
        if (ImGui::Button("Set Resolution")) SetWindowSize(panel.width, panel.height);
        if (ImGui::Button("Toggle VSync")) SetSwapInterval(panel.swapInterval == 1 ? 0 : 1);
        ImGui::SameLine();
        ImGui::Text("Swap interval: %d", panel.swapInterval);
        ImGui::Checkbox("Use borderless fullscreen", &panel.borderless);
        if (ImGui::Button("Toggle fullscreen")) {
            panel.fullscreen = !panel.fullscreen;
            if (panel.fullscreen) {
                panel.savedWidth = kDefaultWidth;
                panel.savedHeight = kDefaultHeight;
                SetFullscreen(true, panel.borderless);
            } else {
                SetFullscreen(false, panel.borderless);
                SetWindowSize(panel.savedWidth, panel.savedHeight);
            }
        }
    }
    ImGui::End();
}

} // namespace WindowManager
