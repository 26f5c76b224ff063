/*
 * Turns held keys and buttons into an ultimate's number, and one frame's presses into the room's
 * next readiness. Results come from the arguments alone, with nothing kept between calls. Steps
 * change only through Tutorial::NextStep.
 */
#include "Game/RegistrationRules.h"

#include "Game/TutorialSequencer.h"
#include "System/InputFrame.h"

#include <SDL2/SDL_scancode.h>

namespace Game {

namespace {

constexpr int kKeyCodeOffset = 5; // key codes are scancodes + 5

bool KeyHeld(const System::InputFrame& frame, SDL_Scancode key) { return frame.Key(key + kKeyCodeOffset); }
bool ButtonHeld(const System::InputFrame& frame, int button) { return frame.buttons[static_cast<std::size_t>(button)] != 0; }

} // namespace

int UltimateFromDirections(bool left, bool up, bool right, bool down)
{
    if (left) return 2;
    if (up) return 1;
    if (right) return 3;
    if (down) return 4;
    return 0;
}

int HeldUltimate(const System::InputFrame& frame)
{
    switch (frame.deviceType) {
    case System::Keyboard:
        return UltimateFromDirections(KeyHeld(frame, SDL_SCANCODE_LEFT), KeyHeld(frame, SDL_SCANCODE_UP), KeyHeld(frame, SDL_SCANCODE_RIGHT),
                                      KeyHeld(frame, SDL_SCANCODE_DOWN));
    case System::Mouse: return 1;
    default:
        return UltimateFromDirections(ButtonHeld(frame, System::FrameDPadLeft), ButtonHeld(frame, System::FrameDPadUp),
                                      ButtonHeld(frame, System::FrameDPadRight), ButtonHeld(frame, System::FrameDPadDown));
    }
}

ReadyFrame PlanReadiness(const std::array<int, kRoomSlots>& steps, const std::array<bool, kRoomSlots>& start,
                         const std::array<bool, kRoomSlots>& back, int players)
{
    using Tutorial::Deed;
    ReadyFrame frame;
    frame.steps = steps;
    int ready = 0;
    // B is settled before the count: of two ready players, one pressing B leaves ready at 1, so
    // the other's Start in that frame begins no match.
    for (std::size_t slot = 0; slot < steps.size(); ++slot) {
        if (steps[slot] != Tutorial::STEP_READY) continue;
        if (back[slot]) frame.steps[slot] = Tutorial::NextStep(steps[slot], Deed::Unreadied);
        else ++ready;
    }
    // Without players > 0 an empty room would pass as ready, 0 being equal to 0.
    frame.everyoneReady = players > 0 && ready == players;
    for (std::size_t slot = 0; slot < steps.size(); ++slot) {
        if (!start[slot]) continue;
        // The count predates this loop, so the Start that readies the last player does not also
        // begin the match; that takes a Start in a later frame.
        if (frame.everyoneReady) frame.startMatch = true;
        else frame.steps[slot] = Tutorial::NextStep(frame.steps[slot], Deed::ReadiedUp);
    }
    return frame;
}

} // namespace Game
