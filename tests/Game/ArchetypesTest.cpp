// The prototypes gameplay clones, and what the object manager's "Create" makes of each.
#include "Game/Archetypes.h"

#include "ObjectComponent/BrawlerAbility.h"
#include "ObjectComponent/Collider.h"
#include "ObjectComponent/HomingBullet.h"
#include "ObjectComponent/Mine.h"
#include "ObjectComponent/PlayerController.h"
#include "ObjectComponent/Rocket.h"
#include "ObjectComponent/SpineComponent.h"
#include "ObjectComponent/VFX.h"
#include "System/Graphics/Sprite.h"
#include "support/GameplayScene.h"

#include <algorithm>
#include <optional>

using namespace ObjectComponent;

class ArchetypesTest : public GameplayScene {};

// "Create" in the object-manager window clones with player 0 and no ultimate, at the origin.
TEST_F(ArchetypesTest, EveryPrototypeMadeFromTheWindowRunsOnItsOwn)
{
    // The names are copied out first because the loop body resets the manager and makes the
    // prototypes again, so iterators into archetypeList would not be sure to outlast one round.
    std::vector<std::string> names;
    for (const auto& [name, prototype] : GameObjectManager::archetypeList) names.push_back(name);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        auto object = GameObjectManager::CreateFromArchetype(name, glm::vec2(0.0f), 0, 0);
        ASSERT_TRUE(object);
        // The cast drops any fraction of a step, so the five spare frames carry the run past the
        // rocket's lifetime. A lifetime of 1.1 with a step of 0.25 would give 4 + 5 = 9 frames.
        // The other prototypes run just as long.
        const int frames = static_cast<int>(Rocket::kLifetime / kStep) + 5;
        Frames(frames);
        if (name == "Rocket") {
            EXPECT_TRUE(object->destroyFlag) << "exploded after its lifetime";
            // Exactly one: the spare frames would also show a rocket that went on exploding after
            // its end.
            EXPECT_EQ(CountParticles(Game::EFFECT_ROCKET_EXPLOSION), 1u);
            ASSERT_FALSE(particles.empty());
        }
        if (name == "VFX") EXPECT_TRUE(object->destroyFlag) << "an effect that never played goes";
        if (name == "Brawler") {
            EXPECT_FALSE(object->destroyFlag);
            // It starts at y = 0 and falling lowers y, so passing -100 shows that gravity acts and
            // nothing in the scene catches it.
            EXPECT_LT(object->Transform()->Position.y, -100.0f) << "falls";
            EXPECT_EQ(object->name, "Brawler") << "player 0 keeps its name and joins no list";
            EXPECT_TRUE(GameObjectManager::playerList.empty());
        }
        // Each name starts from a fresh manager, so objects left by the last one cannot touch the
        // next. The prototypes have to be made after the reset for the next CreateFromArchetype to
        // find its name, and the particles are emptied so that the explosion count starts from
        // zero.
        TestSupport::ResetObjectManager();
        Game::CreateArchetypes();
        particles.clear();
    }
    // With an empty list the loop would check nothing and still pass. The exact number is held by
    // the table test below.
    EXPECT_GE(names.size(), 3u);
}

TEST_F(ArchetypesTest, PrototypesMatchTheTable)
{
    using ObjectComponent::ComponentType;
    struct Sprite {
        const char* texture;
        glm::vec2 size;
        int layer;
        float zOffset;
    };
    struct Body {
        bool isStatic, gravity;
    };
    struct Box {
        glm::vec2 size;
        Game::CollisionGroup group;
    };
    struct Row {
        // The key finds the prototype in archetypeList while the name is what the object itself
        // carries; they differ for "beam", whose object is called "beam ultimate".
        const char* key;
        const char* name;
        std::vector<ComponentType> slots; // besides the transform
        glm::vec3 scale;
        // An empty optional only skips the field checks. That the component is absent is proved by
        // `slots`: Reticle has no box here, and a collider on it would fail the slot loop.
        std::optional<Sprite> sprite;
        std::optional<Body> body;
        std::optional<Box> box;
        std::optional<BehaviorType> behavior;
    };
    // Size can sit in the sprite or in the transform: the beam's sprite is 1 by 1 and its scale of
    // 800 by 150 gives the extent, while the Mine has a 64 by 64 sprite at scale 1.
    const Row table[] = {
        {"Reticle", "Reticle", {ComponentType::Sprite}, {200, 200, 1}, Sprite{"reticle", {200, 200}, 3, 0.5f}, {}, {}, {}},
        {"Brawler", "Brawler",
         {ComponentType::Spine, ComponentType::PlayerController, ComponentType::Behavior, ComponentType::Physics, ComponentType::Collider},
         {2, 2, 1}, {}, Body{false, true}, Box{{64, 64}, Game::CollisionGroup_Brawler}, BehaviorType::Brawler},
        {"Rocket", "Rocket", {ComponentType::Sprite, ComponentType::Behavior, ComponentType::Physics, ComponentType::Collider}, {2, 2, 1},
         Sprite{"white", {16, 16}, 2, 0.0f}, Body{false, false}, Box{{16, 16}, Game::CollisionGroup_Rocket}, BehaviorType::Rocket},
        {"HomingBullet", "HomingBullet", {ComponentType::Behavior, ComponentType::Physics, ComponentType::Collider}, {1, 1, 1}, {},
         Body{false, false}, Box{{200, 200}, Game::CollisionGroup_Homing}, BehaviorType::HomingBullet},
        {"beam", "beam ultimate", {ComponentType::Sprite, ComponentType::Physics}, {800, 150, 1}, Sprite{"laser", {1, 1}, 0, 0.0f},
         Body{true, false}, {}, {}},
        {"Generic Box", "Generic Box", {ComponentType::Sprite, ComponentType::Physics, ComponentType::Collider}, {1, 1, 1},
         Sprite{"white", {16, 16}, 2, 0.0f}, Body{true, true}, Box{{16, 16}, Game::CollisionGroup_Knockback}, {}},
        {"Mine", "Mine", {ComponentType::Sprite, ComponentType::Behavior, ComponentType::Physics, ComponentType::Collider}, {1, 1, 1},
         Sprite{"mine backplate", {64, 64}, 2, 0.0f}, Body{false, false}, Box{{64, 64}, Game::CollisionGroup_Mine}, BehaviorType::Mine},
        {"VFX", "VFX", {ComponentType::Behavior}, {1, 1, 1}, {}, {}, {}, BehaviorType::VFX},
    };
    // Together with the lookup of each distinct key below, equal counts mean the list and the
    // table hold the same keys. A new prototype fails here until it gets a row.
    EXPECT_EQ(GameObjectManager::archetypeList.size(), std::size(table));
    for (const Row& row : table) {
        SCOPED_TRACE(row.key);
        const auto found = GameObjectManager::archetypeList.find(row.key);
        ASSERT_NE(found, GameObjectManager::archetypeList.end());
        const auto& object = found->second;
        EXPECT_EQ(object->name, row.name);
        // Checks both ways, so an extra component fails just as a missing one does. For Reticle,
        // the Transform and Sprite slots must be filled and every other slot null.
        for (std::size_t slot = 0; slot < ObjectComponent::kComponentSlots; ++slot) {
            const auto type = static_cast<ComponentType>(slot);
            const bool expected = type == ComponentType::Transform || std::count(row.slots.begin(), row.slots.end(), type) > 0;
            EXPECT_EQ(object->components[slot] != nullptr, expected) << ObjectComponent::ComponentTypeName(type);
        }
        EXPECT_EQ(object->Transform()->Scale, row.scale);
        if (row.sprite) {
            const auto* sprite = object->Get<System::Graphics::Sprite>();
            ASSERT_NE(sprite, nullptr);
            EXPECT_EQ(sprite->texture, System::ResourceManager::GetTexture(row.sprite->texture));
            EXPECT_EQ(sprite->mesh, System::ResourceManager::GetMesh("regtangle"));
            EXPECT_EQ(sprite->size, row.sprite->size);
            EXPECT_EQ(sprite->layer, row.sprite->layer);
            EXPECT_EQ(sprite->zOffset, row.sprite->zOffset);
            EXPECT_EQ(sprite->Color, glm::vec4(1.0f));
        }
        if (row.body) {
            const auto* physics = object->Get<Physics>();
            EXPECT_EQ(physics->StaticState, row.body->isStatic);
            EXPECT_EQ(physics->AffectedByGravity, row.body->gravity);
            EXPECT_EQ(physics->Mass, 1.0f);
            EXPECT_EQ(physics->FrictionalCoefficient, 0.0f);
            EXPECT_EQ(physics->DragCoefficient, 0.0f);
            // Swept has no column because only the Brawler sets it. The key is made a std::string
            // since comparing two char pointers would compare addresses, not text.
            EXPECT_EQ(physics->swept, std::string(row.key) == "Brawler");
        }
        if (row.box) {
            // The collider is fetched by its base type, so the cast gives null for another shape
            // as well as for no collider; the assertion stops the test before either is read.
            const auto* box = dynamic_cast<const BoxCollider*>(object->Get<Collider>());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->BoxSize, row.box->size);
            EXPECT_EQ(box->Offset, glm::vec2(0.0f));
            EXPECT_EQ(box->group, row.box->group);
        }
        if (row.behavior) {
            const auto* behavior = object->Get<Behavior>();
            EXPECT_EQ(behavior->kind, *row.behavior);
            // Prototypes carry player 0; a clone takes its number from the CreateFromArchetype
            // call, as the last test shows.
            EXPECT_EQ(behavior->playerID, 0);
        }
    }
    // The subscript would insert an empty entry for an unknown key, but the loop above has already
    // asserted that this one exists.
    const auto& brawler = GameObjectManager::archetypeList["Brawler"];
    EXPECT_EQ(brawler->Get<SpineComponent>()->offset, glm::vec2(0.0f, -32.0f));
    EXPECT_EQ(brawler->Get<SpineComponent>()->GetSpineFileName(), "character");
    EXPECT_EQ(brawler->Get<PlayerController>()->playerID, 0);

    // The beam keeps the size it was made with.
    Game::designerValues.BeamX = 10.0f;
    // Cloned after BeamX has changed, the beam must still copy its scale from the prototype, so a
    // later edit of that value does not resize it.
    auto beam = GameObjectManager::CreateFromArchetype("beam", glm::vec2(0.0f), 0, 0);
    EXPECT_EQ(beam->Transform()->Scale, glm::vec3(800.0f, 150.0f, 1.0f));
}

// A clone made for player 1 with the sniper ultimate initialises as Brawler1 carrying the sniper.
TEST_F(ArchetypesTest, BrawlerCloneCarriesItsPlayerAndUltimate)
{
    // The last two arguments are the player and the ultimate, where 4 selects the sniper. No frame
    // is run before the checks, so the name, player and ability must be set by the time the call
    // returns.
    auto object = GameObjectManager::CreateFromArchetype("Brawler", glm::vec2(0.0f), 1, 4);
    EXPECT_EQ(object->name, "Brawler1");
    auto& b = *object->Get<Brawler>();
    EXPECT_EQ(b.playerID, 1);
    // The cast gives null when the ability state is of another class, so this checks which
    // ultimate was installed and not merely that one is there.
    EXPECT_NE(dynamic_cast<ObjectComponent::BrawlerStateAbilitySniper*>(b.GetState(ObjectComponent::BRAWLER_ABILITY)), nullptr);
}
