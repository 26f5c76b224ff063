#pragma once
#include "ObjectComponent/Component.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace ObjectComponent {

// Where an object is: its centre (x, y) and depth (z), its scale and its rotation about z.
class TransformComponent : public Component {
public:
    static constexpr ComponentType kType = ComponentType::Transform;

    explicit TransformComponent(const std::shared_ptr<Game::GameObject>& owner);

    std::shared_ptr<Component> Clone(std::shared_ptr<Game::GameObject> newOwner) override;
    void Inspect() override;

    // Rebuilds the matrix the inspector shows (drawing builds its own) and clears `dirty`.
    void UpdateModelMatrix();

    glm::mat4 model{1.0f};
    glm::vec3 Position{0.0f, 0.0f, 0.0f};
    glm::vec3 Scale{1.0f, 1.0f, 1.0f};
    float Rotation = 0.0f;
    bool dirty = false;

    RTTR_ENABLE(Component)
};

// Where an object stands in the plane; the origin for no object, or one without a transform.
glm::vec2 PositionOf(const Game::GameObject* object);

} // namespace ObjectComponent
