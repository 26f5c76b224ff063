/*
 * Checks the table of game states and the manager that builds, switches and deletes them.
 * CreateState hands back a bare object that the caller must free, while ChangeState puts its new
 * object in GameStateList and keeps the one it replaced as the outgoing state. The table and the
 * outgoing pointer are shared between tests, so the fixture clears them before and after each one.
 */
#include "Game/GameState.h"
#include "Game/GameStateLevelSelect.h"
#include "Game/GameStateMainMenu.h"
#include "Game/GameStateSplashScreen.h"

#include <gtest/gtest.h>

#include <memory>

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
    // Quit sits at 9, so 10 is the first id past it and leaves nothing to delete.
    EXPECT_EQ(GameStateManager::CreateState(10), nullptr);
    Game::GameState* quit = GameStateManager::CreateState(GAME_STATE_QUIT);
    EXPECT_NE(dynamic_cast<Game::GameStateQuit*>(quit), nullptr);
    delete quit;

    // The menu screens, each as fresh as the factory makes it.
    std::unique_ptr<Game::GameState> menu(GameStateManager::CreateState(GAME_STATE_MAIN_MENU));
    EXPECT_NE(dynamic_cast<Game::GameStateMainMenu*>(menu.get()), nullptr);
    std::unique_ptr<Game::GameState> splash(GameStateManager::CreateState(GAME_STATE_SPLASH_SCREEN));
    // ASSERT ends the test here, because the static_cast below is undefined on a null or different
    // object.
    ASSERT_NE(dynamic_cast<Game::GameStateSplashScreen*>(splash.get()), nullptr);
    EXPECT_EQ(static_cast<Game::GameStateSplashScreen&>(*splash).timer, 0.0f);
    std::unique_ptr<Game::GameState> select(GameStateManager::CreateState(GAME_STATE_LEVEL_SELECT));
    const auto* levels = dynamic_cast<Game::GameStateLevelSelect*>(select.get());
    ASSERT_NE(levels, nullptr);
    EXPECT_TRUE(levels->maps.empty());
    EXPECT_EQ(levels->selectedIndex, 0);
    EXPECT_FALSE(levels->bGo);
}

TEST_F(GameStateManagerTest, OutOfRangeChangesNothing)
{
    // Two valid changes give the current id, previous id and outgoing state known values, so a
    // rejected id that disturbed one would show.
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
    // Both objects are still alive, so their addresses must differ; a freed first object's address
    // could have been reused.
    EXPECT_NE(first, second);
    EXPECT_EQ(GameStateManager::OutgoingState(), first);
    EXPECT_EQ(GameStateList[GAME_STATE_DEMO].state, second);
    delete first; // what the engine does at the following change
    // The manager still holds the address just freed, so it is cleared before TearDown deletes the
    // states.
    GameStateManager::SetOutgoingState(nullptr);
}

TEST_F(GameStateManagerTest, QuitExitDeletesEveryState)
{
    GameStateManager::ChangeState(GAME_STATE_EMPTY);
    GameStateManager::ChangeState(GAME_STATE_DEMO);
    Game::GameState* quit = GameStateManager::ChangeState(GAME_STATE_QUIT);
    quit->OnExit(); // deletes itself too; ASan reports any double free or leak
    // The quit pointer dangles by now, so only the table and the manager are read.
    for (const auto& entry : GameStateList) EXPECT_EQ(entry.state, nullptr);
    EXPECT_EQ(GameStateManager::OutgoingState(), nullptr);
}

} // namespace
