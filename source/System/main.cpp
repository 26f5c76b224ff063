#include "Game/GameState.h"
#include "System/Engine.h"
#include "System/FileSystem.h"

#include <csignal>

namespace {
void OnTerminate(int) { Engine::RequestQuitFromSignal(); }
} // namespace

int main(int argc, char** argv)
{
    const bool artViewer = ParseCommandLine(argc, argv);
    // Ctrl+C or a polite kill leaves through the quit state like the window's close button.
    std::signal(SIGINT, OnTerminate);
    std::signal(SIGTERM, OnTerminate);

    Engine::Init(artViewer ? GAME_STATE_ARTVIEWER : GAME_STATE_SPLASH_SCREEN);
    while (GameStateManager::CurrentId() != GAME_STATE_QUIT) Engine::Update();
    Engine::Shutdown();
    return 0;
}
