#pragma once
#include <SDL.h>

#include <functional>

// The game window, its OpenGL context, and a second context that shares objects with it so a
// worker thread can load while the main thread keeps drawing.
namespace WindowManager {

extern SDL_Window* window;          // the game window
extern SDL_GLContext context;       // the main context, current on the main thread
extern SDL_Window* loadingWindow;   // hidden 1x1 window the loading context is bound to
extern SDL_GLContext loadingContext; // exists only while a load runs

extern std::function<void(int width, int height)> onResize; // after every size change made here
extern std::function<void()> onClose;                       // the platform asks the game to quit

constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;

// SDL, the window, the main context, the GL entry points and the debug UI. Throws
// Utility::Exception when any of them cannot be made; nothing is left half-started then.
void Init();
void Shutdown();

// Main thread: makes the loading context (and, the first time, the hidden loading window).
// Throws when a loading context already exists.
void CreateLoadingContext();
// Worker thread: binds the loading context to the loading window.
void BindLoadingContext();
// Worker thread, when its GL work is done: waits for that work to finish and unbinds the loading
// context, so the main thread may use what it made. It also frees what SDL keeps for the calling
// thread, so it is the worker's last SDL call.
void ReleaseLoadingContext();
// Main thread, after the worker released the context: deletes it, makes the main context current
// again and gives the game window the input focus.
void DestroyLoadingContext();

// Off: leaves full screen and keeps the current size. On: desktop (borderless) or exclusive full
// screen, then SetWindowSize with the display's size.
void SetFullscreen(bool on, bool borderless);
// Sizes the window and the viewport, then calls onResize. A size below 1 is refused and logged.
void SetWindowSize(int width, int height);
bool IsFullscreen();
// Windowed <-> borderless full screen; leaving full screen restores the given windowed size.
void ToggleFullscreen(int windowedWidth, int windowedHeight);

// Swaps the window's buffers, then clears the colour of the new back buffer.
void SwapBuffers();

// The "System/Window" debug window.
void ShowWindowWindow();

} // namespace WindowManager
