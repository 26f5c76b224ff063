/*
 * Runs a brawler's four ultimates as states: a beam to both sides, a homing rocket, a set of mines
 * and a remote sniper shot. OnEnter stops the brawler or sends out the projectiles, and each state
 * finishes by calling brawler.SettleState(). The beam and the sniper end on their own elapsed
 * time, the sniper also on its shot, and both need OnExit to undo what OnEnter did to the body.
 * The rocket and the mines end through ListenForShotEnd, or from Update when no animation could be
 * started.
 */
#include "ObjectComponent/BrawlerAbility.h"

#include "Game/DesignerValues.h"
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/GameplayEffects.h"
#include "Middleware/Spine/AnimationState.h"
#include "ObjectComponent/Collider.h"
#include "ObjectComponent/Physics.h"
#include "ObjectComponent/SpineComponent.h"
#include "ObjectComponent/TransformComponent.h"
#include "ObjectComponent/VFX.h"
#include "System/Graphics/Animation.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/InputManager.h"
#include "System/Log.h"
#include "System/ResourceManager.h"
#include "System/Time.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace ObjectComponent {

using Game::designerValues;
using System::Graphics::Sprite;

namespace {

glm::vec4 PlayerTint(int player, const glm::vec4& otherwise)
{
    glm::vec3 colour;
    return Game::PlayerColour(player, colour) ? glm::vec4(colour, 1.0f) : otherwise;
}

// Both edges count as inside: centre (0, 0) with size (4, 2) takes in x from -2 to 2 and y from -1
// to 1. A negative size contains nothing.
bool InBox(glm::vec2 p, glm::vec2 centre, glm::vec2 size)
{
    const glm::vec2 half = size * 0.5f;
    return centre.x - half.x <= p.x && p.x <= centre.x + half.x && centre.y - half.y <= p.y && p.y <= centre.y + half.y;
}

} // namespace

// ---- beam ----

void BrawlerStateAbilityBeam::OnEnter(Types::StateData data)
{
    Game::PlaySound(System::Audio::Ingame_SpecialLazer);
    elapsed = 0.0f;
    TakeFacing(data);
    brawler.bAimArmEnabled = false;
    // Owned by no object: the beam places them in the world itself.
    startSprite = AnimatedSprite("SpriteData\\beamstart", "beam", nullptr);
    bodySprite = AnimatedSprite("SpriteData\\beambody", "beam", nullptr);
    if (Spine::AnimationState* animation = brawler.Animation()) {
        // Empties the tracks first, or an arm animation left on track 1 would go on playing over
        // the idle.
        animation->clearTracks();
        animation->setAnimationByName(0, "idle", true);
    }
    if (Physics* physics = brawler.Body()) {
        physics->Velocity = glm::vec2(0.0f);
        physics->StaticState = true; // it hangs in place while it fires
    }
    // W is the full reach of one side and H its thickness. The square start piece takes H of that
    // reach and the body the rest: W = 10 and H = 2 give a 2 by 2 start and an 8 by 2 body.
    const float W = designerValues.BeamX, H = designerValues.BeamY;
    bodySprite->size = glm::vec2(W - H, H);
    startSprite->size = glm::vec2(H, H);
    for (Sprite* sprite : {bodySprite.get(), startSprite.get()}) {
        sprite->zOffset = 5.0f;
        sprite->Color = PlayerTint(brawler.playerID, sprite->Color);
    }
    Game::RequestEffect(Game::EFFECT_BEAM_CHARGE, brawler.Position());
}

std::vector<Brawler*> BrawlerStateAbilityBeam::Targets(glm::vec2 centre, glm::vec2 size) const
{
    std::vector<Brawler*> found;
    for (const auto& player : GameObjectManager::playerList) {
        Brawler* other = player ? player->Get<Brawler>() : nullptr;
        // A dead brawler's hidden body is not there to be caught.
        if (!other || other->playerID == brawler.playerID || !other->bAlive) continue;
        if (InBox(other->Position(), centre, size)) found.push_back(other);
    }
    return found;
}

// Places and submits the sprite pair for the left side, then again for the right; a negative width
// mirrors the left one. With W = 10, H = 2 and rightEnd.x = 0 the start is centred at 1 and the
// body at 5.9, so the body spans 1.9 to 9.9 and overlaps the start by 0.1, leaving no gap.
void BrawlerStateAbilityBeam::Draw(glm::vec2 p) const
{
    const float W = designerValues.BeamX, H = designerValues.BeamY;
    bodySprite->offsetPos = glm::vec2(leftEnd.x - ((W - H) / 2.0f + H) + 0.1f, p.y);
    bodySprite->size = glm::vec2(-(W - H), H);
    startSprite->offsetPos = glm::vec2(leftEnd.x - H / 2.0f, p.y);
    startSprite->size = glm::vec2(-H, H);
    Renderer::SubmitSprite(*bodySprite);
    Renderer::SubmitSprite(*startSprite);
    bodySprite->offsetPos = glm::vec2(rightEnd.x + (W - H) / 2.0f + H - 0.1f, p.y);
    bodySprite->size = glm::vec2(W - H, H);
    startSprite->offsetPos = glm::vec2(rightEnd.x + H / 2.0f, p.y);
    startSprite->size = glm::vec2(H, H);
    Renderer::SubmitSprite(*bodySprite);
    Renderer::SubmitSprite(*startSprite);
}

// Runs once a frame for a caught target. A frame of 1/60 s deals DamageInBeam once and a frame of
// 1/30 s twice that, which comes to the same per second.
void BrawlerStateAbilityBeam::Hold(Brawler& target) const
{
    // Damage per second of beam, whatever the frame rate: DamageInBeam was tuned per frame at 60.
    const float amount = designerValues.DamageInBeam * 60.0f * Time::GameDt();
    // Repeated each frame, because BrawlerStateHit::OnExit clears StaticState if the target's stun
    // runs out while it is still in the beam.
    SetStatic(target, true);
    target.RequestState(BRAWLER_HIT);
    target.TakeDamageFrom(amount, &brawler);
    target.RecordAttacker(brawler.playerID);
    Game::RequestEffect(Game::EFFECT_BEAM_HIT, target.Position());
}

void BrawlerStateAbilityBeam::Launch(Brawler& target, glm::vec2 anchor) const
{
    const Game::DesignerValues& v = designerValues;
    // Has to come before the push below, which is skipped while StaticState is set.
    SetStatic(target, false);
    target.TakeDamage(v.EndBeamDamage);
    const glm::vec2 away = target.Position() - anchor;
    const float distance = glm::length(away);
    const glm::vec2 dir = distance > 0.0f ? away / distance : glm::vec2(0.0f, 1.0f);
    // Uses the damage as it stands after the final hit: 50 gives 1.5 times BeamExtraLaunchScale,
    // 100 gives twice. The same f sets the push and, through the curve, how long the knockback
    // lasts.
    const float f = (target.damage / 100.0f + 1.0f) * v.BeamExtraLaunchScale;
    Physics* physics = target.Body();
    if (physics && !physics->StaticState) physics->AddForce(dir * f);
    target.StartKnockback(v.ForceScaleKnockbackDuration.Evaluate(f));
    target.stunTime = v.stunDuration;
    Game::RequestEffect(Game::EFFECT_BEAM_HIT, target.Position());
}

// Finds who stands in the two boxes, then holds them or, once elapsed reaches BeamDuration,
// launches them and ends the state. The lists are made anew each frame, so a brawler who steps in
// on the last one is launched without having been held.
void BrawlerStateAbilityBeam::Update(Types::FiniteStateMachine*)
{
    elapsed += Time::GameDt();
    // Only their animation steps here: drawn by their own update they would show at stale places.
    for (Sprite* sprite : {bodySprite.get(), startSprite.get()}) {
        if (System::Graphics::Animator* animator = sprite ? sprite->GetAnimator() : nullptr) animator->Update(Time::GameDt());
    }
    const auto* box = dynamic_cast<const BoxCollider*>(brawler.Box());
    // The ends lie a full box width from the centre: position 5 with BoxSize.x = 2 puts them at 3
    // and 7, and a brawler between them is not caught. Without a BoxCollider both ends sit at the
    // brawler's own position.
    const float c = box ? box->BoxSize.x : 0.0f;
    const glm::vec2 p = brawler.Position();
    leftEnd = glm::vec2(p.x - c, p.y);
    rightEnd = glm::vec2(p.x + c, p.y);

    const float W = designerValues.BeamX, H = designerValues.BeamY;
    const std::vector<Brawler*> left = Targets(glm::vec2(leftEnd.x - W / 2.0f, p.y), glm::vec2(W, H));
    const std::vector<Brawler*> right = Targets(glm::vec2(rightEnd.x + W / 2.0f, p.y), glm::vec2(W, H));
    if (elapsed < designerValues.BeamDuration) {
        if (bodySprite && startSprite) Draw(p);
        for (Brawler* target : left) Hold(*target);
        for (Brawler* target : right) Hold(*target);
        return;
    }
    for (Brawler* target : left) Launch(*target, leftEnd);
    for (Brawler* target : right) Launch(*target, rightEnd);
    brawler.SettleState();
}

// Reuses the ends found by the last Update and leaves elapsed alone, so a pause does not shorten
// the beam.
void BrawlerStateAbilityBeam::PausedFrame()
{
    if (elapsed < designerValues.BeamDuration && bodySprite && startSprite) Draw(brawler.Position());
}

// Gives back the aim arm and the body that OnEnter took. The result points into this state object
// and TakeFacing reads through it, so the state has to outlive that read.
Types::StateData BrawlerStateAbilityBeam::OnExit()
{
    brawler.bAimArmEnabled = true;
    SetStatic(brawler, false);
    bodySprite.reset();
    startSprite.reset();
    return &bFacingRight;
}

// ---- homing rocket ----

void BrawlerStateAbilityRocket::OnEnter(Types::StateData data)
{
    TakeFacing(data);
    // a keeps the aim's own length for the spawn offset, while d is the unit direction: an aim of
    // (0.5, 0) with rocketOffset 2 spawns 1 unit from the hand but still heads along (1, 0). The
    // aim must not be zero when HasAim is true, or d is not a number.
    const glm::vec2 a = brawler.HasAim() ? brawler.aim : glm::vec2(1.0f, 0.0f);
    const glm::vec2 d = a / glm::length(a);
    Spine::AnimationState* animation = brawler.Animation();
    Spine::TrackEntry* arm = animation ? animation->setAnimationByName(1, "arm shoot", false) : nullptr;
    UpdateFacing();
    ListenForShotEnd(arm, brawler);
    armAnimating = arm != nullptr;

    const glm::vec2 spawn = brawler.BonePosition("far hand") + a * designerValues.rocketOffset;
    if (auto rocket = GameObjectManager::CreateFromArchetype("HomingBullet", spawn, brawler.playerID, 0)) {
        if (Physics* physics = rocket->Get<Physics>()) physics->Velocity = d;
        if (TransformComponent* transform = rocket->Transform()) {
            // The same direction as an angle in radians: (1, 0) gives 0 and (0, 1) about 1.57.
            transform->Rotation = std::atan2(d.y, d.x);
            transform->dirty = true;
        }
        if (Sprite* sprite = rocket->Get<Sprite>()) sprite->Color = PlayerTint(brawler.playerID, sprite->Color);
    }
    Game::RequestEffect(Game::EFFECT_MUZZLE, spawn);
    Game::RequestEffect(Game::EFFECT_SHOT_SMOKE, brawler.Position());
}

void BrawlerStateAbilityRocket::Update(Types::FiniteStateMachine*)
{
    UpdateFacing();
    if (!armAnimating) brawler.SettleState(); // no animation would ever end it
}

// ---- mines ----

void BrawlerStateAbilityMine::OnEnter(Types::StateData)
{
    Game::PlaySound(System::Audio::Rocket_Shoot);
    // Keeps the number within 0 and kMaxMines, so a negative value lays no mines and a huge one
    // stops at the limit.
    const int count = std::clamp(designerValues.NumberOfMines, 0, Game::DesignerValues::kMaxMines);
    for (int i = 0; i < count; ++i) GameObjectManager::CreateFromArchetype("Mine", brawler.Position(), brawler.playerID, 0);
    Spine::AnimationState* animation = brawler.Animation();
    Spine::TrackEntry* flail = animation ? animation->setAnimationByName(0, "flail", false) : nullptr;
    ListenForShotEnd(flail, brawler);
    flailing = flail != nullptr;
    Game::RequestEffect(Game::EFFECT_MINE_DEPLOY, brawler.Position());
}

void BrawlerStateAbilityMine::Update(Types::FiniteStateMachine*)
{
    if (!flailing) brawler.SettleState(); // no animation would ever end it
}

// ---- sniper ----

void BrawlerStateAbilitySniper::OnEnter(Types::StateData data)
{
    elapsed = 0.0f;
    TakeFacing(data);
    reticle = GameObjectManager::CreateFromArchetype("Reticle", brawler.Position(), 0, 0);
    if (Spine::AnimationState* animation = brawler.Animation()) animation->setAnimationByName(0, "flail", true);
    if (SpineComponent* spine = brawler.SkeletonComponent()) spine->bVisible = false;
    SetStatic(brawler, true);
    if (Collider* collider = brawler.Box()) collider->group = Game::CollisionGroup_Disabled; // untouchable
    savedPosition = brawler.Position();
    if (reticle) {
        if (TransformComponent* transform = reticle->Transform()) {
            // Sizes the shot as well as the reticle, since OnShoot multiplies Scale by kShotBox: a
            // scale of 2 gives a box 3.5 wide and high.
            const float s = designerValues.SniperSizeScale;
            transform->Scale = glm::vec3(s, s, 1.0f);
            transform->dirty = true;
        }
        if (Sprite* sprite = reticle->Get<Sprite>()) {
            sprite->Color = PlayerTint(brawler.playerID, sprite->Color);
            sprite->size = glm::vec2(1.0f);
        }
    }
    Game::RequestEffect(Game::EFFECT_SNIPER_START, brawler.Position());
}

glm::vec2 BrawlerStateAbilitySniper::Steering() const
{
    const System::InputManager& input = *System::InputManager::GetInstance();
    // Player numbers start at 1 and slots at 0. A number without a slot steers nowhere instead of
    // reading outside the array.
    const int slot = brawler.playerID - 1;
    if (slot < 0 || slot >= System::InputManager::kSlotCount) return glm::vec2(0.0f);
    const System::InputFrame& frame = input.currentInput[static_cast<std::size_t>(slot)];
    if (input.controllerIds[static_cast<std::size_t>(slot)] == System::InputManager::kKeyboardDevice) {
        // A keyboard slot's frame has no stick.
        const auto held = [&](int code) { return frame.Key(code) ? 1.0f : 0.0f; };
        return glm::vec2(held(kKeyRight) - held(kKeyLeft), held(kKeyUp) - held(kKeyDown));
    }
    return glm::vec2(frame.leftStickX, frame.leftStickY);
}

void BrawlerStateAbilitySniper::Update(Types::FiniteStateMachine*)
{
    const glm::vec2 s = Steering();
    TransformComponent* transform = reticle ? reticle->Transform() : nullptr;
    // The squared length is compared with kAimThreshold: a stick at (0.3, 0.4) counts as 0.25, not
    // 0.5. A smaller input leaves the reticle where it is, but the clock below still runs.
    if (s.x * s.x + s.y * s.y > Brawler::kAimThreshold && transform) {
        Log::Print(Log::INFO, "SNIPER NO SNIPING");
        transform->Position.x += Time::GameDt() * designerValues.SniperSpeed * s.x;
        transform->Position.y += Time::GameDt() * designerValues.SniperSpeed * s.y;
        transform->dirty = true;
    }
    // The average is not known for the first couple of seconds of a run.
    elapsed += Time::averageDt > 0.0f ? Time::averageDt : Time::GameDt();
    if (elapsed > designerValues.SniperDuration) brawler.SettleState();
}

// Fires once and ends the state, hit or miss. The first eligible brawler in player-list order
// takes the shot, not the nearest; those passed over do not use it up.
void BrawlerStateAbilitySniper::OnShoot()
{
    const Game::DesignerValues& v = designerValues;
    Game::PlaySound(System::Audio::Rocket_Shoot);
    const TransformComponent* transform = reticle ? reticle->Transform() : nullptr;
    const glm::vec2 P = transform ? glm::vec2(transform->Position) : brawler.Position();
    const glm::vec2 B = transform ? kShotBox * glm::vec2(transform->Scale) : glm::vec2(kShotBox * v.SniperSizeScale);

    Game::GameObject* self = brawler.OwnerObject();
    for (const auto& player : GameObjectManager::playerList) {
        if (!player || player.get() == self) continue;
        Brawler* target = player->Get<Brawler>();
        if (!target || !InBox(target->Position(), P, B)) continue;
        const int state = target->CurrentStateId();
        if (state == BRAWLER_ABILITY || state == BRAWLER_DEAD || !target->bAlive) continue;

        target->TakeDamageFrom(v.SniperDamage, &brawler);
        // One curve turns the damage into a factor for the push, a second turns the push into the
        // knockback time: SniperForce 100 and a factor of 0.5 give Q = 50, and k is read at 50.
        const float Q = v.SniperForce * v.RocketDamageForceScale.Evaluate(v.SniperDamage);
        const float k = v.ForceScaleKnockbackDuration.Evaluate(Q);
        target->knockbackTime = k;
        if (k > 0.0f) {
            if (Collider* collider = target->Box()) collider->group = Game::CollisionGroup_Knockback;
        }
        // Set before the request below, because BrawlerStateHit copies stunTime on entry. It looks
        // at knockbackTime when the stun ends.
        target->stunTime = v.stunDuration;
        target->RequestState(BRAWLER_HIT);
        glm::vec2 dir = glm::normalize(target->Position() - P);
        // A target exactly at P makes normalize divide by zero; it is pushed straight up instead.
        if (!std::isfinite(dir.x) || !std::isfinite(dir.y)) dir = glm::vec2(0.0f, 1.0f);
        Physics* physics = target->Body();
        if (physics && !physics->StaticState) physics->AddForce(dir * Q);
        Game::RequestEffect(Game::EFFECT_SNIPER_HIT, target->Position());
        break;
    }

    if (Sprite* sprite = PlayEffect(P, "explosion", "explode")) {
        sprite->size = B;
        sprite->layer = 3;
        sprite->zOffset = 0.5f;
    }
    brawler.SettleState();
}

Types::StateData BrawlerStateAbilitySniper::OnExit()
{
    if (reticle) reticle->destroyFlag = true;
    reticle.reset();
    if (Game::GameObject* object = brawler.OwnerObject()) {
        if (TransformComponent* transform = object->Transform()) {
            transform->Position.x = savedPosition.x;
            transform->Position.y = savedPosition.y;
            transform->dirty = true;
        }
    }
    if (SpineComponent* spine = brawler.SkeletonComponent()) spine->bVisible = true;
    SetStatic(brawler, false);
    if (Collider* collider = brawler.Box()) collider->group = Game::CollisionGroup_Brawler;
    // Hands on no facing, so a TakeFacing given this result falls back to right.
    return {};
}

} // namespace ObjectComponent
