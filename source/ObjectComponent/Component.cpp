/*
 * Names component types and finds a component's owner, either through the weak reference given at
 * construction or through installedIn, which the object sets while a slot holds the component.
 */
#include "ObjectComponent/Component.h"

#include "Game/GameObject.h"
#include "Utility/Registration.h"


namespace ObjectComponent {

namespace {
// Indexed by the enum's value, so a new type needs its entry at the same position; 3, 4 and 7 have
// no name.
constexpr const char* kTypeNames[] = {"Default", "Transform", "Sprite", "", "", "Renderer", "Player Controller", "", "Physics", "Collider", "Size"};
}

const char* ComponentTypeName(ComponentType type)
{
    const int i = static_cast<int>(type);
    return i >= 0 && i <= static_cast<int>(ComponentType::Size) ? kTypeNames[i] : "";
}

Component::Component(ComponentType type, const std::shared_ptr<Game::GameObject>& owner) : type(type), owner(owner) {}

std::shared_ptr<Game::GameObject> Component::GetOwner() const
{
    if (auto o = owner.lock()) return o;
    // Inside the object's constructor no shared pointer to it exists yet, so this gives null while
    // OwnerObject already works.
    return installedIn ? installedIn->weak_from_this().lock() : nullptr;
}

Game::GameObject* Component::OwnerObject() const
{
    if (installedIn) return installedIn;
    // The temporary shared pointer ends with this statement, so the result does not keep the
    // object alive.
    return owner.lock().get();
}

} // namespace ObjectComponent

BLASTOVAR_REGISTRATION
{
    using namespace rttr;
    using ObjectComponent::ComponentType;
    registration::enumeration<ComponentType>("ComponentType")(
        value("Default", ComponentType::Default), value("Transform", ComponentType::Transform),
        value("Sprite", ComponentType::Sprite), value("Renderer", ComponentType::Renderer),
        value("Player Controller", ComponentType::PlayerController), value("Physics", ComponentType::Physics),
        value("Collider", ComponentType::Collider), value("Size", ComponentType::Size));
    registration::class_<ObjectComponent::Component>("Component")
        .property("Component Type", &ObjectComponent::Component::type)
        .property("Required Components", &ObjectComponent::Component::requiredTypes);
}
