/*
 * Shows the title screen and moves on to the level select or, after a question, to quitting.
 * BuildMenu clears the GUI and makes everything anew, so it serves the first entry, the return
 * from the Options and Credits pages and a declined quit alike.
 */
#include "Game/GameStateMainMenu.h"

#include "Game/MenuPages.h"
#include "System/Audio/AudioEngine.h"
#include "System/Engine.h"
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/GUI/GUIWidgets.h"
#include "System/Graphics/Sprite.h"
#include "System/ResourceManager.h"

#include <glm/gtc/constants.hpp>

namespace Game {

namespace {

using namespace System::Graphics::GUI;

// Sets the values without laying the node out; it returns the node so that the caller can chain
// UpdateLayout.
template <class Node> std::shared_ptr<Node> Placed(std::shared_ptr<Node> node, glm::vec2 anchor, glm::vec2 relativeSize)
{
    node->relativeSize = relativeSize;
    node->anchor = anchor;
    return node;
}

} // namespace

void GameStateMainMenu::OnEnter(Types::StateData)
{
    StartScreenMusic(System::Audio::Music_MainMenu);
    ReopenControllersForAssigning();

    Gui().GetGUIRoot()->GetSprite()->Color = glm::vec4(0.0f);
    // The callback holds a bare this, so it has to be unbound before the state is gone; OnExit and
    // the destructor both see to that.
    BindMenuReturn(this, [this](NodePtr node) { BuildMenu(std::move(node)); });
    BuildMenu(nullptr);
}

void GameStateMainMenu::BuildMenu(NodePtr)
{
    GUIManager& gui = Gui();
    gui.ClearGUI();
    gui.GetHUDRoot()->ClearChildren();
    ShowRootPicture("MainMenuBackground", 0);
    gui.bIgnoreLeftRight = false;

    // Options and Credits are free functions that know nothing of this state, and find their way
    // back through the callback bound in OnEnter.
    auto menu = std::make_shared<GUIMainMenu>([this](NodePtr node) { OnPlay(std::move(node)); }, &ShowOptionsPage,
                                              &ShowCreditsPage, [this](NodePtr node) { OnQuit(std::move(node)); });
    gui.AddToGUI(menu);

    auto title = std::make_shared<GUIPicture>(System::ResourceManager::GetTexture("MainMenuTitle"));
    gui.AddToGUI(title);
    // A tilt of pi / 20 radians, which is 9 degrees.
    title->GetSprite()->Angle = glm::pi<float>() / 20.0f;
    Placed(title, {-0.57f, 0.49f}, {0.45f, 0.7f})->UpdateLayout();

    gui.SetFocus(menu);
    gui.ShowGUI();
}

void GameStateMainMenu::OnPlay(NodePtr) { Engine::RequestState(GAME_STATE_LEVEL_SELECT); }

void GameStateMainMenu::OnQuit(NodePtr)
{
    GUIManager& gui = Gui();
    gui.ClearGUI();
    gui.GetHUDRoot()->ClearChildren();
    gui.GetGUIRoot()->GetSprite()->Color = glm::vec4(1.0f, 0.0f, 0.0f, 0.2f); // a faint red over the screen
    AskConfirmation(MakeConfirmation(), "Are you sure?", [this](NodePtr node) { OnQuitConfirmed(std::move(node)); },
                    [this](NodePtr node) { BuildMenu(std::move(node)); });
}

void GameStateMainMenu::OnQuitConfirmed(NodePtr) { Engine::RequestState(GAME_STATE_QUIT); }

// Covers a state deleted without OnExit, as DeleteAllStates does.
GameStateMainMenu::~GameStateMainMenu() { UnbindMenuReturn(this); }

Types::StateData GameStateMainMenu::OnExit()
{
    // The pages are gone with the screen; a "Back" that is still called must not rebuild it.
    UnbindMenuReturn(this);
    ClearScreenGUI();
    HideRootPicture();
    return {};
}

} // namespace Game
