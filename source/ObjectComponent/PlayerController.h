#pragma once
#include "ObjectComponent/Component.h"

#include <cstdint>

namespace Game {
class DesignerValues;
}

namespace ObjectComponent {

class Physics;

// Turns a brawler's summed horizontal move input into walking and air-steering forces, and makes
// it jump. It reads no input itself: the brawler's states call Move and Jump. Everything goes
// through the owner's physics component.
class PlayerController : public Component {
public:
    static constexpr ComponentType kType = ComponentType::PlayerController;
    // Below this deflection a move input brakes instead of pushing.
    static constexpr float kDeadZone = 0.22f;

    PlayerController(const std::shared_ptr<Game::GameObject>& owner, int playerID);

    void Update(float dt) override; // a grounded body has its air jump back
    std::shared_ptr<Component> Clone(std::shared_ptr<Game::GameObject> newOwner) override;

    // x: the frame's summed move input, -1..1 from a stick, keys give +-1.
    void Move(float x);
    // One jump impulse, leaving the body rising at about jumpForce x fixed step after the next step
    // whatever its vertical speed was.
    void Jump();
    // The designer values' movement block (MaxGroundSpeed .. MaxJumpSpeed).
    void SetMovementValues(const Game::DesignerValues& values);

    float maxGroundSpeed = 450.0f;
    float groundAcceleration = 4000.0f;
    float groundDeceleration = 3000.0f;
    float maxAirSpeed = 500.0f;
    float airAcceleration = 1500.0f;
    float airDeceleration = 1000.0f;
    float jumpForce = 40000.0f;
    float maxJumpSpeed = 10.0f; // carried along, never read
    std::int16_t playerID = 0;
    bool airJumpUsed = false;

    RTTR_ENABLE(Component)

private:
    Physics* Body() const;
};

} // namespace ObjectComponent
