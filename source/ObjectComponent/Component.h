#pragma once
#include "ObjectComponent/ComponentType.h"

#include <rttr/type>

#include <memory>
#include <vector>

namespace Game {
class GameObject;
}

namespace ObjectComponent {

// The base of everything an object can hold in a slot.
//
// A component does not own its object: the object owns its components, and a component that
// owned its object back would keep both alive for ever. The owner is kept as a weak reference, and
// the object also tells each component it installs where it lives, so the transform an object
// makes for itself in its constructor knows its owner before any shared pointer to it exists.
class Component {
public:
    Component(ComponentType type, const std::shared_ptr<Game::GameObject>& owner);
    virtual ~Component() = default;

    virtual void Init() {}
    virtual void Update(float dt) {}
    virtual void Shutdown() {}
    virtual std::shared_ptr<Component> Clone(std::shared_ptr<Game::GameObject> newOwner) = 0;
    virtual void Inspect() {}

    // The owning object, or null for a component that belongs to none (or whose object is gone).
    std::shared_ptr<Game::GameObject> GetOwner() const;
    // The same without touching reference counts, for the per-step loops; valid while the object
    // holds the component in a slot.
    Game::GameObject* OwnerObject() const;

    ComponentType type;
    std::vector<ComponentType> requiredTypes;

    RTTR_ENABLE()

private:
    friend class Game::GameObject;
    std::weak_ptr<Game::GameObject> owner;
    Game::GameObject* installedIn = nullptr; // set while a slot of that object holds this component
};

} // namespace ObjectComponent
