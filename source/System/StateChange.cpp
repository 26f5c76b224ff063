#include "System/StateChange.h"

#include "Game/GameState.h"

#include <algorithm>
#include <chrono>

namespace StateChange {

DoorPlan PlanDoors(const DoorFrame& frame, float step, float elapsed, const std::function<bool()>& playQuitVoice)
{
    DoorPlan plan;
    const int r = frame.requested;
    float p = frame.progress;
    plan.quitWaited = frame.quitWaited;

    if (r == GAME_STATE_NONE) {
        plan.quitWaited = 0.0f;
        if (p > 0.0f) { // opening
            p = std::max(0.0f, p - step);
            plan.drawDoors = true;
        }
        plan.progress = p;
        return plan;
    }

    // Leaving the splash screen for the main menu happens at once, behind no doors.
    const bool immediate = r == GAME_STATE_MAIN_MENU && frame.fromSplash;

    if (!immediate && r == GAME_STATE_QUIT && p == 0.0f) {
        plan.startedQuit = true;
        plan.quitWaited = 0.0f;
        p = kQuitVoiceProgress;
        if (!playQuitVoice || !playQuitVoice()) p = 1.0f;
    }

    if (r == GAME_STATE_SPLASH_SCREEN || immediate) {
        p = 1.0f;
    } else if (r != GAME_STATE_QUIT || p > 0.0f) {
        // A quit asked for while the doors are already moving closes them like any other change:
        // waiting for a voice line that was never started would hold the doors forever.
        p = std::min(1.0f, p + step);
    } else if (p < 0.0f && !plan.startedQuit) {
        // The frame that started the line does not count: its duration ran before the line did
        // (and after a swap or at start-up it holds a whole load).
        plan.quitWaited += elapsed;
        if (plan.quitWaited >= kQuitVoiceTimeout) {
            p = 1.0f;
            plan.quitTimedOut = true;
        }
    }

    // The swap waits until the machine has let go of the state being left, so that state's exit
    // always runs before the new one is built.
    if (p >= 1.0f && frame.stateLeft) {
        plan.swap = true;
        plan.quitWaited = 0.0f;
        if (r == GAME_STATE_SPLASH_SCREEN || immediate) p = 0.0f; // no opening doors either
    }
    plan.progress = p;
    plan.drawDoors = frame.doorsEnabled;
    plan.enableDoors = immediate;
    return plan;
}

DoorPlacement PlaceDoors(float progress, float zoom, glm::vec2 cameraPosition)
{
    const glm::vec2 centre = 2.0f * cameraPosition;
    const float shift = 360.0f * zoom * (1.0f - progress);
    return {glm::vec2(1280.0f * zoom, 720.0f * zoom), centre + glm::vec2(0.0f, shift), centre - glm::vec2(0.0f, shift)};
}

const char* LoadingCaption(int counter)
{
    switch (counter) {
    case 1: return "Loading";
    case 6: return "Loading.";
    case 11: return "Loading..";
    case 16: return "Loading...";
    default: return nullptr;
    }
}

void ShowLoadingScreen(std::future<void>& task, const std::function<void(const std::string& caption)>& drawPass)
{
    std::string caption;
    int counter = 0;
    do {
        counter = (counter + 1) % 20;
        if (const char* next = LoadingCaption(counter)) caption = next;
        if (drawPass) drawPass(caption);
    } while (task.wait_for(std::chrono::milliseconds(16)) != std::future_status::ready);
    task.get();
}

std::exception_ptr EnterOnWorker(Types::GenericState* state, Types::StateData data, const LoadingHooks& hooks)
{
    if (!state) return nullptr;
    try {
        std::future<void> task = std::async(std::launch::async, [&hooks, state, data = std::move(data)]() mutable {
            // The worker lets go of its context however the enter ends, so the main thread never has
            // to unbind a context that is current on another thread.
            struct Release {
                const LoadingHooks& hooks;
                ~Release()
                {
                    try {
                        if (hooks.workerEnd) hooks.workerEnd();
                    } catch (...) {
                        // Nothing to hand it to from a destructor; the main thread restores its own
                        // context after the task either way.
                    }
                }
            };
            if (hooks.workerBegin) hooks.workerBegin();
            Release release{hooks};
            state->OnEnter(std::move(data));
        });
        ShowLoadingScreen(task, hooks.drawPass);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

std::string Describe(const std::exception_ptr& error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception of unknown type";
    }
    return {};
}

} // namespace StateChange
