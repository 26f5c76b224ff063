// Two holds on the fight at once, let go of in either order: the pause menu, a lost pad's wait, the
// registration room's pop-up, the countdown before "Battle!" and the winners' podium. Until the last
// one lets go nobody takes the controls, nothing hurts, scores, collects or counts down, and while
// one that stops the world is left nothing moves either; then the match goes on from where it stood.
#include "Game/FightHolds.h"
#include "Game/LevelScene.h"


#include <cmath>
#include <string>
#include <vector>

using namespace ObjectComponent;
using Game::FightHold;

namespace {

const char* NameOf(FightHold hold)
{
    switch (hold) {
    case FightHold::PauseMenu: return "pause menu";
    case FightHold::RoomPopup: return "room's pop-up";
    case FightHold::LostPad: return "lost pad";
    case FightHold::GetReady: return "Get Ready";
    case FightHold::WinnersCircle: return "winners' circle";
    }
    return "?";
}

class FightHoldsTest : public LevelScene {
protected:
    using Thing = InPlay;
    // What the match shows of the fight.
    struct Look {
        float clock;
        int score1, score2;
        glm::vec2 player1;
        float damage1, charge1;
        float respawn2;
        std::vector<Thing> things;
    };

    Look Now() const
    {
        const Brawler& one = BrawlerOf(Player(1));
        return {record.timeLeft, record.score[1], record.score[2], one.Position(), one.damage, one.ultimateCharge, level->respawnTimer[2],
                ProjectilesAndOrbs()};
    }

    // A match fought for a while: player 1 stands on the arena, player 2 has just been knocked out
    // and waits for its respawn, and player 2's rocket, homing rocket and mine are on their way to
    // player 1, who stands on an orb that is ready to be collected.
    void FightUnderWay()
    {
        delete level;
        level = nullptr;
        Match("Korvex.tmx", 2);
        const auto one = Player(1);
        for (int i = 0; i < 300 && !(PhysicsOf(one).GroundedState && BrawlerOf(one).CurrentStateId() == BRAWLER_IDLE); ++i) LevelFrame();
        ASSERT_EQ(BrawlerOf(one).CurrentStateId(), BRAWLER_IDLE);
        level->KillPlayer(Player(2));
        const glm::vec2 p = BrawlerOf(one).Position();
        if (auto rocket = GameObjectManager::CreateFromArchetype("Rocket", p + glm::vec2(500.0f, 0.0f), 2, 0))
            rocket->Get<Physics>()->Velocity = glm::vec2(-200.0f, 0.0f);
        if (auto homing = GameObjectManager::CreateFromArchetype("HomingBullet", p + glm::vec2(-500.0f, 100.0f), 2, 0))
            homing->Get<Physics>()->Velocity = glm::vec2(1.0f, 0.0f);
        GameObjectManager::CreateFromArchetype("Mine", p + glm::vec2(0.0f, 200.0f), 2, 0);
        BrawlerOf(one).DropPickupOrb();
        LevelFrame();
        for (const auto& object : GameObjectManager::objectList)
            if (auto* orb = object ? object->Get<Pickup>() : nullptr) {
                orb->GetOwner()->Transform()->Position = glm::vec3(BrawlerOf(one).Position(), 0.0f);
                orb->GetOwner()->Get<Physics>()->Velocity = glm::vec2(0.0f); // it lies there
            }
        ASSERT_EQ(Now().things.size(), 4u);
    }
    // The orb under player 1 is collected at its next update that counts.
    static void OrbDue()
    {
        for (const auto& object : GameObjectManager::objectList)
            if (auto* orb = object ? object->Get<Pickup>() : nullptr) orb->timer = Pickup::kProtection;
    }

    // Puts a hold on the way its owner does; the stand-ins are owned by the test bench.
    void Put(FightHold hold)
    {
        if (hold == FightHold::PauseMenu) {
            Press(0, PadStart);
            LevelFrame();
            ReleaseAll();
            ASSERT_TRUE(level->bPaused);
        } else if (hold == FightHold::GetReady) {
            level->ShowGetReady();
        } else {
            HoldFight(hold);
        }
    }
    void LetGo(FightHold hold)
    {
        if (hold == FightHold::PauseMenu) level->Resume(); // "Resume Game"
        else if (hold == FightHold::GetReady) level->StartBattle();
        else ReleaseFight(hold);
    }

    // Frames of the match with player 1 pushing right all the while.
    void Play(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            Action(MESSAGE_ACTION_MOVE, 1, 1.0f);
            LevelFrame();
        }
    }

    // Nothing took the controls, hurt, scored, collected or counted down since `before`; and when
    // the world stood, nothing moved.
    static void ExpectHeld(const Look& before, const Look& now, bool worldStood)
    {
        EXPECT_EQ(now.clock, before.clock) << "the clock";
        EXPECT_EQ(now.score1, before.score1);
        EXPECT_EQ(now.score2, before.score2);
        EXPECT_LT(glm::length(now.player1 - before.player1), 0.01f) << "player 1 moved by its controls";
        EXPECT_EQ(now.damage1, before.damage1) << "player 1 was hurt";
        EXPECT_EQ(now.charge1, before.charge1) << "player 1 collected the orb";
        EXPECT_EQ(now.respawn2, before.respawn2) << "the respawn wait";
        ASSERT_EQ(now.things.size(), before.things.size()) << "something went off or was collected";
        for (std::size_t k = 0; k < now.things.size(); ++k) {
            EXPECT_EQ(now.things[k].age, before.things[k].age) << now.things[k].name;
            if (worldStood) EXPECT_EQ(now.things[k].position, before.things[k].position) << now.things[k].name;
        }
    }
};

TEST_F(FightHoldsTest, TwoHoldsLetGoInEitherOrder)
{
    const FightHold holds[] = {FightHold::PauseMenu, FightHold::LostPad, FightHold::RoomPopup, FightHold::GetReady,
                               FightHold::WinnersCircle};
    for (FightHold a : holds) {
        for (FightHold b : holds) {
            if (a == b) continue;
            // The pause menu is opened first: under a lost pad's prompt Start opens nothing.
            if (b == FightHold::PauseMenu) continue;
            for (bool aFirst : {true, false}) {
                const FightHold first = aFirst ? a : b, last = aFirst ? b : a;
                SCOPED_TRACE(std::string(NameOf(a)) + " then " + NameOf(b) + ", " + NameOf(first) + " let go first");
                FightUnderWay();
                if (HasFatalFailure()) return;
                Put(a);
                Put(b);
                OrbDue();
                Look before = Now();
                Play(30);
                ExpectHeld(before, Now(), Game::StopsTheWorld(a) || Game::StopsTheWorld(b));

                LetGo(first);
                before = Now();
                Play(30);
                ExpectHeld(before, Now(), Game::StopsTheWorld(last));
                EXPECT_FALSE(Brawler::TakesControls());

                LetGo(last);
                EXPECT_TRUE(Game::FightRuns());
                before = Now();
                LevelFrame(); // the release reaches the brawlers
                EXPECT_FLOAT_EQ(record.timeLeft, before.clock - kStep) << "the clock goes on from where it stood";
                Play(20);
                const Look after = Now();
                EXPECT_GT(after.player1.x, before.player1.x + 5.0f) << "player 1 walks";
                EXPECT_GT(after.charge1, before.charge1) << "the orb is collected";
                EXPECT_GT(after.respawn2, before.respawn2) << "player 2's respawn counts";
                for (const Thing& thing : after.things)
                    for (const Thing& then : before.things)
                        if (thing.name == then.name) EXPECT_GT(thing.age, then.age) << thing.name;
                ReleaseAll();
            }
        }
    }
}

} // namespace
