// Input inside the engine's real frame, with the game window. Needs a display.
#include "Game/GameState.h"
#include "System/Engine.h"
#include "System/InputManager.h"
#include "System/Log.h"
#include "System/MessageQueue.h"
#include "Utility/Exception.h"
#include "debug/DebugMenuRegistry.h"
#include "support/EngineFrameSupport.h"
#include "support/GLTestContext.h"

#include <vector>

namespace {

using TestSupport::DrawnLastFrame;

class InputEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GameStateManager::DeleteAllStates();
        Log::ResetForTests();
    }
    void TearDown() override
    {
        MessageQueue::GetInstance()->Unregister(MESSAGE_MENU_SELECT_PRESS, "Test");
        System::InputManager::GetInstance()->ResetForTests();
        Engine::Shutdown();
        Log::ResetForTests();
    }
};

TEST_F(InputEngineTest, KeyPressReachesTheFrameNextFrameAndItsBindingTheFrameAfter)
{
    INIT_ENGINE(GAME_STATE_EMPTY);
    System::InputManager* input = System::InputManager::GetInstance();
    input->ResetForTests();
    input->bAssigningMode = true;
    std::vector<int> presses;
    MessageQueue::GetInstance()->Register(MESSAGE_MENU_SELECT_PRESS, "Test", [&](std::shared_ptr<System::Message> m) {
        auto action = std::dynamic_pointer_cast<System::MessageType_GameActionMessage>(m);
        presses.push_back(action ? action->player : -1);
    });
    constexpr int kReturn = SDL_SCANCODE_RETURN + 5;

    TestSupport::PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    Engine::Update(); // frame N polls the key
    EXPECT_EQ(input->FindSlot(System::InputManager::kKeyboardDevice), -1);
    Engine::Update(); // N+1: the keyboard claims slot 0 and the key is down in its frame
    ASSERT_EQ(input->FindSlot(System::InputManager::kKeyboardDevice), 0);
    EXPECT_EQ(input->currentInput[0].keys[kReturn], 1);
    EXPECT_EQ(input->lastInput[0].keys[kReturn], 0);
    EXPECT_TRUE(presses.empty());
    Engine::Update(); // N+2: the binding's message is delivered
    EXPECT_EQ(presses, std::vector<int>{0});

    // The debug windows draw through the engine's menu registry.
    Engine::debugUIVisible = true;
    ASSERT_TRUE(DebugMenuRegistry::SetOpen("Input/Controller Menu", true));
    ASSERT_TRUE(DebugMenuRegistry::SetOpen("Input/Player1 Visualization", true));
    Engine::Update();
    EXPECT_TRUE(DrawnLastFrame("Input Debug Menu"));
    EXPECT_TRUE(DrawnLastFrame("Player 1 Gamepad"));
    EXPECT_FALSE(DrawnLastFrame("Player 2 Gamepad"));
}

} // namespace
