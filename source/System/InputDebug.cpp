// The input manager's debug windows: devices and slots, and a live view of each slot's pad.
#include "System/InputManager.h"

#include "debug/DebugMenuRegistry.h"

#include <SDL2/SDL.h>
#include <imgui.h>

#include <string>

namespace System {

namespace {

const char* const kControllerMenu = "Input/Controller Menu";
// Indexed by slot from zero while the labels count players from one, so slot 0 shows as Player1.
// Registering and unregistering read the same strings, so the paths match.
const char* const kPlayerViews[InputManager::kSlotCount] = {
    "Input/Player1 Visualization", "Input/Player2 Visualization", "Input/Player3 Visualization", "Input/Player4 Visualization"};

constexpr std::uint64_t kFeedbackMs = 2000;

ImU32 Colour(float r, float g, float b, float a = 1.0f) { return ImGui::GetColorU32(ImVec4(r, g, b, a)); }

ImVec2 ToImVec(glm::vec2 v) { return ImVec2(v.x, v.y); }

} // namespace

void InputManager::RegisterWindows()
{
    DebugMenuRegistry::Register(kControllerMenu, [this] { ShowControllerMenu(); });
    // The slot is captured by value because the callback runs after the loop variable is gone.
    for (int slot = 0; slot < kSlotCount; ++slot) DebugMenuRegistry::Register(kPlayerViews[slot], [this, slot] { ShowPlayerVisualization(slot); });
}

void InputManager::UnregisterWindows()
{
    // All five go: a window left behind would call into a manager that no longer exists.
    DebugMenuRegistry::Unregister(kControllerMenu);
    for (const char* path : kPlayerViews) DebugMenuRegistry::Unregister(path);
}

void InputManager::ShowControllerMenu()
{
    ImGui::SetNextWindowSize(ImVec2(540, 400), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Input Debug Menu")) {
        int unassigned = 0;
        for (const auto& entry : unassignedDevices) unassigned += entry.second != nullptr;
        ImGui::Text("Unassigned: %d", unassigned);
        // The keyboard counts here once it holds a slot, while SDL's count below covers joysticks
        // alone: the keyboard plus one assigned pad reads 2 against 1.
        ImGui::Text("Connected: %d", numConnectedControllers);
        ImGui::Text("Num Joysticks: %d", SDL_NumJoysticks());

        ImGui::Indent();
        ImGui::Text("Assigned Controllers:");
        for (int id : controllerIds) ImGui::Text("%d", id);
        ImGui::Unindent();

        // The rumble runs on the pad; the button waits it out instead of stopping the frame.
        const bool rumbling = SDL_GetTicks64() < feedbackUntilTicks;
        // The state is taken before the button because a click moves feedbackUntilTicks:
        // BeginDisabled and EndDisabled stay paired, and the button greys out from the next frame.
        ImGui::BeginDisabled(rumbling);
        if (ImGui::Button("Feedback Player 1")) {
            Rumble(1, 0.5f, static_cast<float>(kFeedbackMs));
            feedbackUntilTicks = SDL_GetTicks64() + kFeedbackMs;
        }
        ImGui::EndDisabled();

        if (ImGui::Button("Clear Assigned Players")) {
            // Closing first empties the slots, the keyboard's too, and ends any reconnect wait.
            // Reopened pads come back unassigned and hold no slot until they are assigned again.
            CloseAllControllers();
            OpenAllControllers();
        }
        // Ticking this changes live behaviour: ClaimSlot and OnKeyDownMessage read the same flag
        // to let a pad or the keyboard join a free slot.
        ImGui::Checkbox("Assigning Mode", &bAssigningMode);
        if (bAssigningMode) ImGui::Text("Assigning inputs now");
    }
    // ImGui wants End for every Begin, even one that returned false for a collapsed window, so
    // this stays outside the if.
    ImGui::End();
}

void InputManager::AppendTrailPoint(Trail& trail, glm::vec2 point)
{
    trail.push_back(point);
    while (trail.size() > kTrailLength) trail.pop_front();
}

// Alpha of the segment ending at point k of n, oldest first. With n = 10, points 1 to 3 give 0,
// points 4 to 6 give 0.6 to 0.8 and points 7 to 9 give 1, so the oldest third is invisible.
float InputManager::TrailAlpha(int k, int n)
{
    const float t = n > 0 ? static_cast<float>(k) / static_cast<float>(n) : 1.0f;
    if (t > 0.0f && t < 0.33333f) return 0.0f;
    if (t > 0.33333f && t < 0.66666f) return t + 0.2f;
    return 1.0f;
}

void InputManager::DrawPadButton(bool down, glm::vec2 centre, const char* label, std::uint32_t colour, float radius)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (down)
        draw->AddCircleFilled(ToImVec(centre), radius, colour, 12);
    else
        draw->AddCircle(ToImVec(centre), radius, colour, 12, 1.0f);
    draw->AddText(ImVec2(centre.x - radius / 2, centre.y - radius / 2), colour, label);
}

// Adds one point per call, in screen pixels, so points from before a window move stay where they
// were. Full deflection is 0.4 of scale: 108 pixels sideways when scale.x is 270. Appending comes
// first because trail.back() needs a point.
void InputManager::DrawStickTrail(glm::vec2 value, glm::vec2 centre, glm::vec2 scale, Trail& trail)
{
    // Screen y grows downward, so up is drawn up.
    AppendTrailPoint(trail, glm::vec2(centre.x + value.x * scale.x * 0.4f, centre.y - value.y * scale.y * 0.4f));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const int n = static_cast<int>(trail.size());
    for (int k = 1; k < n; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(n);
        draw->AddLine(ToImVec(trail[static_cast<std::size_t>(k - 1)]), ToImVec(trail[static_cast<std::size_t>(k)]), Colour(0, 1 - t, 1, TrailAlpha(k, n)), 1.0f);
    }
    draw->AddCircleFilled(ToImVec(trail.back()), scale.x * 0.08f - 0.5f, Colour(1, 0, 0), 12);
}

void InputManager::ShowPlayerVisualization(int slot)
{
    if (slot < 0 || slot >= kSlotCount) return;
    const std::string title = "Player " + std::to_string(slot + 1) + " Gamepad";
    ImGui::SetNextWindowSize(ImVec2(540, 400), ImGuiCond_FirstUseEver);
    if (ImGui::Begin(title.c_str())) {
        const InputFrame frame = currentInput[static_cast<std::size_t>(slot)];
        const ImVec2 pos = ImGui::GetWindowPos();
        const ImVec2 size = ImGui::GetWindowSize();
        const float x0 = pos.x, y0 = pos.y, w = size.x, h = size.y;
        const glm::vec2 centre(x0 + w / 2, y0 + h / 2);
        const glm::vec2 scale(w / 2, h / 2);
        auto& slotTrails = trails[static_cast<std::size_t>(slot)];
        const auto& b = frame.buttons;

        DrawStickTrail({frame.leftStickX, frame.leftStickY}, {x0 + w / 4, y0 + h / 4}, scale, slotTrails[0]);
        DrawStickTrail({frame.rightStickX, frame.rightStickY}, {x0 + 3 * w / 4, y0 + h / 4}, scale, slotTrails[1]);
        // Opposite directions cancel: the bytes are 0 or 1, so right alone gives 1, left alone -1
        // and both 0.
        const glm::vec2 dpad(static_cast<float>(b[FrameDPadRight]) - b[FrameDPadLeft], static_cast<float>(b[FrameDPadUp]) - b[FrameDPadDown]);
        DrawStickTrail(dpad, {x0 + w / 4, y0 + 3 * h / 4}, scale, slotTrails[2]);

        ImDrawList* draw = ImGui::GetWindowDrawList();
        const float bottom = y0 + h;
        // The bars are w / 8 thick with centres w / 8 apart, so they touch: for w = 540, centres
        // 371.25 and 438.75 from the left edge meet at 405.
        const float leftX = x0 + 3 * w / 4 - w / 16;
        const float rightX = leftX + w / 8;
        // Grows up from the window's bottom edge to at most half its height: at h = 400 a trigger
        // at 0.5 draws 100 pixels.
        draw->AddLine(ImVec2(leftX, bottom), ImVec2(leftX, bottom - h / 2 * frame.leftTrigger), Colour(0, 1, 0), w / 8);
        draw->AddLine(ImVec2(rightX, bottom), ImVec2(rightX, bottom - h / 2 * frame.rightTrigger), Colour(0, 1, 0), w / 8);

        struct PadButton {
            const char* label;
            int byte;
            glm::vec2 offset;
            ImVec4 colour;
        };
        const ImVec4 grey(0.5f, 0.5f, 0.5f, 1);
        const PadButton buttons[] = {
            {"A", FrameA, {0, 0}, ImVec4(0, 1, 0, 1)},         {"B", FrameB, {40, 0}, ImVec4(1, 0, 0, 1)},
            {"X", FrameX, {40, 40}, ImVec4(0, 0, 1, 1)},       {"Y", FrameY, {0, 40}, ImVec4(1, 1, 0, 1)},
            {"LB", FrameLB, {0, -40}, grey},                   {"LS", FrameLS, {0, -80}, grey},
            {"RS", FrameRS, {40, -80}, grey},                  {"RB", FrameRB, {40, -40}, grey},
            {"Start", FrameStart, {40, -120}, grey},           {"Select", FrameSelect, {0, -120}, grey},
        };
        // Radius 20 is half the 40 pixel spacing of the offsets, so neighbouring circles touch
        // without overlapping.
        for (const PadButton& button : buttons)
            DrawPadButton(b[static_cast<std::size_t>(button.byte)] != 0, centre + button.offset, button.label, ImGui::GetColorU32(button.colour), 20.0f);
    }
    ImGui::End();
}

} // namespace System
