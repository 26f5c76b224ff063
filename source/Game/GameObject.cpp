/*
 * Carries one world object through its life by passing each stage on to the components in its
 * slots. Construction installs a transform, AddComponent fills further slots by component type,
 * and Init, Update and FixedUpdate then walk the slots in a set order. Destroy and the destructor
 * share one teardown that empties each slot after its shutdown, so running both does not shut a
 * component down twice. An atomic counter, shared by all threads, follows construction and
 * destruction.
 */
#include "Game/GameObject.h"

#include "ObjectComponent/TransformComponent.h"
#include "System/Log.h"
#include "System/Time.h"
#include "Utility/Registration.h"


#include <atomic>

namespace Game {

using ObjectComponent::ComponentType;
using ObjectComponent::SlotOf;

namespace {
// Objects are made on the loading worker too.
std::atomic<std::size_t> liveObjects{0};
} // namespace

std::size_t GameObject::LiveCount() { return liveObjects.load(std::memory_order_relaxed); }

GameObject::GameObject(std::string name) : name(std::move(name))
{
    liveObjects.fetch_add(1, std::memory_order_relaxed);
    // The transform gets a null pointer because no shared pointer to this object can exist while
    // its constructor is still running.
    AddComponent(std::make_shared<ObjectComponent::TransformComponent>(nullptr), true);
}

GameObject::~GameObject()
{
    ShutdownAll();
    liveObjects.fetch_sub(1, std::memory_order_relaxed);
}

void GameObject::Release(std::size_t slot)
{
    auto& c = components[slot];
    if (!c) return;
    // The back pointer is cleared only if it still names this object; a component since installed
    // elsewhere keeps its new owner.
    if (c->installedIn == this) c->installedIn = nullptr;
    c.reset();
}

void GameObject::ShutdownAll()
{
    // The behaviour goes first: it may still read the other components while it shuts down.
    for (std::size_t slot : {SlotOf(ComponentType::Behavior), std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4},
                             std::size_t{5}, std::size_t{6}, std::size_t{7}, std::size_t{8}, std::size_t{9}}) {
        // The behaviour's slot comes round a second time in the list and is skipped here, already
        // empty.
        if (!components[slot]) continue;
        // Held while it shuts down, so a shutdown that clears slots cannot free it mid-call.
        ComponentPtr c = components[slot];
        c->Shutdown();
        Release(slot);
    }
}

void GameObject::Init()
{
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (ComponentPtr c = components[i]) c->Init();
    }
}

void GameObject::Update(float dt)
{
    for (std::size_t i = 0; i < SlotOf(ComponentType::Physics); ++i) {
        if (ComponentPtr c = components[i]) c->Update(dt);
    }
}

void GameObject::FixedUpdate()
{
    for (ComponentType t : {ComponentType::Physics, ComponentType::Collider}) {
        if (ComponentPtr c = components[SlotOf(t)]) c->Update(Time::incrementDt);
    }
}

void GameObject::Destroy()
{
    ShutdownAll();
    // The flag makes the manager's next walk queue this object for removal from its list.
    destroyFlag = true;
}

void GameObject::AddComponent(ComponentPtr component, bool checkRequired)
{
    if (!component) {
        Log::Print("Error", Log::WARNING, "GameObject '%s': an empty component was not added", name.c_str());
        return;
    }
    const int typeIndex = static_cast<int>(component->type);
    if (typeIndex < 0 || typeIndex >= static_cast<int>(ObjectComponent::kComponentSlots)) {
        Log::Print("Error", Log::WARNING, "GameObject '%s': component type %d has no slot; not added", name.c_str(), typeIndex);
        return;
    }
    // A missing requirement is only logged; the component is installed all the same.
    if (checkRequired) {
        for (ComponentType required : component->requiredTypes) {
            bool found = false;
            for (const auto& c : components) found = found || (c && c->type == required);
            if (!found) {
                Log::Print(Log::CRITICAL, "ERROR: required component not found! ComponentType ID: %s (missing: %s)",
                           ObjectComponent::ComponentTypeName(component->type), ObjectComponent::ComponentTypeName(required));
            }
        }
    }
    const std::size_t slot = static_cast<std::size_t>(typeIndex);
    if (components[slot] != component) Release(slot);
    // Must come before the move, which leaves the parameter empty.
    component->installedIn = this;
    components[slot] = std::move(component);
}

ObjectComponent::TransformComponent* GameObject::Transform() const { return Get<ObjectComponent::TransformComponent>(); }

} // namespace Game

BLASTOVAR_REGISTRATION
{
    using Game::GameObject;
    rttr::registration::class_<GameObject>("GameObject")
        .constructor<>()(rttr::policy::ctor::as_std_shared_ptr)
        .property("ID", &GameObject::ID)
        .property("Name", &GameObject::name)
        .property("Components", &GameObject::components);
}
