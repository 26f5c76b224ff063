#pragma once
#include "Game/CollisionTypes.h"
#include "ObjectComponent/Component.h"

#include <glm/vec2.hpp>

#include <vector>

namespace ObjectComponent {

enum class ColliderType : int { Box = 0, Circle = 1, Point = 2, None = 3 };

// A shape and a collision group. The contact list holds what the last fixed step found.
class Collider : public Component {
public:
    static constexpr ComponentType kType = ComponentType::Collider;

    struct Result {
        bool hit = false;
        glm::vec2 normal{0.0f, 0.0f};
    };

    Collider(const std::shared_ptr<Game::GameObject>& owner, const glm::vec2& offset, Game::CollisionGroup group);

    void Update(float dt) override; // forgets the last step's contacts
    std::shared_ptr<Component> Clone(std::shared_ptr<Game::GameObject> newOwner) override;
    void Inspect() override;

    // Tests this collider against `other` and applies the response the two groups call for.
    Result CheckCollision(const Collider& other);

    ColliderType colliderType = ColliderType::None;
    glm::vec2 Offset{0.0f, 0.0f};
    Game::CollisionGroup group;
    std::vector<Game::CollisionContact> contacts;

    RTTR_ENABLE(Component)
};

class BoxCollider : public Collider {
public:
    BoxCollider(const std::shared_ptr<Game::GameObject>& owner, glm::vec2 offset, glm::vec2 boxSize, Game::CollisionGroup group);

    glm::vec2 BoxSize; // full width and height

    RTTR_ENABLE(Collider)
};

// A circle; of type Point it has no extent whatever its radius says.
class CircleCollider : public Collider {
public:
    CircleCollider(const std::shared_ptr<Game::GameObject>& owner, glm::vec2 offset, float radius, Game::CollisionGroup group,
                   ColliderType type = ColliderType::Circle);

    float CircleRadius;

    RTTR_ENABLE(Collider)
};

} // namespace ObjectComponent
