// Engine start-up, frames and shutdown with the real window. Needs a display.
#include "Game/GameState.h"
#include "System/Engine.h"
#include "System/Log.h"
#include "System/WindowManager.h"
#include "Utility/Exception.h"
#include "debug/DebugMenuRegistry.h"
#include "support/EngineFrameSupport.h"
#include "support/GLTestContext.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace {

// Engine::Init opens the window: without a display the test ends here.
#define INIT_ENGINE(firstState)                                                               \
    try {                                                                                     \
        Engine::Init(firstState);                                                             \
    } catch (const Utility::Exception& e) {                                                   \
        BLASTOVAR_NO_DISPLAY(e.what());                                                       \
    }                                                                                         \
    TestSupport::KeepGLDriverLoaded();

class EngineStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GameStateManager::DeleteAllStates();
        Log::ResetForTests();
    }
    void TearDown() override
    {
        Engine::Shutdown();
        Log::ResetForTests();
    }
};

TEST_F(EngineStateTest, FirstStateRequestedAndEnteredInFirstFrame)
{
    INIT_ENGINE(GAME_STATE_DEMO);
    EXPECT_EQ(Engine::stateMachine->current, nullptr); // the empty state is parked
    EXPECT_EQ(Engine::stateMachine->requestedState, GAME_STATE_DEMO);
    EXPECT_TRUE(Engine::debugUIAllowed);
    Engine::Update();
    EXPECT_EQ(GameStateManager::CurrentId(), GAME_STATE_DEMO);
    EXPECT_EQ(Engine::stateMachine->requestedState, GAME_STATE_NONE);
    // The first change deleted nothing and left the empty state as outgoing.
    EXPECT_EQ(GameStateManager::OutgoingState(), GameStateList[GAME_STATE_EMPTY].state);
    Engine::Update();
    EXPECT_EQ(Engine::stateMachine->current, GameStateList[GAME_STATE_DEMO].state);

    // The second change deletes the empty state and clears its entry.
    Engine::RequestState(GAME_STATE_QUIT);
    Engine::Update();
    EXPECT_EQ(GameStateList[GAME_STATE_EMPTY].state, nullptr);
    EXPECT_EQ(GameStateManager::CurrentId(), GAME_STATE_QUIT);

    const std::string gsm = Log::GetBufferText("GSM");
    EXPECT_NE(gsm.find("Game State Changing to GAME_STATE_EMPTY!"), std::string::npos);
    EXPECT_NE(gsm.find("Game State Changing to GAME_STATE_DEMO!"), std::string::npos);
}

TEST_F(EngineStateTest, LaterRequestWinsAndTenIsNoOp)
{
    INIT_ENGINE(GAME_STATE_EMPTY);
    EXPECT_EQ(Engine::stateMachine->current, GameStateList[GAME_STATE_EMPTY].state);
    Engine::Update();
    EXPECT_EQ(GameStateManager::CurrentId(), GAME_STATE_EMPTY);

    Engine::RequestState(GAME_STATE_DEMO);
    Engine::RequestState(GAME_STATE_QUIT);
    Engine::Update();
    EXPECT_EQ(GameStateManager::CurrentId(), GAME_STATE_QUIT);
}

TEST_F(EngineStateTest, ArtViewerDisablesDebugToggle)
{
    INIT_ENGINE(GAME_STATE_ARTVIEWER);
    EXPECT_FALSE(Engine::debugUIAllowed);
}

using TestSupport::DrawnLastFrame;
using TestSupport::PushKey;

TEST_F(EngineStateTest, StartsFullScreenAndQuitsOnClose)
{
    INIT_ENGINE(GAME_STATE_EMPTY);
    EXPECT_TRUE(WindowManager::IsFullscreen());
    // The initial load ran on the worker and gave the main context back.
    EXPECT_TRUE(Log::HasCallID("GameObjectManager"));
    EXPECT_EQ(WindowManager::loadingContext, nullptr);
    EXPECT_NE(WindowManager::loadingWindow, nullptr);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), WindowManager::context);

    PushKey(SDL_QUIT);
    for (int frame = 0; frame < 3 && GameStateManager::CurrentId() != GAME_STATE_QUIT; ++frame) Engine::Update();
    EXPECT_EQ(GameStateManager::CurrentId(), GAME_STATE_QUIT);
}

TEST_F(EngineStateTest, DebugMenuBarAndOpenWindowsDrawWhileVisible)
{
    INIT_ENGINE(GAME_STATE_EMPTY);
    const char* paths[] = {"System/Time", "System/Log Viewer", "System/Window", "Game/State Manager"};
    const char* titles[] = {"Time Info", "Log Menu", "Window Manager", "State Manager"};
    for (const char* path : paths) ASSERT_TRUE(DebugMenuRegistry::SetOpen(path, true)) << path;

    Engine::Update();
    EXPECT_FALSE(DrawnLastFrame("##MainMenuBar")); // hidden at start
    for (const char* title : titles) EXPECT_FALSE(DrawnLastFrame(title)) << title;

    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LCTRL);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_GRAVE);
    Engine::Update();
    ASSERT_TRUE(Engine::debugUIVisible);
    EXPECT_TRUE(DrawnLastFrame("##MainMenuBar"));
    for (const char* title : titles) EXPECT_TRUE(DrawnLastFrame(title)) << title;

    PushKey(SDL_KEYDOWN, SDL_SCANCODE_Q); // Left Ctrl is still held
    Engine::Update();
    Engine::Update();
    for (const char* title : titles) EXPECT_FALSE(DrawnLastFrame(title)) << title;
    EXPECT_TRUE(DrawnLastFrame("##MainMenuBar"));
}

} // namespace
