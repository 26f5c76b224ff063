#include "System/Engine.h"

#include "Game/CollisionEngine.h"
#include "Game/GameObjectManager.h"
#include "Game/GameState.h"
#include "System/Audio/AudioEngine.h"
#include "System/Log.h"
#include "System/MessageQueue.h"
#include "System/Time.h"
#include "debug/DebugMenuRegistry.h"

#include <imgui.h>

#include <algorithm>
#include <atomic>

namespace Engine {

EngineStateMachine* stateMachine = nullptr;
bool debugUIVisible = false;
bool debugUIAllowed = true;

namespace {

std::atomic<bool> quitSignalled{false};

// The machine never enters a game state itself: the swap enters it behind the loading screen.
void EnterNothing(Types::GenericState*, Types::StateData) {}

} // namespace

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
    System::Audio::AudioEngine::GetInstance();

    stateMachine->exitOverride = &ParkExitingState;
    stateMachine->enterOverride = &EnterNothing;
    GameObjectManager::Init();
    DebugMenuRegistry::Register("Game/State Manager", &ShowStateManagerWindow);
    debugUIAllowed = firstState != GAME_STATE_ARTVIEWER;

    if (firstState != GAME_STATE_EMPTY) {
        RequestState(firstState);
        stateMachine->Update(); // parks the empty state; the change happens in the first frame
    }
}

void Update()
{
    Time::Step();
    MessageQueue::GetInstance()->Dispatch();
    if (quitSignalled.exchange(false)) RequestState(GAME_STATE_QUIT);
    for (int step = 0; step < std::min(Time::incrementFrames, 4); ++step) {
        CollisionEngine::FixedStep();
    }
    GameObjectManager::Update(Time::dt);
    stateMachine->Update();
    StateChangeStep();
    System::Audio::AudioEngine::GetInstance()->GetBase()->Update();
}

void Shutdown()
{
    if (!stateMachine) return;
    stateMachine->topDoor.reset();
    stateMachine->bottomDoor.reset();
    DebugMenuRegistry::Unregister("Game/State Manager");
    stateMachine->exitOverride = nullptr;
    stateMachine->enterOverride = nullptr;
    GameObjectManager::Shutdown();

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
