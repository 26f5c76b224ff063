// The frame's event loop and key toggles, fed with real SDL events. Needs no display (one window comes
// and goes where there is one).
#include "Game/GameState.h"
#include "System/Engine.h"
#include "System/WindowManager.h"
#include "debug/DebugMenuRegistry.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

SDL_Event Key(Uint32 type, SDL_Scancode scancode, bool repeat = false)
{
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = scancode;
    e.key.repeat = repeat ? 1 : 0;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
}
SDL_Event Down(SDL_Scancode s, bool repeat = false) { return Key(SDL_KEYDOWN, s, repeat); }
SDL_Event Up(SDL_Scancode s) { return Key(SDL_KEYUP, s); }

SDL_Event Button(Uint32 type, Uint8 button)
{
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    return e;
}

class EngineFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        DebugMenuRegistry::ResetForTests();
        Engine::stateMachine = new EngineStateMachine(&state);
        Engine::keyStates = {};
        Engine::mouseState = {};
        Engine::debugUIVisible = false;
        Engine::debugUIAllowed = true;
    }
    void TearDown() override
    {
        delete Engine::stateMachine;
        Engine::stateMachine = nullptr;
        WindowManager::onClose = nullptr;
        DebugMenuRegistry::ResetForTests();
        SDL_Quit();
    }

    // One frame's input: the edges of the last frame go, these events come in, the toggles run.
    void Frame(const std::vector<SDL_Event>& events)
    {
        Engine::BeginInputFrame();
        for (SDL_Event e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        Engine::PollEvents();
        Engine::HandleKeyToggles();
    }

    static const Engine::KeyState& Entry(SDL_Scancode s) { return Engine::keyStates[Engine::KeyCode(s)]; }

    Game::GameState state;
};

TEST_F(EngineFrameTest, KeyEdgesOverFrames)
{
    struct Step {
        std::vector<SDL_Event> events;
        bool pressed, held, released;
    };
    const SDL_Scancode A = SDL_SCANCODE_A;
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"press and release in one frame", {{{Down(A), Up(A)}, true, false, true}, {{}, false, false, false}}},
        {"held with repeats",
         {{{Down(A)}, true, true, false}, {{Down(A, true)}, false, true, false}, {{Down(A, true)}, false, true, false},
          {{Up(A)}, false, false, true}}},
        {"a second down while held is a repeat", {{{Down(A)}, true, true, false}, {{Down(A)}, false, true, false}}},
    };
    for (const auto& [name, steps] : cases) {
        Engine::keyStates = {};
        for (std::size_t i = 0; i < steps.size(); ++i) {
            Frame(steps[i].events);
            const Engine::KeyState& k = Entry(A);
            EXPECT_EQ(bool(k.pressed), steps[i].pressed) << name << ", frame " << i;
            EXPECT_EQ(bool(k.held), steps[i].held) << name << ", frame " << i;
            EXPECT_EQ(bool(k.released), steps[i].released) << name << ", frame " << i;
        }
    }
}

TEST_F(EngineFrameTest, MouseButtonsWheelAndMotion)
{
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.x = -1;
    wheel.wheel.y = 2;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 300;
    motion.motion.y = 200;
    motion.motion.xrel = 4;
    motion.motion.yrel = -3;
    Frame({Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT), wheel, motion});
    EXPECT_TRUE(Engine::keyStates[SDL_BUTTON_RIGHT].pressed);
    EXPECT_TRUE(Engine::keyStates[SDL_BUTTON_RIGHT].held);
    EXPECT_EQ(Engine::mouseWheel.x, -1);
    EXPECT_EQ(Engine::mouseWheel.y, 2);
    EXPECT_EQ(Engine::mouseState.x, 300);
    EXPECT_EQ(Engine::mouseState.yrel, -3);

    // The wheel lasts one frame; the position stays.
    Frame({Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT)});
    EXPECT_TRUE(Engine::keyStates[SDL_BUTTON_RIGHT].released);
    EXPECT_EQ(Engine::mouseWheel.y, 0);
    EXPECT_EQ(Engine::mouseState.x, 300);

    // Button numbers beyond five and the unknown scancode have no entry: nothing is written.
    Engine::keyStates = {};
    Frame({Button(SDL_MOUSEBUTTONDOWN, 9), Button(SDL_MOUSEBUTTONDOWN, 0), Down(SDL_SCANCODE_UNKNOWN)});
    for (const Engine::KeyState& k : Engine::keyStates) EXPECT_FALSE(k.pressed || k.held);
}

TEST_F(EngineFrameTest, DebugUIToggleNeedsBothModifiersAndPermission)
{
    // A window that came and went earlier in the process (as the program's earlier screens, or
    // another test, may leave it): the toggle has no cursor to show until a video subsystem is up.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        SDL_Window* window = SDL_CreateWindow("cursor", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    const auto toggle = [this] {
        Frame({Down(SDL_SCANCODE_LCTRL), Down(SDL_SCANCODE_LSHIFT), Down(SDL_SCANCODE_GRAVE)});
        Frame({Up(SDL_SCANCODE_GRAVE), Up(SDL_SCANCODE_LSHIFT), Up(SDL_SCANCODE_LCTRL)});
    };
    toggle();
    EXPECT_TRUE(Engine::debugUIVisible);
    EXPECT_TRUE(Engine::stateMachine->cursorVisible);
    toggle();
    EXPECT_FALSE(Engine::debugUIVisible);
    EXPECT_FALSE(Engine::stateMachine->cursorVisible);

    // Back-quote with only one modifier, or modifiers pressed after it, does nothing.
    Frame({Down(SDL_SCANCODE_LCTRL), Down(SDL_SCANCODE_GRAVE)});
    Frame({Up(SDL_SCANCODE_GRAVE), Down(SDL_SCANCODE_LSHIFT)});
    EXPECT_FALSE(Engine::debugUIVisible);
    Frame({Up(SDL_SCANCODE_LCTRL), Up(SDL_SCANCODE_LSHIFT)});

    Engine::debugUIAllowed = false; // started in the art viewer
    toggle();
    EXPECT_FALSE(Engine::debugUIVisible);
}

TEST_F(EngineFrameTest, CtrlQClosesDebugWindowsEvenWhileHidden)
{
    DebugMenuRegistry::Register("System/A", nullptr);
    DebugMenuRegistry::Register("Debug/B", nullptr);
    DebugMenuRegistry::SetOpen("System/A", true);
    DebugMenuRegistry::SetOpen("Debug/B", true);

    Frame({Down(SDL_SCANCODE_Q)}); // Q alone
    Frame({Up(SDL_SCANCODE_Q)});
    int open = 0;
    for (const DebugMenuEntry& e : DebugMenuRegistry::Entries()) open += e.bOpen;
    EXPECT_EQ(open, 2);

    Frame({Down(SDL_SCANCODE_LCTRL), Down(SDL_SCANCODE_Q)});
    for (const DebugMenuEntry& e : DebugMenuRegistry::Entries()) EXPECT_FALSE(e.bOpen) << e.name;
    EXPECT_FALSE(Engine::debugUIVisible);
}

TEST_F(EngineFrameTest, QuitEventCallsCloseCallback)
{
    int closes = 0;
    WindowManager::onClose = [&closes] { ++closes; };
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Frame({quit});
    EXPECT_EQ(closes, 1);

    // A window's close event counts only for the game window; here there is none.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = 1;
    Frame({close});
    EXPECT_EQ(closes, 1);
}

} // namespace
