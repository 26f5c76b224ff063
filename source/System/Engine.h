#pragma once
#include "Middleware/Audio/FMODCommon.h"
#include "System/Time.h"
#include "Types/StateMachine.h"

#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <string>

union SDL_Event;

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

// The engine's own key and mouse tables, written only by the frame's event loop. A key's entry is
// its SDL scancode + 5; mouse buttons 1 to 5 (left, middle, right, X1, X2) use entries 1 to 5.
struct KeyState {
    std::uint8_t pressed = 0;  // went down this frame
    std::uint8_t held = 0;     // is down
    std::uint8_t released = 0; // went up this frame
    std::uint8_t spare = 0;
};
struct MouseState {
    int x = 0, y = 0;       // window pixels
    int xrel = 0, yrel = 0; // of the last motion
};
struct MouseWheel {
    int x = 0, y = 0; // this frame's wheel; 0 when it did not move
};

constexpr int kKeyStateCount = 300;
constexpr int kKeyCodeOffset = 5;
constexpr int kMouseButtonCount = 5;
constexpr int kMaxFixedSteps = Time::kMaxFixedSteps; // fixed steps beyond these in one frame are dropped
constexpr int KeyCode(int scancode) { return scancode + kKeyCodeOffset; }

extern std::array<KeyState, kKeyStateCount> keyStates;
extern MouseState mouseState;
extern MouseWheel mouseWheel;

extern EngineStateMachine* stateMachine;
extern bool debugUIVisible;
extern bool debugUIAllowed;

// Throws (Utility::Exception) when the window, its context or SDL cannot be had; what was started
// before the window is undone then, and Shutdown ends whatever came after.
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

// Main thread: draws the loading screen until `task` is ready, then returns (or rethrows) its
// result.
void ShowLoadingScreen(std::future<void>& task);
// One vault-door half over the whole screen, on the named texture, multiplied over the picture.
std::shared_ptr<System::Graphics::Sprite> MakeVaultDoor(const char* texture, int layer);
// The closing voice line's callback: its end closes the doors on the quit.
FMOD_RESULT OnQuitVoiceCallback(FMOD_STUDIO_EVENT_CALLBACK_TYPE type, FMOD::Studio::EventInstance* event, void* parameters);

// Pieces of the frame, in the order Update runs them.
void BeginInputFrame();                  // forget last frame's edges and wheel
void HandleEvent(const SDL_Event& event); // one platform event into the tables
void PollEvents();                        // every queued platform event through HandleEvent
void HandleKeyToggles();                  // debug UI, close all debug windows, full screen
void DrawDebugMenus();                    // the menu bar and the open debug windows
// Binds the default framebuffer and clears it to white, under the post-processor's composite.
void ClearScreen();
// Binds the post-processor's scene framebuffer and clears it; the renderer then draws into it.
void BeginScene();
// Composites the scene through the post-processor onto the cleared screen.
void PresentScene();
// Shows the finished frame the back buffer still holds, if any. Update leaves each frame there, handed
// to the rasteriser but not swapped, so that the next frame's update runs while it is filled; all
// that draws on the screen calls this first.
void PresentFrame();
// The frame's recorded passes onto the screen: drawn through BeginScene and PresentScene, or, for a
// frame that shows exactly what the kept picture shows (no effect on, nothing moving), copied from
// that picture; the second such frame in a row is drawn into it.
void DrawRecordedScene();

// Start-up's load, run on the loading worker with the loading context bound.
void LoadInitialResources();
void OnWindowResized(int width, int height);

void ShowStateManagerWindow();

// The one line the program prints when Init throws: what failed, and that the game needs a display
// when none is set.
std::string StartFailureLine(const char* what);

// Asks for the quit state from a signal handler (only sets a flag the frame reads).
void RequestQuitFromSignal();

} // namespace Engine
