// The prototypes gameplay clones, and what the object manager's "Create" makes of each.
#include "Game/Archetypes.h"

#include "ObjectComponent/Rocket.h"
#include "support/GameplayScene.h"

using namespace ObjectComponent;

class ArchetypesTest : public GameplayScene {};

// "Create" in the object-manager window clones with player 0 and no ultimate, at the origin.
TEST_F(ArchetypesTest, EveryPrototypeMadeFromTheWindowRunsOnItsOwn)
{
    std::vector<std::string> names;
    for (const auto& [name, prototype] : GameObjectManager::archetypeList) names.push_back(name);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        auto object = GameObjectManager::CreateFromArchetype(name, glm::vec2(0.0f), 0, 0);
        ASSERT_TRUE(object);
        const int frames = static_cast<int>(Rocket::kLifetime / kStep) + 5;
        Frames(frames);
        if (name == "Rocket") {
            EXPECT_TRUE(object->destroyFlag) << "exploded after its lifetime";
            EXPECT_EQ(CountParticles(Game::EFFECT_ROCKET_EXPLOSION), 1u);
            ASSERT_FALSE(particles.empty());
        }
        if (name == "VFX") EXPECT_TRUE(object->destroyFlag) << "an effect that never played goes";
        if (name == "Brawler") {
            EXPECT_FALSE(object->destroyFlag);
            EXPECT_LT(object->Transform()->Position.y, -100.0f) << "falls";
            EXPECT_EQ(object->name, "Brawler") << "player 0 keeps its name and joins no list";
            EXPECT_TRUE(GameObjectManager::playerList.empty());
        }
        TestSupport::ResetObjectManager();
        Game::CreateArchetypes();
        particles.clear();
    }
    EXPECT_GE(names.size(), 3u);
}
