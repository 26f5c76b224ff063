#pragma once
// Helpers for tests that run the engine's real frame.
#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace TestSupport {

// Queues a key event for the next frame's event loop.
inline void PushKey(Uint32 type, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN)
{
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = scancode;
    SDL_PushEvent(&e);
}

// Whether a debug window was drawn in the last frame.
inline bool DrawnLastFrame(const char* window)
{
    const ImGuiWindow* w = ImGui::FindWindowByName(window);
    return w && w->Active;
}

} // namespace TestSupport
