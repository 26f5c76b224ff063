/*
 * Steers a homing projectile and decides when it bursts. Init joins the shared travel sound and
 * gives the object its sprite and trail. Update then asks FindTargetDirection for a target, turns
 * the transform, rebuilds the velocity from the new rotation and checks the collider's contacts
 * and the flight time. Either check can end in Explode, which hands the blast to Detonate; the
 * exploded flag keeps both methods from acting again.
 */
#include "ObjectComponent/HomingBullet.h"

#include "Game/DesignerValues.h"
#include "Game/FightHolds.h"
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/GameplayEffects.h"
#include "ObjectComponent/Blast.h"
#include "ObjectComponent/Brawler.h"
#include "ObjectComponent/Collider.h"
#include "ObjectComponent/Physics.h"
#include "ObjectComponent/TransformComponent.h"
#include "ObjectComponent/VFX.h"
#include "System/Graphics/Sprite.h"
#include "System/ResourceManager.h"
#include "Utility/Registration.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <vector>

namespace ObjectComponent {

using Game::designerValues;

HomingBullet::HomingBullet(const std::shared_ptr<Game::GameObject>& owner, int playerID)
    : Behavior(owner, BehaviorType::HomingBullet, playerID)
{
    requiredTypes = {ComponentType::Physics, ComponentType::Collider};
}

Game::FlightSound& HomingBullet::TravelSound()
{
    static Game::FlightSound sound(System::Audio::Ingame_RocketBoi);
    return sound;
}

std::shared_ptr<Component> HomingBullet::Clone(std::shared_ptr<Game::GameObject> newOwner)
{
    return std::make_shared<HomingBullet>(newOwner, playerID);
}

void HomingBullet::Init()
{
    travel.Launch(TravelSound());
    const std::shared_ptr<Game::GameObject> object = GetOwner();
    if (!object) return;
    object->name += std::to_string(playerID);

    const auto sprite = AnimatedSprite("SpriteData/homingrocket", "spin", object);
    sprite->zOffset = 5.0f;
    object->AddComponent(sprite);

    Game::RequestEffect(Game::EFFECT_HOMING_TRAIL, PositionOf(object.get()), kTrailSeconds, object);
}

// Covers a bullet removed without bursting. Explode makes the same call, so Gone may run twice on
// one ticket.
void HomingBullet::Shutdown() { travel.Gone(); }

glm::vec2 HomingBullet::FindTargetDirection(glm::vec2 p) const
{
    // Starting at p makes a length of 0 mean that nothing is chosen yet. With p at (0, 0) and
    // players at (30, 0) and then (0, 20), the first is taken because current is 0, the second
    // because 30 > 20, and (0, 20) is returned.
    glm::vec2 best = p;
    for (const auto& player : GameObjectManager::playerList) {
        if (!player) continue;
        const Behavior* behavior = player->Get<Behavior>();
        if (!behavior || behavior->playerID == playerID) continue;
        // Neither a hidden corpse nor a sniper out of its body is a target.
        const Brawler* brawler = player->Get<Brawler>();
        if (brawler && !brawler->bAlive) continue;
        const Collider* collider = player->Get<Collider>();
        if (collider && collider->group == Game::CollisionGroup_Disabled) continue;
        const TransformComponent* transform = player->Transform();
        if (!transform) continue;
        const glm::vec2 q(transform->Position);
        const float current = glm::length(best - p);
        if (current > glm::length(q - p) || current == 0.0f) best = q;
    }
    return best - p;
}

void HomingBullet::Update(float dt)
{
    Game::GameObject* object = OwnerObject();
    if (!object || exploded) return;
    travel.Fly();
    if (!Game::FightRuns()) return; // it neither turns, ages nor goes off
    TransformComponent* transform = object->Transform();
    Physics* physics = object->Get<Physics>();
    if (!transform || !physics) return;

    const glm::vec2 d = FindTargetDirection(glm::vec2(transform->Position));
    const glm::vec2 v = physics->Velocity;
    // The sign of the cross product tells on which side the target lies: v (1, 0) and d (0, 5)
    // give 5, so the rotation grows, towards +y. With no target, or one exactly ahead or behind,
    // it is 0 and the heading stays.
    const float c = v.x * d.y - v.y * d.x;
    if (c > 0.0f) {
        transform->Rotation += designerValues.HomingTurnSpeed * dt;
        transform->dirty = true;
    } else if (c < 0.0f) {
        transform->Rotation -= designerValues.HomingTurnSpeed * dt;
        transform->dirty = true;
    }
    // Heading and speed are set afresh from the rotation, so any other change to the velocity
    // since the last frame ends here.
    physics->Velocity = glm::vec2(std::cos(transform->Rotation), std::sin(transform->Rotation)) * designerValues.HomingVelocityScale;

    flightTime += dt;
    const Collider* collider = object->Get<Collider>();
    const std::vector<Game::CollisionContact> contacts = collider ? collider->contacts : std::vector<Game::CollisionContact>{};
    for (const Game::CollisionContact& contact : contacts) {
        const Behavior* other = contact.other ? contact.other->Get<Behavior>() : nullptr;
        if (other && other->playerID != playerID && other->kind != BehaviorType::Rocket) {
            Explode();
            return;
        }
    }
    // The flight time grows only on frames that get past the FightRuns check, so a hold does not
    // use up the limit.
    if (flightTime > kMaxFlightTime) Explode();
}

void HomingBullet::Explode()
{
    if (exploded) return;
    // Set before Detonate, so a call that comes back here during the blast returns at once.
    exploded = true;
    travel.Gone();
    Detonate(OwnerObject(), playerID, {designerValues.HomingExplosionRadius, designerValues.HomingExplosionForce, false, EXPLOSION_HOMING},
             SpawnHomingExplosionEffect);
}

void SpawnHomingExplosionEffect(glm::vec2 position)
{
    if (auto* sprite = PlayExplosion(position, Game::EFFECT_HOMING_EXPLOSION, 2.0f * designerValues.HomingExplosionRadius))
        sprite->zOffset = 0.5f;
}

} // namespace ObjectComponent

BLASTOVAR_REGISTRATION
{
    rttr::registration::class_<ObjectComponent::HomingBullet>("HomingBullet");
}
