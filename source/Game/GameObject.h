#pragma once
#include "ObjectComponent/Component.h"

#include <rttr/type>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>

namespace ObjectComponent {
class TransformComponent;
}

namespace Game {

// Everything in the game world: a named container of up to ten components, one per slot, the slot
// being the component's type. The object only forwards its lifecycle to the components.
// Always made and held as a shared pointer.
class GameObject : public std::enable_shared_from_this<GameObject> {
public:
    using ComponentPtr = std::shared_ptr<ObjectComponent::Component>;
    static constexpr std::uint32_t kNoID = 0xFFFFFFFFu;

    explicit GameObject(std::string name = "unnamed");
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    virtual ~GameObject();
    // Objects in existence, listed or not (archetypes, ones held past their destruction): what a
    // long session must not see climb.
    static std::size_t LiveCount();

    virtual void Init();
    virtual void Update(float dt);  // slots 0 to 7
    virtual void FixedUpdate();     // slots 8 and 9, with the fixed step length
    virtual void Destroy();

    // Installs the component in the slot of its type, replacing (without shutting down) whatever
    // was there. With checkRequired, every required type missing from the object is logged.
    void AddComponent(ComponentPtr component, bool checkRequired = true);

    // The component of class T in its slot, or null when the slot is empty or holds another class.
    template <class T>
    std::shared_ptr<T> GetComponent() const
    {
        return std::dynamic_pointer_cast<T>(components[ObjectComponent::SlotOf(T::kType)]);
    }
    template <class T>
    std::shared_ptr<T> GetComponent(ObjectComponent::ComponentType slot) const
    {
        return std::dynamic_pointer_cast<T>(components[ObjectComponent::SlotOf(slot)]);
    }
    // The same without reference counting, for the per-step loops. The last cast of each slot is
    // remembered with the component and its class, so a hot loop pays for one comparison.
    template <class T>
    T* Get() const
    {
        constexpr std::size_t slot = ObjectComponent::SlotOf(T::kType);
        ObjectComponent::Component* c = components[slot].get();
        if (!c) return nullptr;
        CastCache& cache = castCache[slot];
        const std::type_info* dynamicType = &typeid(*c);
        if (cache.source != c || cache.dynamicType != dynamicType || cache.target != &typeid(T)) {
            cache = {c, dynamicType, &typeid(T), dynamic_cast<T*>(c)};
        }
        return static_cast<T*>(cache.typed);
    }
    ObjectComponent::TransformComponent* Transform() const;

    std::uint32_t ID = kNoID;
    std::string name;
    bool destroyFlag = false;
    std::array<ComponentPtr, ObjectComponent::kComponentSlots> components;

    RTTR_ENABLE()

private:
    struct CastCache {
        const ObjectComponent::Component* source = nullptr;
        const std::type_info* dynamicType = nullptr;
        const std::type_info* target = nullptr;
        void* typed = nullptr;
    };
    mutable std::array<CastCache, ObjectComponent::kComponentSlots> castCache{};

    void Release(std::size_t slot);
    void ShutdownAll();
};

} // namespace Game
