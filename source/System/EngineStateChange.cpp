#include "Game/GameState.h"
#include "System/Audio/AudioEngine.h"
#include "System/Engine.h"
#include "System/Graphics/GL.h"
#include "System/Graphics/Particles/ParticleSystem.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/Text.h"
#include "System/Log.h"
#include "System/ResourceManager.h"
#include "System/StateChange.h"
#include "System/Time.h"
#include "System/WindowManager.h"
#include "Utility/Exception.h"

#include <string>
#include <vector>

namespace Engine {

namespace {

const char* StateName(int id) { return GameStateList[id >= 0 && id < GAME_STATE_COUNT ? id : 0].name.c_str(); }

bool PlayQuitVoice()
{
    auto* audio = System::Audio::AudioEngine::GetInstance();
    FMOD::Studio::EventInstance* voice = audio->PlayEvent(audio->GetSoundPath(System::Audio::VO_GameExit), 1.0f);
    if (!voice) return false;
    voice->setCallback(&OnQuitVoiceCallback, FMOD_STUDIO_EVENT_CALLBACK_ALL);
    return true;
}

// Places both halves for a progress under a camera of that zoom and position.
void PlaceDoors(System::Graphics::Sprite& top, System::Graphics::Sprite& bottom, float progress, float zoom, glm::vec2 position)
{
    const StateChange::DoorPlacement place = StateChange::PlaceDoors(progress, zoom, position);
    top.size = bottom.size = place.size;
    top.offsetPos = place.topOffset;
    bottom.offsetPos = place.bottomOffset;
}

// Places both halves for a progress and submits them, top first.
void SubmitDoors(System::Graphics::Sprite& top, System::Graphics::Sprite& bottom, float progress)
{
    PlaceDoors(top, bottom, progress, Renderer::camera->zoom, Renderer::camera->position);
    Renderer::SubmitSprite(top);
    Renderer::SubmitSprite(bottom);
}

// What one loading-screen pass draws: its own closed doors (the swap emptied the lists, the engine's
// doors included) and the caption in the screen's lower-left corner. The state's enter on the
// worker may move the camera and submit meanwhile, so the screen keeps the camera it was made
// under and draws apart from the shared lists.
struct LoadingScreen {
    LoadingScreen()
    {
        // Left-aligned, so the caption starts 12 units in from the corner instead of being centred
        // on that point and cut in half by the screen edge.
        text.alignment = 0;
        if (stateMachine && stateMachine->doorsEnabled) {
            top = MakeVaultDoor("vaultTop", 3);
            bottom = MakeVaultDoor("vaultBottom", 3);
        }
        if (Renderer::camera) {
            zoom = Renderer::camera->zoom;
            position = Renderer::camera->position;
            view = Renderer::CurrentView();
        }
    }
    void Pass(const std::string& caption)
    {
        if (!Renderer::camera) return; // no renderer yet: nothing to draw with
        const float z = zoom;
        text.position = 2.0f * position + glm::vec2(-640.0f * z + 12.0f * z, -360.0f * z + 24.0f * z);
        text.scale = glm::vec2(z, z);
        text.SetText(caption);

        std::vector<System::Graphics::Sprite> doors;
        if (top && bottom) {
            PlaceDoors(*top, *bottom, 1.0f, zoom, position);
            doors = {*top, *bottom};
        }
        BeginScene();
        Renderer::DrawApart(view, std::move(doors), {text});
        PresentScene();
        WindowManager::SwapBuffers();
    }
    System::Graphics::Text text;
    std::shared_ptr<System::Graphics::Sprite> top, bottom;
    float zoom = 1.0f;
    glm::vec2 position{0.0f};
    Renderer::View view;
};

void ShowLoadingScreenUntil(std::future<void>& task)
{
    LoadingScreen screen;
    StateChange::ShowLoadingScreen(task, [&screen](const std::string& caption) { screen.Pass(caption); });
}

// Enters the state on the loading worker with the loading context bound, behind the loading
// screen. When no loading context can be made the enter runs here, on the main context: a longer
// frame, but the state still gets a context for what it loads.
std::exception_ptr EnterBehindLoadingScreen(Types::GenericState* state, Types::StateData data)
{
    if (!state) return nullptr;
    if (WindowManager::window) {
        try {
            WindowManager::CreateLoadingContext();
        } catch (const Utility::Exception& e) {
            Log::Print("GSM", Log::WARNING, "No loading context (%s); entering on the main thread.", e.what());
            try {
                state->OnEnter(std::move(data));
            } catch (...) {
                return std::current_exception();
            }
            return nullptr;
        }
    }
    StateChange::LoadingHooks hooks;
    if (WindowManager::window) {
        hooks.workerBegin = &WindowManager::BindLoadingContext;
        hooks.workerEnd = &WindowManager::ReleaseLoadingContext;
    }
    LoadingScreen screen;
    hooks.drawPass = [&screen](const std::string& caption) { screen.Pass(caption); };
    std::exception_ptr error = StateChange::EnterOnWorker(state, std::move(data), hooks);
    if (WindowManager::window) WindowManager::DestroyLoadingContext();
    return error;
}

// Deletes the state left one change ago, builds `id` through the factory and enters it on the
// loading worker. Returns what the enter threw.
std::exception_ptr BuildAndEnter(int id, Types::StateData data)
{
    auto& m = *stateMachine;
    if (Game::GameState* outgoing = GameStateManager::OutgoingState()) {
        const int prev = GameStateManager::PreviousId();
        if (prev != GameStateManager::CurrentId() && GameStateList[prev].state == outgoing) GameStateList[prev].state = nullptr;
        delete outgoing;
        GameStateManager::SetOutgoingState(nullptr);
    }
    Game::GameState* state = GameStateManager::ChangeState(id);
    if (!m.inTransition) {
        m.next = state;
        m.forceReenter = false;
    }
    return EnterBehindLoadingScreen(state, std::move(data));
}

// Leaves the parked state and enters the requested one. A state whose enter throws is abandoned
// for the main menu, and a main menu that cannot be entered for the quit state, so a broken screen
// never ends the program.
void Swap(int requested)
{
    auto& m = *stateMachine;
    Types::StateData data;
    if (Types::GenericState* left = m.parkedState) {
        m.parkedState = nullptr;
        try {
            data = left->OnExit();
        } catch (...) {
            Log::Print("GSM", Log::CRITICAL, "Leaving %s failed: %s.", StateName(GameStateManager::CurrentId()),
                       StateChange::Describe(std::current_exception()).c_str());
        }
    }
    // Nothing the old state submitted may be drawn over the new one.
    Renderer::ClearLists();
    ParticleSystem::Clear();

    // A request made during the swap (by the new state's enter) is kept for the next change.
    const unsigned serial = m.requestSerial;
    int target = requested;
    for (;;) {
        const std::exception_ptr error = BuildAndEnter(target, std::move(data));
        if (!error) break;
        const std::string what = StateChange::Describe(error);
        if (target == GAME_STATE_QUIT) {
            Log::Print("GSM", Log::CRITICAL, "Entering %s failed: %s.", StateName(target), what.c_str());
            break;
        }
        const int fallback = target == GAME_STATE_MAIN_MENU ? GAME_STATE_QUIT : GAME_STATE_MAIN_MENU;
        Log::Print("GSM", Log::CRITICAL, "Entering %s failed: %s. Going to %s instead.", StateName(target), what.c_str(),
                   StateName(fallback));
        target = fallback;
        data = {};
    }
    if (m.requestSerial == serial) m.requestedState = GAME_STATE_NONE;
}

} // namespace

void OnStateChanged(Types::FiniteStateMachine*)
{
    const int id = GameStateManager::CurrentId();
    Log::Print("GSM", "Game State Changing to %s!", StateName(id));
    debugUIVisible = debugUIVisible && id != GAME_STATE_ARTVIEWER;
}

Types::StateData ParkExitingState(Types::GenericState* state)
{
    if (state) stateMachine->parkedState = state;
    return {};
}

void RequestState(int id)
{
    if (!stateMachine) return;
    if (id < 0 || id >= GAME_STATE_COUNT) {
        Log::Print("GSM", Log::WARNING, "Ignoring a request for game state %d, which does not exist.", id);
        return;
    }
    auto& m = *stateMachine;
    m.requestedState = id;
    ++m.requestSerial;
    // A state the last swap installed but the machine has not run yet is kept: it becomes current
    // at the next update and is left after that, so its exit is never skipped.
    const bool installedNotRun = !m.current && m.next;
    if (!m.inTransition && !installedNotRun) {
        m.next = nullptr;
        m.forceReenter = false;
    }
}

FMOD_RESULT OnQuitVoiceCallback(FMOD_STUDIO_EVENT_CALLBACK_TYPE type, FMOD::Studio::EventInstance*, void*)
{
    // The audio layer delivers this on the main thread, inside its update, so the plain write does
    // not race with the frame. Only a quit still waiting for the line reacts: a late end after the
    // quit was replaced by another request must not slam the doors.
    if (type == FMOD_STUDIO_EVENT_CALLBACK_SOUND_STOPPED && stateMachine && stateMachine->requestedState == GAME_STATE_QUIT &&
        stateMachine->doorProgress < 0.0f)
        stateMachine->doorProgress = 1.0f;
    return FMOD_OK;
}

void ShowLoadingScreen(std::future<void>& task) { ShowLoadingScreenUntil(task); }

std::shared_ptr<System::Graphics::Sprite> MakeVaultDoor(const char* texture, int layer)
{
    auto door = System::Graphics::Sprite::Make(nullptr, System::ResourceManager::GetTexture(texture),
                                               System::ResourceManager::GetMesh("regtangle"), glm::vec4(1.0f));
    door->blendMode = System::Graphics::BM_Multiply;
    door->layer = layer;
    door->zOffset = 19.0f;
    return door;
}

void StateChangeStep()
{
    auto& m = *stateMachine;
    const int requested = m.requestedState;
    // A request that came while the new state was installed but not yet run: now that it runs,
    // the machine leaves it at its next update.
    if (requested != GAME_STATE_NONE && m.current && m.next == m.current && !m.inTransition) {
        m.next = nullptr;
        m.forceReenter = false;
    }

    const Game::GameState* splash = GameStateList[GAME_STATE_SPLASH_SCREEN].state;
    StateChange::DoorFrame frame;
    frame.requested = requested;
    frame.progress = m.doorProgress;
    frame.quitWaited = m.quitWaited;
    frame.fromSplash = splash && m.parkedState == splash;
    frame.stateLeft = m.current == nullptr;
    frame.doorsEnabled = m.doorsEnabled;
    const StateChange::DoorPlan plan = StateChange::PlanDoors(frame, Time::incrementDt, Time::dt, &PlayQuitVoice);

    if (plan.startedQuit) {
        debugUIVisible = false;
        debugUIAllowed = false;
    }
    if (plan.quitTimedOut)
        Log::Print("GSM", Log::WARNING, "The closing voice line never reported its end; quitting without it.");
    m.quitWaited = plan.quitWaited;
    if (plan.swap) {
        m.doorProgress = 1.0f;
        Swap(requested);
    }
    m.doorProgress = plan.progress;
    if (plan.drawDoors && m.topDoor && m.bottomDoor && Renderer::camera) SubmitDoors(*m.topDoor, *m.bottomDoor, plan.progress);
    if (plan.enableDoors) m.doorsEnabled = true;
}

} // namespace Engine
