// The ultimates: the beam's hold and launch, the sniper's reticle and shot, the mine spread.
#include "ObjectComponent/BrawlerAbility.h"

#include "ObjectComponent/Mine.h"
#include "ObjectComponent/SpineComponent.h"
#include "ObjectComponent/VFX.h"
#include "System/Graphics/Sprite.h"
#include "System/LogCapture.h"
#include "support/GameplayScene.h"

#include <glm/geometric.hpp>

using namespace ObjectComponent;

// Runs the three ultimates, beam, sniper and mine spread, through real frames and checks what they
// do to the brawlers, the draw list and the picture. A test places floating brawlers, charges and
// fires through the fixture's helper, then steps frames or calls the ability state directly. The
// third argument of the spawn helper picks the brawler: 4 snipes, 3 lays mines, and without it the
// beam is used. Designer values, the particle list, the clock and the input manager are shared, so
// tests that run several cases reset objects and archetypes between them.
class BrawlerAbilityTest : public GameplayScene {
protected:
    // Charges and fires the ultimate of player `player`'s brawler; it is running after this.
    void Fire(const std::shared_ptr<Game::GameObject>& object)
    {
        Brawler& b = BrawlerOf(object);
        if (b.CurrentStateId() < 0) Frame(); // a brawler made this frame has no state until its first update
        // The whole threshold is added at once, so the ultimate is ready whatever charge the
        // brawler had.
        b.AddUltimateCharge(Game::designerValues.SuperPointThreshold);
        Action(MESSAGE_ACTION_ULTIMATE, b.playerID);
        Frame();
        // A failed ASSERT returns from this helper only; the calling test goes on and may report
        // more failures after it.
        ASSERT_EQ(b.CurrentStateId(), BRAWLER_ABILITY);
    }
};

TEST_F(BrawlerAbilityTest, BeamHoldsBothSidesThenLaunchesThemAway)
{
    auto shooter = Floating(1, {0.0f, 0.0f});
    auto left = Floating(2, {-300.0f, 0.0f});
    auto right = Floating(3, {300.0f, 20.0f});
    auto far = Floating(4, {2000.0f, 0.0f});
    // The corpse lies between the shooter and the right-hand target, well inside the beam's reach,
    // so only its being dead can spare it.
    auto dead = Floating(2, {200.0f, 0.0f});
    BrawlerOf(dead).Die();
    Frame();
    Fire(shooter);
    Frames(3);
    for (auto* target : {&left, &right}) {
        EXPECT_EQ(BrawlerOf(*target).CurrentStateId(), BRAWLER_HIT);
        EXPECT_GT(BrawlerOf(*target).damage, 0.0f);
        EXPECT_EQ(BrawlerOf(*target).lastAttacker, 1);
        EXPECT_TRUE(PhysicsOf(*target).StaticState);
    }
    EXPECT_EQ(BrawlerOf(far).damage, 0.0f);
    EXPECT_EQ(BrawlerOf(dead).CurrentStateId(), BRAWLER_DEAD) << "the beam leaves a corpse alone";
    EXPECT_EQ(BrawlerOf(dead).damage, 0.0f);
    // Still its own player number, not the shooter's 1: the beam must not take credit for a
    // brawler that was already dead.
    EXPECT_EQ(BrawlerOf(dead).lastAttacker, 2);
    EXPECT_FALSE(BrawlerOf(dead).SkeletonComponent()->bVisible);
    EXPECT_TRUE(PhysicsOf(shooter).StaticState) << "hangs in place while firing";

    // Each frame the beam is drawn once on each side, at the shooter, and nowhere else.
    keepDrawLists = true;
    // The list is emptied first and exactly one frame is drawn, so the parts counted below belong
    // to a single frame.
    Renderer::ClearLists();
    Frame();
    keepDrawLists = false;
    std::vector<glm::vec2> beamParts;
    for (const auto& sprite : Renderer::spriteList)
        if (sprite.layer == 3 && sprite.zOffset == 5.0f) beamParts.push_back(sprite.offsetPos);
    ASSERT_EQ(beamParts.size(), 4u);
    const float W = Game::designerValues.BeamX, H = Game::designerValues.BeamY, c = 64.0f;
    // Each side has a long outer piece and a square-sized inner one, listed outer first, left side
    // first; the comparison goes by index, so draw order matters. With W = 1000 and H = 200 the
    // right inner piece is centred at 64 + 100 = 164 and the outer at 64 + 400 + 200 - 0.1 =
    // 663.9. The 0.1 pulls the outer piece towards the inner one.
    const glm::vec2 expected[] = {{-c - ((W - H) / 2 + H) + 0.1f, 0}, {-c - H / 2, 0}, {c + (W - H) / 2 + H - 0.1f, 0}, {c + H / 2, 0}};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(glm::length(beamParts[static_cast<std::size_t>(i)] - expected[i]), 0.0f, 1e-3f) << i;
    Renderer::ClearLists();

    // The bound makes a beam that never ends fail at the next check instead of hanging the run.
    for (int i = 0; i < 600 && BrawlerOf(shooter).CurrentStateId() == BRAWLER_ABILITY; ++i) Frame();
    EXPECT_NE(BrawlerOf(shooter).CurrentStateId(), BRAWLER_ABILITY);
    EXPECT_FALSE(PhysicsOf(shooter).StaticState);
    Frames(3);
    EXPECT_LT(PhysicsOf(left).Velocity.x, 0.0f) << "launched to the left";
    EXPECT_GT(PhysicsOf(right).Velocity.x, 0.0f) << "launched to the right";
}

// A brawler caught by the beam hangs where it was caught, whatever pauses come meanwhile: each
// resume lets go of the body only once neither the state it is in (Hit) nor the one it is about to
// enter holds it, and the beam's next frame catches it again.
TEST_F(BrawlerAbilityTest, ABeamTargetHeldInTheAirKeepsItsHeightThroughPauses)
{
    auto shooter = Floating(1, {0.0f, 0.0f});
    auto target = SpawnBrawler(2, {300.0f, 0.0f}); // falls, but for the beam
    Fire(shooter);
    Frames(2);
    ASSERT_EQ(BrawlerOf(target).CurrentStateId(), BRAWLER_HIT);
    ASSERT_TRUE(PhysicsOf(target).StaticState);
    // Taken once the beam already holds the target, since it may have fallen a little before being
    // caught.
    const float height = target->Transform()->Position.y;
    for (int pause = 0; pause < 5; ++pause) {
        SCOPED_TRACE(pause);
        HoldFight(Game::FightHold::PauseMenu);
        Frames(2);
        ReleaseFight(Game::FightHold::PauseMenu);
        Frames(3);
        ASSERT_EQ(BrawlerOf(shooter).CurrentStateId(), BRAWLER_ABILITY) << "the beam outlasts the pauses";
        // Compared exactly: a single frame of falling in any of the five pauses would show, and
        // the drift would add up.
        EXPECT_EQ(target->Transform()->Position.y, height);
    }
}

TEST_F(BrawlerAbilityTest, BeamDamageFollowsTimeNotFrames)
{
    for (float dt : {1.0f / 60.0f, 1.0f / 30.0f, 1.0f / 144.0f}) {
        SCOPED_TRACE(dt);
        auto shooter = Floating(1, {0.0f, 0.0f});
        auto target = Floating(2, {300.0f, 0.0f});
        Fire(shooter);
        // Read after firing, because the frame that starts the ultimate may already have hurt the
        // target.
        const float before = BrawlerOf(target).damage;
        Time::dt = dt;
        // Calling the state's update directly gives one beam tick at the chosen step, with no
        // other part of a frame running at that step.
        BrawlerOf(shooter).GetState(BRAWLER_ABILITY)->Update(&BrawlerOf(shooter).stateMachine);
        Time::dt = kStep;
        // The designed damage is per sixtieth of a second: a step of 1/60 deals it once, 1/30
        // twice and 1/144 about 0.417 times.
        EXPECT_FLOAT_EQ(BrawlerOf(target).damage - before, Game::designerValues.DamageInBeam * 60.0f * dt);
        TestSupport::ResetObjectManager();
        Game::CreateArchetypes();
    }
}

TEST_F(BrawlerAbilityTest, BeamLaunchGrowsWithTheMeter)
{
    auto shooter = Floating(1, {0.0f, 0.0f});
    auto target = Floating(2, {300.0f, 0.0f});
    // The cast to a reference throws if the default brawler's ultimate is not the beam, so a wrong
    // setup stops here.
    auto& beam = dynamic_cast<BrawlerStateAbilityBeam&>(*BrawlerOf(shooter).GetState(BRAWLER_ABILITY));
    const Game::DesignerValues& v = Game::designerValues;
    const struct {
        float meterAfter;
        glm::vec2 at, anchor;
        glm::vec2 direction;
        float factor;
    } cases[] = {{100.0f, {300, 0}, {64, 0}, {1, 0}, 2.0f},
                 {400.0f, {-300, 0}, {-64, 0}, {-1, 0}, 5.0f},
                 {100.0f, {64, 0}, {64, 0}, {0, 1}, 2.0f}}; // right on the anchor: straight up
    for (const auto& c : cases) {
        Brawler& b = BrawlerOf(target);
        target->Transform()->Position = glm::vec3(c.at, 0.0f);
        // The launch adds the closing damage itself, so it is taken off beforehand to bring the
        // meter to the case's round number. The expected factors fit 1 + meter / 100: a meter of
        // 100 gives 2 and 400 gives 5.
        b.damage = c.meterAfter - v.EndBeamDamage;
        PhysicsOf(target).forces.clear();
        PhysicsOf(target).StaticState = true; // held by the beam
        beam.Launch(b, c.anchor);
        EXPECT_FALSE(PhysicsOf(target).StaticState);
        ASSERT_EQ(PhysicsOf(target).forces.size(), 1u);
        const glm::vec2 f = PhysicsOf(target).forces[0].force;
        EXPECT_NEAR(glm::length(f), c.factor * v.BeamExtraLaunchScale, 1.0f) << c.meterAfter;
        // Direction runs from the anchor to the target: (300, 0) from (64, 0) gives (236, 0),
        // which is (1, 0) at unit length. A target on the anchor has no such direction, and
        // normalising a zero vector would give no usable number, hence the upward case.
        EXPECT_NEAR(f.x / glm::length(f), c.direction.x, 1e-5f);
        EXPECT_NEAR(f.y / glm::length(f), c.direction.y, 1e-5f);
        EXPECT_FLOAT_EQ(b.knockbackTime, v.ForceScaleKnockbackDuration.Evaluate(c.factor * v.BeamExtraLaunchScale));
        EXPECT_EQ(b.stunTime, v.stunDuration);
    }
}

TEST_F(BrawlerAbilityTest, SniperHitsTheFirstEligibleBrawlerUnderTheReticle)
{
    auto shooter = Floating(1, {0.0f, 0.0f}, 4);
    auto dead = Floating(2, {700.0f, 10.0f});
    // A sniper too, so that it can be in the middle of its own ultimate, which makes it
    // ineligible.
    auto busy = Floating(3, {700.0f, -10.0f}, 4);
    // Made before the other eligible brawler, and at the same distance of 10 from the reticle, so
    // being first decides who is hit, not being nearer.
    auto open = Floating(4, {710.0f, 0.0f});
    auto also = Floating(2, {690.0f, 0.0f});
    BrawlerOf(dead).Die();
    // Must come before the shot, so that this brawler is already in its ability state when the
    // reticle looks for a victim.
    Fire(busy);
    Fire(shooter);
    auto& sniper = dynamic_cast<BrawlerStateAbilitySniper&>(*BrawlerOf(shooter).GetState(BRAWLER_ABILITY));
    ASSERT_TRUE(sniper.reticle);
    EXPECT_FALSE(BrawlerOf(shooter).SkeletonComponent()->bVisible);
    // While sniping the body is hidden and out of collisions; both must be undone when the state
    // ends.
    EXPECT_EQ(BrawlerOf(shooter).Box()->group, Game::CollisionGroup_Disabled);
    sniper.reticle->Transform()->Position = glm::vec3(700.0f, 0.0f, 0.0f);

    Action(MESSAGE_ACTION_SHOOT, 1); // no aim needed while sniping
    Frame();
    const Game::DesignerValues& v = Game::designerValues;
    EXPECT_EQ(BrawlerOf(open).damage, v.SniperDamage);
    EXPECT_EQ(BrawlerOf(also).damage, 0.0f) << "only one brawler is hit";
    EXPECT_EQ(BrawlerOf(dead).damage, 0.0f);
    EXPECT_EQ(BrawlerOf(busy).damage, 0.0f);
    EXPECT_EQ(BrawlerOf(shooter).damageDealt, v.SniperDamage);
    // The target stands at 710 and the reticle at 700, so away from the reticle means to the
    // right.
    EXPECT_GT(PhysicsOf(open).Velocity.x, 0.0f) << "pushed away from the reticle";
    // The hit shows after the first frame, but leaving the state is checked only after one more.
    Frame();
    EXPECT_NE(BrawlerOf(shooter).CurrentStateId(), BRAWLER_ABILITY);
    EXPECT_TRUE(BrawlerOf(shooter).SkeletonComponent()->bVisible);
    EXPECT_EQ(CountParticles(Game::EFFECT_SNIPER_HIT), 1u);
}

TEST_F(BrawlerAbilityTest, SniperShotAtNothingStillBurstsAndEnds)
{
    auto shooter = Floating(1, {0.0f, 0.0f}, 4);
    Fire(shooter);
    // A copy of the shared pointer keeps the reticle alive after the state lets go of it, so its
    // destroy flag can still be read.
    auto reticle = dynamic_cast<BrawlerStateAbilitySniper&>(*BrawlerOf(shooter).GetState(BRAWLER_ABILITY)).reticle;
    reticle->Transform()->Position = glm::vec3(400.0f, 300.0f, 0.0f);
    Action(MESSAGE_ACTION_SHOOT, 1);
    Frames(2);
    EXPECT_NE(BrawlerOf(shooter).CurrentStateId(), BRAWLER_ABILITY);
    EXPECT_TRUE(reticle->destroyFlag);
    std::shared_ptr<Game::GameObject> effect;
    for (const auto& o : GameObjectManager::objectList)
        if (o && o->Get<VFX>()) effect = o;
    ASSERT_TRUE(effect);
    EXPECT_EQ(glm::vec2(effect->Transform()->Position), glm::vec2(400.0f, 300.0f));
    const float box = BrawlerStateAbilitySniper::kShotBox * Game::designerValues.SniperSizeScale;
    // The burst is drawn as large as the box the shot searches, so a miss shows the area it
    // covered.
    EXPECT_EQ(effect->Get<System::Graphics::Sprite>()->size, glm::vec2(box, box));
}

TEST_F(BrawlerAbilityTest, SniperReturnsWhereItStoodAfterItsTime)
{
    auto shooter = Floating(1, {-40.0f, 30.0f}, 4);
    Fire(shooter);
    // The division is cut to whole frames, and three more leave room for rounding and the change
    // of state: 5 seconds at 1/60 would give about 303.
    const int frames = static_cast<int>(Game::designerValues.SniperDuration / kStep) + 3;
    for (int i = 0; i < frames && BrawlerOf(shooter).CurrentStateId() == BRAWLER_ABILITY; ++i) {
        shooter->Transform()->Position.x += 5.0f; // anything that moved the body meanwhile
        Frame();
    }
    Frame();
    EXPECT_NE(BrawlerOf(shooter).CurrentStateId(), BRAWLER_ABILITY);
    // The loop pushed the body 5 units every frame, so ending within 1 unit of the start shows
    // that the position was restored and not merely left alone.
    EXPECT_NEAR(shooter->Transform()->Position.x, -40.0f, 1.0f);
    EXPECT_TRUE(BrawlerOf(shooter).SkeletonComponent()->bVisible);
    EXPECT_FALSE(PhysicsOf(shooter).StaticState);
    EXPECT_EQ(BrawlerOf(shooter).Box()->group, Game::CollisionGroup_Brawler);
}

TEST_F(BrawlerAbilityTest, KeyboardPlayerSteersTheReticleWithWASD)
{
    System::InputManager& input = *System::InputManager::GetInstance();
    // Slot 0 belongs to player 1, the shooter below.
    input.AssignController(System::InputManager::kKeyboardDevice, 0);
    auto shooter = Floating(1, {0.0f, 0.0f}, 4);
    Fire(shooter);
    auto reticle = dynamic_cast<BrawlerStateAbilitySniper&>(*BrawlerOf(shooter).GetState(BRAWLER_ABILITY)).reticle;
    const glm::vec2 start(reticle->Transform()->Position);
    const struct {
        int key;
        glm::vec2 way;
    } keys[] = {{BrawlerStateAbilitySniper::kKeyUp, {0, 1}},
                {BrawlerStateAbilitySniper::kKeyLeft, {-1, 0}},
                {BrawlerStateAbilitySniper::kKeyDown, {0, -1}},
                {BrawlerStateAbilitySniper::kKeyRight, {1, 0}}};
    LogCapture log(true);
    for (const auto& k : keys) {
        const glm::vec2 before(reticle->Transform()->Position);
        input.currentInput[0].keys[static_cast<std::size_t>(k.key)] = 1;
        Frame();
        // Released before the next key, so each frame sees one direction only.
        input.currentInput[0].keys[static_cast<std::size_t>(k.key)] = 0;
        const glm::vec2 moved = glm::vec2(reticle->Transform()->Position) - before;
        EXPECT_NEAR(moved.x, k.way.x * kStep * Game::designerValues.SniperSpeed, 1e-2f) << k.key;
        EXPECT_NEAR(moved.y, k.way.y * kStep * Game::designerValues.SniperSpeed, 1e-2f) << k.key;
    }
    EXPECT_TRUE(log.Has("SNIPER NO SNIPING"));
    // The four steps are up, left, down and right, which sum to zero, so the reticle must end
    // where it began.
    EXPECT_NEAR(glm::length(glm::vec2(reticle->Transform()->Position) - start), 0.0f, 1e-2f);

    // A pad's slot steers with its left stick instead.
    input.CloseController(0);
    input.controllerIds[0] = 77;
    input.currentInput[0].leftStickX = 1.0f;
    const float x = reticle->Transform()->Position.x;
    Frame();
    EXPECT_GT(reticle->Transform()->Position.x, x);
    // The input manager is a single shared instance, so a device number left in the slot would
    // reach later tests.
    input.controllerIds[0] = System::InputManager::kNoDevice;
}

TEST_F(BrawlerAbilityTest, MineUltimateSpreadsTheDesignedNumber)
{
    // Zero mines is a valid design: nothing is laid, yet the deploy effect still plays once.
    for (int count : {0, 5}) {
        Game::designerValues.NumberOfMines = count;
        auto shooter = Floating(1, {0.0f, 0.0f}, 3);
        Fire(shooter);
        EXPECT_EQ(CountObjects("Mine"), static_cast<std::size_t>(count));
        Frame();
        EXPECT_EQ(CountParticles(Game::EFFECT_MINE_DEPLOY), 1u);
        TestSupport::ResetObjectManager();
        Game::CreateArchetypes();
        // The deploy effect is counted from one in each pass, so the last pass's particles must
        // go.
        particles.clear();
    }
    // However the number got there, one ultimate makes a bounded number of objects in its frame.
    Game::designerValues.NumberOfMines = 1000000000;
    auto shooter = Floating(1, {0.0f, 0.0f}, 3);
    Fire(shooter);
    // The count is capped when the mines are made, whatever the designer value says; without the
    // cap this frame would try to create a billion objects.
    EXPECT_EQ(CountObjects("Mine"), static_cast<std::size_t>(Game::DesignerValues::kMaxMines));
}

// The beam firing to both sides with a brawler held in each half, and the sniper's reticle.
TEST_F(BrawlerAbilityTest, BeamAndReticlePictures)
{
    auto shooter = Floating(1, {0.0f, 0.0f});
    Floating(2, {-400.0f, 0.0f});
    Floating(3, {400.0f, 0.0f});
    Fire(shooter);
    Frames(10);
    TestSupport::SceneTarget target(640, 360);
    const auto beam = Picture(target, {0.0f, 0.0f}, 1.5f, "beam");
    // Cyan (player 1's beam) on both sides of the shooter.
    const auto cyanAt = [&](float x) {
        // The view is 1280 * 1.5 = 1920 units wide and centred on 0, so its left edge is at -960.
        // On 640 pixels one unit is a third of a pixel: x = -600 lands on column 120 and x = 600
        // on column 520.
        const float perUnit = target.width / (1280.0f * 1.5f);
        const int px = static_cast<int>((x + 960.0f) * perUnit), py = target.height / 2;
        // Four bytes per pixel, row after row; the middle row is where a beam fired from height 0
        // shows.
        const std::uint8_t* p = &beam[(static_cast<std::size_t>(py) * target.width + px) * 4];
        return p[0] < 120 && p[1] > 120 && p[2] > 120;
    };
    EXPECT_TRUE(cyanAt(-600.0f));
    EXPECT_TRUE(cyanAt(600.0f));

    // Clears the beam scene, so that nothing of it appears in the second picture.
    TestSupport::ResetObjectManager();
    Game::CreateArchetypes();
    auto sniper = Floating(2, {0.0f, 0.0f}, 4);
    Fire(sniper);
    const auto reticle = Picture(target, {0.0f, 0.0f}, 1.0f, "reticle");
    int red = 0;
    // Counts pixels that are strongly red with little green or blue; the step of 4 moves one pixel
    // at a time.
    for (std::size_t i = 0; i < reticle.size(); i += 4) red += reticle[i] > 150 && reticle[i + 1] < 80 && reticle[i + 2] < 80;
    EXPECT_GT(red, 200) << "player 2's reticle";
}
