/*
 * Keeps one slot per state id and creates, switches and deletes the states in them. ChangeState
 * fills the new id's slot and remembers the state being left as outgoing, but enters and exits
 * neither; that is up to its caller. Outgoing is held apart from the table because entering the
 * same id again overwrites the slot that held it.
 */
#include "Game/GameState.h"

#include "Game/GameStateGame.h"
#include "Game/GameStateLevelSelect.h"
#include "Game/GameStateMainMenu.h"
#include "Game/GameStateRegisterTutorial.h"
#include "Game/GameStateSplashScreen.h"
#include "Game/GameStateWinnersCircle.h"

#include "System/Log.h"

// Indexed by state id, so the rows must stay in the order of the ids.
std::array<GameStateListEntry, GAME_STATE_COUNT> GameStateList{{
    {"GAME_STATE_EMPTY", nullptr},
    {"GAME_STATE_MAIN_MENU", nullptr},
    {"GAME_STATE_LEVEL_SELECT", nullptr},
    {"GAME_STATE_REGISTER_TUTORIAL", nullptr},
    {"GAME_STATE_GAME", nullptr},
    {"GAME_STATE_WINNERS_CIRCLE", nullptr},
    {"GAME_STATE_ARTVIEWER", nullptr},
    {"GAME_STATE_DEMO", nullptr},
    {"GAME_STATE_SPLASH_SCREEN", nullptr},
    {"GAME_STATE_QUIT", nullptr},
}};

namespace Game {

Types::StateData GameStateQuit::OnExit()
{
    // Deletes every state in id order, itself last; the caller must not touch this object again.
    bool selfListed = false;
    for (auto& entry : GameStateList) {
        GameState* state = entry.state;
        // Emptied before the delete, so that a destructor looking at the table finds no dying
        // state.
        entry.state = nullptr;
        if (!state) continue;
        // Forgotten here, or DeleteAllStates would later delete it a second time.
        if (state == GameStateManager::OutgoingState()) GameStateManager::SetOutgoingState(nullptr);
        if (state == this) selfListed = true;
        else delete state;
    }
    // Left until after the loop, which still compares against this; an object that is not in the
    // table is left to its owner.
    if (selfListed) delete this;
    return {};
}

} // namespace Game

namespace GameStateManager {
namespace {
int currentId = GAME_STATE_EMPTY;
int previousId = GAME_STATE_EMPTY;
Game::GameState* outgoing = nullptr;
StateFactory factory = nullptr;
} // namespace

// Null brings back the built-in switch in CreateState.
void SetStateFactory(StateFactory replacement) { factory = replacement; }

int CurrentId() { return currentId; }
int PreviousId() { return previousId; }
Game::GameState* OutgoingState() { return outgoing; }
void SetOutgoingState(Game::GameState* state) { outgoing = state; }

Game::GameState* ChangeState(int id)
{
    // A bad id changes nothing: both ids, outgoing and the table stay as they were.
    if (id < 0 || id >= GAME_STATE_COUNT) return nullptr;
    previousId = currentId;
    currentId = id;
    // Read before the new state is stored: when id equals the current one, both share a slot and
    // the old pointer would be lost.
    outgoing = GameStateList[previousId].state;
    Game::GameState* state = CreateState(id);
    GameStateList[id].state = state;
    return state;
}

Game::GameState* CreateState(int id)
{
    // A factory replaces the switch entirely for valid ids, even when it returns null; other ids
    // fall through to the default.
    if (factory && id >= 0 && id < GAME_STATE_COUNT) return factory(id);
    switch (id) {
    case GAME_STATE_EMPTY:
        return new Game::GameState();
    case GAME_STATE_DEMO:
        return new Game::GameStateDemo();
    case GAME_STATE_QUIT:
        return new Game::GameStateQuit();
    case GAME_STATE_GAME:
        return new Game::GameStateGame();
    case GAME_STATE_MAIN_MENU:
        return new Game::GameStateMainMenu();
    case GAME_STATE_LEVEL_SELECT:
        return new Game::GameStateLevelSelect();
    case GAME_STATE_SPLASH_SCREEN:
        return new Game::GameStateSplashScreen();
    case GAME_STATE_REGISTER_TUTORIAL:
        return new Game::GameStateRegisterTutorial();
    case GAME_STATE_WINNERS_CIRCLE:
        return new Game::GameStateWinnersCircle();
    case GAME_STATE_ARTVIEWER:
        // These screens are not in the game yet; an empty screen keeps the program running.
        Log::Print("GSM", Log::WARNING, "%s is not available yet; showing an empty screen.", GameStateList[id].name.c_str());
        return new Game::GameState();
    default:
        return nullptr;
    }
}

void DeleteAllStates()
{
    // After the same id was entered again, outgoing sits in no slot and needs its own delete; when
    // it is listed, the loop below frees it, once.
    bool outgoingListed = false;
    for (const auto& entry : GameStateList) outgoingListed |= entry.state == outgoing;
    if (!outgoingListed) delete outgoing;
    for (auto& entry : GameStateList) {
        delete entry.state;
        entry.state = nullptr;
    }
    currentId = previousId = GAME_STATE_EMPTY;
    outgoing = nullptr;
}

} // namespace GameStateManager
