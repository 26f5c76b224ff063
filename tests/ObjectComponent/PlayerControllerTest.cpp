// Walking, braking and jumping forces of the player controller, through a real physics component.
#include "ObjectComponent/PlayerController.h"

#include "Game/CollisionTypes.h"
#include "Game/DesignerValues.h"
#include "Game/GameObject.h"
#include "ObjectComponent/Collider.h"
#include "ObjectComponent/Physics.h"
#include "System/Time.h"

#include <gtest/gtest.h>

using ObjectComponent::Physics;
using ObjectComponent::PlayerController;

namespace {

// Each test gets a fresh object carrying a real physics body and a controller for player 1, so
// forces and velocities can be read straight from the body.
class PlayerControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The step is a global that outlives the test. It is kept here and put back in TearDown,
        // so other tests in the same process do not inherit 1/60 s.
        savedStep = Time::incrementDt;
        Time::incrementDt = 1.0f / 60.0f;
        object = std::make_shared<Game::GameObject>("Brawler");
        physics = std::make_shared<Physics>(object, false, 1.0f, false, 0.0f, 0.0f);
        object->AddComponent(physics);
        controller = std::make_shared<PlayerController>(object, 1);
        object->AddComponent(controller);
    }
    void TearDown() override { Time::incrementDt = savedStep; }

    float savedStep = 0.0f;
    std::shared_ptr<Game::GameObject> object;
    std::shared_ptr<Physics> physics;
    std::shared_ptr<PlayerController> controller;
};

TEST_F(PlayerControllerTest, MoveAppendsAccelerationsCapsAndBrakes)
{
    // One row is one call of Move. When appended is false no force may be added, so force and cap
    // stay empty and are not compared.
    struct Case {
        float x, vx;
        bool grounded, isStatic;
        bool appended;
        glm::vec2 force, cap;
        float vxAfter;
    };
    // Stick input scales the acceleration: 0.22 on the ground gives 0.22 * 4000 = 880, while
    // 0.2199 already counts as no input and brakes with -3000 against the speed of 100. At speed
    // 40 one 1/60 s step of 3000 would take 50, more than is left, and that row expects the speed
    // set to 0 without a force. A static body is left as it was.
    const Case cases[] = {
        {0.22f, 100, true, false, true, {880, 0}, {450, 0}, 100},
        {0.2199f, 100, true, false, true, {-3000, 0}, {0, 0}, 100},
        {1, -50, false, false, true, {1500, 0}, {0, 0}, -50},
        {-1, -50, false, false, true, {-1500, 0}, {-500, 0}, -50},
        {0, 40, true, false, false, {}, {}, 0},
        {1, -50, true, true, false, {}, {}, -50},
        {-0.5f, 20, true, false, true, {-2000, 0}, {0, 0}, 20}, // turning round is not capped
        {0, -60, false, false, true, {1000, 0}, {0, 0}, -60},   // air braking
    };
    for (const Case& c : cases) {
        // All rows share one body, so forces of the row before must go, or forces[0] would not be
        // this row's.
        physics->forces.clear();
        // The vertical speed of 7 is there to show that Move leaves it alone.
        physics->Velocity = {c.vx, 7.0f};
        physics->GroundedState = c.grounded;
        physics->StaticState = c.isStatic;
        controller->Move(c.x);
        SCOPED_TRACE(testing::Message() << "x " << c.x << " v.x " << c.vx);
        // A fatal check, because the lines below read forces[0] and must not run on an empty list.
        ASSERT_EQ(physics->forces.size(), c.appended ? 1u : 0u);
        if (c.appended) {
            EXPECT_FLOAT_EQ(physics->forces[0].force.x, c.force.x);
            EXPECT_FLOAT_EQ(physics->forces[0].force.y, c.force.y);
            EXPECT_FLOAT_EQ(physics->forces[0].maxVelocity.x, c.cap.x);
            EXPECT_FLOAT_EQ(physics->forces[0].maxVelocity.y, c.cap.y);
        }
        EXPECT_FLOAT_EQ(physics->Velocity.x, c.vxAfter);
        EXPECT_FLOAT_EQ(physics->Velocity.y, 7.0f);
    }
}

TEST_F(PlayerControllerTest, JumpLeavesTheBodyRisingAtOneStepOfJumpForce)
{
    // The expected rise is one step of the jump force alone. It is the same from falling, rest or
    // rising, so Jump must discard the old vertical speed before its force acts.
    const float rise = controller->jumpForce * Time::incrementDt;
    for (float vy : {-500.0f, 0.0f, 300.0f}) {
        physics->forces.clear();
        physics->Velocity = {12.0f, vy};
        controller->Jump();
        physics->Update(Time::incrementDt);
        EXPECT_NEAR(physics->Velocity.y, rise, 1e-2f) << "from " << vy;
        EXPECT_FLOAT_EQ(physics->Velocity.x, 12.0f);
    }

    // A static body only loses its fall.
    physics->forces.clear();
    // No physics update follows here, so the zero speed comes from Jump itself.
    physics->StaticState = true;
    physics->Velocity = {0.0f, -500.0f};
    controller->Jump();
    EXPECT_EQ(physics->Velocity.y, 0.0f);
    EXPECT_TRUE(physics->forces.empty());
}

TEST_F(PlayerControllerTest, GroundContactGivesTheAirJumpBack)
{
    auto collider = std::make_shared<ObjectComponent::BoxCollider>(object, glm::vec2(0.0f), glm::vec2(64.0f), Game::CollisionGroup_Brawler);
    object->AddComponent(collider);
    // Set by hand, so the flag can only become false through the controller's own update.
    controller->airJumpUsed = true;
    physics->Update(Time::incrementDt);
    controller->Update(0.016f);
    EXPECT_TRUE(controller->airJumpUsed) << "in the air";

    // The normal points straight up and the contact names no other object. Physics is updated
    // before the controller, so the contact has been taken in by the time the controller runs.
    collider->contacts.push_back({glm::vec2(0.0f, 1.0f), nullptr, Game::CollisionPersisted});
    physics->Update(Time::incrementDt);
    controller->Update(0.016f);
    EXPECT_FALSE(controller->airJumpUsed);
}

TEST_F(PlayerControllerTest, CloneAndDesignValuesCarryTheMovementBlock)
{
    // Eight different numbers in the order of the list below, so two swapped fields would show up
    // as a wrong value.
    Game::DesignerValues values;
    values.MaxGroundSpeed = 1;
    values.GroundAcceleration = 2;
    values.GroundDeceleration = 3;
    values.MaxAirSpeed = 4;
    values.AirAcceleration = 5;
    values.AirDeceleration = 6;
    values.JumpForce = 7;
    values.MaxJumpSpeed = 8;
    controller->SetMovementValues(values);
    // Set on the source to show that a clone starts with its air jump unspent instead of copying
    // the flag.
    controller->airJumpUsed = true;
    auto other = std::make_shared<Game::GameObject>("Other");
    auto copy = std::static_pointer_cast<PlayerController>(controller->Clone(other));
    const float got[] = {copy->maxGroundSpeed, copy->groundAcceleration, copy->groundDeceleration, copy->maxAirSpeed,
                         copy->airAcceleration, copy->airDeceleration, copy->jumpForce, copy->maxJumpSpeed};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], static_cast<float>(i + 1));
    EXPECT_EQ(copy->playerID, 1);
    EXPECT_FALSE(copy->airJumpUsed);
    EXPECT_EQ(copy->GetOwner(), other);
}

} // namespace
