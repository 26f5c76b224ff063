#pragma once
#include "Middleware/Audio/FMODCommon.h"
#include "Types/StateMachine.h"

#include <future>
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
    float quitWaited = 0.0f;         // seconds the quit has waited for the closing voice line
    unsigned requestSerial = 0;      // counts requests, so one made during a swap is not lost
};

namespace Engine {

extern EngineStateMachine* stateMachine;
extern bool debugUIVisible;
extern bool debugUIAllowed;

void Init(int firstState);
void Update();
void Shutdown();

// The one way to ask for a game-state change; it happens later, at the state-change step.
void RequestState(int id);

// The state-change step of the frame (after the machine's update): the doors, the swap and the
// enter behind the loading screen.
void StateChangeStep();

// Hooks of the engine's machine: logs each change; keeps the leaving state for the swap.
void OnStateChanged(Types::FiniteStateMachine* machine);
Types::StateData ParkExitingState(Types::GenericState* state);

// Draws the loading screen until `task` is ready, then collects its result (rethrowing).
void ShowLoadingScreen(std::future<void>& task);
// The closing voice line's callback: its end closes the doors on the quit.
FMOD_RESULT OnQuitVoiceCallback(FMOD_STUDIO_EVENT_CALLBACK_TYPE type, FMOD::Studio::EventInstance* event, void* parameters);

void ShowStateManagerWindow();

// Asks for the quit state from a signal handler (only sets a flag the frame reads).
void RequestQuitFromSignal();

} // namespace Engine
