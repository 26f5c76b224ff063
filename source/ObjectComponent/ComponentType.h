#pragma once
#include <cstddef>

namespace ObjectComponent {

// A component's type is also the index of the object slot that holds it.
enum class ComponentType : int {
    Default = 0,
    Transform = 1,
    Sprite = 2,
    Spine = 3,
    Text = 4,
    Renderer = 5,
    PlayerController = 6,
    Behavior = 7,
    Physics = 8,
    Collider = 9,
    Size = 10, // the number of slots
};

constexpr std::size_t kComponentSlots = static_cast<std::size_t>(ComponentType::Size);

constexpr std::size_t SlotOf(ComponentType type) { return static_cast<std::size_t>(type); }

// The registered name of a type ("" for the types that have none), as logs and inspectors show it.
const char* ComponentTypeName(ComponentType type);

} // namespace ObjectComponent
