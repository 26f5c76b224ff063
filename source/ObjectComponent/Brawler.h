#pragma once
#include "ObjectComponent/Behavior.h"
#include "System/MessageQueue.h"
#include "Types/StateMachine.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include <array>
#include <memory>
#include <string>

namespace Spine {
class AnimationState;
class Bone;
class Skeleton;
} // namespace Spine

namespace ObjectComponent {

class BrawlerState;
class Collider;
class Physics;
class PlayerController;
class SpineComponent;

// The brawler's states, by their place in its state array; the level and the screens ask for states
// by these numbers.
enum BrawlerStateId : int {
    BRAWLER_IDLE = 0,
    BRAWLER_WALK = 1,
    BRAWLER_SHOOT = 2,
    BRAWLER_ABILITY = 3, // the ultimate
    BRAWLER_HIT = 4,
    BRAWLER_KNOCKBACK = 5,
    BRAWLER_JUMP = 6,
    BRAWLER_RISE = 7,
    BRAWLER_FALL = 8,
    BRAWLER_LAND = 9,
    BRAWLER_DEAD = 10,
    BRAWLER_STATE_COUNT = 11,
};

// A player's fighter: its state machine of eleven states, the player's game actions turned into
// state calls, the skeleton's animation and the aiming arm, and its combat record (damage meter,
// ultimate charge, stun and knockback timers, the last attacker, statistics). Blasts reach it
// through OnExplosion, direct rocket hits through RocketDirectHit; both turn the designer values
// into a push, damage, knockback and the Hit state.
class Brawler : public Behavior, public System::Receiver {
public:
    static constexpr float kMaxDamage = 400.0f;
    // Aim deflections at or below this (squared length) count as no aim.
    static constexpr float kAimThreshold = 0.5f;

    explicit Brawler(const std::shared_ptr<Game::GameObject>& owner);
    ~Brawler() override;

    void Init() override;
    void Update(float dt) override;
    void Shutdown() override;
    std::shared_ptr<Component> Clone(std::shared_ptr<Game::GameObject> newOwner) override;
    void OnExplosion(glm::vec2& force, float distance, float radius, int sourcePlayerID, ExplosionType type) override;
    // 2 homing rocket, 3 mines, 4 sniper, anything else the beam. Asked for while the ultimate runs,
    // the change waits until it has ended.
    void SetUltimate(int ultimateType) override;

    void TakeDamage(float amount);
    // Damage another player's blast, rocket, beam or shot did: the meter, as TakeDamage, and the
    // statistics of both (the attacker may be null: a player no longer in the match).
    void TakeDamageFrom(float amount, Brawler* attacker);
    // Knockback of k seconds: the effect that follows the brawler, the timer and the knocked group.
    // Nothing for k <= 0.
    void StartKnockback(float seconds);
    // Charges the ultimate, clamped to 0..SuperPointThreshold; a change asks for the charge effect,
    // reaching the threshold for the full-charge effect.
    void AddUltimateCharge(float amount);
    void Die();
    // Scatters an orb that charges whoever collects it.
    void DropPickupOrb();
    // A rocket of `attacker` touched this brawler, flying along the unit vector `direction`; its
    // blast follows at once and leaves this brawler alone.
    void RocketDirectHit(int attacker, glm::vec2 direction);
    // The record of the player whose blast or beam reached this brawler.
    void RecordAttacker(int player);

    // Asks for a state at the machine's next update. Refused while the machine is in a change, for a
    // state that does not exist, and for anything but Dead while the brawler is not alive (the level
    // sets bAlive before it asks for Fall on a respawn).
    bool RequestState(BrawlerStateId id);
    // The current state's id, or -1 for none.
    int CurrentStateId() const;
    BrawlerState* GetState(BrawlerStateId id) const { return states[static_cast<std::size_t>(id)].get(); }

    bool HasAim() const { return aim.x * aim.x + aim.y * aim.y > kAimThreshold; }
    // The unit direction from a world point to the world point under a cursor, given in window
    // pixels (origin top-left) of a window of `windowSize` pixels that shows `projectionView` stretched
    // over it; (0, 0) when the two points coincide.
    static glm::vec2 CursorAim(glm::vec2 from, glm::vec2 cursorPixels, glm::vec2 windowSize, const glm::mat4& projectionView);

    // The parts of the object the brawler works through; null when missing.
    Physics* Body() const;
    Collider* Box() const;
    PlayerController* Controller() const;
    SpineComponent* SkeletonComponent() const;
    Spine::Skeleton* Skeleton() const;
    Spine::AnimationState* Animation() const;
    glm::vec2 Position() const;
    // A bone's world position; the brawler's position when the skeleton or the bone is missing.
    glm::vec2 BonePosition(const char* bone) const;
    // Ends the current state into Idle when standing, else into Fall.
    void SettleState();
    // Holds the body still or lets it go. A moving body that is stopped keeps the pushes queued for
    // its next step: they go into the velocity it keeps while it stands.
    void FreezeBody(bool frozen);
    // Whether the state the brawler is in, or the one it is about to enter, holds its body still.
    bool StateHoldsBody() const;
    // While the fight stands still (the pause menu, the room's pop-up, a lost pad) nothing of the
    // brawler moves or counts down; it picks up where it was.
    bool IsPaused() const { return paused; }
    // The player's controls reach the brawler only while nothing holds the fight: not before
    // "Battle!", not on the winners' podium, not while the fight stands still.
    static bool TakesControls();

    std::array<std::unique_ptr<BrawlerState>, BRAWLER_STATE_COUNT> states;
    Types::FiniteStateMachine stateMachine;
    int ultimateType = 1;
    float ultimateCharge = 0.0f;
    int ignoreAttackerOnce = 0; // the player whose next blast is ignored; 0: none
    bool bAlive = true;
    bool bAimArmEnabled = true;
    float smokeTimer = 0.0f;
    float lifeTime = 0.0f;
    float lastMoveInput = 0.0f;
    float damage = 0.0f;
    float stunTime = 0.0f;
    float knockbackTime = 0.0f;
    int lastAttacker = 0;        // the own number means none
    float timeSinceAttack = 0.0f; // since the record was last written
    bool bMoveReceived = false;
    float moveInput = 0.0f;
    bool bInvulnerable = false;
    glm::vec2 aim{0.0f, 0.0f};

    // Statistics, cleared together by Init.
    float damageTaken = 0.0f;
    float damageDealt = 0.0f;
    float longestLife = 0.0f;
    float highestDamageAtDeath = 0.0f;
    float airTime = 0.0f;
    float groundTime = 0.0f;
    float knockedBackTime = 0.0f;
    int shotsFired = 0;
    int ultimatesUsed = 0;
    int airShots = 0;
    int groundShots = 0;
    int directHits = 0;

    RTTR_ENABLE(Behavior)

private:
    // Either message: the fight is held more or less than it was; the brawler asks how it is now.
    void OnHoldsMessage(std::shared_ptr<System::Message> message);
    // Freezes or lets go of the body and the skeleton's animation as the fight now stands.
    void FollowTheFight();
    void OnJumpMessage(std::shared_ptr<System::Message> message);
    void OnMoveMessage(std::shared_ptr<System::Message> message);
    void OnShootMessage(std::shared_ptr<System::Message> message);
    void OnAimXMessage(std::shared_ptr<System::Message> message);
    void OnAimYMessage(std::shared_ptr<System::Message> message);
    void OnAimAtCursorMessage(std::shared_ptr<System::Message> message);
    void OnUltimateMessage(std::shared_ptr<System::Message> message);
    // The game action addressed to this brawler's player while it takes the controls, else null.
    std::shared_ptr<System::MessageType_GameActionMessage> ActionFor(const std::shared_ptr<System::Message>& message) const;

    void Subscribe();
    void Unsubscribe();
    void BuildStates();
    void MakeUltimateState(int type);
    void ApplyPendingUltimate();
    void RefreshMovementValues();
    void KeepStatistics(float dt);
    void AgeAttackerRecord(float dt);
    void AnimateSkeleton();
    void AimArm();
    void Smoke();

    std::string receiverName;       // the owner's name when the handlers were subscribed
    int pendingUltimate = 0;        // an ultimate asked for while the current one runs
    unsigned movementGeneration = 0; // the designer values' movement edit last copied
    bool paused = false;
};

} // namespace ObjectComponent

// The brawler playing on a slot (0 to 3, the player number less one), or null while none does.
ObjectComponent::Brawler* BrawlerOfSlot(int slot);
