/*
 * Takes a rocket from launch to a single blast. Init starts its sound and trail; each Update then
 * ages it, turns it along the velocity held by Physics, blinks it and reads the collider's
 * contacts to decide between flying on and Explode. The exploded flag ends all further updates.
 * The travel sound is shared, so each rocket joins it in Init and leaves it in Explode or
 * Shutdown.
 */
#include "ObjectComponent/Rocket.h"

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
#include "Utility/Registration.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace ObjectComponent {

Rocket::Rocket(const std::shared_ptr<Game::GameObject>& owner, int playerID) : Behavior(owner, BehaviorType::Rocket, playerID)
{
    requiredTypes = {ComponentType::Sprite, ComponentType::Physics, ComponentType::Collider};
}

// The sound is built on the first call and then shared by every rocket, whichever player fired it.
Game::FlightSound& Rocket::TravelSound()
{
    static Game::FlightSound sound(System::Audio::Rocket_Travel);
    return sound;
}

// The travel ticket is not copied; the clone has its own and joins the sound when its Init runs.
std::shared_ptr<Component> Rocket::Clone(std::shared_ptr<Game::GameObject> newOwner)
{
    auto copy = std::make_shared<Rocket>(newOwner, playerID);
    copy->exploded = exploded;
    copy->timer = timer;
    copy->lifetime = lifetime;
    copy->blink = blink;
    return copy;
}

void Rocket::Init()
{
    Game::PlaySound(System::Audio::Rocket_Shoot);
    const std::shared_ptr<Game::GameObject> object = GetOwner();
    if (!object) return;
    object->name += std::to_string(playerID);
    Game::RequestEffect(Game::EFFECT_ROCKET_TRAIL, PositionOf(object.get()), lifetime, object);
    travel.Launch(TravelSound());
}

// Covers a rocket removed without exploding. After Explode this is the second call of Gone for the
// same ticket.
void Rocket::Shutdown() { travel.Gone(); }

void Rocket::Blink()
{
    // With the default lifetime of 8/3 s the blinking starts at 2 s. From then on the colour
    // changes on every call, white first and then red.
    if (timer / lifetime < kBlinkFrom) return;
    const bool was = blink;
    blink = !blink;
    Game::GameObject* object = OwnerObject();
    if (auto* sprite = object ? object->Get<System::Graphics::Sprite>() : nullptr)
        sprite->Color = was ? glm::vec4(1.0f, 0.0f, 0.0f, 1.0f) : glm::vec4(1.0f);
}

void Rocket::Update(float dt)
{
    Game::GameObject* object = OwnerObject();
    if (!object || exploded) return;
    // Comes before the check on the fight, so the rocket reports itself as flying even while the
    // fight is held.
    travel.Fly();
    if (!Game::FightRuns()) return; // it neither steers, ages nor goes off
    timer += dt;
    TransformComponent* transform = object->Transform();
    const Physics* physics = object->Get<Physics>();
    const glm::vec2 velocity = physics ? physics->Velocity : glm::vec2(0.0f);
    // At rest it keeps pointing where it pointed: that is the way a direct hit then pushes.
    if (transform && velocity != glm::vec2(0.0f)) {
        transform->Rotation = std::atan2(velocity.y, velocity.x);
        transform->dirty = true;
    }
    Blink();

    const Collider* collider = object->Get<Collider>();
    const bool touching = collider && !collider->contacts.empty();
    // A contact outranks age: the lifetime alone sets the rocket off only when it touches nothing.
    if (!(timer > lifetime) && !touching) return;
    if (!touching) {
        Explode();
        return;
    }
    // The last brawler or mine it touches decides; anything else it touches (floors, boxes, other
    // rockets, orbs) sets it off.
    Game::GameObject* target = nullptr;
    Behavior* targetBehavior = nullptr;
    for (const Game::CollisionContact& contact : collider->contacts) {
        Behavior* behavior = contact.other ? contact.other->Get<Behavior>() : nullptr;
        if (behavior && (behavior->kind == BehaviorType::Brawler || behavior->kind == BehaviorType::Mine)) {
            target = contact.other;
            targetBehavior = behavior;
        }
    }
    if (!target) {
        Explode();
        return;
    }
    // The rocket flies on, even if it also touches a floor in this update, because a brawler or
    // mine among the contacts has already decided. An expired rocket inside its own brawler
    // therefore waits until that contact is gone.
    if (targetBehavior->playerID == playerID || targetBehavior->kind == BehaviorType::Mine) return;
    if (auto* brawler = target->Get<Brawler>()) {
        const float speed = glm::length(velocity);
        // A rocket at rest still hits along the way it points.
        const float turn = transform ? transform->Rotation : 0.0f;
        // Velocity (300, 400) has speed 500 and gives the unit direction (0.6, 0.8). Dividing only
        // above zero keeps a resting rocket from producing an invalid direction.
        const glm::vec2 direction = speed > 0.0f ? velocity / speed : glm::vec2(std::cos(turn), std::sin(turn));
        brawler->RocketDirectHit(playerID, direction);
    }
    Explode();
}

void Rocket::Explode()
{
    if (exploded) return;
    // Set before the blast, so that a call coming back here while it is dealt with returns at
    // once.
    exploded = true;
    Detonate(OwnerObject(), playerID, {kBlastRadius, kBlastStrength, false, EXPLOSION_ROCKET}, SpawnExplosionEffect);
    travel.Gone();
}

void SpawnExplosionEffect(glm::vec2 position)
{
    // PlayExplosion can return null, in which case there is no sprite to shift.
    if (auto* sprite = PlayExplosion(position, Game::EFFECT_ROCKET_EXPLOSION, 300.0f)) sprite->zOffset = 0.5f;
}

} // namespace ObjectComponent

BLASTOVAR_REGISTRATION
{
    rttr::registration::class_<ObjectComponent::Rocket>("Rocket");
}
