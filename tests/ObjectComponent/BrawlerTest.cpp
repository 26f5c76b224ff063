// The brawler made from its archetype, driven through the real message queue and frames: moving,
// jumping, shooting, blasts and direct hits, the attacker record, death and pausing, the aiming arm.
#include "ObjectComponent/Brawler.h"

#include "Middleware/Spine/AnimationState.h"
#include "ObjectComponent/BrawlerAbility.h"
#include "ObjectComponent/PlayerController.h"
#include "ObjectComponent/Rocket.h"
#include "ObjectComponent/SpineComponent.h"
#include "System/Graphics/SpineFile.h"
#include "System/LogCapture.h"
#include "support/GameplayScene.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <map>
#include <sstream>

using namespace ObjectComponent;

namespace {

// The top edge of the floor that SetUp lays, in world units with y pointing up. The heights at
// which brawlers are spawned derive from it.
constexpr float kFloorTop = -68.0f;
// -68 + 32 = -36, the height of the box's centre when its lower edge rests on the floor.
constexpr float kStandingY = kFloorTop + 32.0f; // the brawler's box is 64 high

// The direction of a vector in degrees, between -180 and 180: (-0.7071, 0.7071) gives 135. Two
// such angles can differ by nearly 360 while pointing almost the same way, so a difference has to
// be wrapped before it is judged.
float Degrees(glm::vec2 v) { return std::atan2(v.y, v.x) * 57.29578f; }

} // namespace

// Adds to the gameplay scene a floor and a brawler that has come to rest on it. Messages sent with
// Action are acted on in a later Frame, while direct calls such as TakeDamage change the numbers
// at once and leave the state change to the next frame. That is why most checks of a state come
// after a Frame.
class BrawlerTest : public GameplayScene {
protected:
    void SetUp() override
    {
        GameplayScene::SetUp();
        // When the base scene did not get ready there is no world to build in, so no floor is
        // added.
        if (!ready) return;
        // Centred at y = -100 and 64 high, the box has its top at -68, which is kFloorTop. It
        // reaches from x = -2000 to 2000, so brawlers spawned at 1500 still stand on it.
        Box(glm::vec2(0.0f, kFloorTop - 32.0f), glm::vec2(4000.0f, 64.0f));
    }

    // A brawler standing on the floor, settled into Idle.
    std::shared_ptr<Game::GameObject> Standing(int player, float x = 0.0f, int ultimate = 1)
    {
        // Spawned at resting height, so there is no fall to wait for; the three frames let physics
        // find the ground and the state machine reach Idle.
        auto object = SpawnBrawler(player, glm::vec2(x, kStandingY), ultimate);
        Frames(3);
        return object;
    }

    int StateOf(const std::shared_ptr<Game::GameObject>& object) { return BrawlerOf(object).CurrentStateId(); }
};

// Name, ultimate, player list, tint, subscription and ground speed are checked before any frame
// has run, so they have to be in place as soon as the clone is made. The state is checked after
// one frame.
TEST_F(BrawlerTest, ArchetypeCloneIsNamedSubscribedAndTinted)
{
    auto object = SpawnBrawler(1, glm::vec2(0.0f, kStandingY), 4);
    Brawler& b = BrawlerOf(object);
    EXPECT_EQ(object->name, "Brawler1");
    EXPECT_EQ(b.ultimateType, 4);
    ASSERT_EQ(GameObjectManager::playerList.size(), 1u);
    EXPECT_EQ(GameObjectManager::playerList[0], object);
    EXPECT_EQ(object->Get<SpineComponent>()->instance->color, glm::vec3(0.0f, 1.0f, 1.0f));
    EXPECT_EQ(MessageQueue::GetInstance()->HandlerCount(MESSAGE_ACTION_SHOOT), 1u);
    EXPECT_EQ(object->Get<PlayerController>()->maxGroundSpeed, Game::designerValues.MaxGroundSpeed);
    Frame();
    EXPECT_EQ(b.CurrentStateId(), BRAWLER_IDLE);

    // Gone from the world, it is no player and hears nothing any more.
    object->destroyFlag = true;
    // The flag merely marks the object; the frames carry out the removal. The test still holds its
    // shared_ptr, so the player list and the handler count must empty through the removal itself,
    // not through the game object's destructor.
    Frames(2);
    EXPECT_TRUE(GameObjectManager::playerList.empty());
    EXPECT_EQ(MessageQueue::GetInstance()->HandlerCount(MESSAGE_ACTION_SHOOT), 0u);
}

TEST_F(BrawlerTest, MovesJumpsOnceInTheAirAndKeepsTheFireCooldown)
{
    auto object = Standing(1);
    Brawler& b = BrawlerOf(object);
    ASSERT_TRUE(PhysicsOf(object).GroundedState);

    // The move is sent again before each frame, as a held stick would do, and the state has to be
    // Walk from the first frame on.
    for (int i = 0; i < 10; ++i) {
        Action(MESSAGE_ACTION_MOVE, 1, -1.0f);
        Frame();
        EXPECT_EQ(b.CurrentStateId(), BRAWLER_WALK) << i;
    }
    EXPECT_LT(PhysicsOf(object).Velocity.x, -100.0f);
    EXPECT_TRUE(BrawlerOf(object).Skeleton()->flipX) << "faces its move, to the left";
    Action(MESSAGE_ACTION_MOVE, 1, 0.0f);
    // Half a second is enough to brake to a velocity of exactly 0, not just a small one.
    Frames(30);
    EXPECT_EQ(b.CurrentStateId(), BRAWLER_IDLE);
    EXPECT_EQ(PhysicsOf(object).Velocity.x, 0.0f);

    // Three jump messages before landing: the ground jump and one air jump.
    const std::size_t puffs = CountParticles(Game::EFFECT_JUMP);
    // The presses come nine frames apart, all before landing. The state is Jump after the third
    // press too, because the air jump is still going on, so the state can't tell a refused press
    // from an accepted one. The count of puffs does: two for three presses.
    for (int jump = 0; jump < 3; ++jump) {
        Action(MESSAGE_ACTION_JUMP, 1);
        Frame();
        EXPECT_EQ(b.CurrentStateId(), BRAWLER_JUMP) << jump;
        Frames(8);
    }
    EXPECT_EQ(CountParticles(Game::EFFECT_JUMP) - puffs, 2u);
    // The bound of 240 frames turns a brawler that never lands into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 240 && b.CurrentStateId() != BRAWLER_IDLE; ++i) Frame();
    EXPECT_EQ(b.CurrentStateId(), BRAWLER_IDLE) << "landed";

    // Two shots within fireCoolDown give one rocket; after it, the next one fires.
    Action(MESSAGE_ACTION_AIM_X, 1, 1.0f);
    Action(MESSAGE_ACTION_SHOOT, 1);
    Frame();
    EXPECT_EQ(b.CurrentStateId(), BRAWLER_SHOOT);
    EXPECT_EQ(CountObjects("Rocket1"), 1u);
    for (int i = 0; i < 30 && b.CurrentStateId() == BRAWLER_SHOOT; ++i) Frame();
    EXPECT_EQ(b.CurrentStateId(), BRAWLER_IDLE) << "the arm animation ended the shot";
    // The first shot's animation is over but its cooldown is not. The brawler enters the Shoot
    // state all the same and plays the arm, yet no rocket leaves: shotsFired stays at 1.
    Action(MESSAGE_ACTION_SHOOT, 1);
    Frame();
    EXPECT_EQ(b.CurrentStateId(), BRAWLER_SHOOT);
    EXPECT_EQ(b.shotsFired, 1);
    // Waiting out the second arm animation also uses up the rest of the cooldown, so the third
    // message fires.
    for (int i = 0; i < 30 && b.CurrentStateId() == BRAWLER_SHOOT; ++i) Frame();
    Action(MESSAGE_ACTION_SHOOT, 1);
    Frame();
    EXPECT_EQ(b.shotsFired, 2);
    Frame(); // the requests of the last update arrive with the next dispatch
    EXPECT_EQ(CountParticles(Game::EFFECT_MUZZLE), 2u);
}

// What a player hears of a brawler, played from the pack's banks: a footstep in each frame the run
// crosses one of its footstep keys, a jump for each jump made (none for a third press in the air),
// the landing in the frame it lands and the hit in the frame it is hit.
TEST_F(BrawlerTest, StepsJumpsLandingAndHitsAreHeardWhenTheyHappen)
{
    using Stamps = std::vector<double>;
    auto object = Standing(1);
    Brawler& b = BrawlerOf(object);
    // Called once the brawler has settled, before the first step, jump or hit that the test
    // counts.
    HearThePack({"Master.bank"});
    Stamps footstepKeys;
    ASSERT_NE(b.Animation(), nullptr);
    // Told of every entry's events after the entry's own listener, the one that plays the step.
    b.Animation()->listener = [&](Spine::AnimationState&, Spine::EventType type, Spine::TrackEntry& entry, const Spine::Event* event) {
        // Footstep events of other animations are left out, so the expected list holds just the
        // keys of the run, each stamped with the frame in which it was crossed.
        if (type == Spine::SP_ANIMATION_EVENT && entry.animation && entry.animation->name == "Run" && event && event->data &&
            event->data->name == "footstep")
            footstepKeys.push_back(framesRun);
    };
    std::map<int, Stamps> entered; // the frames in which the brawler came into each state
    int last = b.CurrentStateId();
    // Runs frames one at a time and compares the state after each with the one before. A state
    // entered and left again within a single frame would not be noticed.
    const auto run = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            Frame();
            const int now = b.CurrentStateId();
            if (now != last) entered[now].push_back(framesRun);
            last = now;
        }
    };

    // One second of walking, with the move repeated before each frame, so the run loops over its
    // footstep keys.
    for (int i = 0; i < 60; ++i) {
        Action(MESSAGE_ACTION_MOVE, 1, 1.0f);
        run(1);
    }
    Action(MESSAGE_ACTION_MOVE, 1, 0.0f);
    run(30);
    ASSERT_EQ(b.CurrentStateId(), BRAWLER_IDLE);
    ASSERT_GE(footstepKeys.size(), 2u) << "a second of running crosses its keys";

    Stamps jumps;
    for (int jump = 0; jump < 3; ++jump) {
        Action(MESSAGE_ACTION_JUMP, 1);
        run(1);
        // Stamped after the frame that handled the press, the same frame in which the jump sound
        // has to start.
        jumps.push_back(framesRun);
        run(8);
    }
    for (int i = 0; i < 240 && b.CurrentStateId() != BRAWLER_IDLE; ++i) run(1);
    ASSERT_EQ(entered[BRAWLER_LAND].size(), 1u) << "landed once";

    // The damage is dealt between frames; the next update takes up the Hit state, and the sound is
    // expected in that frame.
    b.TakeDamage(10.0f);
    run(2);
    ASSERT_EQ(entered[BRAWLER_HIT].size(), 1u);

    // Whole lists are compared, so a sound that is missing, doubled or one frame late fails alike.
    EXPECT_EQ(heard->Starts(System::Audio::Player_Walking), footstepKeys);
    EXPECT_EQ(heard->Starts(System::Audio::Player_Jump), (Stamps{jumps[0], jumps[1]})) << "the third press makes no jump";
    EXPECT_EQ(heard->Starts(System::Audio::Player_Landing), entered[BRAWLER_LAND]);
    EXPECT_EQ(heard->Starts(System::Audio::Player_Hit), entered[BRAWLER_HIT]);
}

// Firing needs both a full charge and a state that can be left. A refused request must cost
// nothing: neither the charge nor the count of ultimates used may change.
TEST_F(BrawlerTest, UltimateWaitsForAFullChargeAndAFreeBrawler)
{
    auto object = Standing(1);
    Brawler& b = BrawlerOf(object);
    const float full = Game::designerValues.SuperPointThreshold;

    Action(MESSAGE_ACTION_ULTIMATE, 1);
    Frame();
    EXPECT_EQ(b.CurrentStateId(), BRAWLER_IDLE) << "no charge";

    b.AddUltimateCharge(full);
    // The cases run one after another on the same brawler, each driving it from the previous state
    // straight into its own. Stun and knockback are given a full second so that they outlast the
    // two frames of the check. Death comes last, as the brawler has to be revived by hand
    // afterwards.
    struct Case {
        const char* name;
        std::function<void()> into;
        BrawlerStateId state;
    } refused[] = {
        {"hit", [&] { b.stunTime = 1.0f; b.TakeDamage(1.0f); }, BRAWLER_HIT},
        {"knockback", [&] { b.knockbackTime = 1.0f; b.RequestState(BRAWLER_KNOCKBACK); }, BRAWLER_KNOCKBACK},
        {"dead", [&] { b.Die(); }, BRAWLER_DEAD},
    };
    for (const Case& c : refused) {
        c.into();
        Frame();
        // An assertion, since refusing the ultimate proves nothing when the brawler never got into
        // the state to be tested.
        ASSERT_EQ(b.CurrentStateId(), c.state) << c.name;
        Action(MESSAGE_ACTION_ULTIMATE, 1);
        Frame();
        EXPECT_EQ(b.CurrentStateId(), c.state) << c.name;
        EXPECT_EQ(b.ultimateCharge, full) << c.name;
        EXPECT_EQ(b.ultimatesUsed, 0) << c.name;
    }

    // Respawned, it fires: the charge is spent.
    b.bAlive = true;
    // Revival takes two steps: the alive flag first, then a request for Fall. The 20 frames bring
    // it down to Idle, from which the ultimate may fire with the charge kept through all three
    // refusals.
    b.RequestState(BRAWLER_FALL);
    Frames(20);
    Action(MESSAGE_ACTION_ULTIMATE, 1);
    Frame();
    EXPECT_EQ(b.CurrentStateId(), BRAWLER_ABILITY);
    EXPECT_EQ(b.ultimateCharge, 0.0f);
    EXPECT_EQ(b.ultimatesUsed, 1);

    // A brawler made without an ultimate has none to fire, and keeps its charge.
    auto plain = SpawnBrawler(2, glm::vec2(1500.0f, kStandingY), 0); // out of the beam's reach
    Frames(2);
    BrawlerOf(plain).AddUltimateCharge(full);
    Action(MESSAGE_ACTION_ULTIMATE, 2);
    Frame();
    EXPECT_EQ(BrawlerOf(plain).CurrentStateId(), BRAWLER_IDLE);
    EXPECT_EQ(BrawlerOf(plain).ultimateCharge, full);
}

// Calls OnExplosion directly, so distance and radius are exact and the expected values can be
// worked out from the same designer curves. The call rewrites the force it is given by reference,
// and that rewritten force is what physics would apply.
TEST_F(BrawlerTest, BlastsTurnCurvesIntoDamagePushAndKnockback)
{
    const Game::DesignerValues& v = Game::designerValues;
    auto attacker = Standing(1, -600.0f);
    const float distance = 50.0f, radius = 150.0f;
    // 1 - 50/150 = 0.667 for a plain rocket. A homing rocket counts half the distance, 1 - 25/150
    // = 0.833, and its force and damage scales are then tripled.
    const float closeness = 1.0f - distance / radius;
    const float homing = 1.0f - distance * 0.5f / radius;
    struct Case {
        const char* name;
        int source;
        ExplosionType type;
        int ignore;
        float f, g; // the force and damage scales; f < 0: no damage, plain push of -f
    };
    // The sign of f picks the formula. A brawler's own rocket pushes by curve times base force
    // without harm, and its own homing rocket has -1, which leaves the force as it came. After a
    // direct hit both scales are 0, because the blast is swallowed.
    const Case cases[] = {
        {"rocket", 1, EXPLOSION_ROCKET, 0, v.RocketDistanceForceScale.Evaluate(closeness), v.RocketDistanceDamageScale.Evaluate(closeness)},
        {"homing", 1, EXPLOSION_HOMING, 0, 3.0f * v.RocketDistanceForceScale.Evaluate(homing),
         3.0f * v.RocketDistanceDamageScale.Evaluate(homing)},
        {"mine", 1, EXPLOSION_MINE, 0, v.MineExplosionForce, v.MineDamage},
        {"own rocket", 2, EXPLOSION_ROCKET, 0, -v.RocketDistanceForceScale.Evaluate(closeness) * v.BaseRocketForce, 0.0f},
        {"own homing", 2, EXPLOSION_HOMING, 0, -1.0f, 0.0f},
        {"after a direct hit", 1, EXPLOSION_ROCKET, 1, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh victim for each case, so no stun, knockback or attacker record carries over from
        // the one before.
        auto victim = Standing(2, 200.0f);
        Brawler& b = BrawlerOf(victim);
        b.damage = 100.0f;
        b.ignoreAttackerOnce = c.ignore;
        BrawlerOf(attacker).damageDealt = 0.0f;
        PhysicsOf(victim).Velocity = glm::vec2(100.0f, 50.0f);
        // A vector of length 1, so each component of the result shows the scale directly.
        glm::vec2 force(0.6f, 0.8f);
        b.OnExplosion(force, distance, radius, c.source, c.type);

        const bool own = c.source == 2;
        const bool blocked = c.ignore != 0;
        const bool harmed = !own && !blocked;
        // The curve is read at 100, the damage before this blast. The blast's own damage raises
        // the meter but does not strengthen its own push.
        const float d = v.RocketDamageForceScale.Evaluate(100.0f);
        // The two scales are added and 1 is taken off, so a scale of 1 on either side is neutral:
        // 1.5 from the distance and 1.2 from the damage give 1.7 times the base force.
        const float t = (c.f + d - 1.0f) * v.BaseRocketForce;
        const float scale = own ? -c.f : (blocked ? 0.0f : t);
        EXPECT_NEAR(force.x, 0.6f * scale, std::fabs(scale) * 1e-5f + 1e-5f);
        EXPECT_NEAR(force.y, 0.8f * scale, std::fabs(scale) * 1e-5f + 1e-5f);
        EXPECT_FLOAT_EQ(b.damage, harmed ? 100.0f + c.g : 100.0f);
        EXPECT_FLOAT_EQ(b.damageTaken, harmed ? c.g : 0.0f);
        EXPECT_FLOAT_EQ(BrawlerOf(attacker).damageDealt, harmed ? c.g : 0.0f);
        // The attacker is recorded even when the blast is swallowed after a direct hit. A
        // brawler's own blast records the brawler itself.
        EXPECT_EQ(b.lastAttacker, own ? 2 : 1);
        EXPECT_EQ(b.ignoreAttackerOnce, 0);
        // The existing velocity is cut down before the push, so a blast is felt the same by a
        // running brawler. The own homing rocket and the swallowed blast leave it untouched.
        const bool slowed = !(own && c.type == EXPLOSION_HOMING) && !blocked;
        EXPECT_EQ(PhysicsOf(victim).Velocity, slowed ? glm::vec2(100.0f, 50.0f) * v.ExplosionVelocityNullifier : glm::vec2(100.0f, 50.0f));
        // The knockback time comes from the final force scale, and a time above 0 moves the box
        // into the knockback collision group at once, before any frame has run.
        const float k = harmed ? v.ForceScaleKnockbackDuration.Evaluate(t) : 0.0f;
        EXPECT_FLOAT_EQ(b.knockbackTime, k);
        EXPECT_EQ(b.Box()->group, k > 0.0f ? Game::CollisionGroup_Knockback : Game::CollisionGroup_Brawler);
        Frame();
        EXPECT_EQ(b.CurrentStateId(), harmed ? BRAWLER_HIT : BRAWLER_IDLE);
        // The victim must be gone before the next case spawns another player 2, and the removal
        // takes effect in the frames that follow.
        victim->destroyFlag = true;
        Frames(2);
    }
}

TEST_F(BrawlerTest, DamageStaysWithinTheMeter)
{
    auto object = Standing(1);
    Brawler& b = BrawlerOf(object);
    // The steps add up on one meter that runs from 0 to 400: 0 + 150 = 150, then 450 is cut to
    // 400, 400 - 1000 stops at 0, -5 stays at 0, and 20 shows that the meter still counts
    // afterwards.
    const struct {
        float amount, expected;
    } steps[] = {{150.0f, 150.0f}, {300.0f, 400.0f}, {-1000.0f, 0.0f}, {-5.0f, 0.0f}, {20.0f, 20.0f}};
    for (const auto& s : steps) {
        b.TakeDamage(s.amount);
        EXPECT_EQ(b.damage, s.expected) << s.amount;
    }
    b.bInvulnerable = true;
    b.TakeDamage(50.0f);
    EXPECT_EQ(b.damage, 20.0f);
}

// A blast's push reaches a brawler whatever comes first in the frame: the rocket or the brawler, with
// or without a fixed step before the stun freezes it.
TEST_F(BrawlerTest, BlastPushSurvivesTheStunWhateverTheOrder)
{
    struct Case {
        const char* name;
        bool victimFirst;
        int stepsAfter;
    } cases[] = {{"victim first", true, 1}, {"rocket first", false, 1}, {"victim first, no step", true, 0}};
    std::vector<glm::vec2> after;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Game::GameObject> victim, rocket;
        // High above the floor and with gravity switched off, the victim has no other source of
        // velocity than the blast, so the three runs can be compared number by number.
        const glm::vec2 at(0.0f, 400.0f);
        if (c.victimFirst) victim = SpawnBrawler(2, at);
        rocket = GameObjectManager::CreateFromArchetype("Rocket", at + glm::vec2(-60.0f, 0.0f), 1, 0);
        // The order of spawning is what sets the order in the frame, so the same two objects are
        // made in either sequence.
        if (!c.victimFirst) victim = SpawnBrawler(2, at);
        PhysicsOf(victim).AffectedByGravity = false;
        PhysicsOf(victim).Velocity = glm::vec2(0.0f);
        auto* r = rocket->Get<Rocket>();
        r->timer = r->lifetime; // it explodes in its next update
        // No fixed step runs in the frame of the explosion. Whether one runs in the next frame,
        // before the stun has frozen the body, is what the cases vary.
        Frame(0);
        Frame(c.stepsAfter);
        Brawler& b = BrawlerOf(victim);
        EXPECT_EQ(b.CurrentStateId(), BRAWLER_HIT);
        EXPECT_TRUE(PhysicsOf(victim).StaticState);
        after.push_back(PhysicsOf(victim).Velocity);
        // Clears the world and rebuilds the archetypes, so the next case starts without this
        // victim and rocket.
        TestSupport::ResetObjectManager();
        Game::CreateArchetypes();
    }
    EXPECT_GT(after[0].x, 100.0f) << "pushed away from the rocket";
    EXPECT_NEAR(after[1].x, after[0].x, 1e-3f);
    EXPECT_NEAR(after[2].x, after[0].x, 1e-3f);
    EXPECT_NEAR(after[1].y, after[0].y, 1e-3f);
}

TEST_F(BrawlerTest, LaunchAlongTheFloorIsNoWallHit)
{
    auto object = Standing(1);
    Brawler& b = BrawlerOf(object);
    // Half a second is 30 frames. The flight starts in contact with the floor, and that contact
    // must not count as hitting a wall.
    b.knockbackTime = 0.5f;
    b.RequestState(BRAWLER_KNOCKBACK);
    Frame();
    ASSERT_EQ(b.CurrentStateId(), BRAWLER_KNOCKBACK);
    // Set after the state has been entered, so the launch speed is what the Knockback state works
    // with from its first full frame.
    PhysicsOf(object).Velocity = glm::vec2(900.0f, 0.0f);
    int frames = 0;
    while (b.CurrentStateId() == BRAWLER_KNOCKBACK && frames < 60) {
        Frame();
        ++frames;
        // Checked inside the loop so that the message names the frame in which the floor was taken
        // for a wall.
        ASSERT_NE(b.CurrentStateId(), BRAWLER_HIT) << "frame " << frames;
    }
    // One of the 30 frames went by while the state was being entered, so at least 29 remain.
    EXPECT_GE(frames, 29) << "the whole knockback";
    EXPECT_EQ(b.CurrentStateId(), BRAWLER_IDLE);

    // A wall it bounces off is a hit, and the knockback goes on afterwards with the time left.
    Box(glm::vec2(b.Position().x + 120.0f, 0.0f), glm::vec2(64.0f, 400.0f));
    b.knockbackTime = 0.5f;
    b.RequestState(BRAWLER_KNOCKBACK);
    Frame();
    PhysicsOf(object).Velocity = glm::vec2(900.0f, 0.0f);
    bool hit = false;
    // The wall's near face lies 120 - 32 = 88 from the brawler's centre. At 900 units a second, 15
    // a frame, it is reached well within 20 frames.
    for (int i = 0; i < 20 && !hit; ++i) {
        Frame();
        hit = b.CurrentStateId() == BRAWLER_HIT;
    }
    EXPECT_TRUE(hit);
    EXPECT_LT(PhysicsOf(object).Velocity.x, 0.0f) << "bounced";
    // The stun of the wall hit must not use up the knockback, or there would be nothing left to go
    // on with afterwards.
    EXPECT_GT(b.knockbackTime, 0.0f);
    EXPECT_EQ(CountParticles(Game::EFFECT_WALL_IMPACT), 1u);
}

// A record that has run out, or been cleared, holds the brawler's own number, here 2, which stands
// for no other attacker.
TEST_F(BrawlerTest, AttackerRecordLastsTheTrackingTime)
{
    auto attacker = Standing(1, -600.0f);
    auto victim = Standing(2, 300.0f);
    Brawler& b = BrawlerOf(victim);
    glm::vec2 force(1.0f, 0.0f);
    b.OnExplosion(force, 100.0f, 150.0f, 1, EXPLOSION_ROCKET);
    // About 234 and 246 frames. The record has to be there at the first and gone by the second,
    // which places the tracking time at four seconds with a tenth to spare on either side.
    const int held = static_cast<int>(3.9f / kStep), gone = static_cast<int>(4.1f / kStep);
    Frames(held);
    EXPECT_EQ(b.lastAttacker, 1) << "at 3.9 s";
    Frames(gone - held);
    EXPECT_EQ(b.lastAttacker, 2) << "at 4.1 s";

    // A fresh blast starts the time again; death clears the record.
    Frames(300);
    // The vector has to be set anew, because the earlier call wrote its result into it.
    force = glm::vec2(1.0f, 0.0f);
    b.OnExplosion(force, 100.0f, 150.0f, 1, EXPLOSION_ROCKET);
    Frames(60);
    EXPECT_EQ(b.lastAttacker, 1);
    b.Die();
    // Read without a frame in between: Die clears the record at once.
    EXPECT_EQ(b.lastAttacker, 2);
}

// Death must win over whatever arrives later: a hit in the same frame, a hit on the corpse, and
// the end of a pause, which unfreezes a living brawler.
TEST_F(BrawlerTest, DeadStaysDeadThroughHitsAndPauses)
{
    auto object = Standing(1);
    Brawler& b = BrawlerOf(object);
    b.damage = 120.0f;
    b.Die();
    b.TakeDamage(10.0f); // a hit in the same frame must not take the place of death
    Frame();
    ASSERT_EQ(b.CurrentStateId(), BRAWLER_DEAD);
    EXPECT_FALSE(b.SkeletonComponent()->bVisible);
    EXPECT_EQ(b.Box()->group, Game::CollisionGroup_Disabled);
    // The 120 from before the death and the 10 dealt after it are both gone.
    EXPECT_EQ(b.damage, 0.0f);

    b.TakeDamage(10.0f);
    Frame();
    EXPECT_EQ(b.CurrentStateId(), BRAWLER_DEAD);
    EXPECT_FALSE(b.SkeletonComponent()->bVisible);

    // Resuming is the risky half. A corpse is frozen already, so ending the pause must restore
    // that freeze instead of lifting it.
    HoldFight(Game::FightHold::PauseMenu);
    Frame();
    EXPECT_TRUE(b.IsPaused());
    ReleaseFight(Game::FightHold::PauseMenu);
    Frame();
    EXPECT_FALSE(b.IsPaused());
    EXPECT_TRUE(PhysicsOf(object).StaticState) << "the corpse stays frozen";
    const glm::vec2 before = b.Position();
    Frames(10);
    EXPECT_EQ(b.Position(), before);

    // A living brawler paused and resumed moves again.
    b.bAlive = true;
    // The Fall state brings back what death took away: the skeleton is visible again and the body
    // moves.
    b.RequestState(BRAWLER_FALL);
    Frame();
    EXPECT_TRUE(b.SkeletonComponent()->bVisible);
    EXPECT_FALSE(PhysicsOf(object).StaticState);
    HoldFight(Game::FightHold::PauseMenu);
    Frame();
    EXPECT_TRUE(PhysicsOf(object).StaticState);
    // Sent while the pause is on, so it has to be dropped, not kept for later.
    Action(MESSAGE_ACTION_JUMP, 1);
    Frame();
    EXPECT_NE(b.CurrentStateId(), BRAWLER_JUMP) << "no input while paused";
    ReleaseFight(Game::FightHold::PauseMenu);
    Frame();
    EXPECT_FALSE(PhysicsOf(object).StaticState);
}

// A pause anywhere in the fight, held for longer than whatever was going on lasts, leaves no trace:
// frame for frame of play, every brawler is where, in what state, how damaged, how charged and how
// frozen it would have been without it, and so is every rocket, homing rocket, mine and orb, age
// included. Under the pause nothing moves, hurts, collects or counts down, the beam stays on the
// screen and the sniper's reticle ignores the stick that steers the menu; afterwards the brawler
// walks and jumps at once.
TEST_F(BrawlerTest, APauseAnywhereInTheFightLeavesNoTrace)
{
    // What is compared of one brawler. The equality is exact and serves the frames under the
    // pause, where not even a rounding difference is allowed; the two plays are compared with
    // tolerances further down.
    struct Moment {
        int state;
        glm::vec2 position;
        float damage, charge;
        bool frozen;
        bool operator==(const Moment& o) const
        {
            return state == o.state && position == o.position && damage == o.damage && charge == o.charge && frozen == o.frozen;
        }
    };
    using Thing = InPlay;
    struct Picture {
        std::vector<Moment> brawlers; // each brawler of the scene, in order
        std::vector<Thing> things;    // projectiles and orbs
        bool operator==(const Picture& o) const { return brawlers == o.brawlers && things == o.things; }
    };
    enum Start { Stun, Blast, Ultimate, Shot, Orb };
    struct Case {
        const char* name;
        Start start;
        int ultimate;               // the first brawler's ultimate
        bool target;                // a second brawler stands 300 to the right, within the beam's reach
        int pauseAfter;             // frames of play before the pause
        std::vector<int> during;    // each brawler's state when the pause comes
        int frames;                 // frames of play compared: enough for everything to settle
    };
    // Each entry of `during` belongs to the brawler at the same index in the scene, so a case with
    // a target needs two entries and one without needs one. The pause frames are picked to fall in
    // the middle of the action named.
    const Case cases[] = {
        {"stunned", Stun, 1, false, 20, {BRAWLER_HIT}, 120},
        {"knocked back", Blast, 1, false, 14, {BRAWLER_KNOCKBACK}, 240},
        {"beaming, its target held", Ultimate, 1, true, 40, {BRAWLER_ABILITY, BRAWLER_HIT}, 200},
        {"sniping", Ultimate, 4, false, 60, {BRAWLER_ABILITY}, 360},
        {"firing the homing rocket", Ultimate, 2, false, 6, {BRAWLER_ABILITY}, 120},
        {"a homing rocket closing on its target", Ultimate, 2, true, 8, {BRAWLER_ABILITY, BRAWLER_IDLE}, 240},
        {"laying mines", Ultimate, 3, false, 6, {BRAWLER_ABILITY}, 150},
        {"mines sliding to a stop", Ultimate, 3, false, 40, {BRAWLER_ABILITY}, 150},
        {"a rocket on its way", Shot, 1, true, 6, {BRAWLER_SHOOT, BRAWLER_IDLE}, 200},
        {"an orb lying on the brawler that dropped it", Orb, 1, false, 10, {BRAWLER_IDLE}, 90},
    };
    System::InputManager& input = *System::InputManager::GetInstance();

    // Plays a case; with `pauseFor` > 0 the pause comes after `pauseAfter` frames of play and lasts
    // that many frames. Each frame of play leaves its picture in `timeline`.
    const auto play = [&](const Case& c, int pauseFor, std::vector<Picture>& timeline) {
        // Each play starts from a cleared world with the same floor and the same random seed, so
        // the pause is the one thing in which the two plays of a case differ.
        TestSupport::ResetObjectManager();
        Game::CreateArchetypes();
        Box(glm::vec2(0.0f, kFloorTop - 32.0f), glm::vec2(4000.0f, 64.0f));
        Random::Seed(7);
        std::vector<std::shared_ptr<Game::GameObject>> scene{Standing(1, 0.0f, c.ultimate)};
        if (c.target) scene.push_back(Standing(2, 300.0f));
        // Holds the scene by reference and is made after the target has been added, so each
        // picture covers every brawler of the case.
        const auto picture = [&scene] {
            Picture p;
            for (const auto& object : scene) {
                const Brawler& b = BrawlerOf(object);
                p.brawlers.push_back({b.CurrentStateId(), b.Position(), b.damage, b.ultimateCharge, PhysicsOf(object).StaticState});
            }
            p.things = ProjectilesAndOrbs();
            return p;
        };
        Brawler& first = BrawlerOf(scene[0]);
        switch (c.start) {
        case Stun:
            first.stunTime = 1.0f;
            first.TakeDamage(10.0f);
            break;
        case Blast:
            // The source is player 2 although no such brawler stands in this case: a blast of its
            // own would push the brawler without the harm and knockback that are wanted here.
            Game::PhysicsManager::Instance().ApplyRadialForce(first.Position() + glm::vec2(-60.0f, -30.0f), Rocket::kBlastRadius,
                                                              Rocket::kBlastStrength, 2, false, EXPLOSION_ROCKET);
            break;
        case Ultimate:
            first.AddUltimateCharge(Game::designerValues.SuperPointThreshold);
            Action(MESSAGE_ACTION_ULTIMATE, 1);
            break;
        case Shot:
            Action(MESSAGE_ACTION_AIM_X, 1, 1.0f);
            Action(MESSAGE_ACTION_SHOOT, 1);
            break;
        case Orb: first.DropPickupOrb(); break;
        }
        // f counts frames of play and not those of the pause. Both timelines therefore get
        // c.frames pictures, and equal indices mean equal time played.
        for (int f = 0; f < c.frames; ++f) {
            if (f == c.pauseAfter && pauseFor > 0) {
                HoldFight(Game::FightHold::PauseMenu);
                // The hold takes effect in this frame, so the picture that the rest of the pause
                // is measured against is taken after it.
                Frame();
                const Picture held = picture();
                for (std::size_t i = 0; i < held.brawlers.size(); ++i) {
                    EXPECT_EQ(held.brawlers[i].state, c.during[i]) << "brawler " << i + 1 << " when the pause comes";
                    EXPECT_TRUE(held.brawlers[i].frozen) << "brawler " << i + 1;
                }
                // The cast gives null for every ultimate but the sniper's, and the checks of the
                // reticle are then skipped.
                auto* sniper = dynamic_cast<BrawlerStateAbilitySniper*>(first.GetState(BRAWLER_ABILITY));
                const glm::vec3 reticle = sniper && sniper->reticle ? sniper->reticle->Transform()->Position : glm::vec3(0.0f);
                // The slot has a device only for as long as the pause lasts. Device and stick are
                // put back before play goes on, or the input would steer the paused play and not
                // the other.
                input.controllerIds[0] = 77; // the player steers the menu with the stick
                input.currentInput[0].leftStickX = 1.0f;
                int changed = 0;
                for (int i = 1; i < pauseFor; ++i) {
                    // The draw lists are kept through this frame so that the beam's sprites can be
                    // counted, and cleared at the end of each round so that they don't pile up.
                    keepDrawLists = true;
                    Frame();
                    keepDrawLists = false;
                    changed += !(picture() == held);
                    if (c.start == Ultimate && c.ultimate == 1 && i == 1) {
                        int beamParts = 0;
                        // The beam's sprites are picked out by their layer and depth offset; all
                        // four parts must be drawn although the fight stands still.
                        for (const auto& sprite : Renderer::spriteList) beamParts += sprite.layer == 3 && sprite.zOffset == 5.0f;
                        EXPECT_EQ(beamParts, 4) << "the beam stays on the screen";
                    }
                    Renderer::ClearLists();
                }
                EXPECT_EQ(changed, 0) << "frames of the pause in which something moved, hurt, collected or changed state";
                if (sniper && sniper->reticle) EXPECT_EQ(sniper->reticle->Transform()->Position, reticle);
                input.currentInput[0].leftStickX = 0.0f;
                input.controllerIds[0] = System::InputManager::kNoDevice;
                ReleaseFight(Game::FightHold::PauseMenu);
            }
            Frame();
            // The frame after the release is the first one recorded again, at index pauseAfter.
            timeline.push_back(picture());
        }
        return scene;
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Picture> unpaused, paused;
        play(c, 0, unpaused);
        // The pause lasts as many frames as the whole case is played, so any timer that ran on
        // under it would have run out. This play has to come second: each play clears the world,
        // and the scene kept here is used again below.
        const auto scene = play(c, c.frames, paused);
        ASSERT_EQ(unpaused.size(), paused.size());
        int differing = 0;
        // Half a world unit and a thousandth for damage, charge and age leave room for rounding,
        // while states and freezing must match exactly.
        const auto near = [](glm::vec2 a, glm::vec2 b) { return glm::length(a - b) < 0.5f; };
        for (std::size_t f = 0; f < unpaused.size(); ++f) {
            for (std::size_t i = 0; i < unpaused[f].brawlers.size(); ++i) {
                const Moment& a = unpaused[f].brawlers[i];
                const Moment& b = paused[f].brawlers[i];
                const bool same = a.state == b.state && a.frozen == b.frozen && near(a.position, b.position) &&
                                  std::fabs(a.damage - b.damage) < 1e-3f && std::fabs(a.charge - b.charge) < 1e-3f;
                // The counter goes up for every picture that differs, but just the first one is
                // written out: five differing pictures give one detailed message and a final count
                // of 5.
                if (!same && differing++ == 0)
                    ADD_FAILURE() << "frame " << f << " of play, brawler " << i + 1 << ": state " << a.state << " / " << b.state
                                  << ", at (" << a.position.x << ", " << a.position.y << ") / (" << b.position.x << ", " << b.position.y
                                  << "), damage " << a.damage << " / " << b.damage << ", charge " << a.charge << " / " << b.charge
                                  << ", frozen " << a.frozen << " / " << b.frozen;
            }
            const auto& a = unpaused[f].things;
            const auto& b = paused[f].things;
            bool same = a.size() == b.size();
            // The sizes are compared first, and the loop stops at the first difference, so neither
            // list is read past its end.
            for (std::size_t k = 0; same && k < a.size(); ++k)
                same = a[k].name == b[k].name && near(a[k].position, b[k].position) && std::fabs(a[k].age - b[k].age) < 1e-3f;
            if (!same && differing++ == 0) {
                std::ostringstream what;
                for (const auto* side : {&a, &b}) {
                    what << "\n ";
                    for (const Thing& t : *side) what << " " << t.name << " at (" << t.position.x << ", " << t.position.y << ") aged " << t.age;
                }
                ADD_FAILURE() << "frame " << f << " of play, projectiles and orbs without and with the pause:" << what.str();
            }
        }
        EXPECT_EQ(differing, 0) << "pictures that differ from the unpaused fight";
        if (c.start == Orb) EXPECT_GT(paused.back().brawlers[0].charge, 0.0f) << "the orb is collected in the end";
        // Leaves the homing rocket and mine cases. The picture at pauseAfter is the first after
        // the pause, and without projectiles in it those cases would compare empty lists and prove
        // nothing.
        if (c.start != Shot && c.start != Orb && c.ultimate != 1 && c.ultimate != 4)
            EXPECT_FALSE(paused[static_cast<std::size_t>(c.pauseAfter)].things.empty()) << "the case has its projectiles";

        // Settled, the brawler walks and jumps at once.
        const auto& object = scene[0];
        Brawler& b = BrawlerOf(object);
        // From any other state the walk and the jump below would fail for a reason that has
        // nothing to do with the pause.
        ASSERT_EQ(b.CurrentStateId(), BRAWLER_IDLE);
        EXPECT_FALSE(PhysicsOf(object).StaticState);
        const glm::vec2 start = b.Position();
        for (int i = 0; i < 6; ++i) {
            Action(MESSAGE_ACTION_MOVE, 1, 1.0f);
            Frame();
        }
        EXPECT_GT(b.Position().x, start.x + 5.0f) << "walks";
        Action(MESSAGE_ACTION_JUMP, 1);
        Frames(4);
        EXPECT_GT(b.Position().y, start.y + 5.0f) << "jumps";
    }
}

// The arm is measured on the posed skeleton, from shoulder to hand, for aims to the right, up to
// the left and down to the right.
TEST_F(BrawlerTest, ArmPointsAlongTheAim)
{
    auto object = Standing(1);
    Brawler& b = BrawlerOf(object);
    const glm::vec2 aims[] = {{1.0f, 0.0f}, {-0.7071f, 0.7071f}, {0.7071f, -0.7071f}};
    for (const glm::vec2& aim : aims) {
        Action(MESSAGE_ACTION_AIM_X, 1, aim.x);
        Action(MESSAGE_ACTION_AIM_Y, 1, aim.y);
        // The two axes arrive as separate messages; the frames deliver both and turn the arm.
        Frames(2);
        Spine::Skeleton& skeleton = *b.Skeleton();
        // Bone positions are read from world transforms, which have to be brought up to date with
        // the pose first.
        skeleton.updateWorldTransform();
        const glm::vec2 arm = b.BonePosition("far hand") - b.BonePosition("far shoulder");
        // The remainder brings the difference into -180 to 180: angles of 179 and -179 are 358
        // apart as numbers but 2 apart as directions. Three degrees are allowed.
        EXPECT_NEAR(std::remainder(Degrees(arm) - Degrees(aim), 360.0f), 0.0f, 3.0f) << aim.x << ", " << aim.y;
        // With no move going on, the side the brawler faces follows the sign of the aim's x.
        EXPECT_EQ(skeleton.flipX, aim.x < 0.0f);
    }
}

TEST_F(BrawlerTest, CursorAimUnprojectsWhateverTheWindow)
{
    Renderer::camera->zoom = 1.0f;
    Renderer::camera->position = glm::vec2(0.0f);
    Renderer::camera->UpdateView();
    Renderer::UpdateProjection();
    // The matrix CursorAim has to invert: camera at the origin, zoom 1.
    const glm::mat4 pv = Renderer::projection * Renderer::camera->view;
    struct Case {
        glm::vec2 window, cursor, brawler, expected;
    } cases[] = {
        // A quarter in from the right and the top: world (320, 180), whatever the window's size.
        {{1920, 1080}, {1440, 270}, {0, 0}, glm::normalize(glm::vec2(320, 180))},
        {{1280, 720}, {960, 180}, {0, 0}, glm::normalize(glm::vec2(320, 180))},
        {{1024, 768}, {768, 192}, {0, 0}, glm::normalize(glm::vec2(320, 180))},
        {{1920, 1080}, {960, 540}, {-100, 100}, glm::normalize(glm::vec2(100, -100))},
    };
    // In the first case 1440/1920 = 0.75 lies halfway from the centre to the right edge, and
    // 270/1080 = 0.25 halfway to the top, since window y counts downwards. In a view 1280 by 720
    // units wide and high, that is (320, 180). The last case has the cursor in the centre, so the
    // aim runs from the brawler back to the origin.
    for (const Case& c : cases) {
        const glm::vec2 aim = Brawler::CursorAim(c.brawler, c.cursor, c.window, pv);
        EXPECT_NEAR(aim.x, c.expected.x, 1e-4f) << c.window.x;
        EXPECT_NEAR(aim.y, c.expected.y, 1e-4f) << c.window.x;
    }
    // The screen's centre is twice the camera position, at any zoom.
    Renderer::camera->zoom = 2.0f;
    Renderer::camera->position = glm::vec2(100.0f, 0.0f);
    Renderer::camera->UpdateView();
    Renderer::UpdateProjection();
    // The cursor is in the centre of the window, so the world point is (200, 0), and from a
    // brawler at (0, 100) the aim runs along (200, -100).
    const glm::vec2 aim = Brawler::CursorAim({0, 100}, {960, 540}, {1920, 1080}, Renderer::projection * Renderer::camera->view);
    EXPECT_NEAR(aim.x, glm::normalize(glm::vec2(200, -100)).x, 1e-4f);
    EXPECT_NEAR(aim.y, glm::normalize(glm::vec2(200, -100)).y, 1e-4f);
    // A window without size has no point to unproject, and dividing by its width would give no
    // usable number. The answer is a zero vector, not a unit one.
    EXPECT_EQ(Brawler::CursorAim({0, 0}, {0, 0}, {0, 0}, pv), glm::vec2(0.0f)) << "no window";
}

TEST_F(BrawlerTest, ChargeClampsAndAnnouncesFullOnce)
{
    auto object = Standing(1);
    Brawler& b = BrawlerOf(object);
    const float full = Game::designerValues.SuperPointThreshold;
    // Drops whatever effects the spawning and settling left, so the counts below belong to the
    // charge alone.
    particles.clear();
    // In halves of a full charge: 0 to 1, then 3 cut to 2, which announces the ultimate, then 2
    // again without a second announcement, then -4 raised to 0.
    b.AddUltimateCharge(full * 0.5f);
    b.AddUltimateCharge(full);
    b.AddUltimateCharge(full);
    b.AddUltimateCharge(-full * 3.0f);
    // The effects are requests in the message queue and are counted after the next dispatch.
    Frame();
    EXPECT_EQ(b.ultimateCharge, 0.0f);
    EXPECT_EQ(CountParticles(Game::EFFECT_CHARGE_GAIN), 2u); // half, then back to nothing
    ASSERT_EQ(CountParticles(Game::EFFECT_ULTIMATE_READY), 1u);
    for (const auto& p : particles)
        if (p.particleIndex == Game::EFFECT_ULTIMATE_READY) EXPECT_EQ(p.follow, object);
}

TEST_F(BrawlerTest, SmokeRisesEverySecondFromAHeavilyDamagedBrawler)
{
    auto object = Standing(1);
    Brawler& b = BrawlerOf(object);
    b.bInvulnerable = false;
    // One below the threshold of 200: a second and a half must pass without smoke.
    b.damage = 199.0f;
    Frames(90);
    EXPECT_EQ(CountParticles(Game::EFFECT_DAMAGE_SMOKE), 0u);
    b.damage = 200.0f;
    // 2.5 seconds contain two full ones, so two puffs. The spare half second keeps the count clear
    // of the exact frame in which a puff is due.
    Frames(150);
    EXPECT_EQ(CountParticles(Game::EFFECT_DAMAGE_SMOKE), 2u);
}

// A rocket that strikes a brawler reports the direct hit first and explodes afterwards. The hit
// does the harm, and the blast that belongs to it must not add to it.
TEST_F(BrawlerTest, DirectHitPushesHarmsAndMakesItsBlastHarmless)
{
    const Game::DesignerValues& v = Game::designerValues;
    auto attacker = Standing(1, -600.0f);
    auto victim = Standing(2, 300.0f);
    Brawler& b = BrawlerOf(victim);
    // Emptied so that the last force in the list is the one the hit adds.
    PhysicsOf(victim).forces.clear();
    b.RocketDirectHit(1, glm::vec2(1.0f, 0.0f));
    // The damage curve is read at 0, the meter before the hit, although the hit raises the meter
    // in the same call.
    const float e = (v.RocketDirectHitForceScalar + v.RocketDamageForceScale.Evaluate(0.0f) - 1.0f) * v.BaseRocketForce;
    ASSERT_FALSE(PhysicsOf(victim).forces.empty());
    EXPECT_FLOAT_EQ(PhysicsOf(victim).forces.back().force.x, e * 1000.0f);
    EXPECT_EQ(b.damage, v.RocketDirectHitDamage);
    EXPECT_EQ(BrawlerOf(attacker).directHits, 1);
    EXPECT_EQ(BrawlerOf(attacker).damageDealt, v.RocketDirectHitDamage);
    // The two orbs are in the world at once, with no frame needed in between.
    EXPECT_EQ(CountObjects("Pickup"), 2u);

    // The rocket's own blast then records the attacker and does nothing else.
    glm::vec2 force(1.0f, 0.0f);
    b.OnExplosion(force, 10.0f, 150.0f, 1, EXPLOSION_ROCKET);
    EXPECT_EQ(force, glm::vec2(0.0f));
    EXPECT_EQ(b.damage, v.RocketDirectHitDamage);

    // A direct hit whose blast never reached it (it was frozen) is forgotten by the next update.
    b.RocketDirectHit(1, glm::vec2(1.0f, 0.0f));
    // No blast follows this time. The update has to drop the mark by itself, or the attacker's
    // next rocket would be swallowed without cause.
    Frame();
    force = glm::vec2(1.0f, 0.0f);
    // Read after the second direct hit, so any rise from here on comes from the blast.
    const float before = b.damage;
    b.OnExplosion(force, 10.0f, 150.0f, 1, EXPLOSION_ROCKET);
    EXPECT_GT(b.damage, before) << "the next blast of that player counts";
}

TEST_F(BrawlerTest, UltimateChangedMidwayWaitsForTheEnd)
{
    auto object = Standing(1, 0.0f, 3);
    Brawler& b = BrawlerOf(object);
    b.AddUltimateCharge(Game::designerValues.SuperPointThreshold);
    Action(MESSAGE_ACTION_ULTIMATE, 1);
    Frame();
    ASSERT_EQ(b.CurrentStateId(), BRAWLER_ABILITY);
    // While the ability runs, its state object is in use. The change is therefore put off, and
    // ultimateType keeps showing 3 until the ability has ended.
    b.SetUltimate(1);
    EXPECT_EQ(b.ultimateType, 3) << "the mines run on";
    for (int i = 0; i < 120 && b.CurrentStateId() == BRAWLER_ABILITY; ++i) Frame();
    EXPECT_EQ(b.CurrentStateId(), BRAWLER_IDLE) << "the flail ended the mine ultimate";
    EXPECT_EQ(b.ultimateType, 1);
    // The number alone is not enough: the state object behind BRAWLER_ABILITY must have been
    // exchanged as well.
    EXPECT_NE(dynamic_cast<BrawlerStateAbilityBeam*>(b.GetState(BRAWLER_ABILITY)), nullptr);

    // Homing shot, a change of ultimate, then a plain shot: the old arm entry's listener meets no
    // deleted state (the address sanitizer watches).
    b.SetUltimate(2);
    b.AddUltimateCharge(Game::designerValues.SuperPointThreshold);
    Action(MESSAGE_ACTION_AIM_X, 1, 1.0f);
    Action(MESSAGE_ACTION_ULTIMATE, 1);
    Frame();
    ASSERT_EQ(b.CurrentStateId(), BRAWLER_ABILITY);
    // Asked for in the middle of the homing shot, so the state that started the arm animation is
    // replaced while its track entry may still be around.
    b.SetUltimate(4);
    Frames(40);
    EXPECT_EQ(b.ultimateType, 4);
    // The plain shot starts a new arm animation over the old entry, which is when the old listener
    // could be called.
    Action(MESSAGE_ACTION_SHOOT, 1);
    Frames(40);
    EXPECT_EQ(b.CurrentStateId(), BRAWLER_IDLE);
    // The homing rocket does not count as a shot, so the plain one is the first.
    EXPECT_EQ(b.shotsFired, 1);
}

// The skeleton file missing: states that wait for an animation end at once, rockets leave from the
// brawler itself.
TEST_F(BrawlerTest, WithoutASkeletonTimedStatesStillEnd)
{
    // The archetypes have to be made again after the files are cleared, and before the brawler is
    // spawned, because the clone takes its parts from them.
    System::ResourceManager::instance.spineFiles.clear();
    Game::CreateArchetypes();
    auto object = SpawnBrawler(1, glm::vec2(0.0f, kStandingY), 3);
    Frames(3);
    Brawler& b = BrawlerOf(object);
    ASSERT_EQ(b.Skeleton(), nullptr);
    // Set directly and pointing straight up, so the rocket's offset shows in y alone.
    b.aim = glm::vec2(0.0f, 1.0f);
    Action(MESSAGE_ACTION_SHOOT, 1);
    Frames(3);
    EXPECT_EQ(b.CurrentStateId(), BRAWLER_IDLE);
    EXPECT_EQ(b.shotsFired, 1);
    ASSERT_EQ(CountParticles(Game::EFFECT_MUZZLE), 1u);
    // With no hand bone to start from, the muzzle lies rocketOffset along the aim from the
    // brawler's centre.
    const glm::vec2 spawn = glm::vec2(b.Position().x, kStandingY) + glm::vec2(0.0f, Game::designerValues.rocketOffset);
    for (const auto& p : particles)
        if (p.particleIndex == Game::EFFECT_MUZZLE) EXPECT_NEAR(glm::length(p.position - spawn), 0.0f, 2.0f);

    b.AddUltimateCharge(Game::designerValues.SuperPointThreshold);
    Action(MESSAGE_ACTION_ULTIMATE, 1);
    Frames(3);
    EXPECT_EQ(b.CurrentStateId(), BRAWLER_IDLE);
    // The ability ends within the three frames, yet it counts as used.
    EXPECT_EQ(b.ultimatesUsed, 1);
}

// The brawler as a player sees it: tinted in its player's colour, facing its move, its arm on the
// aim, flailing when knocked back, gone when dead.
TEST_F(BrawlerTest, Pictures)
{
    auto object = Standing(1);
    Brawler& b = BrawlerOf(object);
    TestSupport::SceneTarget target(640, 360);
    // Counts pixels in RGBA bytes with little red and strong green and blue, which is player 1's
    // tint of (0, 1, 1) after some shading.
    const auto cyan = [](const std::vector<std::uint8_t>& pixels) {
        int n = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 4) n += pixels[i] < 80 && pixels[i + 1] > 150 && pixels[i + 2] > 150;
        return n;
    };
    // Frames the view a little above the brawler's centre, wherever it has got to, so the pictures
    // do not depend on how far it walked.
    const auto look = [&](const char* name) { return Picture(target, b.Position() + glm::vec2(0.0f, 30.0f), 0.25f, name); };

    for (int i = 0; i < 12; ++i) {
        Action(MESSAGE_ACTION_MOVE, 1, -1.0f);
        Frame();
    }
    Action(MESSAGE_ACTION_MOVE, 1, -1.0f);
    const auto walking = look("brawler-walk-left");
    EXPECT_TRUE(b.Skeleton()->flipX);
    EXPECT_GT(cyan(walking), 500);

    Action(MESSAGE_ACTION_MOVE, 1, 0.0f);
    Action(MESSAGE_ACTION_AIM_X, 1, 0.7071f);
    Action(MESSAGE_ACTION_AIM_Y, 1, 0.7071f);
    // Long enough to brake from the walk and to bring the arm up to the new aim.
    Frames(30);
    EXPECT_GT(cyan(look("brawler-aim-up-right")), 500);

    // Two seconds, so the knockback is still going on after the 20 frames and the flailing pose is
    // the one pictured.
    b.knockbackTime = 2.0f;
    b.RequestState(BRAWLER_KNOCKBACK);
    Frames(20);
    const Spine::TrackEntry* pose = b.Animation()->getCurrent(0);
    // Checked before the name is read, as a track with nothing playing has no entry to ask.
    ASSERT_TRUE(pose && pose->animation);
    EXPECT_EQ(pose->animation->name, "flail3");
    EXPECT_GT(cyan(look("brawler-flail3")), 500);

    b.Die();
    Frame();
    // Not a single pixel may be left. This also shows that the counts above came from the brawler
    // and not from something else cyan in the scene.
    EXPECT_EQ(cyan(look("brawler-dead")), 0);
}
