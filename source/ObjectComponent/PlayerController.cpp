/*
 * Turns move input and jump calls into forces queued on the owner's Physics, which acts on them in
 * its next Update. A queued force lasts one step, so Move has to be called again for every step
 * that should push or brake. Velocity is written directly in just two cases, to end braking
 * exactly at rest and to cancel a fall before a jump.
 */
#include "ObjectComponent/PlayerController.h"

#include "Game/DesignerValues.h"
#include "Game/GameObject.h"
#include "ObjectComponent/Physics.h"
#include "System/Time.h"
#include "Utility/Registration.h"


namespace ObjectComponent {

PlayerController::PlayerController(const std::shared_ptr<Game::GameObject>& owner, int playerID)
    : Component(ComponentType::PlayerController, owner), playerID(static_cast<std::int16_t>(playerID))
{
    requiredTypes.push_back(ComponentType::Transform);
    requiredTypes.push_back(ComponentType::Physics);
}

Physics* PlayerController::Body() const
{
    Game::GameObject* object = OwnerObject();
    return object ? object->Get<Physics>() : nullptr;
}

void PlayerController::Update(float)
{
    const Physics* physics = Body();
    // Nothing in this class sets the flag to true; landing only clears it.
    if (physics && physics->GroundedState) airJumpUsed = false;
}

// airJumpUsed is not copied, so a clone starts with its air jump available.
std::shared_ptr<Component> PlayerController::Clone(std::shared_ptr<Game::GameObject> newOwner)
{
    auto copy = std::make_shared<PlayerController>(newOwner, playerID);
    copy->maxGroundSpeed = maxGroundSpeed;
    copy->groundAcceleration = groundAcceleration;
    copy->groundDeceleration = groundDeceleration;
    copy->maxAirSpeed = maxAirSpeed;
    copy->airAcceleration = airAcceleration;
    copy->airDeceleration = airDeceleration;
    copy->jumpForce = jumpForce;
    copy->maxJumpSpeed = maxJumpSpeed;
    return copy;
}

void PlayerController::SetMovementValues(const Game::DesignerValues& values)
{
    maxGroundSpeed = values.MaxGroundSpeed;
    groundAcceleration = values.GroundAcceleration;
    groundDeceleration = values.GroundDeceleration;
    maxAirSpeed = values.MaxAirSpeed;
    airAcceleration = values.AirAcceleration;
    airDeceleration = values.AirDeceleration;
    jumpForce = values.JumpForce;
    maxJumpSpeed = values.MaxJumpSpeed;
}

void PlayerController::Move(float x)
{
    Physics* physics = Body();
    if (!physics) return;
    const bool grounded = physics->GroundedState;
    const float maxSpeed = grounded ? maxGroundSpeed : maxAirSpeed;
    const float acceleration = grounded ? groundAcceleration : airAcceleration;
    const float deceleration = grounded ? groundDeceleration : airDeceleration;
    const float vx = physics->Velocity.x;

    // An input of exactly 0.22 already pushes. The force grows with the deflection: 0.5 on the
    // ground at 4000 gives 2000.
    if (x >= kDeadZone || x <= -kDeadZone) {
        const glm::vec2 force(x * acceleration, 0.0f);
        // Pushing along the way it already moves is capped at the top speed; turning round is not.
        const bool along = x > 0.0f ? vx > 0.0f : vx < 0.0f;
        // The cap carries the direction's sign and leaves y at zero, so Physics fades the x force:
        // at 225 of 450 half of it is left. From a standstill the body is not yet moving along, so
        // the first push is uncapped.
        if (along) {
            physics->AddForce(force, glm::vec2(x > 0.0f ? maxSpeed : -maxSpeed, 0.0f));
        } else if (!physics->StaticState) {
            physics->AddForce(force);
        }
        return;
    }
    // The dead zone brakes; a speed one step of braking would overshoot is simply stopped.
    const float c = deceleration * Time::incrementDt;
    // With deceleration 3000 and a step of 1/60 s, c is 50. A speed of 60 is braked to 10, and the
    // next call finds it within 50 and sets it to zero; another full push would send the body
    // backwards.
    if (vx > c) {
        if (!physics->StaticState) physics->AddForce(glm::vec2(-deceleration, 0.0f));
    } else if (vx < -c) {
        if (!physics->StaticState) physics->AddForce(glm::vec2(deceleration, 0.0f));
    } else {
        physics->Velocity.x = 0.0f;
    }
}

// Checks neither GroundedState nor airJumpUsed, so the caller has to decide whether a jump is
// allowed.
void PlayerController::Jump()
{
    Physics* physics = Body();
    if (!physics) return;
    const float J = jumpForce;
    const float h = Time::incrementDt;
    // J * h is the speed one full jump force adds in a step, and r is the share of it the body
    // already has. The test for zero avoids a division by zero, and r = 0 then takes the branch
    // that clears the vertical speed.
    const float r = J * h != 0.0f ? physics->Velocity.y / (J * h) : 0.0f;
    float force = J;
    if (r <= 0.0f) {
        physics->Velocity.y = 0.0f;
    } else {
        // With J = 40000 and a step of 1/60 s the target is about 667. Rising at 200, r is 0.3 and
        // 28000 adds the missing 467. Rising at 1000, r is 1.5 and the force of -20000 slows the
        // body to the same 667.
        force = (1.0f - r) * J;
    }
    if (!physics->StaticState) physics->AddForce(glm::vec2(0.0f, force));
}

} // namespace ObjectComponent

BLASTOVAR_REGISTRATION
{
    using ObjectComponent::PlayerController;
    rttr::registration::class_<PlayerController>("Player Controller")
        .property("maxGroundSpeed", &PlayerController::maxGroundSpeed)
        .property("groundAcceleration", &PlayerController::groundAcceleration)
        .property("groundDeceleration", &PlayerController::groundDeceleration)
        .property("maxAirSpeed", &PlayerController::maxAirSpeed)
        .property("airAcceleration", &PlayerController::airAcceleration)
        .property("airDeceleration", &PlayerController::airDeceleration)
        .property("jumpForce", &PlayerController::jumpForce)
        .property("maxJumpSpeed", &PlayerController::maxJumpSpeed)
        .property("airJumpUsed", &PlayerController::airJumpUsed);
}
