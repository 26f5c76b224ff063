#pragma once
#include "Game/CollisionTypes.h"
#include "ObjectComponent/Collider.h"

#include <functional>
#include <memory>
#include <vector>

// Finds overlapping colliders once per fixed step, applies the response the response matrix gives
// for the two groups, and records what touched what: as events of the engine and as contacts on
// each collider.
namespace CollisionEngine {

// How DetectCollisions finds its pairs. Both give the same events, contacts, forces and positions,
// bit for bit: every dynamic collider is tested against every collider in index order, and the
// broad phase only leaves out pairs that cannot touch.
enum class Method { AllPairs, BroadPhase };

struct State {
    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    std::vector<Game::CollisionEvent> previousEvents;
    std::vector<Game::CollisionEvent> currentEvents;
    Game::CollisionResponse matrix[Game::kCollisionGroups][Game::kCollisionGroups];
    Method method = Method::BroadPhase;
    // The strength of the push between overlapping pushable bodies: the designer value pushyForce.
    std::function<float()> pushForce;
};

constexpr float kDefaultPushForce = 15000.0f;

// Made on first use, with the response matrix and the "Debug/Collision Engine" window.
State& Instance();

// The start of a fixed step: this step's events become the previous ones.
void StepReset();
void DetectCollisions();
// One whole fixed step of the world: the reset, every live object's fixed update, the detection.
void FixedStep();

// Runs the object's collider against every other collider in index order, responses applied,
// and stops at the first hit.
bool IsTouchingAny(const std::shared_ptr<Game::GameObject>& object);
bool IsTouchingAny(Game::GameObject& object);

// Tests a against b and applies the response (Collider::CheckCollision).
ObjectComponent::Collider::Result Check(ObjectComponent::Collider& a, const ObjectComponent::Collider& b);

void DebugDrawColliders();
void CollisionWindow();

} // namespace CollisionEngine
