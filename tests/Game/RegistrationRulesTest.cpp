// The registration room's decisions: the ultimate a held direction chooses and a frame of readying up.
#include "Game/RegistrationRules.h"

#include "Game/TutorialSequencer.h"
#include "System/InputFrame.h"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <vector>

using namespace Game;
using namespace Tutorial;

// Fills one pad frame and one keyboard frame per row with the same directions and asks
// HeldUltimate for each. When several are held, left wins, then up, right and down, which is not
// the order of the ultimates' numbers: left with up gives 2, up with right gives 1.
TEST(RegistrationRules, HeldDirectionChoosesTheUltimateLeftFirst)
{
    struct Case {
        const char* what;
        std::vector<int> buttons;       // pad frame bytes held
        std::vector<SDL_Scancode> keys; // keys held
        int ultimate;
    };
    const Case cases[] = {
        {"nothing", {}, {}, 0},
        {"up", {System::FrameDPadUp}, {SDL_SCANCODE_UP}, 1},
        {"left", {System::FrameDPadLeft}, {SDL_SCANCODE_LEFT}, 2},
        {"right", {System::FrameDPadRight}, {SDL_SCANCODE_RIGHT}, 3},
        {"down", {System::FrameDPadDown}, {SDL_SCANCODE_DOWN}, 4},
        {"left and up", {System::FrameDPadLeft, System::FrameDPadUp}, {SDL_SCANCODE_LEFT, SDL_SCANCODE_UP}, 2},
        {"up and right", {System::FrameDPadUp, System::FrameDPadRight}, {SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT}, 1},
        {"right and down", {System::FrameDPadRight, System::FrameDPadDown}, {SDL_SCANCODE_RIGHT, SDL_SCANCODE_DOWN}, 3},
        {"all four", {System::FrameDPadDown, System::FrameDPadRight, System::FrameDPadUp, System::FrameDPadLeft},
         {SDL_SCANCODE_DOWN, SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP, SDL_SCANCODE_LEFT}, 2},
        {"other buttons and keys", {System::FrameA, System::FrameStart}, {SDL_SCANCODE_A, SDL_SCANCODE_W}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both frames are built anew for each row, so nothing held in one row carries into the
        // next.
        System::InputFrame pad;
        pad.deviceType = System::Gamepad;
        for (int b : c.buttons) pad.buttons[static_cast<std::size_t>(b)] = 1;
        System::InputFrame keyboard;
        keyboard.deviceType = System::Keyboard;
        // A key's byte lies five past its scancode: SDL_SCANCODE_A is 4, so its byte is 9.
        for (SDL_Scancode k : c.keys) keyboard.keys[static_cast<std::size_t>(k + 5)] = 1;
        EXPECT_EQ(HeldUltimate(pad), c.ultimate);
        EXPECT_EQ(HeldUltimate(keyboard), c.ultimate);
        // Each device reads only its own controls.
        pad.deviceType = System::Keyboard;
        keyboard.deviceType = System::Gamepad;
        // The held bytes are still set and only the device types were swapped, so 0 here shows
        // that the type decides which array is read.
        EXPECT_EQ(HeldUltimate(pad), 0);
        EXPECT_EQ(HeldUltimate(keyboard), 0);
    }
    System::InputFrame mouse;
    mouse.deviceType = System::Mouse;
    // A mouse has no direction to hold: with nothing set on its frame it still gets ultimate 1,
    // not 0.
    EXPECT_EQ(HeldUltimate(mouse), 1);
}

// Each row is one call of PlanReadiness, with the slots' steps going in and the planned steps
// coming out. Becoming ready and starting the match take separate frames: from {1, 7} two Starts
// give {8, 8} with both flags false, and only a Start in a later frame sets startMatch.
TEST(RegistrationRules, StartReadiesBUnreadiesAndEveryoneReadyStartsTheMatch)
{
    using Steps = std::array<int, kRoomSlots>;
    using Presses = std::array<bool, kRoomSlots>;
    constexpr bool o = false, X = true;
    struct Case {
        const char* what;
        // Per slot: 0 has not joined, 8 is ready, 9 has un-readied; Start takes a joined slot from
        // any other step to 8.
        Steps steps;
        Presses start, back;
        // Given apart from the steps, so a slot left at 8 with 0 players neither lights the room
        // nor starts a match.
        int players;
        Steps after;
        // A B press on a ready slot keeps both false, even when another slot presses Start in the
        // same frame.
        bool everyoneReady, startMatch;
    };
    const Case cases[] = {
        {"nobody joined, Start", {0, 0, 0, 0}, {X, X, o, o}, {o, o, o, o}, 0, {0, 0, 0, 0}, false, false},
        {"Start before joining", {2, 0, 0, 0}, {o, X, o, o}, {o, o, o, o}, 1, {2, 0, 0, 0}, false, false},
        {"Start skips the tutorial", {2, 5, 0, 0}, {X, o, o, o}, {o, o, o, o}, 2, {8, 5, 0, 0}, false, false},
        {"both ready up together", {1, 7, 0, 0}, {X, X, o, o}, {o, o, o, o}, 2, {8, 8, 0, 0}, false, false},
        {"everyone ready: lit, no start yet", {8, 8, 0, 0}, {o, o, o, o}, {o, o, o, o}, 2, {8, 8, 0, 0}, true, false},
        {"everyone ready: Start", {8, 8, 0, 0}, {o, X, o, o}, {o, o, o, o}, 2, {8, 8, 0, 0}, true, true},
        {"B un-readies", {8, 8, 0, 0}, {o, o, o, o}, {o, X, o, o}, 2, {8, 9, 0, 0}, false, false},
        {"B elsewhere does nothing", {3, 9, 0, 0}, {o, o, o, o}, {X, X, o, o}, 2, {3, 9, 0, 0}, false, false},
        {"un-ready while another starts", {8, 8, 0, 0}, {X, o, o, o}, {o, X, o, o}, 2, {8, 9, 0, 0}, false, false},
        {"un-readied, ready again", {8, 9, 0, 0}, {o, X, o, o}, {o, o, o, o}, 2, {8, 8, 0, 0}, false, false},
        {"B and Start together", {8, 0, 0, 0}, {X, o, o, o}, {X, o, o, o}, 1, {8, 0, 0, 0}, false, false},
        {"a ready slot with no player left", {8, 0, 0, 0}, {X, o, o, o}, {o, o, o, o}, 0, {8, 0, 0, 0}, false, false},
        {"one of three not ready", {8, 8, 6, 0}, {X, X, o, o}, {o, o, o, o}, 3, {8, 8, 6, 0}, false, false},
        {"four ready, the last starts", {8, 8, 8, 8}, {o, o, o, X}, {o, o, o, o}, 4, {8, 8, 8, 8}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadyFrame frame = PlanReadiness(c.steps, c.start, c.back, c.players);
        // Compares all the slots, so a slot that should have been left alone is checked too.
        EXPECT_EQ(frame.steps, c.after);
        EXPECT_EQ(frame.everyoneReady, c.everyoneReady);
        EXPECT_EQ(frame.startMatch, c.startMatch);
    }
}
