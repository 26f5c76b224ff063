#pragma once
#include "ObjectComponent/Brawler.h"
#include "Types/StateMachine.h"

#include <memory>

namespace Spine {
struct TrackEntry;
}

namespace ObjectComponent {

// One state of a brawler's machine. States only pass the facing from one to the next; what shows
// it is the skeleton's flip, set by UpdateFacing. A state belongs to its brawler and reaches the
// object through it, so nothing here keeps the object alive.
class BrawlerState : public Types::GenericState {
public:
    explicit BrawlerState(Brawler& brawler) : brawler(brawler) {}

    void OnEnter(Types::StateData data) override {}
    // Hands the facing to the next state.
    Types::StateData OnExit() override { return &bFacingRight; }
    void PreUpdate(Types::FiniteStateMachine* machine) override {}
    void Update(Types::FiniteStateMachine* machine) override {}
    virtual void OnShoot() {}
    virtual void OnJump() {}
    virtual void OnMove(float x) {}
    // Whether the brawler's body stands still while it is in this state.
    virtual bool HoldsBody() const { return false; }
    // A frame under the pause, in place of Update: nothing moves or counts down, but what the state
    // draws itself stays on the screen.
    virtual void PausedFrame() {}

    // Asks the brawler's machine for another state (nothing while it is changing states).
    void ChangeState(BrawlerStateId id) { brawler.RequestState(id); }
    // Faces the aim, or the last move input without one; turns the skeleton to match.
    void UpdateFacing();
    // The facing a leaving state handed over; right when it handed nothing.
    void TakeFacing(const Types::StateData& data);

    bool bFacingRight = true;

protected:
    Brawler& brawler;
};

// The Spine listeners of the brawler's timed animations: a footstep on every "Run" event, the end of
// a shot (or of the mine and homing ultimates' animation), the end of a jump. They reach the brawler
// by the entry they listen to, so an entry that outlives a state never reaches a deleted one.
void ListenForFootsteps(Spine::TrackEntry* entry, Brawler& brawler);
void ListenForShotEnd(Spine::TrackEntry* entry, Brawler& brawler);
void ListenForJumpEnd(Spine::TrackEntry* entry, Brawler& brawler);

// Pins the brawler's body where it is, or lets it go: its physics' "Static State".
void SetStatic(Brawler& brawler, bool frozen);

// A state a shot or a jump may start from.
class BrawlerStateFree : public BrawlerState {
public:
    using BrawlerState::BrawlerState;
    void OnShoot() override { ChangeState(BRAWLER_SHOOT); }
    void OnJump() override { ChangeState(BRAWLER_JUMP); }
};

// In the air: the move input steers.
class BrawlerStateAirborne : public BrawlerStateFree {
public:
    using BrawlerStateFree::BrawlerStateFree;
    void OnMove(float x) override;
};

class BrawlerStateIdle : public BrawlerStateFree {
public:
    using BrawlerStateFree::BrawlerStateFree;
    void OnEnter(Types::StateData data) override;
    void Update(Types::FiniteStateMachine* machine) override;
    void OnMove(float x) override;
};

class BrawlerStateWalk : public BrawlerStateFree {
public:
    using BrawlerStateFree::BrawlerStateFree;
    void OnEnter(Types::StateData data) override;
    void Update(Types::FiniteStateMachine* machine) override;
    void OnMove(float x) override;
};

class BrawlerStateShoot : public BrawlerState {
public:
    using BrawlerState::BrawlerState;
    void OnEnter(Types::StateData data) override;
    void Update(Types::FiniteStateMachine* machine) override;

    double lastShotTime = 0.0; // Time::uptime of the last rocket

private:
    void Fire();
    bool armAnimating = false; // the arm animation that ends the state is playing
};

class BrawlerStateHit : public BrawlerState {
public:
    using BrawlerState::BrawlerState;
    void OnEnter(Types::StateData data) override;
    Types::StateData OnExit() override;
    void Update(Types::FiniteStateMachine* machine) override;
    bool HoldsBody() const override { return true; }

    float stunLeft = 0.0f;
};

class BrawlerStateKnockback : public BrawlerState {
public:
    using BrawlerState::BrawlerState;
    void OnEnter(Types::StateData data) override;
    Types::StateData OnExit() override;
    void Update(Types::FiniteStateMachine* machine) override;

    float timeLeft = 0.0f;

private:
    // It bounced off something in the last fixed step (a floor it slides along does not count).
    bool Bounced() const;
};

class BrawlerStateJump : public BrawlerStateAirborne {
public:
    using BrawlerStateAirborne::BrawlerStateAirborne;
    void OnEnter(Types::StateData data) override;
    void Update(Types::FiniteStateMachine* machine) override;
    void OnJump() override { OnEnter(&bFacingRight); } // the air jump, while still in Jump
};

class BrawlerStateRise : public BrawlerStateAirborne {
public:
    using BrawlerStateAirborne::BrawlerStateAirborne;
    void OnEnter(Types::StateData data) override;
    void Update(Types::FiniteStateMachine* machine) override;
};

class BrawlerStateFall : public BrawlerStateAirborne {
public:
    using BrawlerStateAirborne::BrawlerStateAirborne;
    void OnEnter(Types::StateData data) override;
    void Update(Types::FiniteStateMachine* machine) override;
};

class BrawlerStateLand : public BrawlerState {
public:
    using BrawlerState::BrawlerState;
    void OnEnter(Types::StateData data) override;
    void Update(Types::FiniteStateMachine* machine) override;

    float timeLeft = 0.0f;
};

class BrawlerStateDead : public BrawlerState {
public:
    using BrawlerState::BrawlerState;
    void OnEnter(Types::StateData data) override;
    Types::StateData OnExit() override;
    bool HoldsBody() const override { return true; }
};

} // namespace ObjectComponent
