// The whole game in the engine's own frame, on the real pack, played once on two virtual pads from
// the splash to the winners' circle, back to the level select, and out through the window's close
// button (the road itself is in support/Road.h), every sound on the way heard playing audibly.
#include "support/Road.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class Playthrough : public TestSupport::RoadFixture {};

TEST_F(Playthrough, TwoPlayersFromTheSplashToTheWinnersCircleAndOut)
{
    INIT_ENGINE(GAME_STATE_SPLASH_SCREEN);
    ASSERT_NO_FATAL_FAILURE(SplashToLevelSelect());
    ASSERT_NO_FATAL_FAILURE(RoundFromLevelSelect());
    ASSERT_NO_FATAL_FAILURE(Quit());
    EXPECT_EQ(visited, (std::vector<int>{GAME_STATE_SPLASH_SCREEN, GAME_STATE_MAIN_MENU, GAME_STATE_LEVEL_SELECT,
                                         GAME_STATE_REGISTER_TUTORIAL, GAME_STATE_GAME, GAME_STATE_WINNERS_CIRCLE,
                                         GAME_STATE_LEVEL_SELECT, GAME_STATE_QUIT}));
    // Every sound started from the knock-out on (music, voice lines, shots, the ultimate, the menus)
    // played loud enough to hear: not at a volume of 0, nor under a master volume of 0.
    EXPECT_GE(heard->All().size(), 10u);
    EXPECT_EQ(heard->SilentStarts(), std::vector<std::string>());
    std::printf("The road: %s\n", Where().c_str());
    DetachPads();
    Engine::Shutdown();
    EXPECT_EQ(UnexpectedCriticalLines(), std::vector<std::string>());
}

} // namespace
