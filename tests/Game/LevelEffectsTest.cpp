// The level's effects: requests become the pack's emitters while the level listens; effects that
// belong to an object go along with it and end with it, or with the brawler's knockback or full meter.
#include "Game/LevelScene.h"

#include "ObjectComponent/TileMapComponent.h"
#include "System/Graphics/Particles/ParticleEmitterCPU.h"

#include <limits>

using namespace ObjectComponent;
using System::Graphics::ParticleEmitter;

class LevelEffectsTest : public LevelScene {
protected:
    void SetUp() override
    {
        LevelScene::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        LoadEffects();
    }

    // A match on Korvex with its brawlers landed and no effect left from their spawn.
    void Landed(int players)
    {
        Match("Korvex.tmx", players);
        Frames(2);
        ParticleSystem::Clear();
    }

    static void Ask(int index, glm::vec2 at, float duration = -1.0f, std::shared_ptr<Game::GameObject> follow = nullptr)
    {
        Game::RequestEffect(index, at, duration, std::move(follow));
        MessageQueue::GetInstance()->Dispatch();
    }
    static ParticleEmitter* Only(const std::string& name)
    {
        const auto found = Emitters(name);
        return found.size() == 1 ? found[0] : nullptr;
    }
    static const System::Graphics::PMEmitter& Archetype(const std::string& name)
    {
        return *ParticleSystem::Archetypes().at(name)->emitterModule;
    }
    static std::shared_ptr<Game::GameObject> Mover(glm::vec2 at)
    {
        auto object = std::make_shared<Game::GameObject>("Mover");
        object->Transform()->Position = glm::vec3(at, 0.0f);
        GameObjectManager::AddObject(object);
        return object;
    }
};

TEST_F(LevelEffectsTest, RequestsBecomeEffectsWhileTheLevelListens)
{
    Landed(1);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        int index;
        float duration;
        const char* name; // null: no effect
        bool ownLength;
    };
    const Case cases[] = {
        {"its own length", Game::EFFECT_ROCKET_EXPLOSION, -1.0f, "RocketExplosion", true},
        {"a given length", Game::EFFECT_KNOCKBACK_TRAIL, 0.4f, "KnockbackTrail", false},
        {"no length: would never end", Game::EFFECT_HIT, nan, "HitSparks", true},
        {"endless", Game::EFFECT_HIT, inf, "HitSparks", true},
        {"a number without an effect", 13, -1.0f, nullptr, false},
        {"past the list", 31, -1.0f, nullptr, false},
        {"below the list", -1, -1.0f, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleSystem::Clear();
        Ask(c.index, {10.0f, 20.0f}, c.duration);
        if (!c.name) {
            EXPECT_EQ(ParticleSystem::ActiveCount(), 0u);
            continue;
        }
        ParticleEmitter* emitter = Only(c.name);
        ASSERT_NE(emitter, nullptr);
        EXPECT_EQ(emitter->emitterModule->position, glm::vec2(10.0f, 20.0f));
        EXPECT_EQ(emitter->emitterModule->duration, c.ownLength ? Archetype(c.name).duration : c.duration);
        EXPECT_EQ(emitter->emitterModule->spawnDuration, c.ownLength ? Archetype(c.name).spawnDuration : c.duration);
    }
    EXPECT_TRUE(level->followedEmitters.empty()) << "nothing to follow";

    // Another kind of message under the id is not a request.
    ParticleSystem::Clear();
    MessageQueue::GetInstance()->Send(MESSAGE_SPAWN_PARTICLE, std::make_shared<System::MessageType_I32>(Game::EFFECT_HIT));
    MessageQueue::GetInstance()->Dispatch();
    EXPECT_EQ(ParticleSystem::ActiveCount(), 0u);

    // The level's own: the knock-out burst where the brawler left, the flash where it comes back.
    auto brawler = Player(1);
    const glm::vec2 c = level->tileMap->bounds.centre, s = level->tileMap->bounds.size;
    const glm::vec2 out(c.x - s.x * 0.5f - 10.0f, c.y);
    brawler->Transform()->Position = glm::vec3(out, brawler->Transform()->Position.z);
    level->CheckOutOfBounds(brawler);
    level->SpawnPlayer(brawler);
    MessageQueue::GetInstance()->Dispatch();
    ASSERT_NE(Only("KnockoutBurst"), nullptr);
    EXPECT_EQ(Only("KnockoutBurst")->emitterModule->position, out);
    ASSERT_NE(Only("RespawnFlash"), nullptr);
    EXPECT_EQ(Only("RespawnFlash")->emitterModule->position, glm::vec2(brawler->Transform()->Position));

    // Stopped, the level lets requests be; started again it listens once.
    level->Stop();
    ParticleSystem::Clear();
    Ask(Game::EFFECT_HIT, {0.0f, 0.0f});
    EXPECT_EQ(ParticleSystem::ActiveCount(), 0u);
    level->Start(false, false, true, false, false, true);
    level->Start(false, false, true, false, false, true);
    ParticleSystem::Clear();
    Ask(Game::EFFECT_HIT, {0.0f, 0.0f});
    EXPECT_EQ(Emitters("HitSparks").size(), 1u);
}

// A followed effect goes where its object goes; it is let go once the pool no longer has it (the
// emitter ran out, or a state change emptied the pool) without being read, and retired once its
// object is gone or the level is.
TEST_F(LevelEffectsTest, FollowedEffectsGoAlongAndEndWithTheirObject)
{
    Landed(1);
    auto mover = Mover({0.0f, 0.0f});
    Ask(Game::EFFECT_ROCKET_TRAIL, {0.0f, 0.0f}, 3.0f, mover);
    ASSERT_EQ(level->followedEmitters.size(), 1u);
    ParticleEmitter* trail = Only("RocketTrail");
    ASSERT_NE(trail, nullptr);
    mover->Transform()->Position = glm::vec3(50.0f, 60.0f, 0.0f);
    level->UpdateFollowedEmitters();
    EXPECT_EQ(trail->emitterModule->position, glm::vec2(50.0f, 60.0f));

    // The pool retires the second effect; a new one takes its slot and is not moved.
    Ask(Game::EFFECT_HOMING_TRAIL, {0.0f, 0.0f}, 3.0f, mover);
    ASSERT_EQ(level->followedEmitters.size(), 2u);
    const ParticleSystem::EmitterHandle retired = level->followedEmitters[1].emitter;
    ASSERT_TRUE(ParticleSystem::Retire(retired));
    ParticleSystem::UpdateEmitters();
    Renderer::ClearLists();
    Ask(Game::EFFECT_HIT, {-5.0f, -5.0f});
    ASSERT_NE(Only("HitSparks"), nullptr);
    EXPECT_EQ(Only("HitSparks")->id, retired.slot) << "the freed slot is used again";
    level->UpdateFollowedEmitters();
    ASSERT_EQ(level->followedEmitters.size(), 1u);
    EXPECT_EQ(Only("HitSparks")->emitterModule->position, glm::vec2(-5.0f, -5.0f));
    EXPECT_FALSE(Only("HitSparks")->dead);

    // A state change empties the pool: the entry goes, and the next effect in slot 0 stays put.
    ParticleSystem::Clear();
    Ask(Game::EFFECT_HIT, {7.0f, 7.0f});
    level->UpdateFollowedEmitters();
    EXPECT_TRUE(level->followedEmitters.empty());
    EXPECT_EQ(Only("HitSparks")->emitterModule->position, glm::vec2(7.0f, 7.0f));

    // The object is destroyed: its effect is retired.
    Ask(Game::EFFECT_ROCKET_TRAIL, {0.0f, 0.0f}, 3.0f, mover);
    trail = Only("RocketTrail");
    ASSERT_NE(trail, nullptr);
    mover->destroyFlag = true;
    level->UpdateFollowedEmitters();
    EXPECT_TRUE(level->followedEmitters.empty());
    EXPECT_TRUE(trail->dead);

    // The level goes: it retires what follows its objects and takes no more requests.
    Ask(Game::EFFECT_ULTIMATE_READY, {0.0f, 0.0f}, -1.0f, Player(1));
    ParticleEmitter* glow = Only("UltimateReady");
    ASSERT_NE(glow, nullptr);
    delete level;
    level = nullptr;
    EXPECT_TRUE(glow->dead);
    ParticleSystem::Clear();
    Ask(Game::EFFECT_HIT, {0.0f, 0.0f});
    EXPECT_EQ(ParticleSystem::ActiveCount(), 0u);
}

// The knockback trail lasts while the brawler flies, growing by a blast's stun for each frame of a
// (shorter) wall stun; the ultimate-ready glow lasts while the meter is full.
TEST_F(LevelEffectsTest, BrawlerEffectsLastWhileTheirConditionHolds)
{
    Landed(1);
    auto object = Player(1);
    ObjectComponent::Brawler& brawler = BrawlerOf(object);
    const float stun = Game::designerValues.stunDuration;
    ASSERT_LT(Game::designerValues.wallStunDuration, stun);

    brawler.knockbackTime = 1.0f;
    Ask(Game::EFFECT_KNOCKBACK_TRAIL, brawler.Position(), 1.0f, object);
    ParticleEmitter* trail = Only("KnockbackTrail");
    ASSERT_NE(trail, nullptr);
    level->UpdateFollowedEmitters();
    EXPECT_EQ(trail->emitterModule->duration, 1.0f) << "flying, not stunned";

    brawler.stunTime = stun;
    ASSERT_TRUE(brawler.RequestState(BRAWLER_HIT));
    Frame();
    ASSERT_EQ(brawler.CurrentStateId(), BRAWLER_HIT);
    level->UpdateFollowedEmitters();
    EXPECT_EQ(trail->emitterModule->duration, 1.0f) << "a blast's own stun";

    brawler.stunTime = Game::designerValues.wallStunDuration;
    level->UpdateFollowedEmitters();
    level->UpdateFollowedEmitters();
    EXPECT_FLOAT_EQ(trail->emitterModule->duration, 1.0f + 2.0f * stun);
    EXPECT_FLOAT_EQ(trail->emitterModule->spawnDuration, 1.0f + 2.0f * stun);
    EXPECT_FALSE(trail->dead);

    brawler.knockbackTime = 0.0f;
    level->UpdateFollowedEmitters();
    EXPECT_TRUE(trail->dead) << "landed";
    EXPECT_TRUE(level->followedEmitters.empty());

    brawler.ultimateCharge = Game::designerValues.SuperPointThreshold;
    Ask(Game::EFFECT_ULTIMATE_READY, brawler.Position(), -1.0f, object);
    ParticleEmitter* glow = Only("UltimateReady");
    ASSERT_NE(glow, nullptr);
    const float own = glow->emitterModule->duration;
    object->Transform()->Position.x += 30.0f;
    level->UpdateFollowedEmitters();
    level->UpdateFollowedEmitters();
    EXPECT_FLOAT_EQ(glow->emitterModule->duration, own + 2.0f);
    EXPECT_FLOAT_EQ(glow->emitterModule->spawnDuration, own + 12.0f);
    EXPECT_EQ(glow->emitterModule->position, glm::vec2(object->Transform()->Position));

    brawler.ultimateCharge = 0.0f;
    level->UpdateFollowedEmitters();
    EXPECT_TRUE(glow->dead) << "spent";
    EXPECT_TRUE(level->followedEmitters.empty());
}
