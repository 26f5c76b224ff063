// The blast every weapon ends in: where it goes off, whom it pushes and how hard, whom it hurts and
// whom it credits, whom it spares, and what is seen of it.
#include "ObjectComponent/Blast.h"

#include "ObjectComponent/HomingBullet.h"
#include "ObjectComponent/Mine.h"
#include "ObjectComponent/Rocket.h"
#include "ObjectComponent/VFX.h"
#include "System/Graphics/Sprite.h"
#include "support/GameplayScene.h"

#include <cmath>
#include <functional>

using namespace ObjectComponent;

// Sets off a rocket, a homing rocket and a mine in turn beside two floating brawlers, one of them
// the weapon's own player, and checks the push, the damage, the credit and the effect each blast
// leaves. The expected numbers come from the same designer values and curves, so retuning those
// does not break the test. Forces are read straight after the explosion; a frame then runs before
// the particles and effects are counted. Objects and archetypes are made anew after each weapon.
class BlastTest : public GameplayScene {};

TEST_F(BlastTest, EachWeaponGoesOffWhereItIsForItsPlayer)
{
    const Game::DesignerValues& v = Game::designerValues;
    // Away from the origin, where a blast without a place would go off unnoticed.
    const glm::vec2 centre(240.0f, -130.0f);
    // Both brawlers stand this far from the centre, the own player to the left and the victim
    // above, so the direction of a push tells whose it is.
    const float distance = 60.0f;
    const float rocketNear = 1.0f - distance / Rocket::kBlastRadius;
    // The homing rocket counts only half the distance: with a radius of 100, 60 units give 1 -
    // 30/100 = 0.7, where the rocket's formula would give 0.4.
    const float homingNear = 1.0f - distance * 0.5f / v.HomingExplosionRadius;
    struct Case {
        const char* name;
        const char* archetype;
        std::function<void(Game::GameObject&)> explode;
        float strength;
        float f, g; // the force and damage scales the victim takes
        bool sparesOwnPlayer;
        int effect;
        float effectSize;
    };
    const Case cases[] = {
        {"rocket", "Rocket", [](Game::GameObject& o) { o.Get<Rocket>()->Explode(); }, Rocket::kBlastStrength,
         v.RocketDistanceForceScale.Evaluate(rocketNear), v.RocketDistanceDamageScale.Evaluate(rocketNear), false,
         Game::EFFECT_ROCKET_EXPLOSION, 300.0f},
        {"homing rocket", "HomingBullet", [](Game::GameObject& o) { o.Get<HomingBullet>()->Explode(); }, v.HomingExplosionForce,
         3.0f * v.RocketDistanceForceScale.Evaluate(homingNear), 3.0f * v.RocketDistanceDamageScale.Evaluate(homingNear), false,
         Game::EFFECT_HOMING_EXPLOSION, 2.0f * v.HomingExplosionRadius},
        {"mine", "Mine", [](Game::GameObject& o) { o.Get<Mine>()->Explode(); }, v.MineExplosionForce, v.MineExplosionForce, v.MineDamage,
         true, Game::EFFECT_MINE_EXPLOSION, Mine::kEffectSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        particles.clear();
        auto own = Floating(1, centre - glm::vec2(distance, 0.0f));
        auto victim = Floating(2, centre + glm::vec2(0.0f, distance));
        auto weapon = GameObjectManager::CreateFromArchetype(c.archetype, centre, 1, 0);
        // Forces left from the setup would spoil the count of exactly one push below.
        for (auto* o : {own.get(), victim.get()}) o->Get<Physics>()->forces.clear();
        c.explode(*weapon);
        EXPECT_TRUE(weapon->destroyFlag);

        // Straight up and away from the blast, as hard as the weapon's kind and strength make it.
        const float t = (c.f + v.RocketDamageForceScale.Evaluate(0.0f) - 1.0f) * v.BaseRocketForce;
        ASSERT_EQ(PhysicsOf(victim).forces.size(), 1u);
        const glm::vec2 push = PhysicsOf(victim).forces.front().force;
        EXPECT_NEAR(push.x, 0.0f, 1e-3f * std::fabs(push.y));
        // Strength multiplies the finished sum. For the mine, which has its force as both f and
        // strength, a force of 2, a curve value of 1 and a base of 10 give (2 + 1 - 1) * 10 * 2 =
        // 40.
        EXPECT_NEAR(push.y, t * c.strength, 1e-4f * std::fabs(t * c.strength));
        EXPECT_FLOAT_EQ(BrawlerOf(victim).damage, c.g);
        EXPECT_EQ(BrawlerOf(victim).lastAttacker, 1);
        EXPECT_FLOAT_EQ(BrawlerOf(own).damageDealt, c.g) << "credited to the weapon's player";
        EXPECT_EQ(BrawlerOf(own).damage, 0.0f);
        if (c.sparesOwnPlayer) {
            EXPECT_TRUE(PhysicsOf(own).forces.empty());
        } else {
            ASSERT_FALSE(PhysicsOf(own).forces.empty());
            EXPECT_LT(PhysicsOf(own).forces.back().force.x, 0.0f) << "its own player is blown away from it too";
        }

        Frame();
        std::size_t seen = 0;
        for (const auto& p : particles) {
            if (p.particleIndex != c.effect) continue;
            ++seen;
            EXPECT_EQ(p.position, centre);
        }
        EXPECT_EQ(seen, 1u);
        std::size_t effects = 0;
        for (const auto& o : GameObjectManager::objectList) {
            if (!o || !o->Get<VFX>()) continue;
            ++effects;
            EXPECT_EQ(glm::vec2(o->Transform()->Position), centre);
            EXPECT_EQ(o->Get<System::Graphics::Sprite>()->size, glm::vec2(c.effectSize));
        }
        // Exactly one, which holds only because the previous weapon's objects were reset.
        EXPECT_EQ(effects, 1u);
        TestSupport::ResetObjectManager();
        Game::CreateArchetypes();
    }
}
