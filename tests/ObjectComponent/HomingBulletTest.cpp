// Homing rockets: the target they pick, how they turn, what sets them off, their shared sound and
// the curve they fly.
#include "ObjectComponent/HomingBullet.h"

#include "ObjectComponent/Rocket.h"
#include "ObjectComponent/VFX.h"
#include "System/Graphics/Animation.h"
#include "System/Graphics/Sprite.h"
#include "support/GameplayScene.h"

#include <glm/geometric.hpp>

#include <cmath>

using namespace ObjectComponent;

// Exercises homing rockets in two ways: Update, FindTargetDirection or Explode called directly, so
// one step can be judged alone, and whole frames where particles, clean-up or a full flight
// matter. Launch builds the rocket with heading and velocity in agreement, and Floating or
// SpawnBrawler supplies the brawlers it may chase or hit. Objects, particles and the travel sound
// are shared state, so the table-driven tests clear away what a row spawned before the next one
// starts. The last test flies a complete curve and draws it as a picture.
class HomingBulletTest : public GameplayScene {
protected:
    // Heading is in radians and the velocity is its unit vector, so 0.5 gives roughly (0.88,
    // 0.48). Its length is only 1; the rocket's own Update is expected to bring it up to flying
    // speed.
    std::shared_ptr<Game::GameObject> Launch(int player, glm::vec2 at, float heading = 0.0f)
    {
        auto object = GameObjectManager::CreateFromArchetype("HomingBullet", at, player, 0);
        object->Transform()->Rotation = heading;
        object->Get<Physics>()->Velocity = glm::vec2(std::cos(heading), std::sin(heading));
        return object;
    }
};

// Its own spinning sprite, drawn in front of the fighters, and a trail that follows it.
TEST_F(HomingBulletTest, InitNamesItSpinsItsSpriteAndTrailsIt)
{
    auto object = Launch(3, {10.0f, 20.0f});
    EXPECT_EQ(object->name, "HomingBullet3");
    const auto* sprite = object->Get<System::Graphics::Sprite>();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->GetOwner(), object);
    EXPECT_EQ(sprite->texture, System::ResourceManager::GetTexture("homingrocket"));
    EXPECT_EQ(sprite->layer, 3);
    EXPECT_EQ(sprite->zOffset, 5.0f);
    ASSERT_NE(sprite->GetAnimator(), nullptr);
    EXPECT_EQ(sprite->GetAnimator()->currentName, "spin");
    // The trail is looked for only after a full frame. It is then read with front(), so it must
    // also be the first particle emitted in that frame.
    Frame();
    ASSERT_EQ(CountParticles(Game::EFFECT_HOMING_TRAIL), 1u);
    const auto& trail = particles.front();
    EXPECT_EQ(trail.follow, object);
    EXPECT_FLOAT_EQ(trail.duration, HomingBullet::kTrailSeconds);
    EXPECT_EQ(trail.position, glm::vec2(10.0f, 20.0f));
}

TEST_F(HomingBulletTest, TargetIsTheNearestLivingBrawlerOfAnotherPlayer)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, glm::vec2>> brawlers; // player, position, in list order
        std::function<void()> adjust;
        // FindTargetDirection is asked from the origin, so the expected offset equals the target's
        // position and is not normalized. Zero stands for no target.
        glm::vec2 expected;
    };
    // The index counts places in playerList, not player numbers: kill(0) in a row with players 2
    // and 3 hits player 2. It returns a function because the brawlers do not exist yet when the
    // table is built.
    const auto kill = [](int index) {
        return [index] { GameObjectManager::playerList[static_cast<std::size_t>(index)]->Get<Brawler>()->bAlive = false; };
    };
    // Sniping is represented here by its collision group alone; the brawler stays alive, so this
    // row checks a different condition from the dead one.
    const auto untouchable = [](int index) {
        return [index] { GameObjectManager::playerList[static_cast<std::size_t>(index)]->Get<Collider>()->group = Game::CollisionGroup_Disabled; };
    };
    // The two distance rows pin down a strict comparison: at 100 against 100 the earlier brawler
    // is kept, while 99 against 100 switches to the later one.
    const Case cases[] = {
        {"no other player", {{1, {50, 0}}}, nullptr, {0, 0}},
        {"equal distance", {{2, {0, 100}}, {3, {100, 0}}}, nullptr, {0, 100}},
        {"later one strictly nearer", {{2, {0, 100}}, {3, {99, 0}}}, nullptr, {99, 0}},
        {"own brawler skipped", {{1, {10, 0}}, {2, {0, 300}}}, nullptr, {0, 300}},
        {"dead brawler skipped", {{2, {10, 0}}, {3, {0, 300}}}, kill(0), {0, 300}},
        {"sniping brawler skipped", {{2, {10, 0}}, {3, {0, 300}}}, untouchable(0), {0, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [player, at] : c.brawlers) Floating(player, at);
        // Has to follow the spawning loop, since it looks brawlers up by index. Rows without an
        // adjustment hold an empty function, and calling that would throw.
        if (c.adjust) c.adjust();
        auto rocket = Launch(1, {0.0f, 0.0f}, 0.5f);
        EXPECT_EQ(rocket->Get<HomingBullet>()->FindTargetDirection({0.0f, 0.0f}), c.expected);
        if (c.expected == glm::vec2(0.0f)) {
            rocket->Get<HomingBullet>()->Update(kStep);
            EXPECT_EQ(rocket->Transform()->Rotation, 0.5f) << "no target: it keeps its heading";
        }
        // Emptying the lists lets index 0 in the next row mean that row's own first brawler. The
        // archetypes are set up again afterwards because the next Launch asks for one by name.
        TestSupport::ResetObjectManager();
        Game::CreateArchetypes();
    }
}

TEST_F(HomingBulletTest, TurnsTowardsItsTargetAtTheTurnRate)
{
    // The largest turn in one step, in radians. The side targets lie 45 degrees off a heading of
    // 0, yet the rocket should turn by exactly this amount, not by a share of the angle.
    const float turn = Game::designerValues.HomingTurnSpeed * kStep;
    const struct {
        const char* name;
        glm::vec2 target;
        float change;
    } cases[] = {{"target on the left", {100, 100}, turn}, {"target on the right", {100, -100}, -turn}, {"dead ahead", {300, 0}, 0.0f},
                 {"straight behind", {-300, 0}, 0.0f}};
    // Straight behind offers no side to prefer: the cross product of the heading (1, 0) and (-300,
    // 0) is 0, the same as for dead ahead. The rocket is expected to fly straight on in both rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Floating(2, c.target);
        auto rocket = Launch(1, {0.0f, 0.0f});
        rocket->Get<HomingBullet>()->Update(kStep);
        EXPECT_FLOAT_EQ(rocket->Transform()->Rotation, c.change);
        const glm::vec2 v = rocket->Get<Physics>()->Velocity;
        // Launch gave a speed of 1, so this shows that Update sets the speed itself. The next
        // check shows that the velocity follows the new rotation within the same update.
        EXPECT_NEAR(glm::length(v), Game::designerValues.HomingVelocityScale, 1e-2f);
        EXPECT_NEAR(std::atan2(v.y, v.x), c.change, 1e-5f);
        TestSupport::ResetObjectManager();
        Game::CreateArchetypes();
    }
}

TEST_F(HomingBulletTest, BurstsOnAnotherPlayersObjectOrAfterItsFlightTime)
{
    // These stand hundreds of units from the launch point at (0, -300), so the contacts written by
    // hand below decide the outcome. The shared pointers also keep the objects alive while the
    // table holds raw pointers to them.
    auto own = Floating(1, {-600.0f, 0.0f});
    auto other = Floating(2, {600.0f, 0.0f});
    auto otherRocket = GameObjectManager::CreateFromArchetype("Rocket", {0.0f, 600.0f}, 2, 0);
    using Game::CollisionContact;
    const struct {
        const char* name;
        std::vector<CollisionContact> contacts;
        // Flight time before the update under test. The step is added on top, so 10.0 ends just
        // past the limit while 9.9 still falls short of it.
        float flown;
        bool bursts;
    } cases[] = {
        {"own brawler", {{glm::vec2(1, 0), own.get(), Game::CollisionStarted}}, 0.0f, false},
        {"another's rocket", {{glm::vec2(1, 0), otherRocket.get(), Game::CollisionStarted}}, 0.0f, false},
        {"another's brawler", {{glm::vec2(1, 0), other.get(), Game::CollisionStarted}}, 0.0f, true},
        {"nothing, 9.9 s", {}, 9.9f, false},
        {"nothing, 10 s and a step", {}, 10.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        particles.clear();
        auto object = Launch(1, {0.0f, -300.0f});
        auto* homing = object->Get<HomingBullet>();
        homing->flightTime = c.flown;
        // Takes the place of a collision pass. Update is called straight afterwards, before a
        // frame could replace the list.
        object->Get<Collider>()->contacts = c.contacts;
        homing->Update(kStep);
        EXPECT_EQ(homing->exploded, c.bursts);
        EXPECT_EQ(object->destroyFlag, c.bursts);
        // Both flags are set within Update, but the explosion particle is counted only once a
        // frame has run.
        Frame();
        EXPECT_EQ(CountParticles(Game::EFFECT_HOMING_EXPLOSION), c.bursts ? 1u : 0u);
        if (c.bursts) {
            // The search keeps the last effect it finds. Flagging that effect for removal below
            // stops the next bursting row from measuring an old one.
            std::shared_ptr<Game::GameObject> effect;
            for (const auto& o : GameObjectManager::objectList)
                if (o && o->Get<VFX>()) effect = o;
            ASSERT_TRUE(effect);
            // The sprite spans the whole blast, so its side is the diameter, twice the radius.
            const float size = 2.0f * Game::designerValues.HomingExplosionRadius;
            EXPECT_EQ(effect->Get<System::Graphics::Sprite>()->size, glm::vec2(size, size));
            effect->destroyFlag = true;
        }
        object->destroyFlag = true;
        Frames(2);
    }
}

TEST_F(HomingBulletTest, BlastIsAHomingBlastOfTheDesignValues)
{
    auto victim = Floating(2, {100.0f, 0.0f});
    const float before = BrawlerOf(victim).damage;
    auto object = Launch(1, {0.0f, 0.0f});
    object->Get<HomingBullet>()->Explode();
    const Game::DesignerValues& v = Game::designerValues;
    // Half the distance counts against the radius: with a radius of 200, a victim 100 away would
    // give 1 - 50 / 200 = 0.75. The curve is read at that value and the result tripled for a
    // homing blast.
    const float c = 1.0f - 100.0f * 0.5f / v.HomingExplosionRadius;
    EXPECT_FLOAT_EQ(BrawlerOf(victim).damage - before, 3.0f * v.RocketDistanceDamageScale.Evaluate(c));
    EXPECT_EQ(BrawlerOf(victim).lastAttacker, 1);
}

TEST_F(HomingBulletTest, UltimateLaunchesAlongTheAimEvenDownwards)
{
    auto shooter = SpawnBrawler(1, {0.0f, 0.0f}, 2);
    PhysicsOf(shooter).AffectedByGravity = false;
    Frames(2);
    Brawler& b = BrawlerOf(shooter);
    b.aim = glm::normalize(glm::vec2(1.0f, -1.0f));
    // The charge must reach the threshold before the ultimate is requested. The frame after the
    // message is what lets the brawler act on it.
    b.AddUltimateCharge(Game::designerValues.SuperPointThreshold);
    Action(MESSAGE_ACTION_ULTIMATE, 1);
    Frame();
    std::shared_ptr<Game::GameObject> rocket;
    for (const auto& o : GameObjectManager::objectList)
        if (o && o->Get<HomingBullet>()) rocket = o;
    ASSERT_TRUE(rocket);
    EXPECT_EQ(rocket->name, "HomingBullet1");
    // The aim (1, -1) has the angle -pi/4. The sign is the point of the test: an angle taken from
    // the x part alone, as with acos, would come out as +pi/4 and send the rocket upwards.
    EXPECT_NEAR(rocket->Transform()->Rotation, -0.7853982f, 1e-5f) << "down-right";
    EXPECT_EQ(rocket->Get<System::Graphics::Sprite>()->Color, glm::vec4(0.0f, 1.0f, 1.0f, 1.0f));
}

// Homing rockets share one continuous sound: the first to burst does not silence the others.
TEST_F(HomingBulletTest, SoundLastsUntilTheLastRocketBursts)
{
    // Detaches the gameplay code from the current engine first, because the assignment below
    // destroys that engine once the new one is built.
    Game::UseGameplayAudio(nullptr);
    audio = std::make_unique<System::Audio::AudioEngine>(PackRoot(), FMOD_INIT_MIX_ON_DEMAND);
    Game::UseGameplayAudio(audio.get());
    Game::FlightSound& sound = HomingBullet::TravelSound();
    auto a = Launch(1, {0.0f, 0.0f})->GetComponent<HomingBullet>();
    auto b = Launch(2, {0.0f, 500.0f})->GetComponent<HomingBullet>();
    EXPECT_EQ(sound.InFlight(), 2);
    ASSERT_TRUE(sound.Playing());
    a->Explode();
    EXPECT_TRUE(sound.Playing()) << "one still flies";
    b->Explode();
    EXPECT_EQ(sound.InFlight(), 0);
    // Starts as playing so that a failed query fails the test instead of passing it. Stopping is
    // accepted as well as stopped, since a sound may still be fading out.
    FMOD_STUDIO_PLAYBACK_STATE state = FMOD_STUDIO_PLAYBACK_PLAYING;
    sound.Instance()->getPlaybackState(&state);
    EXPECT_TRUE(state == FMOD_STUDIO_PLAYBACK_STOPPING || state == FMOD_STUDIO_PLAYBACK_STOPPED);
}

// A homing rocket curving round to a brawler behind it, its trail of positions drawn as dots.
TEST_F(HomingBulletTest, CurvePicture)
{
    auto target = Floating(2, {-300.0f, 150.0f});
    auto object = Launch(1, {0.0f, -150.0f}, 0.0f);
    std::vector<glm::vec2> path;
    bool reached = false;
    // The limit of 400 frames ends the loop if the rocket never arrives. Positions are stored
    // before each frame, so the path begins exactly at the launch point.
    for (int i = 0; i < 400 && !reached; ++i) {
        path.push_back(glm::vec2(object->Transform()->Position));
        Frame();
        reached = object->Get<HomingBullet>()->exploded;
    }
    ASSERT_TRUE(reached) << "it came round and hit";
    // Starting both at 0 is right because the launch point has x = 0 and is part of the path.
    float leftmost = 0.0f, rightmost = 0.0f;
    for (const glm::vec2& p : path) {
        leftmost = std::min(leftmost, p.x);
        rightmost = std::max(rightmost, p.x);
    }
    EXPECT_GT(rightmost, 50.0f) << "flew off to the right first";
    EXPECT_LT(leftmost, -150.0f) << "and curved back to the left";

    TestSupport::SceneTarget target2(640, 360);
    keepDrawLists = true;
    // Every fourth position is enough for a dotted line, at most 100 dots for 400 frames.
    for (std::size_t i = 0; i < path.size(); i += 4) {
        System::Graphics::Sprite dot(System::ResourceManager::GetTexture("white"), System::ResourceManager::GetMesh("regtangle"));
        dot.offsetPos = path[i];
        dot.size = glm::vec2(12.0f, 12.0f);
        dot.layer = 4;
        dot.Color = glm::vec4(0.0f, 1.0f, 1.0f, 1.0f);
        Renderer::SubmitSprite(dot);
    }
    Renderer::camera->zoom = 2.0f;
    Renderer::camera->position = glm::vec2(-50.0f, 100.0f);
    // Zoom and position were changed directly, so the view and projection are worked out again
    // before drawing.
    Renderer::camera->UpdateView();
    Renderer::UpdateProjection();
    target2.Bind();
    target2.Clear();
    Renderer::Draw();
    TestSupport::SaveShotIfAsked(target2, target2.Read(), "homing-curve");
    keepDrawLists = false;
}
