/*
 * Exercises the object manager through its namespace-level state: the slot list, the destroy
 * queue, the free slots, the archetypes and the player list. Because that state outlives a test,
 * the fixture resets it before and after each one. The ScriptedBehavior on an object counts
 * updates and runs a hook, so a test can see what an update pass reached and act in the middle of
 * it. Removal takes two updates: one queues a flagged object, the next empties its slot for reuse.
 */
#include "Game/GameObjectManager.h"

#include "Game/GameObject.h"
#include "ObjectComponent/TransformComponent.h"
#include "debug/DebugMenuRegistry.h"
#include "support/ObjectTestSupport.h"

#include <gtest/gtest.h>

namespace {

using GameObjectManager::objectList;
using TestSupport::ScriptedBehavior;
using ObjectComponent::BehaviorType;

class GameObjectManagerTest : public ::testing::Test {
protected:
    void SetUp() override { TestSupport::ResetObjectManager(); }
    void TearDown() override { TestSupport::ResetObjectManager(); }

    // An object with a scripted behaviour, added to the manager.
    std::shared_ptr<ScriptedBehavior> Add(const std::string& name = "obj")
    {
        // Only the behaviour is returned. The object itself is owned by the manager's list, and
        // the behaviour does not keep it alive, so a test that holds the result can still watch
        // its object being destroyed.
        auto object = std::make_shared<Game::GameObject>(name);
        auto behavior = std::make_shared<ScriptedBehavior>(object);
        object->AddComponent(behavior);
        object->Init();
        GameObjectManager::AddObject(object);
        return behavior;
    }
    static std::shared_ptr<Game::GameObject> Slot(std::size_t i) { return i < objectList.size() ? objectList[i] : nullptr; }
};

TEST_F(GameObjectManagerTest, IdsAndSlotReuseOrder)
{
    std::vector<std::shared_ptr<ScriptedBehavior>> b;
    for (int i = 0; i < 7; ++i) b.push_back(Add());
    for (std::uint32_t i = 0; i < 7; ++i) EXPECT_EQ(Slot(i)->ID, i);

    // 5 is seen flagged one update before 2, so it is freed first and reused first.
    Slot(5)->destroyFlag = true;
    // The first update queues slot 5, the second frees 5 and queues 2, the third frees 2, which
    // leaves the free list as 5, 2.
    GameObjectManager::Update(0.1f);
    Slot(2)->destroyFlag = true;
    GameObjectManager::Update(0.1f);
    EXPECT_FALSE(Slot(5));
    EXPECT_TRUE(Slot(2)); // queued, still in its slot
    GameObjectManager::Update(0.1f);
    EXPECT_EQ(GameObjectManager::freeSlots, (std::vector<unsigned>{5, 2}));

    // Free slots are taken from the front, but ids are not reused: the seven objects above took 0
    // to 6, so these two get 7 and 8.
    Add("first");
    Add("second");
    EXPECT_EQ(Slot(5)->name, "first");
    EXPECT_EQ(Slot(5)->ID, 7u);
    EXPECT_EQ(Slot(2)->name, "second");
    EXPECT_EQ(Slot(2)->ID, 8u);

    // An object that already has an id keeps it; the counter advances all the same.
    auto preset = std::make_shared<Game::GameObject>("preset");
    preset->ID = 100;
    GameObjectManager::AddObject(preset);
    EXPECT_EQ(preset->ID, 100u);
    Add("after");
    // The preset object used up 9 without taking it, so this one gets 10. Both free slots are
    // filled by now, which is why it sits at the back.
    EXPECT_EQ(objectList.back()->ID, 10u);
}

// An object flagged during the update pass is queued in the same pass when the flagging object
// comes first, one frame later otherwise; it is never updated once flagged, and is destroyed at
// the update after the one that queued it.
TEST_F(GameObjectManagerTest, FlaggedDuringThePass)
{
    struct Case {
        bool flaggerFirst;
        int updateThatQueues; // 1-based
    };
    for (const Case c : {Case{true, 1}, Case{false, 2}}) {
        // SetUp runs once for the whole test, so the second case needs its own reset to start from
        // an empty list.
        TestSupport::ResetObjectManager();
        auto low = Add("low");
        auto high = Add("high");
        auto flagger = c.flaggerFirst ? low : high;
        auto target = c.flaggerFirst ? high : low;
        // Held weakly, since a strong reference here would keep the target alive and the expiry
        // check below would fail.
        std::weak_ptr<Game::GameObject> targetObject = target->GetOwner();
        flagger->action = [&](Game::GameObject&) {
            if (auto t = targetObject.lock()) t->destroyFlag = true;
        };
        const int updatesBefore = target->updates;
        int update = 0;
        // With the flagger in slot 0, the first pass flags the target before reaching it: it is
        // queued at update 1 with no update of its own. With the target in slot 0, it is updated
        // once, flagged afterwards, and queued at update 2. The assert ends the loop if nothing is
        // ever queued.
        while (GameObjectManager::destroyQueue.empty()) {
            GameObjectManager::Update(0.1f);
            ++update;
            ASSERT_LE(update, 3);
        }
        EXPECT_EQ(update, c.updateThatQueues) << "flagger first: " << c.flaggerFirst;
        EXPECT_EQ(target->updates, updatesBefore + (c.flaggerFirst ? 0 : 1));
        EXPECT_TRUE(targetObject.lock()); // inert but alive
        GameObjectManager::Update(0.1f);
        EXPECT_EQ(target->updates, updatesBefore + (c.flaggerFirst ? 0 : 1));
        // The action refers to a local of this iteration while its object stays in the manager, so
        // it is cleared before that local goes away.
        flagger->action = nullptr;
        target.reset();
        EXPECT_TRUE(targetObject.expired()) << "flagger first: " << c.flaggerFirst;
        EXPECT_EQ(GameObjectManager::freeSlots.size(), 1u);
    }
}

// Objects made during the pass are updated in the same pass, even when making them moves the list.
TEST_F(GameObjectManagerTest, ObjectsCreatedDuringThePassAreReached)
{
    auto proto = std::make_shared<Game::GameObject>("proto");
    proto->AddComponent(std::make_shared<ScriptedBehavior>(proto));
    GameObjectManager::AddArchetype("Spawned", proto);

    auto spawner = Add("spawner");
    objectList.shrink_to_fit(); // the next append reallocates
    bool done = false;
    spawner->action = [&](Game::GameObject&) {
        for (int i = 0; i < 3 && !done; ++i) GameObjectManager::CreateFromArchetype("Spawned", {0, 0}, 0, 0);
        done = true;
    };
    GameObjectManager::Update(0.1f);
    ASSERT_EQ(objectList.size(), 4u);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(objectList[i]->GetComponent<ScriptedBehavior>()->updates, 1) << i;
}

TEST_F(GameObjectManagerTest, CreateFromArchetype)
{
    auto journal = std::make_shared<std::vector<std::string>>();
    auto proto = std::make_shared<Game::GameObject>("Prototype Name");
    // Creation takes only x and y, so the 7 is there to show that z comes from the prototype.
    proto->GetComponent<ObjectComponent::TransformComponent>()->Position = {1, 2, 7};
    proto->AddComponent(std::make_shared<ScriptedBehavior>(proto, BehaviorType::Brawler, 0));
    auto uncopyable = std::make_shared<TestSupport::RecordingComponent>(ObjectComponent::ComponentType::Text, journal, proto);
    uncopyable->cloneToNothing = true;
    proto->AddComponent(uncopyable);
    GameObjectManager::AddArchetype("Brawler", proto);

    EXPECT_EQ(GameObjectManager::CreateFromArchetype("Nope", {0, 0}, 0, 0), nullptr);
    EXPECT_TRUE(objectList.empty());

    auto made = GameObjectManager::CreateFromArchetype("Brawler", {30, -40}, 3, 2);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, "Brawler");
    EXPECT_EQ(made->ID, 0u);
    ASSERT_EQ(objectList.size(), 1u);
    EXPECT_EQ(objectList[0], made);
    auto t = made->GetComponent<ObjectComponent::TransformComponent>();
    EXPECT_EQ(t->Position, glm::vec3(30, -40, 7));
    EXPECT_TRUE(t->dirty);
    EXPECT_NE(t, proto->components[1]);
    EXPECT_EQ(t->GetOwner(), made);
    EXPECT_FALSE(made->components[4]); // the component that clones to nothing is left out

    auto behavior = made->GetComponent<ScriptedBehavior>();
    ASSERT_TRUE(behavior);
    EXPECT_EQ(behavior->GetOwner(), made);
    EXPECT_EQ(behavior->playerID, 3);
    EXPECT_EQ(behavior->ultimate, 2);
    EXPECT_EQ(behavior->inits, 1);
    // The prototype is untouched.
    EXPECT_EQ(proto->GetComponent<ScriptedBehavior>()->playerID, 0);
    EXPECT_EQ(proto->GetComponent<ObjectComponent::TransformComponent>()->Position, glm::vec3(1, 2, 7));
    EXPECT_EQ(proto->ID, Game::GameObject::kNoID);
}

TEST_F(GameObjectManagerTest, GetPlayerSkipsObjectsWithoutBehaviour)
{
    auto a = Add("a");
    a->playerID = 2;
    auto b = Add("b");
    b->playerID = 2;
    GameObjectManager::playerList = {a->GetOwner(), b->GetOwner()};
    EXPECT_EQ(GameObjectManager::GetPlayer(2), a->GetOwner());
    a->GetOwner()->Destroy(); // deleted from the window: its behaviour is gone
    // The destroyed object is still in playerList but has lost its components, so the lookup must
    // pass over a missing behaviour rather than read it.
    EXPECT_EQ(GameObjectManager::GetPlayer(2), b->GetOwner());
    EXPECT_EQ(GameObjectManager::GetPlayer(4), nullptr);
}

TEST_F(GameObjectManagerTest, DestroyAllAfterQueueingLeavesNothingBehind)
{
    auto doomed = Add("doomed");
    doomed->GetOwner()->destroyFlag = true;
    GameObjectManager::Update(0.1f);
    ASSERT_EQ(GameObjectManager::destroyQueue.size(), 1u);
    GameObjectManager::DestroyAllObjects();
    EXPECT_TRUE(objectList.empty());
    EXPECT_TRUE(GameObjectManager::destroyQueue.empty());
    // The new object takes slot 0, where the doomed one was. An entry left in the queue could
    // empty that slot, so two updates are run to cover both the queueing and the destroying step.
    auto fresh = Add("fresh");
    GameObjectManager::Update(0.1f);
    GameObjectManager::Update(0.1f);
    ASSERT_EQ(objectList.size(), 1u);
    EXPECT_EQ(objectList[0], fresh->GetOwner());
    EXPECT_EQ(fresh->updates, 2);
    EXPECT_TRUE(GameObjectManager::freeSlots.empty());
}

// Run under LeakSanitizer: a cycle between objects and components would show here.
TEST_F(GameObjectManagerTest, ManyCreateDestroyCyclesReleaseEverything)
{
    auto proto = std::make_shared<Game::GameObject>("proto");
    proto->AddComponent(std::make_shared<ScriptedBehavior>(proto));
    GameObjectManager::AddArchetype("Thing", proto);
    std::weak_ptr<Game::GameObject> last;
    for (int i = 0; i < 10000; ++i) {
        auto made = GameObjectManager::CreateFromArchetype("Thing", {0, 0}, 0, 0);
        made->destroyFlag = true;
        last = made;
        // The local is a strong reference and has to go before the updates, or the object would
        // outlive its slot.
        made.reset();
        GameObjectManager::Update(0.0f);
        GameObjectManager::Update(0.0f);
        ASSERT_TRUE(last.expired()) << i;
    }
    // Every cycle reuses slot 0, so the list stays at one entry while the ids run from 0 to 9999.
    EXPECT_EQ(objectList.size(), 1u);
    EXPECT_EQ(GameObjectManager::idCounter, 10000);
}

TEST_F(GameObjectManagerTest, WindowListsObjectsAndShowsInspectors)
{
    DebugMenuRegistry::ResetForTests();
    GameObjectManager::Init();
    const auto names = DebugMenuRegistry::Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "Object Manager"), names.end());
    EXPECT_GE(objectList.capacity(), GameObjectManager::kReservedObjects);

    auto journal = std::make_shared<std::vector<std::string>>();
    auto shown = Add("shown");
    GameObjectManager::AddArchetype("Proto", std::make_shared<Game::GameObject>("Proto"));
    GameObjectManager::detailWindows.push_back(shown->GetOwner());
    TestSupport::WithImGuiFrame([] { GameObjectManager::ObjectManagerWindow(); });
    EXPECT_EQ(GameObjectManager::detailWindows.size(), 1u);

    GameObjectManager::Shutdown();
    EXPECT_TRUE(GameObjectManager::archetypeList.empty());
    EXPECT_TRUE(GameObjectManager::detailWindows.empty());
    // Init registered a menu entry outside the manager's own state, so it is removed here for the
    // tests that follow.
    DebugMenuRegistry::ResetForTests();
}

} // namespace
