#pragma once
#include <SDL.h>

// The game's binding of the debug GUI library to SDL and OpenGL. Keys and text arrive per event;
// the mouse is read once a frame from the engine's own key and mouse tables.
namespace DebugUI {

// After the GL entry points are loaded, with the game window's context current.
void Init(SDL_Window* window);
// Keys (by scancode, with the modifier state) and typed text; every other event is ignored.
void ProcessEvent(const SDL_Event& event);
// Display size, frame time and the mouse; then the library's own new frame may start.
void NewFrame();
// Ends the library's frame and draws its lists over whatever is in the default framebuffer.
void Render();
void Shutdown();

bool IsStarted();

} // namespace DebugUI
