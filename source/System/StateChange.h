#pragma once
#include "Types/StateMachine.h"

#include <glm/vec2.hpp>

#include <exception>
#include <functional>
#include <future>
#include <string>

// The vault-door sequence of a game-state change, kept free of the window and the renderer so that
// every road through it can be walked frame by frame without a screen.
namespace StateChange {

// Door progress while the closing voice line plays: both halves sit beyond the screen edges.
constexpr float kQuitVoiceProgress = -0.2f;
// Quitting waits this long (seconds of real time) for the closing voice line to end, then leaves
// anyway: a missing event, a broken bank or a silent device never sends the end.
constexpr float kQuitVoiceTimeout = 5.0f;

// What the sequence knows at the start of one frame's step.
struct DoorFrame {
    int requested = 10;      // pending GameStateId; 10 = none
    float progress = 0.0f;   // 0 open, 1 closed, kQuitVoiceProgress while the voice line plays
    float quitWaited = 0.0f; // seconds already spent waiting for the voice line
    bool fromSplash = false; // the state being left is the splash screen
    bool stateLeft = true;   // the machine has let go of its state, so the swap may run
    bool doorsEnabled = false;
};

// What the engine does with this frame.
struct DoorPlan {
    float progress = 0.0f;   // the door progress at the end of the step (after the swap, if any)
    float quitWaited = 0.0f;
    bool startedQuit = false;  // the voice line was asked for this frame
    bool quitTimedOut = false; // the voice line never ended: the doors were closed by the clock
    bool swap = false;         // leave the old state, build and enter the requested one
    bool drawDoors = false;    // place both doors for `progress` and submit them
    bool enableDoors = false;  // doors are drawn while closing from now on
};

// One frame of the sequence. `step` is the fixed-step length the doors move by per frame,
// `elapsed` the real duration of the frame (only the voice-line wait reads it).
// `playQuitVoice` starts the closing voice line and says whether it is playing; it is called in the
// frame a quit starts from open doors.
DoorPlan PlanDoors(const DoorFrame& frame, float step, float elapsed, const std::function<bool()>& playQuitVoice);

// Where the two door halves go for a progress, so that they stay fixed on the screen whatever the
// camera: the renderer applies the camera position twice (projection and view).
struct DoorPlacement {
    glm::vec2 size;
    glm::vec2 topOffset;
    glm::vec2 bottomOffset;
};
DoorPlacement PlaceDoors(float progress, float zoom, glm::vec2 cameraPosition);

// The loading screen's caption for pass counter c (0..19): the dots advance every five passes.
// Null for the passes that keep the previous caption.
const char* LoadingCaption(int counter);

// Draws loading-screen passes until `task` is ready, waiting on it at most 16 ms between passes,
// then collects its result (rethrowing what the task threw). At least one pass is drawn.
// `drawPass` gets the caption of the pass.
void ShowLoadingScreen(std::future<void>& task, const std::function<void(const std::string& caption)>& drawPass);

// How a state's enter runs on the loading worker. The hooks may be empty.
struct LoadingHooks {
    std::function<void()> workerBegin; // on the worker, before the enter (binds the loading context)
    std::function<void()> workerEnd;   // on the worker, after the enter, also when it threw
    std::function<void(const std::string& caption)> drawPass; // on the main thread, one loading-screen pass
};

// Runs `state->OnEnter(data)` on a worker thread behind the loading screen and returns what the
// enter threw (null when it finished), on the calling thread.
std::exception_ptr EnterOnWorker(Types::GenericState* state, Types::StateData data, const LoadingHooks& hooks);

// The text of an exception caught from a state's enter.
std::string Describe(const std::exception_ptr& error);

} // namespace StateChange
