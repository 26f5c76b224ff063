#pragma once
#include "Types/StateMachine.h"

#include <memory>

namespace System::Graphics {
class Sprite;
}

// The engine's one record: the machine over the game states and the state-change sequence.
struct EngineStateMachine : public Types::FiniteStateMachine {
    using Types::FiniteStateMachine::FiniteStateMachine;

    Types::GenericState* parkedState = nullptr; // left the machine, still waiting for its OnExit
    int requestedState = 10;                    // GameStateId asked for; 10 = none
    bool doorsEnabled = false;
    std::shared_ptr<System::Graphics::Sprite> topDoor;
    std::shared_ptr<System::Graphics::Sprite> bottomDoor;
    float doorProgress = 0.0f; // 0 open, 1 closed
    bool cursorVisible = false;
};

namespace Engine {
// Where the mouse was at its last motion, in window pixels (filled by the frame's event loop).
struct MouseState {
    int x = 0, y = 0;
    int xrel = 0, yrel = 0;
};
extern MouseState mouseState;

extern EngineStateMachine* stateMachine;
extern bool debugUIVisible;
extern bool debugUIAllowed;

void Init(int firstState);
void Update();
void Shutdown();

// The one way to ask for a game-state change; it happens later, at the state-change step.
void RequestState(int id);

// The state-change step of the frame (after the machine's update).
void StateChangeStep();

void ShowStateManagerWindow();

// Asks for the quit state from a signal handler (only sets a flag the frame reads).
void RequestQuitFromSignal();

} // namespace Engine
