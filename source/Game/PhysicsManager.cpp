/*
 * Keeps one gravity rate for the world, pushes bodies away from blasts and turns body velocities
 * into debug lines. The rate is read on demand by GetGravity; two flags tell a rate not yet looked
 * up from one that was read or set, and they decide when the disk is touched. Blasts and velocity
 * lines both walk GameObjectManager's object list and pass over null entries, objects lacking a
 * transform or physics component, and static bodies.
 */
#include "Game/PhysicsManager.h"

#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "ObjectComponent/Physics.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/FileSystem.h"
#include "System/Log.h"
#include "System/Serialization.h"
#include "Utility/Registration.h"
#include "debug/DebugMenuRegistry.h"

#include <glm/geometric.hpp>
#include <imgui.h>

#include <algorithm>

namespace Game {

namespace {
// The same path registers and unregisters the window, so the two calls must keep sharing it.
constexpr const char* kWindowPath = "Debug/Physics Engine";
// Below one unit a blast's push would grow without bound; it is measured from one unit instead.
constexpr float kMinimumBlastDistance = 1.0f;
} // namespace

PhysicsManager::PhysicsManager() { DebugMenuRegistry::Register(kWindowPath, &PhysicsManager::PhysicsWindow); }

PhysicsManager::~PhysicsManager() { DebugMenuRegistry::Unregister(kWindowPath); }

PhysicsManager& PhysicsManager::Instance()
{
    static PhysicsManager manager;
    return manager;
}

std::string PhysicsManager::AttributesPath()
{
    return System::ResourceRoot() + kAttributesFile;
}

float PhysicsManager::GetGravity()
{
    // A rate of 0 is a valid result, so the flag, not the value alone, stops a second read.
    if (GravityRate != 0.0f || gravityRead) return GravityRate;
    // Set before the load, so a failed read is not tried again on every call.
    gravityRead = true;
    const auto result = Serialization::LoadFromFile(AttributesPath(), *this);
    if (result == Serialization::Result::OK) {
        gravityKnown = true;
    } else {
        Log::Print("Physics", Log::WARNING, "Gravity not read from %s (%s); bodies fall without gravity until it is set",
                   AttributesPath().c_str(), System::Serialization::ResultName(result));
    }
    return GravityRate;
}

void PhysicsManager::SetGravity(float gravity)
{
    // After a failed read, or before any read, there is no known rate, and the file is left as it
    // is.
    if (gravityKnown) {
        const auto result = Serialization::SaveToFile(AttributesPath(), *this);
        if (result != Serialization::Result::OK) {
            Log::Print("Physics", Log::WARNING, "Gravity not saved to %s (%s)", AttributesPath().c_str(),
                       System::Serialization::ResultName(result));
        }
    }
    GravityRate = gravity;
    gravityKnown = true;
    gravityRead = true;
}

void PhysicsManager::ReloadGravity()
{
    // Both the rate and gravityRead must be cleared, as either one would make GetGravity return
    // early. The file is read at the next GetGravity, not here.
    GravityRate = 0.0f;
    gravityRead = false;
    gravityKnown = false;
}

void PhysicsManager::ApplyRadialForce(glm::vec2 centre, float radius, float strength, int sourcePlayerID, bool skipSource,
                                      ObjectComponent::ExplosionType type)
{
    auto& list = GameObjectManager::objectList;
    // Goes by index and asks for the size on each pass, so the loop stays valid if a reaction adds
    // to the list or shortens it.
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Held: a behaviour's reaction may end the object.
        const std::shared_ptr<GameObject> object = list[i];
        if (!object) continue;
        auto* behavior = object->Get<ObjectComponent::Behavior>();
        if (skipSource && behavior && behavior->playerID == sourcePlayerID) continue;
        auto* transform = object->Transform();
        auto* physics = object->Get<ObjectComponent::Physics>();
        if (!transform || !physics || physics->StaticState) continue;

        const glm::vec2 d = glm::vec2(transform->Position.x, transform->Position.y) - centre;
        const float distance = glm::length(d);
        if (distance > radius) continue;
        // A body right on the centre has no direction away from it: it is blown upwards.
        glm::vec2 direction = distance > 0.0f ? d / distance : glm::vec2(0.0f, 1.0f);
        if (behavior) {
            behavior->OnExplosion(direction, distance, radius, sourcePlayerID, type);
        } else {
            // The push falls with distance: with radius 10 and strength 2, a body 4 units away
            // gets 10 / 4 * 2 = 5, and one at 0.5 gets 10 / 1 * 2 = 20.
            direction = direction * radius / std::max(distance, kMinimumBlastDistance);
        }
        // Asked again because the behaviour's reaction may have made the body static.
        if (!physics->StaticState) physics->AddForce(direction * strength);
    }
}

std::vector<PhysicsManager::Line> PhysicsManager::VelocityVectors() const
{
    std::vector<Line> lines;
    for (const auto& object : GameObjectManager::objectList) {
        if (!object) continue;
        const auto* transform = object->Transform();
        const auto* physics = object->Get<ObjectComponent::Physics>();
        if (!transform || !physics || physics->StaticState) continue;
        const glm::vec2 p(transform->Position.x, transform->Position.y);
        // A quarter of the velocity: (8, 4) draws a line reaching (2, 1) from the body, or when
        // split, one of 2 across and one of 1 up.
        const glm::vec2 v = physics->Velocity * 0.25f;
        if (!splitVelocityVectors) {
            lines.push_back({p, p + v, glm::vec3(0.0f, 1.0f, 0.3f), 2.0f});
        } else {
            lines.push_back({p, glm::vec2(p.x + v.x, p.y), glm::vec3(0.0f, 1.0f, 1.0f), 2.0f});
            lines.push_back({p, glm::vec2(p.x, p.y + v.y), glm::vec3(1.0f, 1.0f, 0.0f), 2.0f});
        }
    }
    return lines;
}

void PhysicsManager::DrawVelocityVectors()
{
    if (!submitLine) return;
    for (const Line& line : VelocityVectors()) submitLine(line);
}

void PhysicsManager::PhysicsWindow()
{
    ImGui::SetNextWindowSize(ImVec2(240, 120));
    if (ImGui::Begin("Physics Engine", nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::Checkbox("Debug Draw Vectors", &GameObjectManager::drawVectors);
        ImGui::Checkbox("Split Velocity Vectors", &Instance().splitVelocityVectors);
    }
    // ImGui needs End after every Begin, even when Begin returns false.
    ImGui::End();
}

} // namespace Game

// The property is bound to the member itself, so a write through reflection changes the rate
// without touching the flags; GetGravity sets gravityKnown itself after a load.
BLASTOVAR_REGISTRATION
{
    rttr::registration::class_<Game::PhysicsManager>("Global Physics").property("Gravity Rate", &Game::PhysicsManager::GravityRate);
}
