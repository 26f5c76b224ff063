#pragma once

// The one record of what holds the fight. Each cause of a hold is put on and taken off by its
// owner; every gameplay system asks the record for the answer, never one cause. When the answer
// changes the record tells the fight: MESSAGE_PAUSE_GAMEPLAY when it is held more than it was,
// MESSAGE_RESUME_GAMEPLAY when less; whoever hears one asks the record what it now is.
namespace Game {

enum class FightHold : int {
    // These stop the world where it stands.
    PauseMenu, // the match's pause menu, or one of its pages, is open
    RoomPopup, // the registration room asks "Go back to Level Select?"
    LostPad,   // a player's pad was pulled out and the screen waits for it (the input manager's wait)
    // The screen's own "not yet" and "no longer" leave the world moving: the brawlers still drop
    // onto their platforms before "Battle!", and onto the podium after the match.
    GetReady,      // the countdown before "Battle!"
    WinnersCircle, // the match is over; its brawlers stand on the podium as statues
};
constexpr int kFightHoldKinds = 5;

constexpr bool StopsTheWorld(FightHold hold)
{
    return hold == FightHold::PauseMenu || hold == FightHold::RoomPopup || hold == FightHold::LostPad;
}

// Nothing holds the fight. Only then do the brawlers take their players' controls, and does
// anything hurt, score, collect or count down: projectiles age and go off, orbs are collected, the
// match's clock runs, knock-outs count and the knocked-out come back.
bool FightRuns();
// A hold that stops the world holds the fight: besides, nothing moves, no touch starts or ends, and
// no brawler's state or animation moves on. All of it picks up where it stood when the last of
// those holds lets go.
bool FightPaused();
bool FightHeldBy(FightHold hold);

// A cause the record reads from elsewhere (the input manager's wait for a lost pad) has changed:
// the fight is told when that changes the answer.
void FightHoldsChanged();

// Whom a press belongs to: the topmost of what is showing, and no one under it. First the wait for
// a lost pad, which takes the press of a pad that has no slot (it takes the missing player's slot
// back, and does nothing else: the input manager keeps that press out of every frame); then, for
// the players still here, a question over the screen, then the pause menu, then the screen itself.
// What shows over the screen holds the fight, so the record of holds answers this too. When the
// answer changes, what the players pressed for the old receiver (whatever went down in that frame
// or the one before, and all that went down while a question or a menu showed) is kept from the new
// one until it is let go: the press that opened or answered something counts for that alone. What
// they held from before reads on.
enum class PressReceiver : int {
    Question,  // the registration room's "Go back to Level Select?"
    PauseMenu, // the match's pause menu, its pages and its "Are you sure?"
    Screen,    // the screen's own steps: the fight, readying up, the podium
};
PressReceiver PlayersPressesGoTo();

// One owner's hold of one kind: put on and taken off as its cause comes and goes, and taken off at
// the latest when its owner goes, so that no screen leaves its hold to the next. Two owners may
// hold the same kind; it lets go when both have. The lost pad's hold is the input manager's wait
// itself, not one of these.
class FightHolder {
public:
    explicit FightHolder(FightHold kind);
    ~FightHolder();
    FightHolder(const FightHolder&) = delete;
    FightHolder& operator=(const FightHolder&) = delete;

    void Set(bool hold);
    void Hold() { Set(true); }
    void Release() { Set(false); }
    bool Holds() const { return holding; }

private:
    FightHold kind;
    bool holding = false;
};

} // namespace Game
