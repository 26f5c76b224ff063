/*
 * Integrates an object's motion one step at a time. Update first reads the collider's contacts to
 * see whether the body stands on something, then sums gravity, friction and the queued forces into
 * one acceleration, changes Velocity by it and only then moves the transform with the new
 * Velocity. The queue lasts a single step: Update empties it even for a static body, and
 * FoldForces empties it into Velocity without moving anything.
 */
#include "ObjectComponent/Physics.h"

#include "Game/CollisionEngine.h"
#include "Game/GameObject.h"
#include "Game/PhysicsManager.h"
#include "ObjectComponent/Collider.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Time.h"
#include "Utility/Registration.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ObjectComponent {

namespace {

// Compares the bits, so -0.0f is refused here although it equals 0.0f. Both the ground test and
// the "no cap" test depend on this stricter form.
bool IsPositiveZero(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits == 0u;
}

// The share of a capped force left at speed |v| on an axis with cap c: 1 - min(|v| / |c|, 1).
float CapFactor(float velocity, float cap)
{
    // The speed takes the cap's sign, so only its size counts: velocity 225 with cap -450 gives s
    // = -225, k = -225 and a factor of 0.5. Above the cap k stops at the cap and the factor is 0,
    // so a capped force never turns into a brake. The cap must not be zero, which AddForces checks
    // before calling.
    const float s = std::copysign(std::fabs(velocity), cap);
    const float k = cap < 0.0f ? std::max(cap, s) : std::min(cap, s);
    return 1.0f - k / cap;
}

} // namespace

Physics::Physics(const std::shared_ptr<Game::GameObject>& owner, bool isStatic, float mass, bool affectedByGravity, float friction, float drag)
    : Component(ComponentType::Physics, owner), Mass(mass), FrictionalCoefficient(friction), DragCoefficient(drag),
      AffectedByGravity(affectedByGravity), StaticState(isStatic)
{
    requiredTypes.push_back(ComponentType::Transform);
}

// GroundedState is not copied; a clone that is not static works it out again from its own contacts
// in its next Update.
std::shared_ptr<Component> Physics::Clone(std::shared_ptr<Game::GameObject> newOwner)
{
    auto copy = std::make_shared<Physics>(newOwner, StaticState, Mass, AffectedByGravity, FrictionalCoefficient, DragCoefficient);
    copy->Velocity = Velocity;
    copy->forces = forces;
    copy->swept = swept;
    return copy;
}

// Grounded is decided afresh each step and needs a normal of exactly (0, 1), so a slope does not
// count as ground. Without a collider the body is never grounded.
void Physics::UpdateGrounded()
{
    GroundedState = false;
    Game::GameObject* owner = OwnerObject();
    const Collider* collider = owner ? owner->Get<Collider>() : nullptr;
    if (!collider) return;
    for (const auto& contact : collider->contacts) {
        // A contact that has ended can still be in the list; counting it would keep a body
        // grounded after it left the floor.
        if (contact.kind == Game::CollisionEnded) continue;
        if (IsPositiveZero(contact.normal.x) && contact.normal.y == 1.0f) {
            GroundedState = true;
            return;
        }
    }
}

// Each fade is computed from the unchanged Velocity, so forces queued together do not weaken one
// another. Once one axis has a cap, an axis whose cap is zero gets nothing: cap (450, 0) drops the
// y part of the force.
glm::vec2 Physics::AddForces(glm::vec2& a) const
{
    const glm::vec2 start = a;
    for (const PhysicsForce& f : forces) {
        const glm::vec2& c = f.maxVelocity;
        if (IsPositiveZero(c.x) && IsPositiveZero(c.y)) {
            a += f.force;
        } else if (c.x == 0.0f && c.y != 0.0f) {
            a += glm::vec2(0.0f, f.force.y * CapFactor(Velocity.y, c.y));
        } else if (c.x != 0.0f && c.y == 0.0f) {
            a += glm::vec2(f.force.x * CapFactor(Velocity.x, c.x), 0.0f);
        } else if (c.x != 0.0f && c.y != 0.0f) {
            a += glm::vec2(f.force.x * CapFactor(Velocity.x, c.x), f.force.y * CapFactor(Velocity.y, c.y));
        }
    }
    return a - start;
}

void Physics::FoldForces()
{
    glm::vec2 a(0.0f);
    AddForces(a);
    forces.clear();
    // Uses the fixed step because no dt is passed in. The sum starts at zero, so gravity and
    // friction have no share in what is folded.
    Velocity += a * Time::incrementDt;
}

void Physics::Update(float dt)
{
    // Dropping the queue here keeps pushes from piling up and all acting at once when the body is
    // released.
    if (StaticState) {
        forces.clear();
        return;
    }
    UpdateGrounded();

    glm::vec2 a(0.0f);
    // A grounded body needs the gravity value for its friction even when gravity does not pull it.
    const float gravity = AffectedByGravity || GroundedState ? Game::PhysicsManager::Instance().GetGravity() : 0.0f;
    if (AffectedByGravity) a.y = -gravity;
    float friction = 0.0f;
    if (GroundedState) {
        // Friction opposes the motion and is used as an acceleration with the mass as a factor; a
        // body at rest gets none.
        if (Velocity.x < 0.0f) friction = gravity * Mass * FrictionalCoefficient;
        else if (Velocity.x > 0.0f) friction = -(gravity * Mass * FrictionalCoefficient);
        a.x = friction;
    }
    // Added in queue order, one by one, as the body's feel was tuned with.
    const glm::vec2 pushes = AddForces(a);
    forces.clear();

    const glm::vec2 before = Velocity;
    Velocity = Velocity + a * dt;
    // Friction slows a sliding body to a stop; it never turns it round.
    if (friction != 0.0f) {
        // At speed 5 with friction -600 and a step of 1/60 s, friction alone would give 5 - 10 =
        // -5, so the speed becomes 0. If the pushes by themselves already reverse the motion, the
        // product is negative and the reversal stands.
        const float withoutFriction = before.x + pushes.x * dt;
        if (withoutFriction * before.x >= 0.0f && Velocity.x * before.x < 0.0f) Velocity.x = 0.0f;
    }

    Game::GameObject* owner = OwnerObject();
    TransformComponent* transform = owner ? owner->Transform() : nullptr;
    if (!transform) return;
    Collider* collider = owner->Get<Collider>();
    if (!swept || !collider) {
        transform->Position.x += Velocity.x * dt;
        transform->Position.y += Velocity.y * dt;
    } else {
        // The collider is in the probe group only during the sweep and must get its own group back
        // afterwards. The result of the touch test is ignored; it is called for its effect on the
        // body. The step is fixed beforehand, so a change of Velocity during the sweep does not
        // alter the remaining moves.
        const Game::CollisionGroup own = collider->group;
        collider->group = Game::CollisionGroup_Probe;
        const glm::vec2 step = Velocity * dt / static_cast<float>(kSweptMoves);
        for (int i = 0; i < kSweptMoves; ++i) {
            CollisionEngine::IsTouchingAny(*owner);
            transform->Position.x += step.x;
            transform->Position.y += step.y;
        }
        collider->group = own;
    }
    transform->dirty = true;
}

void Physics::Inspect()
{
    if (!ImGui::TreeNode("Physics")) return;
    ImGui::InputFloat2("Velocity", &Velocity.x, "%.2f");
    ImGui::InputFloat("Mass", &Mass, 0.0f, 0.0f, "%.3f");
    ImGui::Columns(2, nullptr, false);
    ImGui::Checkbox("Affected by gravity", &AffectedByGravity);
    ImGui::NextColumn();
    ImGui::Checkbox("Is Static", &StaticState);
    ImGui::NextColumn();
    ImGui::InputFloat("Friction Coefficient", &FrictionalCoefficient, 0.0f, 0.0f, "%.3f");
    ImGui::NextColumn();
    ImGui::InputFloat("Drag Coefficient", &DragCoefficient, 0.0f, 0.0f, "%.3f");
    ImGui::Columns(1);
    ImGui::Text("Force List:");
    ImGui::BeginChild("Active Forces", ImVec2(0, 100), true);
    int row = 0;
    for (const PhysicsForce& f : forces) {
        // The rows reuse the same labels, and ImGui tells widgets apart by label and ID stack, so
        // each row needs its own ID.
        ImGui::PushID(row++);
        glm::vec2 force = f.force, cap = f.maxVelocity;
        ImGui::InputFloat2("Force", &force.x, "%.2f", ImGuiInputTextFlags_ReadOnly);
        ImGui::InputFloat2("Max Velocity", &cap.x, "%.2f", ImGuiInputTextFlags_ReadOnly);
        ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::TreePop();
}

} // namespace ObjectComponent

BLASTOVAR_REGISTRATION
{
    using ObjectComponent::Physics;
    rttr::registration::class_<Physics>("Physics")
        .property("Velocity", &Physics::Velocity)
        .property("Mass", &Physics::Mass)
        .property("Frictional Coefficient", &Physics::FrictionalCoefficient)
        .property("Drag Coefficient", &Physics::DragCoefficient)
        .property("Affected By Gravity", &Physics::AffectedByGravity)
        .property("Static State", &Physics::StaticState)
        .property("Grounded State", &Physics::GroundedState);
}
