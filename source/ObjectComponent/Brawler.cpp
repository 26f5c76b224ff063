/*
 * Runs a player's fighter from message to pose. Handlers pass jumps and shots straight to the
 * current state, while move input is summed and handed over by Update, which then steps the state
 * machine, statistics, animation, aiming arm and smoke in that order. Blasts and direct hits
 * change the damage meter, timers and velocity at once but only request the Hit state, which the
 * machine enters at a later update. Init must build the states before one can be requested, and
 * Shutdown must drop the handlers and states while the object's other parts still exist.
 */
#include "ObjectComponent/Brawler.h"

#include "Game/DesignerValues.h"
#include "Game/FightHolds.h"
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/GameplayEffects.h"
#include "Middleware/Spine/AnimationState.h"
#include "ObjectComponent/BrawlerAbility.h"
#include "ObjectComponent/BrawlerState.h"
#include "ObjectComponent/Collider.h"
#include "ObjectComponent/Physics.h"
#include "ObjectComponent/Pickup.h"
#include "ObjectComponent/PlayerController.h"
#include "ObjectComponent/SpineComponent.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/SpineFile.h"
#include "System/Graphics/Sprite.h"
#include "System/InputManager.h"
#include "System/Random.h"
#include "System/ResourceManager.h"
#include "System/Time.h"
#include "System/WindowManager.h"
#include "Utility/Registration.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_inverse.hpp>

#include <algorithm>
#include <cmath>

namespace ObjectComponent {

using Game::designerValues;

namespace {

// 180 divided by pi: atan2 answers in radians and bone rotations are in degrees, so an aim of (1,
// 1) gives 0.7854 * 57.29578 = 45.
constexpr float kRadiansToDegrees = 57.29578f;
// Smoke rises from a brawler whose meter has reached this.
constexpr float kSmokeDamage = 200.0f;

// Every brawler takes a movement edit made in the designer-values window: whoever sees the flag
// first clears it and moves this on, and each brawler copies once per step of it.
unsigned movementEdits = 0;

} // namespace

// Starts as player 0, which Init treats as a brawler without a player: no message handlers and no
// place in the player list.
Brawler::Brawler(const std::shared_ptr<Game::GameObject>& owner) : Behavior(owner, BehaviorType::Brawler, 0)
{
    requiredTypes = {ComponentType::Spine, ComponentType::Physics, ComponentType::Collider, ComponentType::PlayerController};
}

Brawler::~Brawler()
{
    // The machine's destructor would exit the current state, whose object may be half gone by now.
    stateMachine.current = stateMachine.next = stateMachine.previous = nullptr;
}

std::shared_ptr<Component> Brawler::Clone(std::shared_ptr<Game::GameObject> newOwner)
{
    // The copy gets no state objects, timers, charge or statistics. Its states come from its own
    // Init, and its ability state from SetUltimate.
    auto copy = std::make_shared<Brawler>(newOwner);
    copy->playerID = playerID;
    copy->ultimateType = ultimateType;
    copy->bAlive = bAlive;
    copy->damage = damage;
    copy->aim = aim;
    return copy;
}

// ---- parts of the object ----

Physics* Brawler::Body() const
{
    // Looked up on each call instead of being kept, so a component that is missing shows up as
    // null and callers have to check.
    Game::GameObject* object = OwnerObject();
    return object ? object->Get<Physics>() : nullptr;
}

Collider* Brawler::Box() const
{
    Game::GameObject* object = OwnerObject();
    return object ? object->Get<Collider>() : nullptr;
}

PlayerController* Brawler::Controller() const
{
    Game::GameObject* object = OwnerObject();
    return object ? object->Get<PlayerController>() : nullptr;
}

SpineComponent* Brawler::SkeletonComponent() const
{
    Game::GameObject* object = OwnerObject();
    return object ? object->Get<SpineComponent>() : nullptr;
}

Spine::Skeleton* Brawler::Skeleton() const
{
    SpineComponent* spine = SkeletonComponent();
    return spine && spine->instance ? spine->instance->skeleton.get() : nullptr;
}

Spine::AnimationState* Brawler::Animation() const
{
    SpineComponent* spine = SkeletonComponent();
    return spine && spine->instance ? spine->instance->animationState.get() : nullptr;
}

glm::vec2 Brawler::Position() const { return PositionOf(OwnerObject()); }

glm::vec2 Brawler::BonePosition(const char* name) const
{
    const Spine::Skeleton* skeleton = Skeleton();
    const Spine::Bone* bone = skeleton ? skeleton->findBone(name) : nullptr;
    return bone ? glm::vec2(bone->worldX, bone->worldY) : Position();
}

// ---- the state machine ----

bool Brawler::RequestState(BrawlerStateId id)
{
    if (stateMachine.inTransition || id < 0 || id >= BRAWLER_STATE_COUNT) return false;
    // Only a respawn (bAlive set first) leaves Dead; nothing may override a pending death.
    if (!bAlive && id != BRAWLER_DEAD) return false;
    // BuildStates leaves the ability slot empty, so a brawler that was never given an ultimate is
    // refused here.
    BrawlerState* state = GetState(id);
    if (!state) return false;
    stateMachine.Request(state);
    return true;
}

int Brawler::CurrentStateId() const
{
    for (int id = 0; id < BRAWLER_STATE_COUNT; ++id) {
        // The test for a current state comes first because an empty slot is null too and would
        // otherwise match a machine that has no state.
        if (stateMachine.current && states[static_cast<std::size_t>(id)].get() == stateMachine.current) return id;
    }
    return -1;
}

void Brawler::SettleState()
{
    const Physics* physics = Body();
    // A brawler without physics counts as not standing and falls.
    RequestState(physics && physics->GroundedState ? BRAWLER_IDLE : BRAWLER_FALL);
}

void Brawler::FreezeBody(bool frozen)
{
    Physics* physics = Body();
    // Folding happens just on the change from moving to still; freezing a body that is already
    // frozen leaves its velocity as it was.
    if (!physics) return;
    // A frozen body's next step drops what is queued on it.
    if (frozen && !physics->StaticState) physics->FoldForces();
    physics->StaticState = frozen;
}

bool Brawler::StateHoldsBody() const
{
    // Either one: a brawler caught by a beam has the Hit state waiting before it is in it, and one
    // in Hit (or Dead) about to leave it is still held until its exit lets the body go.
    const auto holds = [](Types::GenericState* s) {
        // The cast gives null for a null pointer as well, so a machine with no current or no
        // waiting state simply holds nothing.
        const auto* state = dynamic_cast<const BrawlerState*>(s);
        return state && state->HoldsBody();
    };
    return holds(stateMachine.current) || holds(stateMachine.next);
}

void Brawler::BuildStates()
{
    // The ability slot is not filled here; MakeUltimateState does that once the type is known.
    states[BRAWLER_IDLE] = std::make_unique<BrawlerStateIdle>(*this);
    states[BRAWLER_WALK] = std::make_unique<BrawlerStateWalk>(*this);
    states[BRAWLER_SHOOT] = std::make_unique<BrawlerStateShoot>(*this);
    states[BRAWLER_HIT] = std::make_unique<BrawlerStateHit>(*this);
    states[BRAWLER_KNOCKBACK] = std::make_unique<BrawlerStateKnockback>(*this);
    states[BRAWLER_JUMP] = std::make_unique<BrawlerStateJump>(*this);
    states[BRAWLER_RISE] = std::make_unique<BrawlerStateRise>(*this);
    states[BRAWLER_FALL] = std::make_unique<BrawlerStateFall>(*this);
    states[BRAWLER_LAND] = std::make_unique<BrawlerStateLand>(*this);
    states[BRAWLER_DEAD] = std::make_unique<BrawlerStateDead>(*this);
}

void Brawler::MakeUltimateState(int type)
{
    // Assigning destroys the ability state that was in the slot, so this may run only while the
    // machine neither is in it nor has it waiting. SetUltimate checks that first.
    switch (type) {
    case 2: states[BRAWLER_ABILITY] = std::make_unique<BrawlerStateAbilityRocket>(*this); break;
    case 3: states[BRAWLER_ABILITY] = std::make_unique<BrawlerStateAbilityMine>(*this); break;
    case 4: states[BRAWLER_ABILITY] = std::make_unique<BrawlerStateAbilitySniper>(*this); break;
    default: states[BRAWLER_ABILITY] = std::make_unique<BrawlerStateAbilityBeam>(*this); break;
    }
}

void Brawler::SetUltimate(int type)
{
    const BrawlerState* ultimate = GetState(BRAWLER_ABILITY);
    if (ultimate && (stateMachine.current == ultimate || stateMachine.next == ultimate)) {
        // The running ultimate ends by its own type's rules; the new one takes over afterwards.
        pendingUltimate = type;
        return;
    }
    ultimateType = type;
    pendingUltimate = 0;
    MakeUltimateState(type);
}

void Brawler::ApplyPendingUltimate()
{
    // Called right after the machine's update, so an ultimate that ended in this frame is replaced
    // in the same frame. SetUltimate clears the pending value, so the swap happens once.
    if (pendingUltimate == 0) return;
    const BrawlerState* ultimate = GetState(BRAWLER_ABILITY);
    if (stateMachine.current == ultimate || stateMachine.next == ultimate) return;
    SetUltimate(pendingUltimate);
}

// ---- lifecycle ----

void Brawler::Init()
{
    // Has to come before the request for Idle, since RequestState refuses a state whose slot is
    // empty.
    BuildStates();
    RequestState(BRAWLER_IDLE);

    Game::GameObject* object = OwnerObject();
    if (PlayerController* controller = Controller()) {
        controller->playerID = static_cast<std::int16_t>(playerID);
        controller->SetMovementValues(designerValues);
    }
    // The controller has just been given the current values, so edits counted up to now need no
    // second copy.
    movementGeneration = movementEdits;

    ignoreAttackerOnce = 0;
    // The own number stands for no attacker, so nobody is credited until a hit is recorded.
    lastAttacker = playerID;
    stunTime = 0.0f;
    knockbackTime = 0.0f;

    if (playerID != 0 && object) {
        // The number makes the name distinct for each player: an object called "Brawler" becomes
        // "Brawler2" for player 2. The result is kept in receiverName because Unsubscribe must
        // pass the same name that Subscribe used.
        object->name += std::to_string(playerID);
        receiverName = object->name;
        Subscribe();
        damageTaken = damageDealt = longestLife = highestDamageAtDeath = airTime = groundTime = knockedBackTime = 0.0f;
        shotsFired = ultimatesUsed = airShots = groundShots = directHits = 0;
        GameObjectManager::playerList.push_back(GetOwner());
    }

    glm::vec3 tint;
    SpineComponent* spine = SkeletonComponent();
    // PlayerColour fills in the tint and reports whether there is one; without it the skeleton
    // keeps its colour.
    if (spine && spine->instance && Game::PlayerColour(playerID, tint)) spine->instance->color = tint;

    smokeTimer = 0.0f;
}

void Brawler::Shutdown()
{
    // First of all, so that no message reaches a handler while the states are being taken down.
    Unsubscribe();
    // With no state waiting, the update only leaves the current one. In the middle of a change the
    // machine is not entered a second time; its pointers are just cleared below.
    if (!stateMachine.inTransition) {
        stateMachine.next = nullptr;
        stateMachine.Update(); // the current state's exit runs; no state is current afterwards
    }
    // Entries that still carry this brawler's listeners end while it is alive to ignore them.
    if (Spine::AnimationState* animation = Animation()) animation->clearTracks();
    for (auto& state : states) state.reset();
    // These pointers do not own the states, which were destroyed just above, so they must not
    // outlive them.
    stateMachine.current = stateMachine.next = stateMachine.previous = nullptr;

    // A destroyed brawler is no player any more.
    Game::GameObject* object = OwnerObject();
    auto& players = GameObjectManager::playerList;
    // Matches by address and tests each entry for null first, so empty entries stay in the list
    // even if the owner is gone.
    players.erase(std::remove_if(players.begin(), players.end(), [object](const auto& p) { return p && p.get() == object; }),
                  players.end());
}

void Brawler::Update(float dt)
{
    // A direct hit's own blast comes in the same frame; one that never came must not eat the next.
    ignoreAttackerOnce = 0;
    FollowTheFight(); // a brawler made under a hold, or one that no message reaches (a dummy)
    if (paused) {
        if (auto* state = dynamic_cast<BrawlerState*>(stateMachine.current)) state->PausedFrame();
        return;
    }

    // The flag, not the sum, tells whether input came: left and right together add up to 0 and the
    // state still gets its OnMove(0). Input goes in before the machine's update, so a state change
    // it causes can take place in this frame.
    if (bMoveReceived) {
        if (auto* state = dynamic_cast<BrawlerState*>(stateMachine.current)) state->OnMove(moveInput);
        lastMoveInput = moveInput;
        moveInput = 0.0f;
        bMoveReceived = false;
    }
    stateMachine.Update();
    ApplyPendingUltimate();
    RefreshMovementValues();
    KeepStatistics(dt);
    AgeAttackerRecord(dt);
    AnimateSkeleton();
    AimArm();
    Smoke();
}

void Brawler::RefreshMovementValues()
{
    // With two brawlers at generation 4, the first clears the flag, raises the count to 5 and
    // copies. The second finds the flag clear but its 4 differs from 5, so it copies too.
    if (designerValues.bMovementValuesChanged) {
        designerValues.bMovementValuesChanged = false;
        ++movementEdits;
    }
    if (movementGeneration == movementEdits) return;
    movementGeneration = movementEdits;
    if (PlayerController* controller = Controller()) controller->SetMovementValues(designerValues);
}

void Brawler::KeepStatistics(float dt)
{
    const Physics* physics = Body();
    if (bAlive) {
        // A brawler without physics is counted as being in the air.
        if (physics && physics->GroundedState)
            groundTime += dt;
        else
            airTime += dt;
    }
    const Collider* collider = Box();
    // Measured by the collision group that StartKnockback sets, not by knockbackTime, and it keeps
    // counting for a dead brawler still in that group.
    if (collider && collider->group == Game::CollisionGroup_Knockback) knockedBackTime += dt;
    if (bAlive) lifeTime += dt;
}

void Brawler::AgeAttackerRecord(float dt)
{
    // A hit is credited for PerpetratorTrackingTime seconds after the blast or beam that wrote it.
    timeSinceAttack += dt;
    // With a tracking time of 5 seconds, a hit still counts at exactly 5.0 and is forgotten at the
    // first update beyond it. Each new hit restarts the clock through RecordAttacker.
    if (timeSinceAttack > designerValues.PerpetratorTrackingTime) lastAttacker = playerID;
}

void Brawler::RecordAttacker(int player)
{
    lastAttacker = player;
    timeSinceAttack = 0.0f;
}

void Brawler::AnimateSkeleton()
{
    Spine::Skeleton* skeleton = Skeleton();
    Spine::AnimationState* animation = Animation();
    if (!skeleton || !animation) return;
    // The order matters: advance the tracks, write their pose into the bones, then compute the
    // world transforms that AimArm and BonePosition read.
    animation->update(Time::GameDt());
    animation->apply(*skeleton);
    skeleton->updateWorldTransform();
}

void Brawler::AimArm()
{
    // Has to run after AnimateSkeleton, because applying the animation could overwrite the
    // shoulder's rotation.
    if (!HasAim() || !bAimArmEnabled) return;
    Spine::Skeleton* skeleton = Skeleton();
    Spine::Bone* shoulder = skeleton ? skeleton->findBone("far shoulder") : nullptr;
    if (!shoulder) return;
    // The skeleton is mirrored when facing left, so the angle is taken on the mirrored side.
    const float y = aim.x < 0.0f ? -aim.y : aim.y;
    // Taking the size of x keeps the angle between -90 and 90 degrees. An aim of (1, 1) gives 45;
    // an aim of (-1, 1) has its y flipped and gives -45.
    const float angle = std::atan2(y, std::fabs(aim.x)) * kRadiansToDegrees;
    shoulder->rotation = shoulder->worldToLocalRotation(angle);
}

void Brawler::Smoke()
{
    if (damage < kSmokeDamage) return;
    // Time adds up only while the meter is high enough, giving about one puff a second. Whatever
    // runs past the second is dropped, not carried over.
    smokeTimer += Time::GameDt();
    if (smokeTimer < 1.0f) return;
    smokeTimer = 0.0f;
    Game::RequestEffect(Game::EFFECT_DAMAGE_SMOKE, Position());
}

// ---- messages ----

void Brawler::Subscribe()
{
    using M = std::shared_ptr<System::Message>;
    // Each handler holds a bare pointer to this brawler, so all of them must be removed before it
    // is destroyed.
    System::Receiver::Subscribe(MESSAGE_RESUME_GAMEPLAY, receiverName, [this](M m) { OnHoldsMessage(std::move(m)); });
    System::Receiver::Subscribe(MESSAGE_PAUSE_GAMEPLAY, receiverName, [this](M m) { OnHoldsMessage(std::move(m)); });
    System::Receiver::Subscribe(MESSAGE_ACTION_JUMP, receiverName, [this](M m) { OnJumpMessage(std::move(m)); });
    System::Receiver::Subscribe(MESSAGE_ACTION_MOVE, receiverName, [this](M m) { OnMoveMessage(std::move(m)); });
    System::Receiver::Subscribe(MESSAGE_ACTION_SHOOT, receiverName, [this](M m) { OnShootMessage(std::move(m)); });
    System::Receiver::Subscribe(MESSAGE_ACTION_AIM_X, receiverName, [this](M m) { OnAimXMessage(std::move(m)); });
    System::Receiver::Subscribe(MESSAGE_ACTION_AIM_Y, receiverName, [this](M m) { OnAimYMessage(std::move(m)); });
    System::Receiver::Subscribe(MESSAGE_ACTION_AIM_AT_CURSOR, receiverName, [this](M m) { OnAimAtCursorMessage(std::move(m)); });
    System::Receiver::Subscribe(MESSAGE_ACTION_ULTIMATE, receiverName, [this](M m) { OnUltimateMessage(std::move(m)); });
}

void Brawler::Unsubscribe()
{
    // An empty name means nothing was subscribed or it has been removed already, which makes a
    // second call harmless.
    if (receiverName.empty()) return;
    // Must list the same messages as Subscribe. One left out would keep a handler that points to a
    // destroyed brawler.
    for (int id : {MESSAGE_RESUME_GAMEPLAY, MESSAGE_PAUSE_GAMEPLAY, MESSAGE_ACTION_JUMP, MESSAGE_ACTION_MOVE, MESSAGE_ACTION_SHOOT,
                   MESSAGE_ACTION_AIM_X, MESSAGE_ACTION_AIM_Y, MESSAGE_ACTION_AIM_AT_CURSOR, MESSAGE_ACTION_ULTIMATE})
        System::Receiver::Unsubscribe(id, receiverName);
    receiverName.clear();
}

std::shared_ptr<System::MessageType_GameActionMessage> Brawler::ActionFor(const std::shared_ptr<System::Message>& message) const
{
    if (!TakesControls()) return nullptr;
    auto action = std::dynamic_pointer_cast<System::MessageType_GameActionMessage>(message);
    // Messages count players from 0 and brawlers from 1, so a message for player 0 belongs to
    // playerID 1. A message of another type casts to null and is ignored too.
    return action && action->player + 1 == playerID ? action : nullptr;
}

bool Brawler::TakesControls() { return Game::FightRuns(); }

void Brawler::OnHoldsMessage(std::shared_ptr<System::Message>) { FollowTheFight(); }

void Brawler::FollowTheFight()
{
    const bool stands = Game::FightPaused();
    // Acts only when the hold begins or ends, so calling it in every update does not undo a freeze
    // that a state made in between.
    if (stands == paused) return;
    paused = stands;
    if (SpineComponent* spine = SkeletonComponent(); spine && spine->instance && spine->instance->animationState)
        spine->instance->animationState->timeScale = stands ? 0.0f : 1.0f;
    // Nothing changed state meanwhile: a stunned, dead, beaming or sniping brawler stays frozen,
    // any other moves on.
    FreezeBody(stands || StateHoldsBody());
}

void Brawler::OnJumpMessage(std::shared_ptr<System::Message> message)
{
    if (!ActionFor(message)) return;
    if (auto* state = dynamic_cast<BrawlerState*>(stateMachine.current)) state->OnJump();
}

void Brawler::OnMoveMessage(std::shared_ptr<System::Message> message)
{
    auto action = ActionFor(message);
    if (!action || !stateMachine.current) return;
    bMoveReceived = true;
    // Several messages within one frame add up, such as two keys held together; Update delivers
    // the sum once and resets it.
    moveInput += action->value;
}

void Brawler::OnShootMessage(std::shared_ptr<System::Message> message)
{
    if (!ActionFor(message)) return;
    auto* state = dynamic_cast<BrawlerState*>(stateMachine.current);
    // Normally a shot needs an aim, but a running ultimate gets the button without one and decides
    // for itself.
    if (state && (HasAim() || state == GetState(BRAWLER_ABILITY))) state->OnShoot();
}

void Brawler::OnAimXMessage(std::shared_ptr<System::Message> message)
{
    // The two axes arrive in separate messages and are stored as they come, not normalised. HasAim
    // compares the squared length with 0.5: (0.7, 0) gives 0.49 and is no aim, while (0.6, 0.6)
    // gives 0.72 and is one.
    if (auto action = ActionFor(message)) aim.x = action->value;
}

void Brawler::OnAimYMessage(std::shared_ptr<System::Message> message)
{
    if (auto action = ActionFor(message)) aim.y = action->value;
}

glm::vec2 Brawler::CursorAim(glm::vec2 from, glm::vec2 cursorPixels, glm::vec2 windowSize, const glm::mat4& projectionView)
{
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // sizes, before the divisions below.
    if (!(windowSize.x > 0.0f) || !(windowSize.y > 0.0f)) return glm::vec2(0.0f);
    // The picture fills the window whatever its shape: the cursor's place in the window is its
    // place on the picture, unprojected into the world.
    const glm::vec4 ndc(cursorPixels.x / windowSize.x * 2.0f - 1.0f, 1.0f - cursorPixels.y / windowSize.y * 2.0f, 0.0f, 1.0f);
    // The point runs from -1 to 1 with y upwards, while window pixels count downwards: (960, 180)
    // in a 1280 by 720 window becomes (0.5, 0.5). The result still has to be divided by its w.
    const glm::vec4 world = glm::inverse(projectionView) * ndc;
    if (world.w == 0.0f) return glm::vec2(0.0f);
    const glm::vec2 d = glm::vec2(world) / world.w - from;
    const float length = glm::length(d);
    // Coinciding points and lengths that are not finite both give (0, 0), which the message
    // handler reads as no new direction.
    return length > 0.0f && std::isfinite(length) ? d / length : glm::vec2(0.0f);
}

void Brawler::OnAimAtCursorMessage(std::shared_ptr<System::Message> message)
{
    auto action = ActionFor(message);
    if (!action || !action->bHasPosition) return;
    // The logical size stands in when there is no window to ask.
    int width = static_cast<int>(Renderer::kLogicalWidth), height = static_cast<int>(Renderer::kLogicalHeight);
    if (WindowManager::window) SDL_GetWindowSize(WindowManager::window, &width, &height);
    const glm::vec2 d = CursorAim(Position(), action->position, glm::vec2(static_cast<float>(width), static_cast<float>(height)),
                                  Renderer::projection * Renderer::camera->view);
    // A zero result leaves the previous aim in place. Any other is a unit vector, whose squared
    // length of 1 passes HasAim.
    if (d != glm::vec2(0.0f)) aim = d;
}

void Brawler::OnUltimateMessage(std::shared_ptr<System::Message> message)
{
    if (!ActionFor(message) || !stateMachine.current) return;
    const float threshold = designerValues.SuperPointThreshold;
    if (ultimateCharge < threshold) return;
    const int current = CurrentStateId();
    if (current == BRAWLER_DEAD || current == BRAWLER_HIT || current == BRAWLER_KNOCKBACK) return;
    // A brawler made without an ultimate has none to fire; its charge stays.
    if (!GetState(BRAWLER_ABILITY) || stateMachine.inTransition) return;
    // The checks stand above this line because the charge is spent from here on.
    ++ultimatesUsed;
    ultimateCharge = std::clamp(0.0f, 0.0f, std::max(threshold, 0.0f));
    // True only for a threshold of 0, where an empty charge is already a full one and the ready
    // effect is due again.
    if (ultimateCharge == threshold) Game::RequestEffect(Game::EFFECT_ULTIMATE_READY, Position(), -1.0f, GetOwner());
    RequestState(BRAWLER_ABILITY);
}

// ---- combat ----

void Brawler::TakeDamage(float amount)
{
    // An invulnerable brawler gets no Hit state, no rise of the meter and no effect.
    if (bInvulnerable) return;
    RequestState(BRAWLER_HIT);
    // The meter stops at both ends: 390 plus 25 gives 400, and a negative amount lowers it to 0 at
    // most.
    damage = std::clamp(damage + amount, 0.0f, kMaxDamage);
    Game::RequestEffect(Game::EFFECT_HIT, Position());
}

void Brawler::TakeDamageFrom(float amount, Brawler* attacker)
{
    TakeDamage(amount);
    // The statistics take the whole amount even where the meter is capped: a hit of 25 at 390 adds
    // 25 here but only 10 to the meter.
    damageTaken += amount;
    if (attacker) attacker->damageDealt += amount;
}

void Brawler::AddUltimateCharge(float amount)
{
    const float threshold = designerValues.SuperPointThreshold;
    const float sum = ultimateCharge + amount;
    // With a threshold of 100, a charge of 90 plus 20 becomes 100 and shows the ready effect. A
    // further 20 changes nothing, so no effect is asked for again.
    const float charge = sum < 0.0f ? 0.0f : std::min(threshold, sum);
    if (charge != ultimateCharge) {
        if (charge != threshold)
            Game::RequestEffect(Game::EFFECT_CHARGE_GAIN, Position());
        else
            Game::RequestEffect(Game::EFFECT_ULTIMATE_READY, Position(), -1.0f, GetOwner());
    }
    ultimateCharge = charge;
}

void Brawler::Die()
{
    // From here RequestState accepts nothing but Dead, so a hit later in the same frame cannot
    // replace the death.
    bAlive = false;
    longestLife = std::max(longestLife, lifeTime);
    lifeTime = 0.0f;
    highestDamageAtDeath = std::max(highestDamageAtDeath, damage);
    // The record is wiped here, so whoever credits the kill must read lastAttacker before calling
    // Die.
    lastAttacker = playerID;
    RequestState(BRAWLER_DEAD);
}

void Brawler::StartKnockback(float seconds)
{
    // The negated comparison also turns away NaN, which a plain test for <= 0 would let through.
    if (!(seconds > 0.0f)) return;
    Game::RequestEffect(Game::EFFECT_KNOCKBACK_TRAIL, Position(), seconds, GetOwner());
    // A new knockback replaces the time left from an earlier one; the two are not added.
    knockbackTime = seconds;
    if (Collider* collider = Box()) collider->group = Game::CollisionGroup_Knockback;
}

void Brawler::DropPickupOrb()
{
    const float speedRange[2] = {15.0f, 25.0f};
    const float unit[2] = {-1.0f, 1.0f};
    // The speed scales two independent directions, so the orb's real speed varies: 20 with (0.5,
    // -1) gives a velocity of (10, -20).
    const float speed = Random::Float(speedRange);
    const float dx = Random::Float(unit);
    const float dy = Random::Float(unit);

    auto orb = std::make_shared<Game::GameObject>("Pickup");
    auto sprite = System::Graphics::Sprite::Make(orb, System::ResourceManager::GetTexture("pickup orb"),
                                                 System::ResourceManager::GetMesh("regtangle"), glm::vec4(1.0f));
    orb->AddComponent(sprite);
    auto physics = std::make_shared<Physics>(orb, false, 1.0f, false, 0.0f, 0.0f);
    orb->AddComponent(physics);
    orb->AddComponent(std::make_shared<Pickup>(orb, playerID));
    orb->AddComponent(std::make_shared<BoxCollider>(orb, glm::vec2(0.0f), glm::vec2(32.0f), Game::CollisionGroup_Pickup));

    physics->Velocity = glm::vec2(speed * dx, speed * dy);
    sprite->size = glm::vec2(0.5f);
    sprite->Color = glm::vec4(0.49f, 0.965f, 1.0f, 1.0f);
    if (TransformComponent* transform = orb->Transform()) {
        const glm::vec2 p = Position();
        transform->Position.x = p.x;
        transform->Position.y = p.y;
        transform->Scale = glm::vec3(80.0f, 80.0f, 1.0f);
        transform->dirty = true;
    }
    // Added last, when its components, velocity and place are all set.
    GameObjectManager::AddObject(orb);
}

void Brawler::OnExplosion(glm::vec2& force, float distance, float radius, int sourcePlayerID, ExplosionType type)
{
    const Game::DesignerValues& v = designerValues;
    // 1 at the centre and 0 at the rim: distance 25 in a radius of 100 gives 0.75. A blast without
    // a radius counts as a hit at its centre.
    const float closeness = radius > 0.0f ? 1.0f - distance / radius : 1.0f;
    Physics* physics = Body();

    if (sourcePlayerID == playerID) {
        // Rocket jumping: the own blast only pushes; the own homing rocket by the plain strength.
        if (type == EXPLOSION_HOMING) return;
        const float s = v.RocketDistanceForceScale.Evaluate(closeness);
        if (physics) physics->Velocity *= v.ExplosionVelocityNullifier;
        // The bracket comes to s, as (0.6 + 1) - 1 is 0.6: it is the formula for other players'
        // blasts with a damage factor of 1, so the own meter does not strengthen the push.
        force *= ((s + 1.0f) - 1.0f) * v.BaseRocketForce;
        return;
    }
    // Recorded before the check below, so the attacker is credited even when the blast itself is
    // ignored.
    RecordAttacker(sourcePlayerID);
    if (sourcePlayerID == ignoreAttackerOnce) {
        // The rocket that just hit directly: its blast adds nothing.
        force = glm::vec2(0.0f);
        ignoreAttackerOnce = 0;
        return;
    }

    // Read before TakeDamageFrom raises the meter, so the push depends on the damage from earlier
    // hits and not on this one.
    const float d = v.RocketDamageForceScale.Evaluate(damage);
    float f = 0.0f, g = 0.0f;
    switch (type) {
    case EXPLOSION_ROCKET:
        f = v.RocketDistanceForceScale.Evaluate(closeness);
        g = v.RocketDistanceDamageScale.Evaluate(closeness);
        if (Random::Int(1, 2) == 1) DropPickupOrb();
        break;
    case EXPLOSION_HOMING: {
        // Halving the distance makes the homing blast fade more slowly: at the rim of a radius of
        // 100, c is 1 - 50 / 100 = 0.5 instead of 0. Both results are then tripled.
        const float c = radius > 0.0f ? 1.0f - distance * 0.5f / radius : 1.0f;
        f = 3.0f * v.RocketDistanceForceScale.Evaluate(c);
        g = 3.0f * v.RocketDistanceDamageScale.Evaluate(c);
        break;
    }
    case EXPLOSION_MINE:
        f = v.MineExplosionForce;
        g = v.MineDamage;
        break;
    // Other kinds push by distance and leave g at 0, so they do not raise the meter.
    default: f = v.RocketDistanceForceScale.Evaluate(closeness); break;
    }

    TakeDamageFrom(g, BrawlerOfSlot(sourcePlayerID - 1));
    System::InputManager::GetInstance()->Rumble(playerID, v.knockedRumbleStrength, v.knockedRumbleDuration);
    // A damage factor of 1 leaves f as it is. With f = 1.5, d = 1.2 and a base force of 100, t is
    // 1.7 * 100 = 170. It sets both the length of the knockback and the size of the push.
    const float t = (f + d - 1.0f) * v.BaseRocketForce;
    StartKnockback(v.ForceScaleKnockbackDuration.Evaluate(t));
    if (physics) physics->Velocity *= v.ExplosionVelocityNullifier;
    // The caller's vector is changed in place, which is how the push gets back to whoever applies
    // the blast.
    force *= t;
    stunTime = v.stunDuration;
    // TakeDamage has asked for this already unless the brawler is invulnerable; this request
    // covers that case too.
    RequestState(BRAWLER_HIT);
}

void Brawler::RocketDirectHit(int attacker, glm::vec2 direction)
{
    const Game::DesignerValues& v = designerValues;
    // Makes OnExplosion pass over the blast that follows from the same player, so one rocket does
    // not count twice. The next Update clears it if no blast came.
    ignoreAttackerOnce = attacker;
    Physics* physics = Body();
    if (physics) physics->Velocity *= v.ExplosionVelocityNullifier;
    // Worked out before the damage below is added, as in OnExplosion, so this hit does not
    // strengthen its own push.
    const float e = (v.RocketDirectHitForceScalar + v.RocketDamageForceScale.Evaluate(damage) - 1.0f) * v.BaseRocketForce;
    StartKnockback(v.ForceScaleKnockbackDuration.Evaluate(e));
    Brawler* other = BrawlerOfSlot(attacker - 1);
    TakeDamageFrom(v.RocketDirectHitDamage, other);
    if (other) ++other->directHits;
    // A frozen body gets no push, since its next step would drop it. Otherwise e = 2 along (1, 0)
    // queues a force of (2000, 0).
    if (physics && !physics->StaticState) physics->AddForce(direction * e * 1000.0f);
    stunTime = v.stunDuration;
    RequestState(BRAWLER_HIT);
    DropPickupOrb();
    DropPickupOrb();
}

} // namespace ObjectComponent

ObjectComponent::Brawler* BrawlerOfSlot(int slot)
{
    // Slots count from 0 and players from 1, so slot 0 looks up player 1. That is why callers
    // holding a player number subtract 1 first.
    const auto player = GameObjectManager::GetPlayer(slot + 1);
    return player ? player->Get<ObjectComponent::Brawler>() : nullptr;
}

// RTTR finds these fields by the quoted names, so a field renamed in the class should keep its
// string here for lookups to go on working.
BLASTOVAR_REGISTRATION
{
    using ObjectComponent::Brawler;
    rttr::registration::class_<Brawler>("Brawler")
        .property("ultimateType", &Brawler::ultimateType)
        .property("ultimateCharge", &Brawler::ultimateCharge)
        .property("damage", &Brawler::damage)
        .property("bAlive", &Brawler::bAlive)
        .property("lastAttacker", &Brawler::lastAttacker);
}
