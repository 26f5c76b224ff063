#pragma once
#include "Game/FightHolds.h"
#include "Game/GameState.h"
#include "System/InputFrame.h"
#include "System/MessageQueue.h"

#include <array>
#include <memory>

namespace System::Graphics {
class Sprite;
namespace GUI {
class GUILabel;
}
} // namespace System::Graphics

namespace Game {

class GameObject;

// What a match hands on, made safe to build a podium from: at most four players, and a winner
// who is one of them or 0 for a tie.
struct MatchResult {
    int players = 0;
    int winner = 0;
};

// Reads the {players, winner} pair the match leaves with. The screen can also be entered from the
// state-manager window with nothing: that is logged and read as no players and a tie.
MatchResult ReadMatchResult(const Types::StateData& data);

// Where player `player` of `players` stands: the screen's width cut into players + 1 equal steps
// (integer division), so two players stand at -214 and 212.
int PodiumX(int player, int players);

// Seconds of fixed steps before the crown and "press to continue" come up and the screen can be left.
constexpr float kContinueDelay = 3.8f;

// The first slot in which pad Start, Escape or Return is down in both the last and the current
// frame, or -1. Held rather than newly pressed, so a button still down from the match counts.
int SlotHoldingContinue(const std::array<System::InputFrame, 4>& last, const std::array<System::InputFrame, 4>& current);

// Closes a match: one pole and plaque per player, the winner's pole taller and later crowned, the
// brawlers dropped onto their poles, the winner named ("Battle Finish" on a tie), endless confetti
// over the top, the winner announced; after 3.8 s "press to continue", and holding Start, Escape or
// Return leads to the level select.
class GameStateWinnersCircle : public GameState, public System::Receiver {
public:
    GameStateWinnersCircle();
    ~GameStateWinnersCircle() override;

    // Takes the match's std::array<int, 2> {players, winner}.
    void OnEnter(Types::StateData data) override;
    void Update(Types::FiniteStateMachine* machine) override;
    Types::StateData OnExit() override;

    // Every particle request while the screen is up becomes an effect that never ends.
    void OnParticleMessage(std::shared_ptr<System::Message> message);

    // By player number - 1.
    std::array<std::shared_ptr<GameObject>, 4> poles;
    std::array<std::shared_ptr<GameObject>, 4> brawlers;
    std::array<std::shared_ptr<GameObject>, 4> plaques;
    std::shared_ptr<System::Graphics::Sprite> crown;
    std::shared_ptr<System::Graphics::Sprite> pressToContinue;
    std::shared_ptr<System::Graphics::GUI::GUILabel> winnerLabel;
    MatchResult result;
    // Seconds of fixed steps since the screen was entered.
    float timer = 0.0f;

private:
    void AnnounceWinner() const;
    void BuildPodium();
    void NameWinner();
    void StartConfetti();
    void BuildBackdrop();
    void EndParticleSubscription();
    bool subscribed = false;
    // The match is over: the podium's brawlers are statues, the pads move nothing here.
    FightHolder statues{FightHold::WinnersCircle};
};

} // namespace Game
