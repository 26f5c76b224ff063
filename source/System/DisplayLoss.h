#pragma once
#include <SDL.h>

namespace WindowManager {

// Xlib meets a lost display connection (the X server stopped, as at a log-out) with exit() from
// whichever thread noticed, while the engine's threads still run: the program then dies in its own
// static destructors ("double free or corruption"). On X11 this calls `onLost` instead, once, on
// the thread that noticed, and every later call on the dead connection fails quietly, so the game
// can leave through its own shutdown. Called once the window exists; does nothing elsewhere.
void WatchForDisplayLoss(SDL_Window* window, void (*onLost)());
// The display went away since the last WatchForDisplayLoss.
bool DisplayLost();

} // namespace WindowManager
