/*
 * Makes short-lived effect objects that play one sprite animation and then go away. PlayExplosion
 * goes through PlayEffect, which creates an object from the "VFX" archetype and calls Play on its
 * component; Play gets its sprite from AnimatedSprite and adds it to the object. Update then
 * watches that sprite's animator and flags the object once no animation is current, so Play has to
 * run before the first Update.
 */
#include "ObjectComponent/VFX.h"

#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/GameplayEffects.h"
#include "System/Graphics/Animation.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/SpriteWrapper.h"
#include "System/ResourceManager.h"
#include "Utility/Registration.h"


namespace ObjectComponent {

using System::Graphics::Sprite;

VFX::VFX(const std::shared_ptr<Game::GameObject>& owner, int playerID) : Behavior(owner, BehaviorType::VFX, playerID) {}

std::shared_ptr<Component> VFX::Clone(std::shared_ptr<Game::GameObject> newOwner) { return std::make_shared<VFX>(newOwner, playerID); }

void VFX::Play(const std::string& spriteDataName, const std::string& animationName)
{
    if (spriteDataName.empty() || animationName.empty()) return;
    const std::shared_ptr<Game::GameObject> object = GetOwner();
    if (!object) return;

    object->AddComponent(AnimatedSprite("SpriteData/" + spriteDataName, animationName, object));
}

void VFX::Update(float)
{
    Game::GameObject* object = OwnerObject();
    if (!object) return;
    const Sprite* sprite = object->Get<Sprite>();
    const System::Graphics::Animator* animator = sprite ? sprite->GetAnimator() : nullptr;
    // An empty `currentName` is the sign that nothing is playing; a missing sprite or animator
    // counts as finished too, so an effect that never started does not linger.
    if (!animator || animator->currentName.empty()) object->destroyFlag = true;
}

std::shared_ptr<Sprite> AnimatedSprite(const std::string& file, const std::string& animation, const std::shared_ptr<Game::GameObject>& owner)
{
    std::shared_ptr<Sprite> sprite = System::Graphics::SpriteWrapper::LoadSprite(file)->CloneSprite(owner);
    sprite->layer = 3;
    if (System::Graphics::Animator* animator = sprite->GetAnimator()) animator->Play(animation);
    return sprite;
}

Sprite* PlayEffect(glm::vec2 position, const std::string& file, const std::string& animation)
{
    auto effect = GameObjectManager::CreateFromArchetype("VFX", position, 0, 0);
    if (!effect) return nullptr;
    if (auto* vfx = effect->Get<VFX>()) vfx->Play(file, animation);
    // Looked up after Play, because Play returns nothing and the sprite it adds exists only from
    // then on.
    return effect->Get<Sprite>();
}

Sprite* PlayExplosion(glm::vec2 position, int particleEffect, float size)
{
    // Requested before the sprite is tried, so the particles do not depend on the "VFX" object
    // being made.
    Game::RequestEffect(particleEffect, position);
    Sprite* sprite = PlayEffect(position, "explosion", "explode");
    if (sprite) sprite->size = glm::vec2(size, size);
    return sprite;
}

} // namespace ObjectComponent

BLASTOVAR_REGISTRATION
{
    rttr::registration::class_<ObjectComponent::VFX>("VFX");
}
