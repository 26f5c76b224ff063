#pragma once
#include "Types/StateMachine.h"

#include <array>
#include <string>

enum GameStateId : int {
    GAME_STATE_EMPTY = 0,
    GAME_STATE_MAIN_MENU = 1,
    GAME_STATE_LEVEL_SELECT = 2,
    GAME_STATE_REGISTER_TUTORIAL = 3,
    GAME_STATE_GAME = 4,
    GAME_STATE_WINNERS_CIRCLE = 5,
    GAME_STATE_ARTVIEWER = 6,
    GAME_STATE_DEMO = 7,
    GAME_STATE_SPLASH_SCREEN = 8,
    GAME_STATE_QUIT = 9,
    GAME_STATE_COUNT = 10,
    GAME_STATE_NONE = 10, // in the engine's request field: no change requested
};

namespace Game {

// Base of every screen. Each does nothing by default.
class GameState : public Types::GenericState {
public:
    ~GameState() override = default;
    void OnEnter(Types::StateData data) override {}
    Types::StateData OnExit() override { return {}; }
    void PreUpdate(Types::FiniteStateMachine* machine) override {}
    void Update(Types::FiniteStateMachine* machine) override {}
};

class GameStateDemo : public GameState {};

// Ends the program: the frame loop stops as soon as this is the current id.
class GameStateQuit : public GameState {
public:
    Types::StateData OnExit() override;
};

} // namespace Game

struct GameStateListEntry {
    std::string name;
    Game::GameState* state = nullptr;
};

// The ten states' printable names and their live objects, indexed by GameStateId.
extern std::array<GameStateListEntry, GAME_STATE_COUNT> GameStateList;

namespace GameStateManager {

int CurrentId();
int PreviousId();
// The object that was current before the last change; the engine deletes it at the next change.
Game::GameState* OutgoingState();
void SetOutgoingState(Game::GameState* state);

// At the swap: records the ids, keeps the old object as outgoing, builds and stores the new one.
// An id outside 0..9 returns null and changes nothing.
Game::GameState* ChangeState(int id);
Game::GameState* CreateState(int id);

// Replaces the factory CreateState uses (tests build their own screens); null restores the game's.
using StateFactory = Game::GameState* (*)(int id);
void SetStateFactory(StateFactory factory);

// Deletes every state object and resets the bookkeeping (tests, and the end of the program).
void DeleteAllStates();

} // namespace GameStateManager
