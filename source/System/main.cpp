#include "Game/GameState.h"
#include "System/Engine.h"
#include "System/FileSystem.h"

#include <csignal>
#include <cstdio>
#include <exception>

namespace {
void OnTerminate(int) { Engine::RequestQuitFromSignal(); }
} // namespace

int main(int argc, char** argv)
{
    const bool artViewer = ParseCommandLine(argc, argv);
    // Ctrl+C or a polite kill leaves through the quit state like the window's close button.
    std::signal(SIGINT, OnTerminate);
    std::signal(SIGTERM, OnTerminate);

    try {
        Engine::Init(artViewer ? GAME_STATE_ARTVIEWER : GAME_STATE_SPLASH_SCREEN);
    } catch (const std::exception& e) {
        Engine::Shutdown();
        std::fprintf(stderr, "%s\n", Engine::StartFailureLine(e.what()).c_str());
        return 1;
    }
    while (GameStateManager::CurrentId() != GAME_STATE_QUIT) Engine::Update();
    Engine::Shutdown();
    return 0;
}
