// The display going away under the running game (its X server stopped, as at a log-out). Xlib's own
// answer is exit() from inside the call that noticed, with the engine's threads still running: the
// process then ends with 1, or dies in its static destructors. The game instead leaves through its
// quit state and its own shutdown, which saves what it saves on the way out.
#include "System/DisplayLoss.h"
#include "debug/DebugMenuRegistry.h"
#include "support/EngineFrameSupport.h"
#include "support/PackCopy.h"

#include "System/Serialization.h"
#include "Utility/FileIO.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// An X server of the test's own, on a display number it picks itself (-displayfd), so that it can be
// stopped without touching the display every other test draws on.
class OwnXServer {
public:
    OwnXServer()
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp", "-noreset",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its number once it takes connections; nothing when it could not start.
        char c = 0;
        while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') display += c;
        close(fds[0]);
    }
    ~OwnXServer() { Stop(); }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    // Killed outright, as a server that crashes or is shut down under its clients.
    void Stop()
    {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

    std::string display; // the number, without the colon; empty when no server started
    pid_t pid = -1;
};

class DisplayLossTest : public TestSupport::EngineStateFixture {
protected:
    void TearDown() override
    {
        TestSupport::EngineStateFixture::TearDown();
        if (hadDisplay) setenv("DISPLAY", savedDisplay.c_str(), 1);
        else unsetenv("DISPLAY");
    }
    const char* const given = std::getenv("DISPLAY");
    const bool hadDisplay = given != nullptr;
    const std::string savedDisplay = given ? given : "";
};

TEST_F(DisplayLossTest, TheGameQuitsThroughItsOwnShutdownWhenItsDisplayGoesAway)
{
    OwnXServer server;
    // The check needs a server it may stop; without Xvfb (a developer's machine) there is nothing to
    // stop, and under ./test.sh, which installs it, BLASTOVAR_REQUIRE_DISPLAY makes this a failure.
    if (server.display.empty()) BLASTOVAR_NO_DISPLAY("Xvfb could not be started");
    setenv("DISPLAY", (":" + server.display).c_str(), 1);
    TestSupport::PackCopy pack;
    std::string console;
    Log::SetConsoleSink([&](std::string_view line) { console += line; });

    INIT_ENGINE(GAME_STATE_EMPTY);
    // A debug window drawn, so that the shutdown has places to save.
    Engine::debugUIVisible = true;
    ASSERT_TRUE(DebugMenuRegistry::SetOpen("Graphics/Resource List", true));
    for (int frame = 0; frame < 5; ++frame) Engine::Update();
    EXPECT_FALSE(WindowManager::DisplayLost());

    // The voice line the quit waits for is heard on the frame clock, not the wall's.
    TestSupport::FrameClock clock;
    ASSERT_NO_FATAL_FAILURE(clock.Start());
    server.Stop();
    // The next frame's first call on the connection finds it dead; the quit follows its voice line.
    const bool quit = clock.Until([] { return GameStateManager::CurrentId() == GAME_STATE_QUIT; }, TestSupport::QuitFrameLimit()) > 0;
    EXPECT_TRUE(WindowManager::DisplayLost());
    EXPECT_TRUE(quit) << "the game did not reach its quit state";
    Engine::Shutdown();
    Log::SetConsoleSink(nullptr);
    EXPECT_NE(console.find("WARNING: The display went away: the game quits."), std::string::npos) << console;

    std::string places, error;
    ASSERT_TRUE(Utility::ReadWholeFile(pack.root + "SaveObjects/imgui.ini", places, error, Serialization::kMaxSaveBytes)) << error;
    EXPECT_NE(places.find("[Window][Resource List]"), std::string::npos) << places;
}

} // namespace
