/*
 * Runs the opening logo sequence on a timer and hands over to the main menu. OnEnter puts up the
 * first picture and subscribes to key and pad presses. Update then passes the timer through
 * StepSplash, which touches no state of its own, and applies the frame it gets back. Time running
 * out and a press both end in Finish, which requests the menu and drops the subscriptions.
 */
#include "Game/GameStateSplashScreen.h"

#include "Game/MenuPages.h"
#include "System/Audio/AudioEngine.h"
#include "System/Engine.h"
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/GUI/GUIWidgets.h"
#include "System/Graphics/Sprite.h"
#include "System/ResourceManager.h"
#include "System/Time.h"

namespace Game {

namespace {

constexpr const char* kSplashReceiver = "Tutorial";
constexpr int kSkipMessages[] = {MESSAGE_PAD_BUTTON_DOWN, MESSAGE_KEY_DOWN};

struct LogoChange {
    float at;
    const char* texture;
    std::optional<glm::vec2> size;
};
// The first logo, "VellumarkLogo", is up from the start at the size of the screen.
const LogoChange kLogoChanges[] = {
    {2.0f, "FMOD Logo", glm::vec2(728.0f, 192.0f)},
    {3.0f, "Logo", glm::vec2(1280.0f, 720.0f)},
    {4.0f, "Best Played", std::nullopt},
};

} // namespace

SplashFrame StepSplash(float timer, float increment)
{
    SplashFrame frame;
    frame.timer = timer + increment;
    for (const LogoChange& change : kLogoChanges) {
        // Testing both sides of the step makes each change fire on one frame only: with a change
        // at 2.0, going from 1.99 to 2.01 triggers it, and the next frame starts past it.
        if (timer < change.at && frame.timer >= change.at) {
            frame.logo = change.texture;
            frame.logoSize = change.size;
            break;
        }
    }
    // This tests the timer from before the step, so the frame that reaches the limit still runs
    // and the following one finishes.
    frame.finish = timer >= kSplashLength;
    return frame;
}

GameStateSplashScreen::~GameStateSplashScreen() { EndSkipSubscriptions(); }

void GameStateSplashScreen::OnEnter(Types::StateData)
{
    StartScreenMusic(System::Audio::Music_SplashScreen);
    ReopenControllersForAssigning();

    auto& gui = System::Graphics::GUI::GUIManager::GetInstance();
    gui.GetGUIRoot()->GetSprite()->Color = glm::vec4(0.0f);
    logoPicture = std::make_shared<System::Graphics::GUI::GUIPicture>(System::ResourceManager::GetTexture("VellumarkLogo"));
    gui.AddToGUI(logoPicture);
    gui.ShowGUI();

    // The handlers capture this, so they must be removed before the object dies; the destructor
    // and OnExit both see to that.
    for (int id : kSkipMessages)
        Subscribe(id, kSplashReceiver, [this](std::shared_ptr<System::Message> message) { OnSkipMessage(std::move(message)); });
    subscribed = true;
    timer = 0.0f;
}

void GameStateSplashScreen::Update(Types::FiniteStateMachine*)
{
    const SplashFrame frame = StepSplash(timer, Time::incrementDt);
    if (frame.logo && logoPicture) {
        auto sprite = logoPicture->GetSprite();
        ShowPicture(*sprite, frame.logo);
        if (frame.logoSize) sprite->size = *frame.logoSize;
    }
    if (frame.finish) Finish();
    timer = frame.timer;
}

void GameStateSplashScreen::OnSkipMessage(std::shared_ptr<System::Message>) { Finish(); }

void GameStateSplashScreen::Finish()
{
    Engine::RequestState(GAME_STATE_MAIN_MENU);
    EndSkipSubscriptions();
}

void GameStateSplashScreen::EndSkipSubscriptions()
{
    // Finish, OnExit and the destructor can all arrive here in turn, and the flag lets only the
    // first unsubscribe.
    if (!subscribed) return;
    for (int id : kSkipMessages) Unsubscribe(id, kSplashReceiver);
    subscribed = false;
}

Types::StateData GameStateSplashScreen::OnExit()
{
    // Left by another road than Finish (the state manager window), the handlers would outlive us.
    EndSkipSubscriptions();
    ClearScreenGUI();
    logoPicture.reset();
    return {};
}

} // namespace Game
