#include "System/Engine.h"

#include "Game/GameState.h"
#include "System/Log.h"
#include "System/MessageQueue.h"
#include "System/Time.h"
#include "debug/DebugMenuRegistry.h"

#include <imgui.h>

#include <atomic>

namespace Engine {
MouseState mouseState;

EngineStateMachine* stateMachine = nullptr;
bool debugUIVisible = false;
bool debugUIAllowed = true;

namespace {

std::atomic<bool> quitSignalled{false};

void OnStateChanged(Types::FiniteStateMachine*)
{
    const int id = GameStateManager::CurrentId();
    const char* name = GameStateList[id < GAME_STATE_COUNT ? id : 0].name.c_str();
    Log::Print("GSM", "Game State Changing to %s!", name);
    debugUIVisible = debugUIVisible && id != GAME_STATE_ARTVIEWER;
}

Types::StateData ParkExitingState(Types::GenericState* state)
{
    if (state) stateMachine->parkedState = state;
    return {};
}

void EnterNothing(Types::GenericState*, Types::StateData) {}

} // namespace

void RequestState(int id)
{
    if (!stateMachine) return;
    stateMachine->requestedState = id;
    if (!stateMachine->inTransition) {
        stateMachine->next = nullptr;
        stateMachine->forceReenter = false;
    }
}

void RequestQuitFromSignal() { quitSignalled = true; }

void Init(int firstState)
{
    // The empty state, made as a change into GAME_STATE_EMPTY would make it.
    Game::GameState* empty = GameStateManager::ChangeState(GAME_STATE_EMPTY);
    stateMachine = new EngineStateMachine(empty);
    stateMachine->onChange = &OnStateChanged;

    Time::Init();
    DebugMenuRegistry::Register("System/Time", &Time::ShowTimeWindow);

    if (!Log::IsStarted()) {
        Log::Start();
        DebugMenuRegistry::Register("System/Log Viewer", &Log::ShowLogViewer);
    }
    for (const char* id : {"GSM", "Math", "Physics", "Serialization", "Mine"}) Log::RegisterCallID(id, Log::INFO);

    stateMachine->exitOverride = &ParkExitingState;
    stateMachine->enterOverride = &EnterNothing;
    DebugMenuRegistry::Register("Game/State Manager", &ShowStateManagerWindow);
    debugUIAllowed = firstState != GAME_STATE_ARTVIEWER;

    if (firstState != GAME_STATE_EMPTY) {
        RequestState(firstState);
        stateMachine->Update(); // parks the empty state; the change happens in the first frame
    }
}

void StateChangeStep()
{
    auto& m = *stateMachine;
    const int r = m.requestedState;
    if (r == GAME_STATE_NONE) return;

    // Without a window the change swaps at once: the previous state's exit, the deletion of the
    // state left one change earlier, the new object, and its enter.
    Types::StateData data;
    if (m.parkedState) {
        Types::GenericState* parked = m.parkedState;
        m.parkedState = nullptr;
        data = parked->OnExit();
    }
    if (Game::GameState* outgoing = GameStateManager::OutgoingState()) {
        const int prev = GameStateManager::PreviousId();
        if (prev != GameStateManager::CurrentId() && GameStateList[prev].state == outgoing) GameStateList[prev].state = nullptr;
        delete outgoing;
        GameStateManager::SetOutgoingState(nullptr);
    }
    Game::GameState* state = GameStateManager::ChangeState(r);
    if (!m.inTransition) {
        m.next = state;
        m.forceReenter = false;
    }
    if (state) state->OnEnter(std::move(data));
    m.requestedState = GAME_STATE_NONE;
}

void Update()
{
    Time::Step();
    MessageQueue::GetInstance()->Dispatch();
    if (quitSignalled.exchange(false)) RequestState(GAME_STATE_QUIT);
    stateMachine->Update();
    StateChangeStep();
}

void Shutdown()
{
    if (!stateMachine) return;
    stateMachine->topDoor.reset();
    stateMachine->bottomDoor.reset();
    DebugMenuRegistry::Unregister("Game/State Manager");
    stateMachine->exitOverride = nullptr;
    stateMachine->enterOverride = nullptr;

    DebugMenuRegistry::Unregister("System/Log Viewer");
    DebugMenuRegistry::Unregister("System/Time");
    Log::Stop();

    delete stateMachine; // its destructor exits the current state, if any
    stateMachine = nullptr;
    // The states still listed would otherwise end with the process unreleased.
    GameStateManager::DeleteAllStates();
}

void ShowStateManagerWindow()
{
    if (ImGui::Begin("State Manager", nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::Text("Game State List:");
        ImGui::BeginChild("GameStateList", ImVec2(300, 100), true);
        for (int id = 0; id < GAME_STATE_COUNT; ++id) {
            if (ImGui::Selectable(GameStateList[id].name.c_str(), GameStateManager::CurrentId() == id)) RequestState(id);
        }
        ImGui::EndChild();
    }
    ImGui::End();
}

} // namespace Engine
