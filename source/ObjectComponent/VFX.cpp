#include "ObjectComponent/VFX.h"

#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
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

    Sprite defaults(System::ResourceManager::GetTexture("notexture"), System::ResourceManager::GetMesh("regtangle"));
    System::Graphics::SpriteWrapper wrapper;
    wrapper.textureName = "notexture";
    wrapper.spriteData = &defaults;
    wrapper.Load("SpriteData/" + spriteDataName); // a failure keeps the defaults, logged by the reader
    const std::unique_ptr<Sprite> made = wrapper.CreateSprite();
    auto sprite = std::static_pointer_cast<Sprite>(made->Clone(object));
    sprite->layer = 3;
    if (System::Graphics::Animator* animator = sprite->GetAnimator()) animator->Play(animationName);
    object->AddComponent(sprite);
}

void VFX::Update(float)
{
    Game::GameObject* object = OwnerObject();
    if (!object) return;
    const Sprite* sprite = object->Get<Sprite>();
    const System::Graphics::Animator* animator = sprite ? sprite->GetAnimator() : nullptr;
    if (!animator || animator->currentName.empty()) object->destroyFlag = true;
}

Sprite* PlayEffect(glm::vec2 position, const std::string& file, const std::string& animation)
{
    auto effect = GameObjectManager::CreateFromArchetype("VFX", position, 0, 0);
    if (!effect) return nullptr;
    if (auto* vfx = effect->Get<VFX>()) vfx->Play(file, animation);
    return effect->Get<Sprite>();
}

} // namespace ObjectComponent

BLASTOVAR_REGISTRATION
{
    rttr::registration::class_<ObjectComponent::VFX>("VFX");
}
