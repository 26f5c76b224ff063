// Rockets: what their contacts make of them, their one explosion and what it pushes, their travel
// sound, what a player hears of shots and blasts, and how they look in flight and when they burst.
#include "ObjectComponent/Rocket.h"

#include "ObjectComponent/HomingBullet.h"
#include "ObjectComponent/Mine.h"
#include "ObjectComponent/Pickup.h"
#include "ObjectComponent/VFX.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/Animation.h"
#include "System/Graphics/Texture.h"
#include "support/GameplayScene.h"

#include <glm/geometric.hpp>

#include <cmath>

using namespace ObjectComponent;

// Adds rocket helpers to the gameplay scene, which supplies the brawlers, boxes, frames and
// particle list used below.
class RocketTest : public GameplayScene {
protected:
    // Creates the rocket directly from its archetype, without a brawler shooting, and then
    // overwrites its velocity. Tests that need it to stay in place pass zero.
    std::shared_ptr<Game::GameObject> Fire(int player, glm::vec2 at, glm::vec2 velocity = {300.0f, 0.0f})
    {
        auto rocket = GameObjectManager::CreateFromArchetype("Rocket", at, player, 0);
        rocket->Get<Physics>()->Velocity = velocity;
        return rocket;
    }
    // Dereferences the component unchecked, so it may be used only on objects that carry a Rocket.
    static Rocket& RocketOf(const std::shared_ptr<Game::GameObject>& object) { return *object->Get<Rocket>(); }
};

TEST_F(RocketTest, ContactsDecideBetweenFlyingOnDirectHitAndExplosion)
{
    // The objects are kept in locals for the whole test because the contacts below hold only raw
    // pointers to them.
    auto own = SpawnBrawler(1, {-500.0f, 0.0f});
    auto other = SpawnBrawler(2, {500.0f, 0.0f});
    auto floor = Box({0.0f, -400.0f}, {64.0f, 64.0f});
    auto mine = std::make_shared<Game::GameObject>("Mine");
    // The mine is a bare object with a scripted behavior of type Mine for player 2, enough for the
    // rocket to tell what it touched and whose it is.
    mine->AddComponent(std::make_shared<TestSupport::ScriptedBehavior>(mine, BehaviorType::Mine, 2));
    auto otherRocket = Fire(2, {0.0f, 600.0f});
    using Game::CollisionContact;
    const auto touch = [](const std::shared_ptr<Game::GameObject>& o, Game::CollisionEventKind kind = Game::CollisionStarted) {
        return CollisionContact{glm::vec2(1.0f, 0.0f), o.get(), kind};
    };
    // The flag directHit is checked on the firing brawler's counter, and explodes on both the
    // rocket's own flag and its object's destroy flag.
    struct Case {
        const char* name;
        std::vector<CollisionContact> contacts;
        float timer;
        bool directHit, explodes;
    };
    // Without contacts the limit lies between 2.6 and 2.7 s. Touching the own brawler holds the
    // explosion back even at 3.0 s, also when that contact is just ending. Another's brawler
    // counts as a direct hit although the floor is listed first, and another's mine cancels the
    // explosion the floor would have caused.
    const Case cases[] = {
        {"nothing, 2.6 s", {}, 2.6f, false, false},
        {"nothing, 2.7 s", {}, 2.7f, false, true},
        {"floor", {touch(floor)}, 0.1f, false, true},
        {"own brawler", {touch(own)}, 3.0f, false, false},
        {"own brawler, leaving", {touch(own, Game::CollisionEnded)}, 3.0f, false, false},
        {"floor and another's brawler", {touch(floor), touch(other)}, 0.1f, true, true},
        {"floor and another's mine", {touch(floor), touch(mine)}, 0.1f, false, false},
        {"another's rocket", {touch(otherRocket)}, 0.1f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = Fire(1, {0.0f, 0.0f});
        Rocket& rocket = RocketOf(object);
        rocket.timer = c.timer;
        // Contacts are written into the collider by hand and only the rocket is updated, so no
        // collision pass can add or drop any.
        object->Get<Collider>()->contacts = c.contacts;
        // The counter belongs to a brawler shared by all rows, so only the difference made by this
        // row is compared.
        const int hitsBefore = BrawlerOf(own).directHits;
        // A step of zero keeps the timer at the row's value.
        rocket.Update(0.0f);
        EXPECT_EQ(BrawlerOf(own).directHits - hitsBefore, c.directHit ? 1 : 0);
        EXPECT_EQ(rocket.exploded, c.explodes);
        EXPECT_EQ(object->destroyFlag, c.explodes);
        // Rockets that flew on are marked for removal too, so they do not stay live beside those
        // of later rows.
        object->destroyFlag = true;
    }
}

TEST_F(RocketTest, DirectHitFromARocketAtRestPushesAlongItsHeading)
{
    auto own = SpawnBrawler(1, {-500.0f, 0.0f});
    auto other = SpawnBrawler(2, {0.0f, 0.0f});
    // With zero velocity there is no direction of flight to take the push from. Normalizing it
    // would yield NaN, which the finite checks below would catch.
    auto object = Fire(1, {-20.0f, 0.0f}, {0.0f, 0.0f});
    object->Transform()->Rotation = 1.5707964f; // pointing up
    object->Get<Collider>()->contacts = {{glm::vec2(1.0f, 0.0f), other.get(), Game::CollisionStarted}};
    // Cleared so that front() is the push of this hit and not a force left from spawning.
    PhysicsOf(other).forces.clear();
    RocketOf(object).Update(0.0f);
    ASSERT_FALSE(PhysicsOf(other).forces.empty());
    const glm::vec2 push = PhysicsOf(other).forces.front().force;
    EXPECT_TRUE(std::isfinite(push.x) && std::isfinite(push.y));
    // The sideways tolerance is one percent of the upward push, since the cosine of a float near
    // pi/2 is not exactly zero.
    EXPECT_NEAR(push.x, 0.0f, 1e-2f * std::fabs(push.y));
    EXPECT_GT(push.y, 0.0f);
    EXPECT_TRUE(std::isfinite(BrawlerOf(other).Position().x));
}

TEST_F(RocketTest, InitNamesTheRocketAndTrailsIt)
{
    auto object = Fire(3, {10.0f, 20.0f});
    EXPECT_EQ(object->name, "Rocket3");
    Frame();
    // A fatal check, because front() on an empty particle list would be undefined.
    ASSERT_EQ(CountParticles(Game::EFFECT_ROCKET_TRAIL), 1u);
    const auto& trail = particles.front();
    // The trail holds the rocket's object to follow it and lasts a full rocket lifetime, so it
    // need not be renewed in flight.
    EXPECT_EQ(trail.follow, object);
    EXPECT_FLOAT_EQ(trail.duration, Rocket::kLifetime);
    EXPECT_EQ(trail.position, glm::vec2(10.0f, 20.0f));
}

TEST_F(RocketTest, ExplodesOnceAndLeavesOneEffect)
{
    auto object = Fire(1, {0.0f, 0.0f}, {0.0f, 0.0f});
    // The rocket starts at the end of its lifetime, so it goes off without touching anything.
    RocketOf(object).timer = Rocket::kLifetime;
    // Several frames are run so that a second explosion, or an effect spawned again, would raise
    // the counts above one.
    Frames(6);
    EXPECT_EQ(CountParticles(Game::EFFECT_ROCKET_EXPLOSION), 1u);
    std::size_t effects = 0;
    for (const auto& o : GameObjectManager::objectList) effects += o && o->Get<VFX>() != nullptr;
    EXPECT_EQ(effects, 1u);
    EXPECT_EQ(CountObjects("Rocket1"), 0u);
}

TEST_F(RocketTest, BlastPushesTheFiringBrawlerButNoProjectiles)
{
    // The four bodies stand around the blast at the origin: the brawler 60 to the right, and the
    // other rocket, the effect and the orb 50 to the left, above and below. All are close enough
    // that distance cannot explain a missing push.
    auto own = SpawnBrawler(1, {60.0f, 0.0f});
    PhysicsOf(own).AffectedByGravity = false;
    auto otherRocket = Fire(2, {-50.0f, 0.0f}, {0.0f, 0.0f});
    auto effect = GameObjectManager::CreateFromArchetype("VFX", {0.0f, 50.0f}, 0, 0);
    // The effect is given a physics body here so that a push would have somewhere to be recorded.
    effect->AddComponent(std::make_shared<Physics>(effect, false, 1.0f, false, 0.0f, 0.0f));
    BrawlerOf(own).DropPickupOrb();
    std::shared_ptr<Game::GameObject> orb;
    // The orb is looked up in the object list by its Pickup component. Entries may be null, hence
    // the check before each access.
    for (const auto& o : GameObjectManager::objectList)
        if (o && o->Get<Pickup>()) orb = o;
    ASSERT_TRUE(orb);
    orb->Transform()->Position = glm::vec3(0.0f, -50.0f, 0.0f);
    // Forces gathered while the scene was set up are dropped, so whatever is found later came
    // after this line.
    for (auto* o : {otherRocket.get(), effect.get(), orb.get()}) o->Get<Physics>()->forces.clear();

    auto object = Fire(1, {0.0f, 0.0f}, {0.0f, 0.0f});
    RocketOf(object).Explode();
    ASSERT_FALSE(PhysicsOf(own).forces.empty());
    // The newest force must point away from the blast, which is to the right for a brawler at x
    // 60.
    EXPECT_GT(PhysicsOf(own).forces.back().force.x, 0.0f) << "rocket jumping";
    EXPECT_EQ(BrawlerOf(own).damage, 0.0f);
    // The frame gives the brawler's state machine a chance to react; being pushed by the own
    // rocket must not put it into the hit state.
    Frame();
    EXPECT_NE(BrawlerOf(own).CurrentStateId(), BRAWLER_HIT);
    for (auto* o : {otherRocket.get(), effect.get(), orb.get()}) {
        const auto& forces = o->Get<Physics>()->forces;
        // Entries in the list are allowed as long as their force is zero.
        for (const auto& f : forces) EXPECT_EQ(f.force, glm::vec2(0.0f)) << o->name;
    }
}

// The travel sound, mixed on demand from the pack's banks: one instance, started when the first
// rocket flies, never restarted while it plays, started again after its clip ended, and faded out
// once the last rocket is gone.
TEST_F(RocketTest, TravelSoundIsOneContinuousInstance)
{
    // Gameplay is detached from the current engine first, because the next line destroys that
    // engine when it assigns the new one.
    Game::UseGameplayAudio(nullptr);
    audio = std::make_unique<System::Audio::AudioEngine>(PackRoot(), FMOD_INIT_MIX_ON_DEMAND);
    Game::UseGameplayAudio(audio.get());
    Game::FlightSound& sound = Rocket::TravelSound();
    ASSERT_EQ(sound.InFlight(), 0);

    // Held: the objects let their components go when they are destroyed.
    const auto a = Fire(1, {0.0f, 0.0f}, {0.0f, 0.0f})->GetComponent<Rocket>();
    const auto b = Fire(2, {0.0f, 300.0f}, {0.0f, 0.0f})->GetComponent<Rocket>();
    // One rocket has half a second left and the other a whole second. The 0.6 s clip therefore has
    // to run out while the second still flies, and the first explosion must not silence the sound.
    a->timer = Rocket::kLifetime - 0.5f;
    b->timer = Rocket::kLifetime - 1.0f;
    FMOD::Studio::EventInstance* instance = sound.Instance();
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(sound.Playing());

    // Asks the mixer for one block. Called once a frame, it ties the progress of the clip to the
    // frames run here and not to the clock.
    const auto mix = [&] { audio->GetBase()->coreSystem->mixBlocks(1, nullptr); };
    int restarts = 0, frame = 0;
    bool ended = false;
    // The bound ends the loop even if a rocket never explodes; the check after the loop then
    // fails.
    for (; frame < 70 && (!a->exploded || !b->exploded); ++frame) {
        mix();
        audio->GetBase()->Update();
        // Sampled after the audio update and before the game frame, so any change seen after the
        // frame was made by the game code.
        const bool playing = sound.Playing();
        int before = 0, after = 0;
        instance->getTimelinePosition(&before);
        Frame();
        instance->getTimelinePosition(&after);
        EXPECT_EQ(sound.Instance(), instance) << "one instance, frame " << frame;
        // The position may go back only when the clip had already ended, since starting it again
        // begins from the front.
        if (playing) EXPECT_GE(after, before) << "reset while playing, frame " << frame;
        ended = ended || !playing;
        if (!playing && sound.Playing()) ++restarts;
        // Skipped in the frame that ends the last flight, where the sound is allowed to stop.
        if (!a->exploded || !b->exploded) EXPECT_TRUE(sound.Playing()) << "silent in flight, frame " << frame;
    }
    EXPECT_TRUE(a->exploded && b->exploded);
    EXPECT_TRUE(ended) << "the 0.6 s clip ran out in flight";
    EXPECT_GE(restarts, 1) << "and began again";
    EXPECT_EQ(sound.InFlight(), 0);
    // Starts as PLAYING so that a failed query cannot pass the check below.
    FMOD_STUDIO_PLAYBACK_STATE state = FMOD_STUDIO_PLAYBACK_PLAYING;
    instance->getPlaybackState(&state);
    EXPECT_TRUE(state == FMOD_STUDIO_PLAYBACK_STOPPING || state == FMOD_STUDIO_PLAYBACK_STOPPED) << state;
    // A stopped sound still counts as playing while it fades, so more blocks are mixed until the
    // fade is over.
    for (int i = 0; i < 10; ++i) {
        mix();
        audio->GetBase()->Update();
    }
    EXPECT_FALSE(sound.Playing()) << "faded out";
}

// What a player hears of rockets, played from the pack's banks: the shot in the frame a brawler
// fires, a blast in the frame each rocket, homing rocket and mine explodes, and for each kind of
// rocket one travel sound that starts with the first in flight, is never stopped while one still
// flies, and fades out in the frame the last one is gone.
TEST_F(RocketTest, ShotsBlastsAndFlightAreHeardWhenTheyHappen)
{
    using System::Audio::SFX_Events;
    using Call = TestSupport::HeardEvents::Call;
    HearThePack({"Master.bank"});
    // The wall is 900 tall around y 150, so it stands in the way of the shots at heights 0 and 300
    // alike.
    Box({500.0f, 150.0f}, {64.0f, 900.0f}); // the wall both shots fly into
    auto one = Floating(1, {-400.0f, 0.0f});
    auto two = Floating(2, {-400.0f, 300.0f});
    Frames(2);

    // Held: the objects let their components go when they are destroyed.
    const auto shoot = [&](int player) {
        // The aim is sent before the shot, and both are messages sent ahead of the frame that
        // follows.
        Action(MESSAGE_ACTION_AIM_X, player, 1.0f);
        Action(MESSAGE_ACTION_SHOOT, player);
        Frame();
        // Stays null if no rocket of that player is found, which the callers check before using
        // it.
        std::shared_ptr<Rocket> rocket;
        for (const auto& o : GameObjectManager::objectList)
            if (o && o->name == "Rocket" + std::to_string(player)) rocket = o->GetComponent<Rocket>();
        return rocket;
    };
    const auto first = shoot(1);
    // Frame numbers serve as time stamps throughout: this is the frame in which the shot was
    // fired, and the heard events are compared with it exactly.
    const int firstShot = framesRun;
    ASSERT_TRUE(first);
    // Ten frames between the shots let both rockets share the air and still land in a known order.
    Frames(10);
    const auto second = shoot(2);
    const int secondShot = framesRun;
    ASSERT_TRUE(second);
    int firstBurst = 0, secondBurst = 0;
    for (int i = 0; i < 240 && !secondBurst; ++i) {
        Frame();
        // Each burst is noted once, in the first frame that shows it.
        if (!firstBurst && first->exploded) firstBurst = framesRun;
        if (!secondBurst && second->exploded) secondBurst = framesRun;
    }
    ASSERT_TRUE(firstBurst && secondBurst);
    ASSERT_LT(firstBurst, secondBurst) << "fired first, landed first";

    // A homing rocket of player 1 meets player 2.
    auto homingObject = GameObjectManager::CreateFromArchetype("HomingBullet", {-100.0f, 300.0f}, 1, 0);
    homingObject->Transform()->Rotation = 3.1415927f;
    // It starts 300 to the right of player 2 at the same height, turned to the left with a small
    // velocity in that direction.
    homingObject->Get<Physics>()->Velocity = glm::vec2(-1.0f, 0.0f);
    const auto homing = homingObject->GetComponent<HomingBullet>();
    // Taken before any further frame runs, so the travel sound is expected to start when the
    // rocket is created.
    const int homingLaunch = framesRun;
    int homingBurst = 0;
    for (int i = 0; i < 120 && !homingBurst; ++i) {
        Frame();
        if (homing->exploded) homingBurst = framesRun;
    }
    ASSERT_TRUE(homingBurst);

    // A mine of player 1 laid on player 3.
    auto three = Floating(3, {0.0f, -500.0f});
    Frame();
    auto mine = GameObjectManager::CreateFromArchetype("Mine", {0.0f, -500.0f}, 1, 0);
    int mineBurst = 0;
    for (int i = 0; i < 30 && !mineBurst; ++i) {
        Frame();
        // The mine's burst is read from its object's destroy flag; the local pointer keeps that
        // object alive for the check.
        if (mine->destroyFlag) mineBurst = framesRun;
    }
    ASSERT_TRUE(mineBurst);

    using Stamps = std::vector<double>;
    // Whole lists are compared, so an extra or missing sound fails just as a late one does.
    EXPECT_EQ(heard->Starts(System::Audio::Rocket_Shoot), (Stamps{double(firstShot), double(secondShot)}));
    // Rockets, the homing rocket and the mine share one blast sound, so their four bursts appear
    // in a single list in the order they happened.
    EXPECT_EQ(heard->Starts(System::Audio::Rocket_Hit),
              (Stamps{double(firstBurst), double(secondBurst), double(homingBurst), double(mineBurst)}));

    struct Flight {
        const char* name;
        SFX_Events sound;
        int launched, landed;
    };
    // The two ordinary rockets count as one flight, from the first shot to the second burst. The
    // homing rocket has its own sound and its own span.
    for (const Flight& f : {Flight{"rockets", System::Audio::Rocket_Travel, firstShot, secondBurst},
                            Flight{"homing rocket", System::Audio::Ingame_RocketBoi, homingLaunch, homingBurst}}) {
        SCOPED_TRACE(f.name);
        const Stamps starts = heard->Starts(f.sound);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts.front(), f.launched) << "with the first in flight";
        // Started again only when its clip has run out, which the mixer decides: never outside the flight.
        for (double at : starts) EXPECT_TRUE(at >= f.launched && at <= f.landed) << at;
        const auto stops = heard->Of(f.sound, Call::STOPPED);
        // A stop at the first rocket's burst would make two entries here, or give the single one
        // too early a stamp.
        ASSERT_EQ(stops.size(), 1u) << "never stopped while one still flies";
        EXPECT_EQ(stops[0].stamp, f.landed) << "stopped as the last is gone";
        EXPECT_EQ(stops[0].call.stopMode, FMOD_STUDIO_STOP_ALLOWFADEOUT) << "it fades out";
    }
}

// A brawler fires at a wall: the rocket turns along its flight and bursts into the explosion.
TEST_F(RocketTest, FlightAndExplosionPictures)
{
    Box({0.0f, -132.0f}, {1200.0f, 64.0f});
    Box({360.0f, 300.0f}, {64.0f, 800.0f});
    auto shooter = SpawnBrawler(2, {-250.0f, -68.0f});
    Frames(5);
    // The aim is (0.8, 0.6) after normalizing, so the rocket should be turned by atan2(3, 4),
    // about 0.64 radians.
    BrawlerOf(shooter).aim = glm::normalize(glm::vec2(4.0f, 3.0f));
    Action(MESSAGE_ACTION_SHOOT, 2);
    Frames(8);
    std::shared_ptr<Game::GameObject> rocket;
    for (const auto& o : GameObjectManager::objectList)
        if (o && o->name == "Rocket2") rocket = o;
    ASSERT_TRUE(rocket);
    EXPECT_NEAR(rocket->Transform()->Rotation, std::atan2(3.0f, 4.0f), 1e-3f);
    EXPECT_EQ(rocket->Get<System::Graphics::Sprite>()->texture, System::ResourceManager::GetTexture("rocket 2"));

    TestSupport::SceneTarget target(640, 360);
    Picture(target, {50.0f, 0.0f}, 1.0f, "rocket-flight");
    bool burst = false;
    for (int i = 0; i < 60 && !burst; ++i) {
        Frame();
        // The burst is recognized by its particle, as the rocket's object may already be gone from
        // the list.
        burst = CountParticles(Game::EFFECT_ROCKET_EXPLOSION) > 0;
    }
    ASSERT_TRUE(burst) << "the rocket reached the wall";
    // Some frames must pass for the sprite sheet to leave frame 0, which is checked below.
    Frames(5);
    std::shared_ptr<Game::GameObject> effect;
    for (const auto& o : GameObjectManager::objectList)
        if (o && o->Get<VFX>()) effect = o;
    ASSERT_TRUE(effect);
    const auto* sprite = effect->Get<System::Graphics::Sprite>();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->size, glm::vec2(300.0f, 300.0f));
    EXPECT_GT(sprite->spriteSheet.frame, 0u) << "mid-animation";
    const glm::vec2 c(effect->Transform()->Position);
    const auto pixels = Picture(target, c, 1.0f, "rocket-explosion");

    // The explosion covers its 300 x 300 square: bright pixels around its centre.
    const float perUnit = target.width / 1280.0f;
    int bright = 0, counted = 0;
    // An 11 by 11 grid, 20 units apart, stays within 100 units of the centre and so inside the
    // square's half width of 150. At dx -100 the column is (-100 + 640) * 0.5 = 270.
    for (float dx = -100.0f; dx <= 100.0f; dx += 20.0f) {
        for (float dy = -100.0f; dy <= 100.0f; dy += 20.0f) {
            const int px = static_cast<int>((dx + 640.0f) * perUnit), py = static_cast<int>((dy + 360.0f) * perUnit);
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(py) * target.width + px) * 4];
            // Bright means that red and green together exceed 300 of a possible 510; blue is
            // ignored.
            bright += p[0] + p[1] > 300;
            ++counted;
        }
    }
    // Of 121 samples more than 121 / 4 = 30 must be bright, which leaves room for transparent
    // parts of the frame.
    EXPECT_GT(bright, counted / 4) << bright << " of " << counted;
}
