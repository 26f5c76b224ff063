// Orbs: protected for half a second, collected from their box by the first living brawler in the
// player list, gone after thirty seconds.
#include "ObjectComponent/Pickup.h"

#include "ObjectComponent/Collider.h"
#include "System/Graphics/Sprite.h"
#include "support/GameplayScene.h"

using namespace ObjectComponent;

// Tests orbs by setting their timer just short of a limit and calling Update, instead of waiting
// out the time. Orb gets one through a brawler's own drop, then places it at an exact spot and
// stops it, so the distance to a collector is known. Collection shows in two places that must
// agree: the orb's destroy flag and the collector's ultimate charge.
class PickupTest : public GameplayScene {
protected:
    // An orb dropped by `dropper`, moved to `at` and held still.
    std::shared_ptr<Game::GameObject> Orb(Brawler& dropper, glm::vec2 at)
    {
        dropper.DropPickupOrb();
        std::shared_ptr<Game::GameObject> orb;
        // The loop runs on after a match, so the last orb in the list wins. That matters when an
        // orb already collected has not yet been cleared away by a frame.
        for (const auto& o : GameObjectManager::objectList)
            if (o && o->Get<Pickup>()) orb = o;
        orb->Transform()->Position = glm::vec3(at, 0.0f);
        PhysicsOf(orb).Velocity = glm::vec2(0.0f);
        return orb;
    }
};

TEST_F(PickupTest, DroppedOrbIsBuiltAsTheBrawlerThrowsIt)
{
    auto object = Floating(3, {40.0f, 60.0f});
    BrawlerOf(object).DropPickupOrb();
    std::shared_ptr<Game::GameObject> orb;
    for (const auto& o : GameObjectManager::objectList)
        if (o && o->name == "Pickup") orb = o;
    ASSERT_TRUE(orb);
    EXPECT_EQ(orb->Get<Pickup>()->playerID, 3);
    const auto* box = dynamic_cast<BoxCollider*>(orb->Get<Collider>());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->BoxSize, glm::vec2(32.0f));
    EXPECT_EQ(box->group, Game::CollisionGroup_Pickup);
    EXPECT_EQ(orb->Transform()->Scale, glm::vec3(80.0f, 80.0f, 1.0f));
    EXPECT_EQ(glm::vec2(orb->Transform()->Position), glm::vec2(40.0f, 60.0f));
    const float speed = glm::length(PhysicsOf(orb).Velocity);
    // The bound is the diagonal of 25 on both axes, 25 times the square root of 2 or about 35.36,
    // with the factor rounded up slightly to leave room for float error.
    EXPECT_LE(speed, 25.0f * 1.4143f);
    EXPECT_FALSE(PhysicsOf(orb).AffectedByGravity);
    const auto* sprite = orb->Get<System::Graphics::Sprite>();
    EXPECT_EQ(sprite->texture, System::ResourceManager::GetTexture("pickup orb"));
    EXPECT_EQ(sprite->size, glm::vec2(0.5f));
}

TEST_F(PickupTest, CollectedFromTheBoxEdgeAfterHalfASecond)
{
    auto dropper = Floating(1, {-900.0f, 0.0f});
    // The box is the scale plus 32: 112 x 112 around the orb.
    const struct {
        const char* name;
        glm::vec2 brawler;
        bool collected;
    } cases[] = {{"on the right edge", {56.0f, 0.0f}, true}, {"on the top edge", {0.0f, 56.0f}, true},
                 {"just outside", {56.01f, 0.0f}, false}, {"corner", {-56.0f, -56.0f}, true}};
    // Half of 112 is 56, and the edge itself belongs to the box: 56 collects while 56.01 does not.
    // The corner row reaches the limit on both axes at once.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto collector = Floating(2, c.brawler);
        auto orb = Orb(BrawlerOf(dropper), {0.0f, 0.0f});
        auto* pickup = orb->Get<Pickup>();
        pickup->timer = 0.5f - kStep;
        pickup->Update(kStep); // 0.5 s exactly: still protected
        EXPECT_FALSE(orb->destroyFlag);
        EXPECT_EQ(BrawlerOf(collector).ultimateCharge, 0.0f);
        pickup->Update(kStep);
        EXPECT_EQ(orb->destroyFlag, c.collected);
        EXPECT_EQ(BrawlerOf(collector).ultimateCharge, c.collected ? Game::designerValues.SuperPointsPerPellet : 0.0f);
        // Both the orb and the collector go before the next row; a collector left behind inside
        // the box could take the next orb.
        orb->destroyFlag = true;
        collector->destroyFlag = true;
        Frames(2);
    }
}

TEST_F(PickupTest, FirstLivingBrawlerInTheListTakesIt)
{
    auto first = Floating(1, {10.0f, 0.0f});
    auto second = Floating(2, {-10.0f, 0.0f});
    auto orb = Orb(BrawlerOf(first), {0.0f, 0.0f});
    orb->Get<Pickup>()->timer = 1.0f;
    // At 10 units from the centre it is well inside the box and first in the list, so only being
    // dead can rule it out.
    BrawlerOf(first).bAlive = false; // its hidden body stands on the orb
    orb->Get<Pickup>()->Update(kStep);
    EXPECT_EQ(BrawlerOf(first).ultimateCharge, 0.0f);
    EXPECT_EQ(BrawlerOf(second).ultimateCharge, Game::designerValues.SuperPointsPerPellet);

    // Both brawlers are 10 units from the orb, so distance cannot decide and list order does. The
    // first one still has no charge, which makes a single orb's points the exact expected value.
    BrawlerOf(first).bAlive = true;
    auto another = Orb(BrawlerOf(second), {0.0f, 0.0f});
    another->Get<Pickup>()->timer = 1.0f;
    another->Get<Pickup>()->Update(kStep);
    EXPECT_EQ(BrawlerOf(first).ultimateCharge, Game::designerValues.SuperPointsPerPellet) << "earlier in the list";
}

TEST_F(PickupTest, GoesAfterThirtySecondsWithoutCharging)
{
    auto dropper = Floating(1, {0.0f, 0.0f});
    auto orb = Orb(BrawlerOf(dropper), {0.0f, 0.0f});
    auto* pickup = orb->Get<Pickup>();
    // One more step passes the limit. The dropper is alive and standing on the orb, so the missing
    // charge shows that expiry takes precedence over collection.
    pickup->timer = 30.0f;
    pickup->Update(kStep);
    EXPECT_TRUE(orb->destroyFlag);
    EXPECT_EQ(BrawlerOf(dropper).ultimateCharge, 0.0f);
}
