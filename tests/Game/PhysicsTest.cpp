/*
 * Checks how bodies gain velocity and move in a physics step, how blasts hand out forces, and how
 * the gravity value is loaded and saved. The step tests build a body with CollisionScene::Add, put
 * contacts and forces on it by hand, and call Physics::Update directly. Gravity, the object list
 * and the debug flags are shared state that outlives a test, so the fixtures reset what they touch
 * before and after. The gravity file tests swap the file system instance for one rooted in a
 * temporary directory and reload the manager around the swap.
 */
#include "Game/CollisionEngine.h"
#include "Game/PhysicsManager.h"
#include "System/FileSystem.h"
#include "System/Log.h"
#include "System/Time.h"
#include "support/CollisionScene.h"
#include "support/ObjectTestSupport.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using CollisionScene::BodyDesc;
using ObjectComponent::Physics;

constexpr float kDt = 1.0f / 60.0f;

// Pins gravity at 1000 and the step at 1/60 s, so expected velocities can be written as plain
// fractions such as 1000/60, whatever the attributes file holds.
class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSupport::ResetObjectManager();
        Time::incrementDt = kDt;
        Game::PhysicsManager::Instance().ReloadGravity();
        // Must follow ReloadGravity, which forgets the held value. It is assigned directly because
        // SetGravity can also write to the attributes file.
        Game::PhysicsManager::Instance().GravityRate = 1000.0f;
    }
    void TearDown() override
    {
        TestSupport::ResetObjectManager();
        // Drops the 1000, which would otherwise stay in the singleton for later tests.
        Game::PhysicsManager::Instance().ReloadGravity();
    }
};

struct BodyCase {
    const char* name;
    BodyDesc body;
    bool grounded; // a floor contact of normal (0, 1) in the collider
    // Only the exact normal (0, 1) counts as ground. A y of 0.9999 fails, and so does an x of
    // -0.0f, although -0.0f == 0.0f is true in C++: the check must tell the two zeros apart.
    glm::vec2 contactNormal;
    // Each entry is a force and its velocity cap. A cap of (0, 0) means no limit, but once one
    // axis has a cap, an axis whose cap is 0 gets no force at all.
    std::vector<ObjectComponent::PhysicsForce> forces;
    glm::vec2 velocity; // after one step
};

TEST_F(PhysicsTest, OneStepOfABody)
{
    auto body = [](glm::vec2 v, bool gravity, float friction = 0.0f) {
        BodyDesc b;
        b.velocity = v;
        b.gravity = gravity;
        b.friction = friction;
        b.group = Game::CollisionGroup_Disabled;
        return b;
    };
    const glm::vec2 up(0, 1);
    // Friction slows by friction times gravity, even with the body's own gravity off: 0.5 * 1000 =
    // 500, so 100 becomes 100 - 500/60. From 5 the loss of 8.33 would overshoot, so the body stops
    // at 0. A capped force is scaled by 1 - |v / cap|: at v = 50 with cap 200, 100 becomes 75. The
    // size of v counts and not its direction, so falling at -300 also uses up a cap of 300. Caps
    // look at the velocity before the step: two forces of 60 give exactly 2, though the second is
    // capped.
    const BodyCase cases[] = {
        {"fall", body({0, 0}, true), false, up, {}, {0, -1000.0f / 60.0f}},
        {"friction", body({100, 0}, false, 0.5f), true, up, {}, {100.0f - 500.0f / 60.0f, 0}},
        {"almost ground is no ground", body({100, 0}, false, 0.5f), true, {0, 0.9999f}, {}, {100, 0}},
        {"negative zero x is no ground", body({100, 0}, false, 0.5f), true, {-0.0f, 1}, {}, {100, 0}},
        {"friction stops, never reverses", body({5, 0}, false, 0.5f), true, up, {}, {0, 0}},
        {"friction stops from the left", body({-5, 0}, false, 0.5f), true, up, {}, {0, 0}},
        {"pushing through friction reverses", body({5, 0}, false, 0.5f), true, up, {{{-6000, 0}, {0, 0}}}, {5.0f - 6500.0f / 60.0f, 0}},
        {"uncapped force", body({0, 0}, false), false, up, {{{60, -120}, {0, 0}}}, {1, -2}},
        {"x cap drops y", body({50, 0}, false), false, up, {{{100, 50}, {200, 0}}}, {50.0f + 75.0f / 60.0f, 0}},
        {"negative cap, moving left", body({-100, 0}, false), false, up, {{{-120, 0}, {-200, 0}}}, {-100.0f - 1.0f, 0}},
        {"cap reached rising", body({0, 300}, false), false, up, {{{0, 1000}, {0, 300}}}, {0, 300}},
        {"cap reached falling", body({0, -300}, false), false, up, {{{0, 1000}, {0, 300}}}, {0, -300}},
        {"two caps", body({100, 50}, false), false, up, {{{120, 120}, {200, 100}}}, {101, 51}},
        {"forces add in order", body({0, 0}, false), false, up, {{{60, 0}, {0, 0}}, {{60, 0}, {120, 0}}}, {2, 0}},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::ResetObjectManager();
        auto object = CollisionScene::Add(c.body);
        auto physics = object->GetComponent<Physics>();
        // The contact is placed by hand, so the step can be tested without running collision
        // detection. It has no other object, hence the null pointer.
        if (c.grounded) object->Get<ObjectComponent::Collider>()->contacts.push_back({c.contactNormal, nullptr, Game::CollisionStarted});
        for (const auto& f : c.forces) physics->AddForce(f.force, f.maxVelocity);
        physics->Update(kDt);
        EXPECT_NEAR(physics->Velocity.x, c.velocity.x, 1e-3);
        EXPECT_NEAR(physics->Velocity.y, c.velocity.y, 1e-3);
        // A force lasts for one step; a lasting push has to be added again each frame.
        EXPECT_TRUE(physics->forces.empty());
        const auto p = object->Transform()->Position;
        // The move uses the velocity already updated in this step: a fall from rest reaches -16.67
        // and moves about -0.278 at once, not 0.
        EXPECT_NEAR(p.x, physics->Velocity.x * kDt, 1e-4);
        EXPECT_NEAR(p.y, physics->Velocity.y * kDt, 1e-4);
        EXPECT_TRUE(object->Transform()->dirty);
    }
}

TEST_F(PhysicsTest, StaticBodyStaysAndDropsItsForces)
{
    BodyDesc desc;
    desc.isStatic = true;
    desc.gravity = true;
    desc.velocity = {3, 4};
    desc.position = {7, 8};
    auto object = CollisionScene::Add(desc);
    auto physics = object->GetComponent<Physics>();
    physics->AddForce({100, 100});
    // The force is thrown away rather than kept, so it cannot pile up on a static body and act
    // later.
    physics->Update(kDt);
    EXPECT_EQ(physics->Velocity, glm::vec2(3, 4));
    EXPECT_EQ(object->Transform()->Position, glm::vec3(7, 8, 0));
    EXPECT_TRUE(physics->forces.empty());
}

// 24 small moves, each after a probe that may push the body out of what it entered; the probe
// runs as group 9, which blocks without stopping, and the body's own group comes back after.
TEST_F(PhysicsTest, SweptMove)
{
    // 2400 units a second over 1/60 s is 40 units in one step, or about 1.67 for each of the 24
    // moves. A single jump of 40 would carry the runner over the wall placed at x 25 below.
    BodyDesc runner;
    runner.velocity = {2400, 0};
    runner.size = {10, 10};
    runner.swept = true;
    auto free = CollisionScene::Add(runner);
    free->GetComponent<Physics>()->Update(kDt);
    EXPECT_NEAR(free->Transform()->Position.x, 40.0f, 1e-3);

    // Removes the first runner, which would otherwise share the scene with the second.
    TestSupport::ResetObjectManager();
    runner.position = {0, 0};
    auto body = CollisionScene::Add(runner);
    BodyDesc wall;
    wall.position = {25, 0};
    wall.size = {10, 40};
    wall.group = Game::CollisionGroup_Floor;
    wall.isStatic = true;
    CollisionScene::Add(wall);
    body->GetComponent<Physics>()->Update(kDt);
    // Pushed back to the wall's left face on each probe that found it inside; still moving (a
    // solid response, the body's own, would have stopped it).
    EXPECT_EQ(body->GetComponent<Physics>()->Velocity, glm::vec2(2400, 0));
    EXPECT_LT(body->Transform()->Position.x, 40.0f);
    EXPECT_EQ(body->Get<ObjectComponent::Collider>()->group, Game::CollisionGroup_Brawler);
}

// The blast has radius 150, strength 1000 and source player 2. A body without a behaviour gets
// strength * radius / distance: 1500 at 100, 1000 on the rim, which still counts as inside. At the
// centre the distance acts as 1 and the direction is up, giving 150000 instead of a division by
// zero. A body with a behaviour gets a flat 1000 along the unit direction. Player 2 is left out
// only when skipSource is set.
TEST_F(PhysicsTest, RadialForce)
{
    struct Case {
        const char* name;
        glm::vec2 bodyAt;
        bool behavior;
        int player;
        bool isStatic;
        bool skipSource;
        std::vector<glm::vec2> expected;
    };
    const Case cases[] = {
        {"no behaviour, nearer pushes harder", {100, 0}, false, 0, false, false, {{1500, 0}}},
        {"on the rim", {150, 0}, false, 0, false, false, {{1000, 0}}},
        {"outside", {150.5f, 0}, false, 0, false, false, {}},
        {"static", {100, 0}, false, 0, true, false, {}},
        {"on the centre: straight up, finite", {0, 0}, false, 0, false, false, {{0, 150000}}},
        {"behaviour keeps the unit direction", {0, 100}, true, 2, false, false, {{0, 1000}}},
        {"source skipped", {0, 100}, true, 2, false, true, {}},
        {"others not skipped", {0, 100}, true, 3, false, true, {{0, 1000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::ResetObjectManager();
        BodyDesc desc;
        desc.position = c.bodyAt;
        desc.isStatic = c.isStatic;
        auto object = CollisionScene::Add(desc);
        if (c.behavior) object->AddComponent(std::make_shared<TestSupport::ScriptedBehavior>(object, ObjectComponent::BehaviorType::Brawler, c.player));
        Game::PhysicsManager::Instance().ApplyRadialForce({0, 0}, 150, 1000, 2, c.skipSource, ObjectComponent::EXPLOSION_ROCKET);
        const auto& forces = object->GetComponent<Physics>()->forces;
        // Has to stop the test on a mismatch, since the loop below indexes the expected list by
        // the actual count.
        ASSERT_EQ(forces.size(), c.expected.size());
        for (std::size_t i = 0; i < forces.size(); ++i) {
            EXPECT_NEAR(forces[i].force.x, c.expected[i].x, 1e-2);
            EXPECT_NEAR(forces[i].force.y, c.expected[i].y, 1e-2);
            EXPECT_EQ(forces[i].maxVelocity, glm::vec2(0, 0));
        }
    }
}

// Pending forces are copied into a list of the clone's own, so clearing it leaves the original's
// force in place. Ground contact starts false because the clone has touched nothing yet.
TEST_F(PhysicsTest, CloneCopiesSettingsButNotGroundContact)
{
    BodyDesc desc;
    desc.velocity = {1, 2};
    desc.swept = true;
    desc.mass = 3;
    auto object = CollisionScene::Add(desc);
    auto physics = object->GetComponent<Physics>();
    physics->GroundedState = true;
    physics->AddForce({5, 5}, {1, 1});
    auto other = std::make_shared<Game::GameObject>();
    auto copy = std::dynamic_pointer_cast<Physics>(physics->Clone(other));
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->GroundedState);
    EXPECT_EQ(copy->Velocity, physics->Velocity);
    EXPECT_EQ(copy->Mass, 3.0f);
    EXPECT_TRUE(copy->swept);
    ASSERT_EQ(copy->forces.size(), 1u);
    copy->forces.clear();
    EXPECT_EQ(physics->forces.size(), 1u);
    EXPECT_EQ(copy->GetOwner(), other);
}

// Gravity lives in SaveObjects/PhysicsAttributes.json under the resource root.
class GravityFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        root = std::filesystem::temp_directory_path() / ("blastovar-gravity-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "SaveObjects");
        saved = System::FileSystem::instance;
        auto fs = std::make_shared<System::FileSystem>();
        fs->resourcePath = root.string() + "/";
        System::FileSystem::instance = fs;
        // Forgets any value read under the previous root, so the tests start with no gravity
        // known.
        Game::PhysicsManager::Instance().ReloadGravity();
    }
    void TearDown() override
    {
        // Drops the value taken from the temporary file, so later tests do not inherit it.
        Game::PhysicsManager::Instance().ReloadGravity();
        System::FileSystem::instance = saved;
        std::filesystem::remove_all(root);
    }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text is on disk before the next read.
    void Write(const std::string& text) { std::ofstream(root / "SaveObjects/PhysicsAttributes.json") << text; }
    std::filesystem::path root;
    std::shared_ptr<System::FileSystem> saved;
};

TEST_F(GravityFileTest, SetKeepsTheFileOneValueBehindAndNeverSavesAnUnsetValue)
{
    Write(R"({"Gravity Rate": 1234.0})");
    auto& m = Game::PhysicsManager::Instance();
    m.SetGravity(800); // nothing known yet: the saved value stays
    EXPECT_EQ(m.GravityRate, 800.0f);
    std::ifstream in(root / "SaveObjects/PhysicsAttributes.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("1234"), std::string::npos) << text;

    // Saves the outgoing 800 and holds 900 in memory, which is why the reload below brings back
    // 800.
    m.SetGravity(900);
    EXPECT_EQ(m.GetGravity(), 900.0f);
    m.ReloadGravity();
    EXPECT_EQ(m.GetGravity(), 800.0f);
}

TEST_F(GravityFileTest, AFailedReadIsRememberedUntilReload)
{
    auto& m = Game::PhysicsManager::Instance();
    EXPECT_EQ(m.GetGravity(), 0.0f); // no file
    Write(R"({"Gravity Rate": 500.0})");
    // The file now holds 500, but the earlier failure was cached as 0, so a missing file is not
    // looked up again on each call.
    EXPECT_EQ(m.GetGravity(), 0.0f); // not read again in the step
    m.ReloadGravity();
    EXPECT_EQ(m.GetGravity(), 500.0f);

    Write("{ broken");
    m.ReloadGravity();
    // Text that does not parse gives 0 like a missing file, not the 500 read before.
    EXPECT_EQ(m.GetGravity(), 0.0f);
}

// The game's own attributes file, as it ships.
TEST(ShippedGravityTest, TheResourcePackHoldsAGravityRate)
{
    auto& m = Game::PhysicsManager::Instance();
    m.ReloadGravity();
    EXPECT_GT(m.GetGravity(), 0.0f) << Game::PhysicsManager::AttributesPath();
    m.ReloadGravity();
}

TEST_F(PhysicsTest, WindowsAndInspectorsDraw)
{
    BodyDesc desc;
    auto object = CollisionScene::Add(desc);
    object->GetComponent<Physics>()->AddForce({1, 2}, {3, 4});
    object->Get<ObjectComponent::Collider>()->contacts.push_back({{0, 1}, object.get(), Game::CollisionPersisted});
    GameObjectManager::detailWindows.push_back(object);
    // Nothing is asserted about the drawing; the windows only have to run through a frame. The
    // lambda captures nothing, so it reaches the object through the static detailWindows list.
    TestSupport::WithImGuiFrame([] {
        Game::PhysicsManager::PhysicsWindow();
        CollisionEngine::CollisionWindow();
        GameObjectManager::ObjectManagerWindow();
        ImGui::Begin("inspectors");
        for (const auto& component : GameObjectManager::detailWindows[0]->components) {
            if (!component) continue;
            // Forces the next header open, because a collapsed one would skip the inspector's
            // contents.
            ImGui::SetNextItemOpen(true);
            component->Inspect();
        }
        ImGui::End();
    });
    // Velocity lines of moving bodies only, split on request.
    object->GetComponent<Physics>()->Velocity = {40, -8};
    auto& m = Game::PhysicsManager::Instance();
    auto lines = m.VelocityVectors();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].to, glm::vec2(10, -2));
    m.splitVelocityVectors = true;
    lines = m.VelocityVectors();
    // Switched off before the assertion, since a failing ASSERT returns at once and would leave
    // the shared flag on.
    m.splitVelocityVectors = false;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].to, glm::vec2(10, 0));
    EXPECT_EQ(lines[1].to, glm::vec2(0, -2));
}

} // namespace
