/*
 * Assembles one prototype object for each gameplay kind and registers it with the object manager
 * under a string key. Each builder creates a GameObject in a shared_ptr, attaches its components,
 * mostly through the small Add helpers, and returns it for CreateArchetypes to hand over. Textures
 * and the mesh are looked up by name and the beam's size is read while the builders run, so those
 * resources and the designer values must be in place before the call.
 */
#include "Game/Archetypes.h"

#include "Game/CollisionTypes.h"
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "ObjectComponent/Brawler.h"
#include "Game/DesignerValues.h"
#include "ObjectComponent/Collider.h"
#include "ObjectComponent/HomingBullet.h"
#include "ObjectComponent/Mine.h"
#include "ObjectComponent/Physics.h"
#include "ObjectComponent/PlayerController.h"
#include "ObjectComponent/Rocket.h"
#include "ObjectComponent/SpineComponent.h"
#include "ObjectComponent/TransformComponent.h"
#include "ObjectComponent/VFX.h"
#include "System/Graphics/Sprite.h"
#include "System/ResourceManager.h"

#include <memory>

namespace Game {

namespace {

using ObjectComponent::BoxCollider;
using ObjectComponent::Physics;
using ObjectPtr = std::shared_ptr<GameObject>;

// The sprite is returned so that a caller can still adjust it, as the reticle does with its layer.
// The mesh name is a lookup key that Backdrop.cpp spells the same way, so changing the spelling
// here alone would ask for a different mesh.
std::shared_ptr<System::Graphics::Sprite> AddSprite(const ObjectPtr& object, const char* texture, glm::vec2 size)
{
    auto sprite = System::Graphics::Sprite::Make(object, System::ResourceManager::GetTexture(texture),
                                                 System::ResourceManager::GetMesh("regtangle"), glm::vec4(1.0f));
    sprite->size = size;
    object->AddComponent(sprite);
    return sprite;
}

// The two flags sit side by side and are easily swapped: (false, true) is a moving body with
// gravity, as for the brawler, while (true, false) is a static one without it, as for the beam.
std::shared_ptr<Physics> AddPhysics(const ObjectPtr& object, bool isStatic, bool gravity)
{
    auto physics = std::make_shared<Physics>(object, isStatic, 1.0f, gravity, 0.0f, 0.0f);
    object->AddComponent(physics);
    return physics;
}

void AddBox(const ObjectPtr& object, glm::vec2 size, CollisionGroup group)
{
    object->AddComponent(std::make_shared<BoxCollider>(object, glm::vec2(0.0f), size, group));
}

// No builder attaches a transform, so this relies on the object already having one; without it the
// scale is silently left unset.
void SetScale(const ObjectPtr& object, glm::vec3 scale)
{
    if (auto* transform = object->Transform()) transform->Scale = scale;
}

ObjectPtr ReticleArchetype()
{
    auto object = std::make_shared<GameObject>("Reticle");
    auto sprite = AddSprite(object, "reticle", glm::vec2(200.0f, 200.0f));
    sprite->layer = 3;
    sprite->zOffset = 0.5f;
    SetScale(object, glm::vec3(200.0f, 200.0f, 1.0f));
    return object;
}

ObjectPtr BrawlerArchetype()
{
    auto object = std::make_shared<GameObject>("Brawler");
    auto spine = std::make_shared<ObjectComponent::SpineComponent>(object, "character");
    // 32 is half the height of the 64 by 64 box added below, so a change to one probably calls for
    // a look at the other.
    spine->offset = glm::vec2(0.0f, -32.0f);
    object->AddComponent(spine);
    // No other builder here sets swept; the rest keep the default of Physics.
    AddPhysics(object, false, true)->swept = true;
    AddBox(object, glm::vec2(64.0f, 64.0f), CollisionGroup_Brawler);
    object->AddComponent(std::make_shared<ObjectComponent::PlayerController>(object, 0));
    object->AddComponent(std::make_shared<ObjectComponent::Brawler>(object));
    SetScale(object, glm::vec3(2.0f, 2.0f, 1.0f));
    return object;
}

ObjectPtr RocketArchetype()
{
    auto object = std::make_shared<GameObject>("Rocket");
    AddSprite(object, "white", glm::vec2(16.0f, 16.0f));
    AddPhysics(object, false, false);
    AddBox(object, glm::vec2(16.0f, 16.0f), CollisionGroup_Rocket);
    object->AddComponent(std::make_shared<ObjectComponent::Rocket>(object, 0));
    SetScale(object, glm::vec3(2.0f, 2.0f, 1.0f));
    return object;
}

ObjectPtr HomingBulletArchetype()
{
    auto object = std::make_shared<GameObject>("HomingBullet");
    AddPhysics(object, false, false);
    // Built by hand because AddBox returns nothing and the group is replaced afterwards: the
    // constructor receives the brawler group, but code reading the field later finds the homing
    // one.
    auto box = std::make_shared<BoxCollider>(object, glm::vec2(0.0f), glm::vec2(200.0f, 200.0f), CollisionGroup_Brawler);
    box->group = CollisionGroup_Homing;
    object->AddComponent(box);
    object->AddComponent(std::make_shared<ObjectComponent::HomingBullet>(object, 0));
    SetScale(object, glm::vec3(1.0f, 1.0f, 1.0f));
    return object;
}

// The beam as the winners' circle shows it; its size is the designer values' at load time.
ObjectPtr BeamArchetype()
{
    // This name differs from the key "beam" under which the prototype is registered.
    auto object = std::make_shared<GameObject>("beam ultimate");
    AddPhysics(object, true, false);
    auto sprite = std::make_shared<System::Graphics::Sprite>(System::ResourceManager::GetTexture("laser"),
                                                             System::ResourceManager::GetMesh("regtangle"));
    sprite->size = glm::vec2(1.0f, 1.0f);
    object->AddComponent(sprite);
    // The numbers are copied here, so a later change to designerValues does not reach this
    // prototype. With a 1 by 1 sprite, the scale carries the whole size.
    SetScale(object, glm::vec3(designerValues.BeamX, designerValues.BeamY, 1.0f));
    return object;
}

ObjectPtr GenericBoxArchetype()
{
    auto object = std::make_shared<GameObject>("Generic Box");
    AddSprite(object, "white", glm::vec2(16.0f, 16.0f));
    AddPhysics(object, true, true);
    AddBox(object, glm::vec2(16.0f, 16.0f), CollisionGroup_Knockback);
    return object;
}

ObjectPtr MineArchetype()
{
    auto object = std::make_shared<GameObject>("Mine");
    AddSprite(object, "mine backplate", glm::vec2(64.0f, 64.0f));
    AddPhysics(object, false, false);
    AddBox(object, glm::vec2(64.0f, 64.0f), CollisionGroup_Mine);
    object->AddComponent(std::make_shared<ObjectComponent::Mine>(object, 0));
    return object;
}

// Only the VFX component is attached: the prototype itself has no sprite, body or collider.
ObjectPtr EffectArchetype()
{
    auto object = std::make_shared<GameObject>("VFX");
    object->AddComponent(std::make_shared<ObjectComponent::VFX>(object, 0));
    return object;
}

} // namespace

// The strings are the keys that spawning code must match exactly, including case and spaces.
// "Background" is registered separately by Backdrop::LoadTextures, which rebuilds it with each set
// of pictures.
void CreateArchetypes()
{
    GameObjectManager::AddArchetype("Reticle", ReticleArchetype());
    GameObjectManager::AddArchetype("Brawler", BrawlerArchetype());
    GameObjectManager::AddArchetype("Rocket", RocketArchetype());
    GameObjectManager::AddArchetype("HomingBullet", HomingBulletArchetype());
    GameObjectManager::AddArchetype("beam", BeamArchetype());
    GameObjectManager::AddArchetype("Generic Box", GenericBoxArchetype());
    GameObjectManager::AddArchetype("Mine", MineArchetype());
    GameObjectManager::AddArchetype("VFX", EffectArchetype());
}

} // namespace Game
