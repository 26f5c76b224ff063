#pragma once
#include "Game/GameState.h"
#include "Game/LevelRules.h"

#include <rttr/type>

#include <array>
#include <memory>

namespace System::Graphics {
class Sprite;
}

namespace Game {

class Level;

// The leader test: the one player with the highest score (a later higher score still wins), or 0
// when two or more share it. Every other player is raised to 25 below the top, absent player
// numbers included (they can never lead: knock-outs only move points between players).
int MatchLeader(MatchRecord& record);

// The match: adopts the arena the registration room hands over, gives it a fresh score board and
// starts it with every option on, turns direct hits (+1) and ultimates (+3) into points, crowns the
// leader, and on leaving hands {players, winner} to the winners' circle.
//
// Entered with a std::any holding the room's `Level*`; entered with anything else (the state-manager
// window can ask for any state) it builds nothing and asks for the level select.
// Leaves with a std::array<int, 2> {number of brawlers, winner's number or 0}.
class GameStateGame : public GameState {
public:
    GameStateGame();
    // Frees what OnExit did not: the engine deletes a state whose enter threw without leaving it.
    ~GameStateGame() override;

    void OnEnter(Types::StateData data) override;
    Types::StateData OnExit() override;
    void Update(Types::FiniteStateMachine* machine) override;

    Level* level = nullptr;
    MatchRecord* record = nullptr;
    std::shared_ptr<System::Graphics::Sprite> crown;

    RTTR_ENABLE()

private:
    void ScoreDeeds();
    void CrownLeader(int leader);
};

} // namespace Game
