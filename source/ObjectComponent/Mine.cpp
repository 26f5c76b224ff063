/*
 * Runs a mine that is launched in a random direction, slows to a stop and goes off when another
 * player's brawler or rocket touches it. Init picks the direction and speed, and Brake later
 * measures against that same direction. The blinking light is a sprite the mine holds itself, not
 * a component of the object, so Blink has to place and submit it on each frame. Update draws the
 * light, brakes, then checks the contacts.
 */
#include "ObjectComponent/Mine.h"

#include "Game/DesignerValues.h"
#include "Game/FightHolds.h"
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/GameplayEffects.h"
#include "ObjectComponent/Blast.h"
#include "ObjectComponent/Collider.h"
#include "ObjectComponent/Physics.h"
#include "ObjectComponent/TransformComponent.h"
#include "ObjectComponent/VFX.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/Random.h"
#include "System/ResourceManager.h"
#include "Utility/Registration.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace ObjectComponent {

using Game::designerValues;
using System::Graphics::Sprite;

// Speed range and deceleration are copied here, so later changes to the designer values reach only
// mines made afterwards; Explode reads its values when it runs.
Mine::Mine(const std::shared_ptr<Game::GameObject>& owner, int playerID)
    : Behavior(owner, BehaviorType::Mine, playerID), speedRange(designerValues.VelocityRange), deceleration(designerValues.MineDeceleration)
{
    light = std::make_shared<Sprite>(System::ResourceManager::GetTexture("mine light off"), System::ResourceManager::GetMesh("regtangle"));
    light->layer = 2;
    light->size = glm::vec2(64.0f, 64.0f);
    const Sprite* backplate = owner ? owner->Get<Sprite>() : nullptr;
    light->zOffset = (backplate ? backplate->zOffset : 0.0f) + 0.1f;
    requiredTypes = {ComponentType::Transform, ComponentType::Physics, ComponentType::Collider};
}

Mine::~Mine() = default;

std::shared_ptr<Component> Mine::Clone(std::shared_ptr<Game::GameObject> newOwner) { return std::make_shared<Mine>(newOwner, playerID); }

void Mine::Init()
{
    const float turn[2] = {0.0f, 6.2831855f};
    const float angle = Random::Float(turn);
    direction = glm::vec2(std::cos(angle), std::sin(angle));
    const float range[2] = {speedRange.x, speedRange.y};
    const float speed = Random::Float(range);
    Game::GameObject* object = OwnerObject();
    if (Physics* physics = object ? object->Get<Physics>() : nullptr) physics->Velocity = direction * speed;
    glm::vec3 colour;
    if (Game::PlayerColour(playerID, colour)) light->Color = glm::vec4(colour, 1.0f);
}

void Mine::Blink(float dt)
{
    blinkTimer += dt;
    Game::GameObject* object = OwnerObject();
    if (const TransformComponent* transform = object ? object->Transform() : nullptr) light->offsetPos = glm::vec2(transform->Position);
    if (blinkTimer >= kBlinkPeriod) {
        // The surplus is dropped, so a long frame still switches the light only once. The timer is
        // thus below the period after each call, and Blink(0.0f) can redraw without switching.
        blinkTimer = 0.0f;
        if (lightOnNext) {
            light->blendMode = System::Graphics::BM_Multiply;
            light->texture = System::ResourceManager::GetTexture("mine light on");
        } else {
            light->blendMode = System::Graphics::BM_Normal;
            light->texture = System::ResourceManager::GetTexture("mine light off");
        }
        lightOnNext = !lightOnNext;
    }
    Renderer::SubmitSprite(*light);
}

void Mine::Brake()
{
    Game::GameObject* object = OwnerObject();
    Physics* physics = object ? object->Get<Physics>() : nullptr;
    if (!moving || !physics) return;
    // Zero or less means the mine no longer moves along its launch direction. Launched along (1,
    // 0), a velocity of (3, 1) gives 3 and braking goes on; (-0.5, 1) gives -0.5 and the mine
    // stops, sideways motion included. Without this cut-off the constant force would drive it
    // backwards.
    if (glm::dot(physics->Velocity, direction) <= 0.0f) {
        physics->Velocity = glm::vec2(0.0f);
        moving = false;
    } else if (!physics->StaticState) {
        physics->AddForce(-deceleration * direction, glm::vec2(0.0f));
    }
}

// Other mines and homing bullets do not count here; a homing bullet bursts by itself on touching
// another player's mine.
bool Mine::Triggered() const
{
    Game::GameObject* object = OwnerObject();
    const Collider* collider = object ? object->Get<Collider>() : nullptr;
    if (!collider) return false;
    for (const Game::CollisionContact& contact : collider->contacts) {
        const Behavior* other = contact.other ? contact.other->Get<Behavior>() : nullptr;
        if (other && other->playerID != playerID && (other->kind == BehaviorType::Rocket || other->kind == BehaviorType::Brawler))
            return true;
    }
    return false;
}

void Mine::Update(float dt)
{
    Game::GameObject* object = OwnerObject();
    // A mine marked for destruction no longer draws its light and cannot be triggered again before
    // it is removed.
    if (!object || object->destroyFlag) return;
    // Held, its light still shows, unchanging, and nothing sets it off.
    if (!Game::FightRuns()) {
        Blink(0.0f);
        return;
    }
    Blink(dt);
    Brake();
    if (Triggered()) Explode();
}

// The picture has the fixed size kEffectSize while the blast's reach comes from the designer
// values, so changing the radius does not resize the effect.
void Mine::Explode()
{
    // It spares its own player's objects; unlike a rocket's, its explosion stays at the effect's own depth.
    Detonate(OwnerObject(), playerID, {designerValues.MineExplosionRadius, designerValues.MineExplosionForce, true, EXPLOSION_MINE},
             [](glm::vec2 centre) { PlayExplosion(centre, Game::EFFECT_MINE_EXPLOSION, kEffectSize); });
}

} // namespace ObjectComponent

BLASTOVAR_REGISTRATION
{
    rttr::registration::class_<ObjectComponent::Mine>("Mine");
}
