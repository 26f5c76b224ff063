#pragma once
#include "Game/GameState.h"

#include <memory>

namespace System::Graphics::GUI {
class GUINode;
}

namespace Game {

// The title screen: the background, the tilted title and the main-menu widget (play, Options,
// Credits, Quit). The Options and Credits pages come back here through the shared menu-return
// callback; Quit asks first.
class GameStateMainMenu : public GameState {
public:
    using NodePtr = std::shared_ptr<System::Graphics::GUI::GUINode>;

    // The shared menu-return callback, while it still leads here, goes with the screen.
    ~GameStateMainMenu() override;

    void OnEnter(Types::StateData data) override;
    Types::StateData OnExit() override;

    // (Re)builds the main screen; the pressed button, if any, is not read.
    void BuildMenu(NodePtr node);
    void OnPlay(NodePtr node);
    // The "Are you sure?" page.
    void OnQuit(NodePtr node);
    void OnQuitConfirmed(NodePtr node);
};

} // namespace Game
