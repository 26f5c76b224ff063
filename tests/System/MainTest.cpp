// The built game as a player starts it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

// Runs the game through the shell; its console output (both streams) and exit status.
struct GameRun {
    std::string output;
    int status = -1;
};
GameRun RunGame(const std::string& environment, const std::string& arguments)
{
    GameRun run;
    const std::string command = environment + " timeout 60 " + BLASTOVAR_GAME + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
    run.status = pclose(pipe);
    return run;
}

// The game's own failure is an exit with 1. ./test.sh gives the sanitizers an exit code of their own,
// so an error they find in the game (a leak at its exit among them) cannot pass for it; their report
// is looked for too, for a run that left them their default of 1.
void ExpectTheGameItselfExitedWithOne(const GameRun& run)
{
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.output;
    EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos) << run.output;
}

std::size_t Count(const std::string& text, const std::string& piece)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// Without a display the window cannot be shown: one line says what failed and what the game
// needs, and the program leaves with 1 instead of running unseen or ending in a core dump.
TEST(MainTest, WithoutADisplayTheGameSaysWhyAndExitsWithOne)
{
    const GameRun run = RunGame("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "");
    ExpectTheGameItselfExitedWithOne(run);
    EXPECT_EQ(Count(run.output, "Blastovar could not start: "), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "The game needs a display: set DISPLAY, or run it under xvfb-run."), 1u) << run.output;
}

// A display that is set but never answers is asked for a while, then named as what failed.
TEST(MainTest, ADisplayThatNeverAnswersEndsTheStartWithOne)
{
    const GameRun run = RunGame("env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:4711", "");
    ExpectTheGameItselfExitedWithOne(run);
    EXPECT_EQ(Count(run.output, "Blastovar could not start: the display did not answer"), 1u) << run.output;
}

} // namespace
