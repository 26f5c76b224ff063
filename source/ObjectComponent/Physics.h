#pragma once
#include "ObjectComponent/Component.h"

#include <glm/vec2.hpp>

#include <vector>

namespace ObjectComponent {

// One queued push: consumed by the next fixed step as an acceleration (mass plays no part). A
// non-zero cap fades the force linearly with the speed on that axis, to nothing at the cap.
struct PhysicsForce {
    glm::vec2 force{0.0f, 0.0f};
    glm::vec2 maxVelocity{0.0f, 0.0f}; // (0, 0): no cap
};

// Velocity and forces; moves the object's transform once per fixed step.
class Physics : public Component {
public:
    static constexpr ComponentType kType = ComponentType::Physics;
    static constexpr int kSweptMoves = 24;

    Physics(const std::shared_ptr<Game::GameObject>& owner, bool isStatic, float mass, bool affectedByGravity, float friction, float drag);

    void Update(float dt) override;
    std::shared_ptr<Component> Clone(std::shared_ptr<Game::GameObject> newOwner) override;
    void Inspect() override;

    void AddForce(const glm::vec2& force, const glm::vec2& maxVelocity = glm::vec2(0.0f)) { forces.push_back({force, maxVelocity}); }
    // Gives the velocity what the queued forces would add over one fixed step, and forgets them: a
    // body about to be frozen keeps a push it was given before its next step.
    void FoldForces();

    std::vector<PhysicsForce> forces;
    glm::vec2 Velocity{0.0f, 0.0f};
    float Mass;
    float FrictionalCoefficient;
    float DragCoefficient; // edited and kept; the integration does not use it
    bool AffectedByGravity;
    bool StaticState;
    bool GroundedState = false;
    bool swept = false; // move in small steps that let the collision engine push the body out

    RTTR_ENABLE(Component)

private:
    void UpdateGrounded();
    // Adds every queued force to `a`; returns what they added.
    glm::vec2 AddForces(glm::vec2& a) const;
};

} // namespace ObjectComponent
