/*
 * Checks how a game object drives and owns the components in its ten slots. The constructor fills
 * slot 1 with a transform; the other slots get components that write each call into a shared
 * journal, which the tests compare with the expected order. Objects own their components, while a
 * component refers back without owning, so the tests watch what expires on either side. Logging of
 * missing requirements and the transform's matrix are covered too.
 */
#include "Game/GameObject.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Log.h"
#include "System/Time.h"
#include "support/ObjectTestSupport.h"

#include <gtest/gtest.h>

namespace {

using ObjectComponent::ComponentType;
using Journal = std::vector<std::string>;

// One recording component in every slot but the transform's.
struct FullObject {
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::shared_ptr<Game::GameObject> object = std::make_shared<Game::GameObject>("full");

    FullObject()
    {
        for (int t = 0; t < 10; ++t) {
            // The constructor already put the transform in slot 1, and a component added there
            // would replace it.
            if (t == 1) continue;
            object->AddComponent(std::make_shared<TestSupport::RecordingComponent>(static_cast<ComponentType>(t), journal, object), false);
        }
    }
    Journal Take()
    {
        // Empties the journal as it reads it, so that each check sees only the calls made since
        // the last one.
        Journal out = *journal;
        journal->clear();
        return out;
    }
};

TEST(GameObjectTest, NewObjectCarriesDefaultTransformAndNoID)
{
    auto object = std::make_shared<Game::GameObject>();
    EXPECT_EQ(object->name, "unnamed");
    EXPECT_EQ(object->ID, 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<int>(object->ID), -1);
    EXPECT_FALSE(object->destroyFlag);
    auto t = object->GetComponent<ObjectComponent::TransformComponent>();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Position, glm::vec3(0, 0, 0));
    EXPECT_EQ(t->Scale, glm::vec3(1, 1, 1));
    EXPECT_EQ(t->Rotation, 0.0f);
    EXPECT_EQ(t->model, glm::mat4(1.0f));
    EXPECT_FALSE(t->dirty);
    // The transform made in the constructor knows its owner once the object is shared.
    EXPECT_EQ(t->GetOwner(), object);
    for (int s = 0; s < 10; ++s) EXPECT_EQ(static_cast<bool>(object->components[s]), s == 1) << s;
}

TEST(GameObjectTest, LifecycleCallsReachTheirSlotsInOrder)
{
    FullObject f;
    // Differs from the 0.5 passed to Update, so the lastDt check can tell that FixedUpdate hands
    // out this step and not the frame time.
    Time::incrementDt = 1.0f / 60.0f;

    f.object->Init();
    EXPECT_EQ(f.Take(), (Journal{"Init 0", "Init 2", "Init 3", "Init 4", "Init 5", "Init 6", "Init 7", "Init 8", "Init 9"}));

    f.object->Update(0.5f);
    // Update stops at slot 7; slots 8 and 9 are left to FixedUpdate. Slot 1 is missing from these
    // lists because the transform keeps no journal.
    EXPECT_EQ(f.Take(), (Journal{"Update 0", "Update 2", "Update 3", "Update 4", "Update 5", "Update 6", "Update 7"}));

    f.object->FixedUpdate();
    EXPECT_EQ(f.Take(), (Journal{"Update 8", "Update 9"}));
    EXPECT_EQ(f.object->GetComponent<TestSupport::RecordingComponent>(ComponentType::Physics)->lastDt, Time::incrementDt);

    // The behaviour shuts down first; a second destroy finds nothing.
    f.object->Destroy();
    EXPECT_EQ(f.Take(), (Journal{"Shutdown 7", "Shutdown 0", "Shutdown 2", "Shutdown 3", "Shutdown 4", "Shutdown 5", "Shutdown 6",
                                 "Shutdown 8", "Shutdown 9"}));
    EXPECT_TRUE(f.object->destroyFlag);
    f.object->Destroy();
    EXPECT_TRUE(f.Take().empty());
}

TEST(GameObjectTest, ReplacingAComponentDoesNotShutItDown)
{
    FullObject f;
    // Keeps the replaced component alive, so that its owner can be checked after the object is
    // gone.
    auto first = f.object->components[4];
    f.object->AddComponent(std::make_shared<TestSupport::RecordingComponent>(ComponentType::Text, f.journal, f.object));
    EXPECT_NE(f.object->components[4], first);
    EXPECT_TRUE(f.Take().empty());
    // The replaced component no longer claims the object once its owner is gone.
    f.object.reset();
    EXPECT_EQ(first->GetOwner(), nullptr);
}

TEST(GameObjectTest, MissingRequiredComponentsAreLoggedByName)
{
    struct NeedsTransformAndPhysics : TestSupport::RecordingComponent {
        using RecordingComponent::RecordingComponent;
    };
    std::string console;
    Log::ResetForTests();
    Log::SetConsoleSink([&](std::string_view line) { console += line; });
    Log::Start();
    auto object = std::make_shared<Game::GameObject>();
    auto collider = std::make_shared<NeedsTransformAndPhysics>(ComponentType::Collider, std::make_shared<Journal>(), object);
    // The transform is there from construction, so only Physics is missing and only Physics may be
    // named in the log.
    collider->requiredTypes = {ComponentType::Transform, ComponentType::Physics};
    object->AddComponent(collider, true);
    Log::Stop();
    Log::SetConsoleSink(nullptr);
    Log::ResetForTests();

    EXPECT_EQ(object->components[9], collider); // installed all the same
    EXPECT_NE(console.find("ERROR: required component not found! ComponentType ID: Collider (missing: Physics)"), std::string::npos)
        << console;
    EXPECT_EQ(console.find("missing: Transform"), std::string::npos);
}

TEST(GameObjectTest, ObjectsAndComponentsDoNotKeepEachOtherAlive)
{
    std::weak_ptr<Game::GameObject> watch;
    std::shared_ptr<ObjectComponent::Component> kept;
    // The count covers objects made elsewhere too, so it is compared with a starting value rather
    // than with zero.
    const std::size_t liveBefore = Game::GameObject::LiveCount();
    {
        auto object = std::make_shared<Game::GameObject>("lonely");
        EXPECT_EQ(Game::GameObject::LiveCount(), liveBefore + 1); // the soak's count of objects
        object->AddComponent(std::make_shared<TestSupport::ScriptedBehavior>(object));
        // The component is kept past the object's scope: if it owned its object, the two would
        // hold each other and the weak pointer would never expire.
        kept = object->components[7];
        watch = object;
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(Game::GameObject::LiveCount(), liveBefore);
    EXPECT_EQ(kept->GetOwner(), nullptr);
    EXPECT_EQ(kept->OwnerObject(), nullptr);
}

TEST(TransformComponentTest, ModelMatrixAndClone)
{
    auto object = std::make_shared<Game::GameObject>();
    auto t = object->GetComponent<ObjectComponent::TransformComponent>();
    t->Position = {10, 0, 0};
    t->Scale = {2, 2, 1};
    // Writing Position and Scale directly does not set the flag, so the test sets it by hand.
    t->dirty = true;
    t->UpdateModelMatrix();
    // Scale is applied after the translation, so the offset is scaled too: 10 * 2 = 20.
    EXPECT_EQ(t->model[3], glm::vec4(20, 0, 0, 1));
    EXPECT_FALSE(t->dirty);

    auto other = std::make_shared<Game::GameObject>();
    auto copy = std::dynamic_pointer_cast<ObjectComponent::TransformComponent>(t->Clone(other));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetOwner(), other);
    EXPECT_EQ(copy->model, t->model);
    EXPECT_EQ(copy->Scale, t->Scale);
    copy->Position.x = 5;
    EXPECT_EQ(t->Position.x, 10); // a copy, not a share
}

} // namespace
