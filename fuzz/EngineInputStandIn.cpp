// The particle editor's window reads the engine's keys and mouse and the game window. The loaders'
// build has no engine: these stand in for them, with no window and nothing pressed.
#include "System/Engine.h"
#include "System/WindowManager.h"

namespace Engine {
std::array<KeyState, kKeyStateCount> keyStates{};
MouseState mouseState;
} // namespace Engine

namespace WindowManager {
SDL_Window* window = nullptr;
} // namespace WindowManager
