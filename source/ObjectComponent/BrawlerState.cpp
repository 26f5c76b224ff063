/*
 * Drives a brawler through its ordinary states: standing, walking, jumping, shooting, being hit
 * and dying. A jump runs through Jump, Rise, Fall and Land to Idle; a hit goes from Hit to
 * Knockback while knockbackTime is left. Those two share data through the brawler: an attack
 * leaves stunTime and knockbackTime there, Hit copies the first on entry, Knockback the second,
 * and both write back on exit. Facing travels separately, as a bool* that OnExit returns and
 * TakeFacing reads. Animation listeners can end a state too, so they check the current state
 * first.
 */
#include "ObjectComponent/BrawlerState.h"

#include "Game/DesignerValues.h"
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/GameplayEffects.h"
#include "Middleware/Spine/AnimationState.h"
#include "ObjectComponent/Collider.h"
#include "ObjectComponent/Physics.h"
#include "ObjectComponent/PlayerController.h"
#include "ObjectComponent/SpineComponent.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/SpineFile.h"
#include "System/InputManager.h"
#include "System/Log.h"
#include "System/ResourceManager.h"
#include "System/Time.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <cstdio>

namespace ObjectComponent {

using Game::designerValues;
using System::Audio::SFX_Events;

namespace {

// A move input of at most this size stops walking.
constexpr float kWalkThreshold = 0.2f;

bool Grounded(const Brawler& b)
{
    const Physics* physics = b.Body();
    return physics && physics->GroundedState;
}

glm::vec2 Velocity(const Brawler& b)
{
    const Physics* physics = b.Body();
    return physics ? physics->Velocity : glm::vec2(0.0f);
}

void SetGroup(Brawler& b, Game::CollisionGroup group)
{
    if (Collider* collider = b.Box()) collider->group = group;
}

void Move(Brawler& b, float x)
{
    if (PlayerController* controller = b.Controller()) controller->Move(x);
}

// Empty when the track plays nothing, so a comparison with a wanted name fails and the caller
// starts that animation. The pointer leads into the animation's own name and is not meant to be
// kept.
const char* CurrentAnimation(const Brawler& b, int track)
{
    const Spine::AnimationState* state = b.Animation();
    const Spine::TrackEntry* entry = state ? state->getCurrent(track) : nullptr;
    return entry && entry->animation ? entry->animation->name.c_str() : "";
}

Spine::TrackEntry* SetAnimation(Brawler& b, int track, const char* name, bool loop)
{
    Spine::AnimationState* state = b.Animation();
    return state ? state->setAnimationByName(track, name, loop) : nullptr;
}

void Rumble(const Brawler& b, float strength, float duration)
{
    System::InputManager::GetInstance()->Rumble(b.playerID, strength, duration);
}

// The listeners share one rule: the event types past the last known one are reported and ignored.
bool KnownEvent(Spine::EventType type)
{
    if (type <= Spine::SP_ANIMATION_EVENT) return true;
    std::printf("Unknown event type: %i", static_cast<int>(type));
    return false;
}

// Accepts null, so the result of SetAnimation can be passed straight in. It replaces a listener
// already on the entry. The listeners here hold the brawler by reference, so it must outlive the
// entry.
void Listen(Spine::TrackEntry* entry, Brawler& brawler, Spine::AnimationStateListener listener)
{
    if (!entry) return;
    entry->listener = std::move(listener);
    entry->userData = &brawler;
}

} // namespace

// Sets a plain flag, not a count: one call with false releases the body however many calls froze
// it.
void SetStatic(Brawler& brawler, bool frozen)
{
    if (Physics* physics = brawler.Body()) physics->StaticState = frozen;
}

// ---- listeners ----

void ListenForFootsteps(Spine::TrackEntry* entry, Brawler& brawler)
{
    Listen(entry, brawler, [&brawler](Spine::AnimationState&, Spine::EventType type, Spine::TrackEntry&, const Spine::Event*) {
        if (type != Spine::SP_ANIMATION_EVENT) return;
        const glm::vec2 foot = brawler.BonePosition("near foot");
        Game::RequestEffect(Velocity(brawler).x <= 0.0f ? Game::EFFECT_FOOTSTEP_LEFT : Game::EFFECT_FOOTSTEP_RIGHT, foot);
        Game::PlaySound(System::Audio::Player_Walking);
    });
}

void ListenForShotEnd(Spine::TrackEntry* entry, Brawler& brawler)
{
    Listen(entry, brawler, [&brawler](Spine::AnimationState&, Spine::EventType type, Spine::TrackEntry&, const Spine::Event*) {
        if (!KnownEvent(type) || type != Spine::SP_ANIMATION_COMPLETE) return;
        // The arm plays on its own track and can finish after the brawler has left the shot.
        // Without this check its completion would pull the brawler out of, say, BRAWLER_HIT.
        // Ultimates of types other than 2 and 3 are not ended from here.
        const int current = brawler.CurrentStateId();
        const bool timedUltimate = current == BRAWLER_ABILITY && (brawler.ultimateType == 2 || brawler.ultimateType == 3);
        if (current == BRAWLER_SHOOT || timedUltimate) brawler.SettleState();
    });
}

void ListenForJumpEnd(Spine::TrackEntry* entry, Brawler& brawler)
{
    Listen(entry, brawler, [&brawler](Spine::AnimationState&, Spine::EventType type, Spine::TrackEntry&, const Spine::Event*) {
        if (!KnownEvent(type) || type != Spine::SP_ANIMATION_COMPLETE) return;
        if (brawler.CurrentStateId() == BRAWLER_JUMP) brawler.RequestState(BRAWLER_FALL);
    });
}

// ---- base ----

void BrawlerState::UpdateFacing()
{
    // Aim wins over walking: an aim.x of -0.3 while walking right turns the brawler left. A d of
    // 0, as when aiming straight up, keeps the old facing.
    const float d = brawler.HasAim() ? brawler.aim.x : brawler.lastMoveInput;
    if (d == 0.0f) return;
    bFacingRight = d > 0.0f;
    if (Spine::Skeleton* skeleton = brawler.Skeleton()) skeleton->flipX = !bFacingRight;
}

void BrawlerState::TakeFacing(const Types::StateData& data)
{
    // The pointer form of any_cast gives null on a type mismatch instead of throwing. Empty data,
    // another type and a null bool* therefore lead to facing right.
    const auto* facing = std::any_cast<bool*>(&data);
    bFacingRight = facing && *facing ? **facing : true;
}

void BrawlerStateAirborne::OnMove(float x) { Move(brawler, x); }

// ---- Idle ----

void BrawlerStateIdle::OnEnter(Types::StateData data)
{
    TakeFacing(data);
    SetAnimation(brawler, 0, "idle", true);
    UpdateFacing();
}

void BrawlerStateIdle::Update(Types::FiniteStateMachine*)
{
    const char* wanted = brawler.HasAim() ? "idle" : "idle2";
    // Set on a change of name only; setting it each frame would keep restarting it from the
    // beginning.
    if (std::string(CurrentAnimation(brawler, 0)) != wanted) SetAnimation(brawler, 0, wanted, true);
    UpdateFacing();
    Move(brawler, 0.0f);
}

void BrawlerStateIdle::OnMove(float x)
{
    // The size counts, not the sign: 0.2 either way still stands, 0.25 walks. Walk stops at the
    // same limit, so no input satisfies both.
    if (std::fabs(x) > kWalkThreshold) ChangeState(BRAWLER_WALK);
}

// ---- Walk ----

void BrawlerStateWalk::OnEnter(Types::StateData data)
{
    TakeFacing(data);
    Log::Print(Log::INFO, "walk entered");
    // A run already playing keeps its place in the cycle and its listener.
    if (std::string(CurrentAnimation(brawler, 0)) != "Run") {
        Spine::TrackEntry* run = SetAnimation(brawler, 0, "Run", true);
        ListenForFootsteps(run, brawler);
        if (run) {
            run->mixDuration = 0.1f;
            run->alpha = 1.0f;
        }
    }
    UpdateFacing();
}

void BrawlerStateWalk::Update(Types::FiniteStateMachine*)
{
    UpdateFacing();
    if (!Grounded(brawler)) ChangeState(BRAWLER_FALL);
}

void BrawlerStateWalk::OnMove(float x)
{
    if (std::fabs(x) <= kWalkThreshold) {
        // The input can stop before Update has noticed a ledge, so the ground decides between
        // standing and falling.
        ChangeState(Grounded(brawler) ? BRAWLER_IDLE : BRAWLER_FALL);
        return;
    }
    Move(brawler, x);
    UpdateFacing();
}

// ---- Shoot ----

void BrawlerStateShoot::OnEnter(Types::StateData data)
{
    TakeFacing(data);
    Spine::TrackEntry* arm = SetAnimation(brawler, 1, "arm shoot", false);
    ListenForShotEnd(arm, brawler);
    armAnimating = arm != nullptr;
    UpdateFacing();
    // The arm moves even when no rocket leaves. With fireCoolDown 0.5 and the last shot at 10.0,
    // entering at 10.3 fires nothing and entering at 10.5 does. lastShotTime is not reset here, so
    // leaving the state and coming back does not cut the wait short.
    if (Time::uptime - lastShotTime >= static_cast<double>(designerValues.fireCoolDown)) Fire();
}

void BrawlerStateShoot::Fire()
{
    const Game::DesignerValues& v = designerValues;
    Rumble(brawler, v.fireRumbleStrength, v.fireRumbleDuration);
    ++brawler.shotsFired;
    if (Grounded(brawler))
        ++brawler.groundShots;
    else
        ++brawler.airShots;

    const glm::vec2 hand = brawler.BonePosition("far hand");
    const glm::vec2 dir = brawler.HasAim() ? brawler.aim : glm::vec2(1.0f, 0.0f);
    // The aim's length changes how far from the hand the rocket starts, but not how hard it is
    // pushed, since the force below uses the unit direction. That division needs a non-zero aim
    // whenever HasAim is true.
    const glm::vec2 spawn = hand + dir * v.rocketOffset;
    if (auto rocket = GameObjectManager::CreateFromArchetype("Rocket", spawn, brawler.playerID, 0)) {
        if (auto* sprite = rocket->Get<System::Graphics::Sprite>())
            sprite->texture = System::ResourceManager::GetTexture("rocket " + std::to_string(brawler.playerID));
        Physics* physics = rocket->Get<Physics>();
        if (physics && !physics->StaticState) physics->AddForce(dir / glm::length(dir) * v.RocketSpeed);
    }
    Game::RequestEffect(Game::EFFECT_MUZZLE, spawn);
    lastShotTime = Time::uptime;
}

void BrawlerStateShoot::Update(Types::FiniteStateMachine*)
{
    UpdateFacing();
    // Without the arm animation nothing would ever end the shot.
    if (!armAnimating) brawler.SettleState();
}

// ---- Hit ----

void BrawlerStateHit::OnEnter(Types::StateData)
{
    // Copied once, so a stunTime written later counts only if the state is entered again. A value
    // of 0 ends the stun on the first Update.
    stunLeft = brawler.stunTime;
    brawler.FreezeBody(true); // a push queued this frame survives the stun
    Game::PlaySound(System::Audio::Player_Hit);
}

void BrawlerStateHit::Update(Types::FiniteStateMachine*)
{
    stunLeft -= Time::GameDt();
    if (stunLeft > 0.0f) return;
    if (brawler.knockbackTime > 0.0f)
        ChangeState(BRAWLER_KNOCKBACK);
    else
        brawler.SettleState();
}

Types::StateData BrawlerStateHit::OnExit()
{
    SetStatic(brawler, false);
    // Cleared so that a later hit without a stun of its own does not reuse this one.
    brawler.stunTime = 0.0f;
    return &bFacingRight;
}

// ---- Knockback ----

void BrawlerStateKnockback::OnEnter(Types::StateData)
{
    brawler.bAimArmEnabled = false;
    timeLeft = brawler.knockbackTime;
    if (Spine::AnimationState* animation = brawler.Animation()) {
        animation->clearTracks();
        // The tracks were just cleared, so the queued animation has nothing to wait for.
        animation->addAnimationByName(0, "flail3", false, 0.0f);
    }
    if (Physics* physics = brawler.Body()) physics->AffectedByGravity = false;
    SetGroup(brawler, Game::CollisionGroup_Knockback);
}

// True when the velocity points along a contact's normal: velocity (3, 0) with normal (1, 0) gives
// 3 and counts, while moving against the normal or sliding along the surface gives 0 or less and
// does not. Ended contacts are passed over.
bool BrawlerStateKnockback::Bounced() const
{
    const Collider* collider = brawler.Box();
    if (!collider) return false;
    const glm::vec2 v = Velocity(brawler);
    for (const Game::CollisionContact& contact : collider->contacts) {
        if (contact.kind == Game::CollisionEnded) continue;
        if (glm::dot(v, contact.normal) > 0.0f) return true;
    }
    return false;
}

void BrawlerStateKnockback::Update(Types::FiniteStateMachine*)
{
    timeLeft -= Time::GameDt();
    // Tested before bounces, so a bounce on the last frame causes no wall stun. The zero keeps a
    // negative rest out of knockbackTime, where OnExit stores it.
    if (timeLeft <= 0.0f) {
        timeLeft = 0.0f;
        brawler.SettleState();
    } else if (Bounced()) {
        // Must precede the change, as BrawlerStateHit reads it on entry. timeLeft is still above 0
        // here: a knockback of 1.0 s that meets a wall after 0.4 s has 0.6 s left to run after the
        // stun.
        brawler.stunTime = designerValues.wallStunDuration;
        ChangeState(BRAWLER_HIT);
        Game::RequestEffect(Game::EFFECT_WALL_IMPACT, brawler.Position());
    }
}

Types::StateData BrawlerStateKnockback::OnExit()
{
    brawler.bAimArmEnabled = true;
    if (Physics* physics = brawler.Body()) physics->AffectedByGravity = true;
    SetGroup(brawler, Game::CollisionGroup_Brawler);
    // Hands the rest back so that Hit can resume the knockback. A rest above 0 also keeps the
    // Knockback group through the wall stun.
    brawler.knockbackTime = timeLeft;
    if (timeLeft > 0.0f) SetGroup(brawler, Game::CollisionGroup_Knockback);
    return &bFacingRight;
}

// ---- Jump ----

void BrawlerStateJump::OnEnter(Types::StateData data)
{
    PlayerController* controller = brawler.Controller();
    bool jumped = false;
    // A jump from the ground gives the air jump back; in the air one more is allowed until that
    // flag is cleared again.
    if (controller && Grounded(brawler)) {
        controller->airJumpUsed = false;
        controller->Jump();
        jumped = true;
    } else if (controller && !controller->airJumpUsed) {
        controller->airJumpUsed = true;
        controller->Jump();
        jumped = true;
    }
    if (!jumped) {
        // Only a jump message re-entering this state gets here outside a change.
        const Types::FiniteStateMachine& machine = brawler.stateMachine;
        if (!machine.inTransition && machine.changed) {
            // ChangeState takes an id but the machine keeps a pointer, so the previous state is
            // looked up among the brawler's states to return to it.
            for (int id = 0; id < BRAWLER_STATE_COUNT; ++id) {
                if (machine.previous && brawler.GetState(static_cast<BrawlerStateId>(id)) == machine.previous)
                    ChangeState(static_cast<BrawlerStateId>(id));
            }
        }
        return;
    }
    const Game::DesignerValues& v = designerValues;
    Rumble(brawler, v.jumpRumbleStrength, v.jumpRumbleDuration);
    TakeFacing(data);
    ListenForJumpEnd(SetAnimation(brawler, 0, "Jump (not broken up)", false), brawler);
    UpdateFacing();
    Game::RequestEffect(Game::EFFECT_JUMP, brawler.Position());
    Game::PlaySound(System::Audio::Player_Jump);
}

void BrawlerStateJump::Update(Types::FiniteStateMachine*)
{
    UpdateFacing();
    ChangeState(BRAWLER_RISE);
}

// ---- Rise ----

void BrawlerStateRise::OnEnter(Types::StateData data)
{
    TakeFacing(data);
    UpdateFacing();
}

void BrawlerStateRise::Update(Types::FiniteStateMachine*)
{
    UpdateFacing();
    // The top of the arc, where the speed is exactly 0, already counts as falling, and so does a
    // brawler without a body.
    if (Velocity(brawler).y <= 0.0f) ChangeState(BRAWLER_FALL);
}

// ---- Fall ----

void BrawlerStateFall::OnEnter(Types::StateData data)
{
    TakeFacing(data);
    // Queued rather than set, so a jump animation still playing is not cut off.
    if (Spine::AnimationState* animation = brawler.Animation()) animation->addAnimationByName(0, "fall", false, 0.0f);
    UpdateFacing();
}

void BrawlerStateFall::Update(Types::FiniteStateMachine*)
{
    UpdateFacing();
    if (Grounded(brawler)) ChangeState(BRAWLER_LAND);
}

// ---- Land ----

void BrawlerStateLand::OnEnter(Types::StateData data)
{
    TakeFacing(data);
    if (Spine::TrackEntry* idle = SetAnimation(brawler, 0, "idle", true)) idle->mixDuration = 0.1f;
    UpdateFacing();
    timeLeft = designerValues.landDuration;
    const auto* box = dynamic_cast<const BoxCollider*>(brawler.Box());
    // Half the height serves for both offsets: position (5, 3) with a box 2 high puts the effect
    // at (4, 2). Without a BoxCollider it appears at the position itself.
    const float h = box ? box->BoxSize.y * 0.5f : 0.0f;
    const glm::vec2 p = brawler.Position();
    Game::RequestEffect(Game::EFFECT_LANDING, glm::vec2(p.x - h, p.y - h));
    Game::PlaySound(System::Audio::Player_Landing);
}

void BrawlerStateLand::Update(Types::FiniteStateMachine*)
{
    UpdateFacing();
    timeLeft -= Time::GameDt();
    // A landDuration of 0.1 with frames of 0.04 s counts 0.06, 0.02, -0.02 and ends on the third
    // update; 0 ends on the first.
    if (timeLeft <= 0.0f) ChangeState(BRAWLER_IDLE);
}

// ---- Dead ----

void BrawlerStateDead::OnEnter(Types::StateData)
{
    bFacingRight = true;
    SetStatic(brawler, true);
    SetGroup(brawler, Game::CollisionGroup_Disabled);
    // Wiped so that nothing carries over into the next life: a leftover knockbackTime would turn
    // the next stun into a knockback.
    brawler.damage = 0.0f;
    brawler.stunTime = 0.0f;
    brawler.knockbackTime = 0.0f;
    SetAnimation(brawler, 0, "idle", true);
    if (SpineComponent* spine = brawler.SkeletonComponent()) spine->bVisible = false;
}

Types::StateData BrawlerStateDead::OnExit()
{
    if (SpineComponent* spine = brawler.SkeletonComponent()) spine->bVisible = true;
    SetGroup(brawler, Game::CollisionGroup_Brawler);
    if (Physics* physics = brawler.Body()) {
        physics->StaticState = false;
        // The brawler comes back at rest, not with the speed it died at.
        physics->Velocity = glm::vec2(0.0f);
    }
    return &bFacingRight;
}

} // namespace ObjectComponent
