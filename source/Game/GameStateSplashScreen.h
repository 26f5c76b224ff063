#pragma once
#include "Game/GameState.h"
#include "System/MessageQueue.h"

#include <glm/vec2.hpp>

#include <memory>
#include <optional>

namespace System::Graphics::GUI {
class GUIPicture;
}

namespace Game {

// What the splash does in one frame, worked out from its timer alone.
struct SplashFrame {
    float timer = 0.0f;               // the timer after the frame
    const char* logo = nullptr;       // the texture name shown from this frame on; null: unchanged
    std::optional<glm::vec2> logoSize; // its size; empty: unchanged
    bool finish = false;              // leave for the main menu
};

// The logo schedule. The timer counts fixed steps, not real time, so a slow machine shows each logo
// for as many frames as a fast one; at most one logo changes per frame.
SplashFrame StepSplash(float timer, float increment);

constexpr float kSplashLength = 5.0f; // seconds of fixed steps before the main menu

// The first screen: four logos one after the other, then the main menu after five seconds or at
// once when any key or pad button goes down.
class GameStateSplashScreen : public GameState, public System::Receiver {
public:
    ~GameStateSplashScreen() override;
    void OnEnter(Types::StateData data) override;
    void Update(Types::FiniteStateMachine* machine) override;
    Types::StateData OnExit() override;

    void OnSkipMessage(std::shared_ptr<System::Message> message);
    void Finish();

    float timer = 0.0f;

private:
    // Ends the two skip subscriptions, once.
    void EndSkipSubscriptions();
    bool subscribed = false;
    std::shared_ptr<System::Graphics::GUI::GUIPicture> logoPicture; // shows the texture SplashFrame::logo names
};

} // namespace Game
