#include "Game/GameState.h"
#include "System/Engine.h"
#include "System/Log.h"
#include "System/Time.h"

#include <gtest/gtest.h>

namespace {

class GameStateManagerTest : public ::testing::Test {
protected:
    void SetUp() override { GameStateManager::DeleteAllStates(); }
    void TearDown() override { GameStateManager::DeleteAllStates(); }
};

TEST_F(GameStateManagerTest, NamesAndFactory)
{
    EXPECT_EQ(GameStateList[0].name, "GAME_STATE_EMPTY");
    EXPECT_EQ(GameStateList[9].name, "GAME_STATE_QUIT");
    for (int id = 0; id < GAME_STATE_COUNT; ++id) {
        Game::GameState* s = GameStateManager::CreateState(id);
        EXPECT_NE(s, nullptr) << id;
        delete s;
    }
    EXPECT_EQ(GameStateManager::CreateState(10), nullptr);
    Game::GameState* quit = GameStateManager::CreateState(GAME_STATE_QUIT);
    EXPECT_NE(dynamic_cast<Game::GameStateQuit*>(quit), nullptr);
    delete quit;
}

TEST_F(GameStateManagerTest, OutOfRangeChangesNothing)
{
    GameStateManager::ChangeState(GAME_STATE_EMPTY);
    GameStateManager::ChangeState(GAME_STATE_DEMO);
    Game::GameState* outgoing = GameStateManager::OutgoingState();
    EXPECT_EQ(GameStateManager::ChangeState(10), nullptr);
    EXPECT_EQ(GameStateManager::ChangeState(-1), nullptr);
    EXPECT_EQ(GameStateManager::CurrentId(), GAME_STATE_DEMO);
    EXPECT_EQ(GameStateManager::PreviousId(), GAME_STATE_EMPTY);
    EXPECT_EQ(GameStateManager::OutgoingState(), outgoing);
}

TEST_F(GameStateManagerTest, ReenteringAnIdBuildsAFreshObject)
{
    Game::GameState* first = GameStateManager::ChangeState(GAME_STATE_DEMO);
    Game::GameState* second = GameStateManager::ChangeState(GAME_STATE_DEMO);
    EXPECT_NE(first, second);
    EXPECT_EQ(GameStateManager::OutgoingState(), first);
    EXPECT_EQ(GameStateList[GAME_STATE_DEMO].state, second);
    delete first; // what the engine does at the following change
    GameStateManager::SetOutgoingState(nullptr);
}

TEST_F(GameStateManagerTest, QuitExitDeletesEveryState)
{
    GameStateManager::ChangeState(GAME_STATE_EMPTY);
    GameStateManager::ChangeState(GAME_STATE_DEMO);
    Game::GameState* quit = GameStateManager::ChangeState(GAME_STATE_QUIT);
    quit->OnExit(); // deletes itself too; ASan reports any double free or leak
    for (const auto& entry : GameStateList) EXPECT_EQ(entry.state, nullptr);
    EXPECT_EQ(GameStateManager::OutgoingState(), nullptr);
}

// A state that records what the engine hands it.
int enters = 0;
std::string lastData;
class Recorder : public Game::GameState {};

// Runs frames until `done` holds; returns how many ran (-1 if it never did).
template <typename Pred>
int UpdateUntil(Pred done, int limit = 1000)
{
    for (int n = 1; n <= limit; ++n) {
        Engine::Update();
        if (done()) return n;
    }
    return -1;
}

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

TEST_F(EngineStateTest, FirstStateEnteredBehindTheDoors)
{
    Engine::Init(GAME_STATE_DEMO);
    Time::SetFPSCap(0.0f);
    EXPECT_EQ(Engine::stateMachine->current, nullptr); // the empty state is parked
    EXPECT_EQ(Engine::stateMachine->requestedState, GAME_STATE_DEMO);
    EXPECT_TRUE(Engine::debugUIAllowed);
    const int frames = UpdateUntil([] { return GameStateManager::CurrentId() == GAME_STATE_DEMO; });
    EXPECT_EQ(frames, 61); // the doors close first
    EXPECT_EQ(Engine::stateMachine->requestedState, GAME_STATE_NONE);
    // The first change deleted nothing and left the empty state as outgoing.
    EXPECT_EQ(GameStateManager::OutgoingState(), GameStateList[GAME_STATE_EMPTY].state);
    Engine::Update();
    EXPECT_EQ(Engine::stateMachine->current, GameStateList[GAME_STATE_DEMO].state);

    // The second change deletes the empty state and clears its entry.
    Engine::RequestState(GAME_STATE_DEMO);
    UpdateUntil([] { return GameStateManager::OutgoingState() != nullptr && GameStateList[GAME_STATE_EMPTY].state == nullptr; });
    EXPECT_EQ(GameStateList[GAME_STATE_EMPTY].state, nullptr);

    const std::string gsm = Log::GetBufferText("GSM");
    EXPECT_NE(gsm.find("Game State Changing to GAME_STATE_EMPTY!"), std::string::npos);
    EXPECT_NE(gsm.find("Game State Changing to GAME_STATE_DEMO!"), std::string::npos);
}

TEST_F(EngineStateTest, LaterRequestWinsAndTenIsNoOp)
{
    Engine::Init(GAME_STATE_EMPTY);
    Time::SetFPSCap(0.0f);
    EXPECT_EQ(Engine::stateMachine->current, GameStateList[GAME_STATE_EMPTY].state);
    Engine::Update();
    EXPECT_EQ(GameStateManager::CurrentId(), GAME_STATE_EMPTY);

    Engine::RequestState(GAME_STATE_DEMO);
    Engine::RequestState(GAME_STATE_QUIT);
    Engine::RequestState(GAME_STATE_NONE); // not a state: ignored
    EXPECT_EQ(Engine::stateMachine->requestedState, GAME_STATE_QUIT);
    UpdateUntil([] { return GameStateManager::CurrentId() != GAME_STATE_EMPTY; });
    EXPECT_EQ(GameStateManager::CurrentId(), GAME_STATE_QUIT);
}

TEST_F(EngineStateTest, ArtViewerDisablesDebugToggle)
{
    Engine::Init(GAME_STATE_ARTVIEWER);
    EXPECT_FALSE(Engine::debugUIAllowed);
}

} // namespace
