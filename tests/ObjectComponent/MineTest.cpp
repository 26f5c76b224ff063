// Mines: the slide and the stop, the blinking light, what sets them off and whom their blast spares.
#include "ObjectComponent/Mine.h"

#include "ObjectComponent/HomingBullet.h"
#include "ObjectComponent/Pickup.h"
#include "ObjectComponent/Rocket.h"
#include "System/Graphics/Sprite.h"
#include "support/GameplayScene.h"

#include <glm/geometric.hpp>

using namespace ObjectComponent;

// Checks mines through direct calls to Update and Explode, with whole frames added where
// particles, effects or removal have to show. Lay creates the mine for a given player, and that
// owner decides the light's colour, which contacts count and whom the blast spares. Contacts and
// forces are written or cleared by hand, so that each check sees the result of a single step. The
// last test renders resting mines in both phases of their blink.
class MineTest : public GameplayScene {
protected:
    std::shared_ptr<Game::GameObject> Lay(int player, glm::vec2 at)
    {
        return GameObjectManager::CreateFromArchetype("Mine", at, player, 0);
    }
};

TEST_F(MineTest, SlidesOffAndStopsDeadWhenItsSpeedTurns)
{
    auto object = Lay(2, {0.0f, 0.0f});
    Mine& mine = *object->Get<Mine>();
    Physics& physics = PhysicsOf(object);
    const float speed = glm::length(physics.Velocity);
    EXPECT_GE(speed, Game::designerValues.VelocityRange.x);
    EXPECT_LE(speed, Game::designerValues.VelocityRange.y);
    // Dividing by the speed gives a unit vector, so a dot product of 1 means the mine slides
    // exactly along its stored direction.
    EXPECT_NEAR(glm::dot(physics.Velocity / speed, mine.direction), 1.0f, 1e-5f);
    EXPECT_EQ(mine.light->Color, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f)) << "player 2's colour";

    int updates = 0;
    // The limit keeps a mine that never stops from hanging the test; the check after the loop then
    // reports it.
    while (mine.moving && updates < 600) {
        // Sampled before Update, because the mine decides by the velocity it finds on entry: still
        // moving along its direction means brake, otherwise stop dead.
        const bool along = glm::dot(physics.Velocity, mine.direction) > 0.0f;
        physics.forces.clear();
        mine.Update(kStep);
        ++updates;
        if (along) {
            ASSERT_EQ(physics.forces.size(), 1u);
            EXPECT_EQ(physics.forces[0].force, -mine.deceleration * mine.direction);
            // Applies the braking force to the velocity. Without this step the speed would never
            // turn and the loop would run to its limit.
            physics.Update(kStep);
        } else {
            EXPECT_TRUE(physics.forces.empty()) << "stopped in the update that saw it turn";
            EXPECT_EQ(physics.Velocity, glm::vec2(0.0f));
        }
    }
    EXPECT_FALSE(mine.moving);
    physics.forces.clear();
    mine.Update(kStep);
    EXPECT_TRUE(physics.forces.empty()) << "no braking once at rest";
}

TEST_F(MineTest, LightIsOffForASecondThenBlinksEveryHalfSecond)
{
    auto object = Lay(1, {0.0f, 0.0f});
    Mine& mine = *object->Get<Mine>();
    const auto* off = System::ResourceManager::GetTexture("mine light off");
    const auto* on = System::ResourceManager::GetTexture("mine light on");
    ASSERT_NE(off, on);
    const struct {
        float at;
        bool lit;
    } steps[] = {{0.25f, false}, {0.5f, false}, {0.75f, false}, {1.0f, true}, {1.25f, true}, {1.5f, false}, {2.0f, true}};
    // The table holds absolute times while Update takes a step, so the difference is passed: from
    // 1.5 to 2.0 it is 0.5. These times are exact in binary, so the switches at 1.0, 1.5 and 2.0
    // are met without rounding error.
    float now = 0.0f;
    for (const auto& s : steps) {
        // Drops the previous step's sprite, so that the count of 1 below covers this update alone.
        Renderer::ClearLists();
        mine.Update(s.at - now);
        now = s.at;
        EXPECT_EQ(mine.light->texture, s.lit ? on : off) << s.at;
        EXPECT_EQ(mine.light->blendMode, s.lit ? System::Graphics::BM_Multiply : System::Graphics::BM_Normal) << s.at;
        // Submitted every update, in front of the backplate, where the mine is.
        ASSERT_EQ(Renderer::spriteList.size() + Renderer::blendedSpriteList.size(), 1u) << s.at;
        // The lit light uses multiply blending and is therefore expected in the blended list; the
        // dark one goes to the plain list.
        const auto& drawn = s.lit ? Renderer::blendedSpriteList.back() : Renderer::spriteList.back();
        EXPECT_FLOAT_EQ(drawn.zOffset, object->Get<System::Graphics::Sprite>()->zOffset + 0.1f);
        EXPECT_EQ(drawn.offsetPos, glm::vec2(object->Transform()->Position));
    }
}

TEST_F(MineTest, OnlyAnotherPlayersRocketOrBrawlerSetsItOff)
{
    // The candidates are spread far from the origin, where the mine is laid, so the contact
    // written by hand is the one that counts.
    auto ownBrawler = SpawnBrawler(2, {-900.0f, 0.0f});
    auto otherBrawler = SpawnBrawler(1, {900.0f, 0.0f});
    auto ownRocket = GameObjectManager::CreateFromArchetype("Rocket", {0.0f, 900.0f}, 2, 0);
    auto otherRocket = GameObjectManager::CreateFromArchetype("Rocket", {0.0f, 950.0f}, 1, 0);
    auto homing = GameObjectManager::CreateFromArchetype("HomingBullet", {0.0f, -900.0f}, 1, 0);
    auto otherMine = Lay(1, {500.0f, 500.0f});
    auto floor = Box({-500.0f, -500.0f}, {64.0f, 64.0f});
    BrawlerOf(ownBrawler).DropPickupOrb();
    std::shared_ptr<Game::GameObject> orb;
    for (const auto& o : GameObjectManager::objectList)
        if (o && o->Get<Pickup>()) orb = o;
    ASSERT_TRUE(orb);
    const struct {
        const char* name;
        std::shared_ptr<Game::GameObject> other;
        bool explodes;
    } cases[] = {{"another's rocket", otherRocket, true}, {"another's brawler", otherBrawler, true}, {"own rocket", ownRocket, false},
                 {"own brawler", ownBrawler, false},       {"homing rocket", homing, false},         {"orb", orb, false},
                 {"another mine", otherMine, false},       {"floor", floor, false}};
    // Ownership alone is not enough: the homing rocket, the mine and the floor are not player 2's,
    // yet they leave the mine alone. The kind of object matters too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        particles.clear();
        auto object = Lay(2, {0.0f, 0.0f});
        object->Get<Collider>()->contacts = {{glm::vec2(1.0f, 0.0f), c.other.get(), Game::CollisionStarted}};
        object->Get<Mine>()->Update(kStep);
        EXPECT_EQ(object->destroyFlag, c.explodes);
        Frame();
        EXPECT_EQ(CountParticles(Game::EFFECT_MINE_EXPLOSION), c.explodes ? 1u : 0u);
        object->destroyFlag = true;
        Frames(2);
    }
}

TEST_F(MineTest, BlastSparesItsOwnPlayer)
{
    auto own = SpawnBrawler(2, {100.0f, 0.0f});
    auto other = SpawnBrawler(1, {-100.0f, 0.0f});
    auto ownRocket = GameObjectManager::CreateFromArchetype("Rocket", {0.0f, 100.0f}, 2, 0);
    // Removes forces left over from spawning, so whatever is found afterwards came from the blast.
    for (auto* o : {own.get(), other.get(), ownRocket.get()}) o->Get<Physics>()->forces.clear();
    auto object = Lay(2, {0.0f, 0.0f});
    object->Get<Mine>()->Explode();
    EXPECT_TRUE(PhysicsOf(own).forces.empty());
    EXPECT_EQ(BrawlerOf(own).damage, 0.0f);
    ASSERT_FALSE(PhysicsOf(other).forces.empty());
    // The victim stands at x = -100 and the blast is at the origin, so a push outwards has a
    // negative x.
    EXPECT_LT(PhysicsOf(other).forces.back().force.x, 0.0f);
    // The full damage is expected at 100 units, with no reduction for distance.
    EXPECT_EQ(BrawlerOf(other).damage, Game::designerValues.MineDamage);
    EXPECT_EQ(BrawlerOf(other).lastAttacker, 2);
    Frame();
    std::size_t effects = 0;
    for (const auto& o : GameObjectManager::objectList)
        if (o && !o->destroyFlag && o->name == "VFX") {
            ++effects;
            EXPECT_EQ(o->Get<System::Graphics::Sprite>()->size, glm::vec2(Mine::kEffectSize));
        }
    EXPECT_EQ(effects, 1u);

    // A rocket's blast moves no mine.
    auto resting = Lay(1, {0.0f, 0.0f});
    PhysicsOf(resting).forces.clear();
    auto rocket = GameObjectManager::CreateFromArchetype("Rocket", {20.0f, 0.0f}, 2, 0);
    rocket->Get<Rocket>()->Explode();
    // A zero force may be recorded, so the values are checked rather than the list being empty.
    for (const auto& f : PhysicsOf(resting).forces) EXPECT_EQ(f.force, glm::vec2(0.0f));
}

// Three players' mines at rest, their lights blinking, drawn from the frame in which they are lit.
TEST_F(MineTest, BlinkingMinesPicture)
{
    // With both ends of the range at 0 the mines start without speed and stay in a row at x =
    // -120, 0 and 120.
    Game::designerValues.VelocityRange = glm::vec2(0.0f, 0.0f);
    for (int player = 1; player <= 3; ++player) Lay(player, {(player - 2) * 120.0f, 0.0f});
    Frames(61); // lit from 1 s on
    TestSupport::SceneTarget target(640, 360);
    const auto pixels = Picture(target, {0.0f, 0.0f}, 0.5f, "mines-lit");
    int lit = 0;
    // Pixels are four bytes each. The first three are summed and the fourth is left out, so a
    // pixel counts as lit above 200 in total.
    for (std::size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 200;
    EXPECT_GT(lit, 300);
    // Another half second carries the lights past 1.5 s, into their dark phase.
    Frames(30);
    Picture(target, {0.0f, 0.0f}, 0.5f, "mines-dark");
}
