// The pause: Start or Escape on any controller opens the pause menu over the frozen arena; B, Start
// or Escape closes it from any of its pages. A lost pad's wait neither keeps it shut nor ends with it.
#include "Game/Level.h"

#include "Game/GameState.h"
#include "Game/GameplayEffects.h"
#include "Game/MenuPages.h"
#include "System/Engine.h"
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/GUI/GUIWidgets.h"
#include "System/Graphics/Text.h"
#include "System/InputManager.h"

#include <functional>

namespace Game {

using namespace System::Graphics::GUI;

namespace {

constexpr int kEscapeKey = 46; // SDL's Escape scancode + 5

bool AnyNewlyPressed(std::initializer_list<int> buttons, bool escape)
{
    for (int slot = 0; slot < System::InputManager::kSlotCount; ++slot) {
        for (int button : buttons)
            if (NewlyPressed(slot, button, -1)) return true;
        if (escape && NewlyPressed(slot, -1, kEscapeKey)) return true;
    }
    // While a pad is awaited the keyboard opens and closes the menu without a slot: the players
    // whose pads went may be all there were.
    return escape && System::InputManager::GetInstance()->UnassignedKeyNewlyPressed(kEscapeKey);
}

using NodeCallback = std::function<void(std::shared_ptr<GUINode>)>;

std::shared_ptr<GUIButton> MenuButton(const char* text, NodeCallback callback, glm::vec2 anchor, glm::vec2 relativeSize)
{
    auto button = std::make_shared<GUIButton>();
    button->SetText(text);
    button->SetCallback(std::move(callback));
    button->anchor = anchor;
    button->relativeSize = relativeSize;
    return button;
}

std::shared_ptr<GUILabel> MenuLabel(const char* text, glm::vec2 anchor, glm::vec2 relativeSize)
{
    auto label = std::make_shared<GUILabel>();
    label->SetText(text);
    label->anchor = anchor;
    label->relativeSize = relativeSize;
    return label;
}

// "Are you sure?" on a page of its own.
void ShowConfirmation(NodeCallback yes, NodeCallback no)
{
    GUIManager::GetInstance().ClearGUI();
    AskConfirmation(MakeConfirmation(), "Are you sure?", std::move(yes), std::move(no));
}

} // namespace

void Level::CheckPause()
{
    // A lost pad's wait does not keep the menu shut: a pad that never comes back must leave the
    // players still here a way to the menus. The menu opens under the wait and closes back to it.
    if (!bPausable) return;
    switch (PlayersPressesGoTo()) {
    case PressReceiver::Screen:
        if (!AnyNewlyPressed({System::FrameStart}, true)) return;
        bPaused = 1;
        GameplayAudio().SetDucked(true);
        GUIManager::PlaySound(System::Audio::Menu_Back);
        GUIManager::GetInstance().ShowGUI();
        pauseHold.Hold(); // every brawler freezes
        ShowPauseMenu(nullptr);
        return;
    case PressReceiver::PauseMenu:
        if (AnyNewlyPressed({System::FrameB, System::FrameStart}, true)) Resume();
        return;
    case PressReceiver::Question: return;
    }
}

void Level::Resume()
{
    bPaused = 0;
    GameplayAudio().SetDucked(false);
    GUIManager::PlaySound(System::Audio::Menu_Back);
    GUIManager& gui = GUIManager::GetInstance();
    gui.bOverlay = false;
    gui.bGUIActive = false;
    // The menu lets go of its hold only: a pad still missing, or a countdown not yet over, holds on.
    pauseHold.Release();
}

void Level::OnResumeButton(std::shared_ptr<GUINode>) { Resume(); }

void Level::ShowPauseMenu(std::shared_ptr<GUINode>)
{
    GUIManager& gui = GUIManager::GetInstance();
    gui.ClearGUI();
    gui.bIgnoreLeftRight = true;

    struct Entry {
        const char* text;
        float anchorY;
        NodeCallback callback;
    };
    const Entry entries[] = {
        {"Resume Game", 0.498f, [this](std::shared_ptr<GUINode> n) { OnResumeButton(std::move(n)); }},
        {"How To Play", 0.245f, &ShowHowToPlayPage},
        {"Options", 0.0f, &ShowOptionsPage},
        {"Credits", -0.245f, &ShowCreditsPage},
        {"Quit to Main Menu", -0.498f, [this](std::shared_ptr<GUINode> n) { ConfirmQuitToMainMenu(std::move(n)); }},
        {"Quit Game", -0.75f, [this](std::shared_ptr<GUINode> n) { ConfirmQuitGame(std::move(n)); }},
    };
    const glm::vec2 size(0.4f, 0.2f);
    gui.AddToGUI(MenuLabel("Paused", {0.0f, 0.75f}, size));
    std::shared_ptr<GUIButton> resume;
    for (const Entry& e : entries) {
        auto button = MenuButton(e.text, e.callback, {0.0f, e.anchorY}, size);
        if (!resume) {
            resume = button;
            resume->SetTextureNames("resumeButton", "resumeButtonFocused", "resumeButtonPressed");
        }
        gui.AddToGUI(button);
    }
    gui.SetFocus(resume);
}

void Level::ConfirmQuitGame(std::shared_ptr<GUINode>)
{
    ShowConfirmation([this](std::shared_ptr<GUINode> n) { OnQuitGameYes(std::move(n)); },
                     [this](std::shared_ptr<GUINode> n) { ShowPauseMenu(std::move(n)); });
}

void Level::ConfirmQuitToMainMenu(std::shared_ptr<GUINode>)
{
    ShowConfirmation([this](std::shared_ptr<GUINode> n) { OnQuitToMainMenuYes(std::move(n)); },
                     [this](std::shared_ptr<GUINode> n) { ShowPauseMenu(std::move(n)); });
}

void Level::OnQuitGameYes(std::shared_ptr<GUINode>)
{
    Engine::RequestState(GAME_STATE_QUIT);
    GUIManager& gui = GUIManager::GetInstance();
    gui.bOverlay = false;
    gui.bGUIActive = false;
}

void Level::OnQuitToMainMenuYes(std::shared_ptr<GUINode>)
{
    Engine::RequestState(GAME_STATE_MAIN_MENU);
    GUIManager& gui = GUIManager::GetInstance();
    gui.bOverlay = false;
    gui.bGUIActive = false;
}

void Level::InstallMenuReturn()
{
    BindMenuReturn(this, [this](std::shared_ptr<GUINode> node) { ShowPauseMenu(std::move(node)); });
}

void Level::ForgetMenuReturn() { UnbindMenuReturn(this); }

} // namespace Game
