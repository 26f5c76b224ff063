// The emitter's own rules: its module slots, its cycle, how it spawns and where each particle's
// record comes from. Stand-in modules play the spawners and updaters.
#include "System/Graphics/Particles/ParticleEmitterCPU.h"

#include "System/Graphics/Particles/ParticleTestSupport.h"
#include "System/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

using namespace ParticleTest;
using System::Graphics::kModuleSlots;
using System::Graphics::PMEmitter;

namespace {

// Frames of 1/64 s let the tests compare floats with EXPECT_EQ: eight of them add up to exactly
// 0.125, where a step such as 1/60 would round.
constexpr float kDt = 1.0f / 64.0f; // exact in binary, so the cycle's sums are too
constexpr auto MT_Spawner = ParticleModule::MT_Spawner;
constexpr auto MT_Updater = ParticleModule::MT_Updater;

TEST(ParticleEmitterModel, NewEmitterHoldsOnlyTheRequiredModule)
{
    auto e = MakeEmitter(80.0f, 2.5f, glm::vec2(3.0f, 4.0f));
    // This is an ASSERT because the lines below index Modules up to kModuleSlots; a shorter vector
    // would be read out of bounds.
    ASSERT_EQ(e->Modules.size(), kModuleSlots);
    ASSERT_NE(e->Modules[0], nullptr);
    // emitterModule is a second pointer to the module in slot 0, not a separate object, so the two
    // have to stay equal.
    EXPECT_EQ(e->Modules[0], e->emitterModule);
    for (std::size_t k = 1; k < kModuleSlots; ++k) EXPECT_EQ(e->Modules[k], nullptr) << k;
    EXPECT_TRUE(e->spawnerModules.empty() && e->updaterModules.empty() && e->killerModules.empty() && e->pendingRemovals.empty());
    EXPECT_TRUE(e->emitting);
    EXPECT_FALSE(e->dead);
    EXPECT_EQ(e->elapsed, 0.0f);
    const PMEmitter& m = *e->emitterModule;
    EXPECT_EQ(m.Loops, -1);
    EXPECT_EQ(m.blendMode, 4);
    EXPECT_EQ(m.spawnRate, 80u);
    EXPECT_EQ(m.duration, 2.5f);
    // MakeEmitter is given one duration, and the spawn duration is expected to match it. Tests
    // that need a shorter spawning phase set spawnDuration themselves.
    EXPECT_EQ(m.spawnDuration, 2.5f);
    EXPECT_EQ(m.position, glm::vec2(3.0f, 4.0f));
    EXPECT_EQ(e->GetMaxParticles(), 10000u);
    EXPECT_EQ(e->AllocatedRecords(), 0u) << "records come with use, not up front";
}

TEST(ParticleEmitterModel, AddModuleKeepsOneModuleASlotAndNeverTheRequiredType)
{
    auto e = MakeEmitter(0.0f, 1.0f);
    auto* first = AddFunction(*e, System::Graphics::PM_Shape, MT_Spawner, [](Particle&) {});
    ASSERT_NE(first, nullptr);
    // The slot is already taken, so the add is refused with nullptr and the first module stays.
    // The list checked below holds the slot number once, which shows that the refused add did not
    // register a second entry.
    EXPECT_EQ(AddFunction(*e, System::Graphics::PM_Shape, MT_Spawner, [](Particle&) {}), nullptr);
    // Here the slot is free, so the refusal can come only from the type: MT_Required belongs to
    // the module the emitter is built with.
    EXPECT_EQ(AddFunction(*e, System::Graphics::PM_Acceleration, ParticleModule::MT_Required, [](Particle&) {}), nullptr);
    EXPECT_EQ(e->Modules[System::Graphics::PM_Shape], first);
    EXPECT_EQ(e->spawnerModules, std::vector<int>{System::Graphics::PM_Shape});
    EXPECT_EQ(e->Modules[System::Graphics::PM_Acceleration], nullptr);
    EXPECT_TRUE(e->updaterModules.empty());
}

TEST(ParticleEmitterModel, CreateModuleIgnoresKindsWithoutAModule)
{
    auto e = MakeEmitter(0.0f, 1.0f);
    ParticleModule* required = e->Modules[0];
    // Kind 0 is the slot of the required module, so the call must neither replace it nor add to
    // the lists. The other kinds must leave their slots null, including numbers as large as 1000,
    // which must not be used as an index.
    for (unsigned kind : {0u, 1u, 6u, 7u, 8u, 24u, 26u, 1000u}) ParticleEmitter::CreateModule(e.get(), kind);
    // A null emitter has to be tolerated; the check is simply that the call returns.
    ParticleEmitter::CreateModule(nullptr, 3);
    EXPECT_EQ(e->Modules[0], required);
    for (std::size_t k = 1; k < kModuleSlots; ++k) EXPECT_EQ(e->Modules[k], nullptr) << k;
    EXPECT_TRUE(e->spawnerModules.empty() && e->updaterModules.empty());
}

// Removal waits for the end of the next update, paused or not; a kind queued twice goes once, and
// a queued 0 or a number outside the slots changes nothing.
TEST(ParticleEmitterModel, QueuedKindsLeaveOnceAtTheEndOfTheNextUpdate)
{
    for (const bool paused : {false, true}) {
        auto e = MakeEmitter(0.0f, 1.0f);
        e->paused = paused;
        AddFunction(*e, System::Graphics::PM_Acceleration, MT_Updater, [](Particle&) {});
        AddFunction(*e, System::Graphics::PM_Turbulence, MT_Updater, [](Particle&) {});
        AddFunction(*e, System::Graphics::PM_InitColor, MT_Spawner, [](Particle&) {});
        // The queue mixes the cases: 3 twice, the required slot 0, the out-of-range -1 and 26, the
        // empty slot 5, and 11. Three modules were added, in slots 3, 9 and 11, so 9 is the one
        // left afterwards.
        e->pendingRemovals = {3, 3, 0, -1, 26, 5, 11};
        EXPECT_NE(e->Modules[3], nullptr) << "nothing happens before the update";
        e->Update(kDt);
        EXPECT_EQ(e->Modules[3], nullptr);
        EXPECT_EQ(e->Modules[11], nullptr);
        EXPECT_NE(e->Modules[9], nullptr);
        EXPECT_NE(e->Modules[0], nullptr);
        // The type lists must lose the number together with the slot; a number left behind would
        // lead the next update to a null module.
        EXPECT_EQ(e->updaterModules, std::vector<int>{9});
        EXPECT_TRUE(e->spawnerModules.empty());
        EXPECT_TRUE(e->pendingRemovals.empty());
    }
}

TEST(ParticleEmitterModel, CloneOwnsCopiesOfEveryModule)
{
    auto e = MakeEmitter(640.0f, 3.0f, glm::vec2(7.0f, 8.0f));
    e->Name = "Sparks";
    e->SetMaxParticles(321);
    // With burst set, the update below spawns 10 particles (640 / 64) and then stops emitting, so
    // the clone is taken from an emitter whose emitting and elapsed both differ from those of a
    // new one.
    e->emitterModule->burst = true;
    AddFunction(*e, System::Graphics::PM_InitColor, MT_Spawner, [](Particle& p) { p.life = 1.0f; });
    AddFunction(*e, System::Graphics::PM_Acceleration, MT_Updater, [](Particle&) {});
    e->Update(kDt);
    // Clone hands over a raw pointer that the caller must delete, hence the unique_ptr.
    std::unique_ptr<ParticleEmitterCPU> copy(e->Clone());
    EXPECT_EQ(copy->Name, "Sparks");
    EXPECT_EQ(copy->GetMaxParticles(), 321u);
    EXPECT_EQ(copy->emitting, e->emitting);
    EXPECT_EQ(copy->elapsed, e->elapsed);
    // The cycle state is copied but the particles are not: the original has 10 at this point,
    // while the copy starts with no particles and no storage.
    EXPECT_EQ(copy->particleCount, 0u);
    EXPECT_EQ(copy->AllocatedRecords(), 0u);
    EXPECT_EQ(copy->spawnerModules, e->spawnerModules);
    EXPECT_EQ(copy->updaterModules, e->updaterModules);
    for (std::size_t k = 0; k < kModuleSlots; ++k) {
        if (!e->Modules[k]) {
            EXPECT_EQ(copy->Modules[k], nullptr);
            continue;
        }
        ASSERT_NE(copy->Modules[k], nullptr);
        EXPECT_NE(copy->Modules[k], e->Modules[k]);
        // The back pointer has to name the copy. One still naming the original would dangle once
        // that emitter is destroyed further down.
        EXPECT_EQ(copy->Modules[k]->owner, copy.get());
        EXPECT_EQ(copy->Modules[k]->Module, e->Modules[k]->Module);
    }
    // emitterModule must be set again to the copy's own slot 0; a plain member copy would leave it
    // pointing into the original.
    EXPECT_EQ(copy->emitterModule, copy->Modules[0]);
    EXPECT_TRUE(copy->emitterModule->burst);
    EXPECT_EQ(copy->emitterModule->position, glm::vec2(7.0f, 8.0f));
    // The original goes first: the copy must not share anything with it.
    e.reset();
    // The copied burst has already stopped emission, so it is switched on again to make the copy
    // spawn another 10.
    copy->emitting = true;
    copy->Update(kDt);
    ASSERT_EQ(copy->particleCount, 10u);
    // Particles are aged in the same update that spawns them, so a life of 1 set by the spawner
    // already reads 63/64 here.
    EXPECT_EQ(copy->particles[0].life, 1.0f - kDt) << "spawned through the copy's own spawner";
}

// --------------------------------------------------------------------------- spawning per frame

struct SpawnCase {
    const char* name;
    float rate;
    float dt;
    std::uint32_t maxParticles;
    std::uint32_t spawned;
};
// GoogleTest finds this overload by argument lookup and prints the case's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const SpawnCase& c, std::ostream* os) { *os << c.name; }

class SpawnCount : public ::testing::TestWithParam<SpawnCase> {};

TEST_P(SpawnCount, OneFrameSpawnsTheRateOverTheShorterOfTheFrameAndSixteenMilliseconds)
{
    const SpawnCase& c = GetParam();
    // A duration of 100 s keeps the end of the cycle out of the way, so the count depends on the
    // rate, the frame length and the limit alone.
    auto e = MakeEmitter(c.rate, 100.0f);
    e->SetMaxParticles(c.maxParticles);
    e->Update(c.dt);
    EXPECT_EQ(e->LiveParticles(), c.spawned);
    EXPECT_EQ(e->particleCount, c.spawned);
    // Storage is bounded by the limit as well as the count; a limit of 0 must allocate nothing.
    EXPECT_LE(e->AllocatedRecords(), c.maxParticles);
}

// The product of rate and time is cut to a whole number. At 60 fps the frame is longer than 16 ms,
// so 62 * 0.016 = 0.992 gives 0 and 63 * 0.016 = 1.008 gives 1; with the full frame, 62 / 60 would
// already give 1. The 0.05 s frame likewise gives 1000 * 0.016 = 16, not 50. The last argument
// turns each name into part of the test's name, so names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, SpawnCount,
                         ::testing::Values(SpawnCase{"Rate62At60Fps", 62.0f, 1.0f / 60.0f, 10000, 0},
                                           SpawnCase{"Rate63At60Fps", 63.0f, 1.0f / 60.0f, 10000, 1},
                                           SpawnCase{"Rate1000InALongFrame", 1000.0f, 0.05f, 10000, 16},
                                           SpawnCase{"RateOfFourBillionCappedAtMaxParticles", 4e9f, 1.0f / 60.0f, 500, 500},
                                           SpawnCase{"MaxParticlesZero", 1000.0f, 1.0f / 60.0f, 0, 0},
                                           SpawnCase{"NoTime", 1000.0f, 0.0f, 10000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --------------------------------------------------------------------------- the cycle

struct CycleCase {
    const char* name;
    float spawnDuration;
    float duration;
    bool burst;
    bool destroyOnceDone;
    bool paused;
    int spawned;        // particles spawned in 300 updates
    int deadAfter;      // the update after which the emitter is first flagged dead; 0: never
    bool emittingAfter; // after 300 updates
};
void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

class EmitterCycle : public ::testing::TestWithParam<CycleCase> {};

TEST_P(EmitterCycle, SpawnsStopsAndIsFlaggedDeadAsTheCycleSays)
{
    const CycleCase& c = GetParam();
    auto e = MakeEmitter(640.0f, c.duration); // 10 a frame at 1/64 s
    PMEmitter& m = *e->emitterModule;
    m.spawnDuration = c.spawnDuration;
    m.burst = c.burst;
    m.destroyOnceDone = c.destroyOnceDone;
    e->paused = c.paused;
    int spawned = 0;
    // The spawner runs once for each particle spawned, so counting its calls gives the total even
    // after particles have died.
    AddFunction(*e, System::Graphics::PM_InitColor, MT_Spawner, [&spawned](Particle&) { ++spawned; });
    int deadAfter = 0;
    // The loop goes on after the emitter is flagged dead, which also proves that a finished cycle
    // spawns nothing more. 300 updates are about 4.7 s, enough to outlast the 4 s life of a
    // particle.
    for (int update = 1; update <= 300; ++update) {
        e->Update(kDt);
        if (e->dead && deadAfter == 0) deadAfter = update;
    }
    EXPECT_EQ(spawned, c.spawned);
    EXPECT_EQ(deadAfter, c.deadAfter);
    EXPECT_EQ(e->emitting, c.emittingAfter);
    if (c.paused) EXPECT_EQ(e->elapsed, 0.0f);
}

// Spawning tests elapsed before the frame is added, which is why a spawn duration of 0 still gives
// one frame of 10. In the plain case updates 1 to 8 start at 0 to 7/64 s and spawn 8 * 10 = 80;
// the eighth brings elapsed to 8/64 = 0.125 and ends the cycle in that same update.
INSTANTIATE_TEST_SUITE_P(Table, EmitterCycle,
                         ::testing::Values(
                             // spawns while elapsed <= 0.125 and ends when elapsed reaches 0.125
                             CycleCase{"Plain", 0.125f, 0.125f, false, true, false, 80, 8, false},
                             CycleCase{"SpawnDurationZeroSpawnsInTheFirstUpdateOnly", 0.0f, 0.125f, false, true, false, 10, 8, false},
                             CycleCase{"BurstWithinTheFirstFrame", 0.125f, kDt, true, true, false, 10, 1, false},
                             // stops at once without reaching its Duration: goes when its last
                             // particle dies (life 4 s = 256 updates)
                             CycleCase{"BurstLongerThanTheFirstFrame", 0.125f, 0.125f, true, true, false, 10, 256, false},
                             CycleCase{"NotDestroyedOnceDone", 0.125f, 0.125f, false, false, false, 80, 0, false},
                             CycleCase{"Paused", 0.125f, 0.125f, false, true, true, 0, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --------------------------------------------------------------------------- where records come from

// An emitter that spawns only when told (rate 0) and lasts.
class Records : public ::testing::Test {
protected:
    // SpawnParticle is called directly, so neither the rate nor the spawn duration plays a part.
    void Spawn(int n)
    {
        for (int i = 0; i < n; ++i) e->SpawnParticle();
    }
    // The listed records die in the next update; the others age by 0.01 s.
    void Kill(std::initializer_list<std::uint32_t> indices)
    {
        // The remaining life is below the 0.01 s step, so the next update takes it past zero and
        // handles the death through the normal path.
        for (std::uint32_t i : indices) e->particles[i].life = 0.001f;
        e->Update(0.01f);
    }
    // Copies the queue from its front without taking anything out, so a test can look at it
    // between spawns.
    std::vector<std::uint32_t> FreeList() const
    {
        std::vector<std::uint32_t> out;
        for (std::size_t i = 0; i < e->freeParticles.Size(); ++i) out.push_back(e->freeParticles[i]);
        return out;
    }
    bool Alive(std::uint32_t i) const { return e->particles[i].life > 0.0f; }

    // GoogleTest builds a new fixture for each test, so each one starts with no records and an
    // empty free list.
    std::unique_ptr<ParticleEmitterCPU> e = MakeEmitter(0.0f, 1000.0f);
};

TEST_F(Records, TheTopRecordDyingShrinksTheUsedRange)
{
    Spawn(3);
    EXPECT_EQ(e->particleCount, 3u);
    Kill({2});
    EXPECT_EQ(e->particleCount, 2u);
    EXPECT_TRUE(FreeList().empty());
    // Death writes exactly -1; simply subtracting the step would have left about -0.009.
    EXPECT_EQ(e->particles[2].life, -1.0f);
    EXPECT_EQ(e->instancePositions[2].z, 1.0f) << "a dead particle is drawn behind the camera";
}

TEST_F(Records, ALowerRecordDyingIsReusedFirst)
{
    Spawn(3);
    // Record 2 stays alive at the top, so the range cannot shrink and the two dead records go to
    // the free list. They are listed as 0, 1 although named as 1, 0, because the update meets them
    // in index order.
    Kill({1, 0});
    EXPECT_EQ(FreeList(), (std::vector<std::uint32_t>{0, 1}));
    Spawn(1);
    EXPECT_TRUE(Alive(0));
    // The free list is served from the front: record 0 was taken and 1 remains. The new particle
    // lies inside the range, so the count stays at 3.
    EXPECT_EQ(FreeList(), std::vector<std::uint32_t>{1});
    EXPECT_EQ(e->particleCount, 3u);
}

// Two top records dying in separate frames leave the search cursor above the range; the record it
// finds there must join the range, or it would sit frozen and undrawn.
TEST_F(Records, ARecordFoundAboveTheRangeJoinsIt)
{
    Spawn(5);
    // The two kills must be separate updates. The first brings the range from 5 to 4 and the
    // second from 4 to 3, and neither record goes to the free list.
    Kill({4});
    Kill({3});
    EXPECT_EQ(e->particleCount, 3u);
    Spawn(1);
    EXPECT_TRUE(Alive(4));
    // The search picks record 4, not 3. The count is one past the highest used index, so it jumps
    // from 3 to 5 and takes the still dead record 3 back into the range.
    EXPECT_EQ(e->particleCount, 5u);
    EXPECT_EQ(e->instancePositions[4].z, -40.0f);
    const float y = e->particles[4].position.y;
    e->Update(0.5f);
    EXPECT_EQ(e->particles[4].position.y, y + 0.5f) << "updated with the others";
}

TEST_F(Records, WithEveryRecordAliveTheFirstIsOverwritten)
{
    e->SetMaxParticles(4);
    Spawn(4);
    // Half a second of ageing separates old from new: an overwritten record shows the full life of
    // 4, an untouched one 3.5.
    e->Update(0.5f);
    Spawn(1);
    EXPECT_EQ(e->particles[0].life, 4.0f);
    EXPECT_EQ(e->particles[1].life, 3.5f);
    EXPECT_EQ(e->particleCount, 4u);
    EXPECT_EQ(e->AllocatedRecords(), 4u);
}

// Once a search finds every record alive the next spawns overwrite without searching; a record that
// dies after that is still found.
TEST_F(Records, AFullPoolFindsARecordThatDiesAfterwards)
{
    e->SetMaxParticles(4);
    Spawn(6); // the last two overwrite the first record
    ASSERT_EQ(e->particleCount, 4u);
    Kill({3});
    ASSERT_TRUE(FreeList().empty()); // the top record left the range instead
    // Read after the kill's update, so the ageing is already in it; spawning ages nothing, and any
    // difference later would mean record 0 was reused.
    const float lifeOfFirst = e->particles[0].life;
    Spawn(1);
    EXPECT_TRUE(Alive(3));
    EXPECT_EQ(e->particles[3].life, 4.0f);
    EXPECT_EQ(e->particles[0].life, lifeOfFirst) << "a live particle was overwritten";
}

// A record that died at the top while the cursor moved on lies below the cursor and off the free
// list: the search wraps round to it before taking a live record.
TEST_F(Records, TheSearchWrapsToAFreeRecordBelowTheCursor)
{
    e->SetMaxParticles(8);
    Spawn(4);
    // Killing 3 and then 2 shrinks the range to 2 without using the free list. The next five
    // spawns take records 3 to 7 and stretch the range to 8, which leaves record 2 dead inside it
    // and known to no list.
    Kill({3});
    Kill({2});
    Spawn(5); // records 3 to 7
    ASSERT_FALSE(Alive(2));
    ASSERT_TRUE(FreeList().empty());
    const float lifeOfFirst = e->particles[0].life;
    // Seven of the eight records are alive, so the only correct choice is record 2. Falling back
    // to overwriting record 0 would show in the life checked below.
    Spawn(1);
    EXPECT_TRUE(Alive(2));
    EXPECT_EQ(e->particles[2].life, 4.0f);
    EXPECT_EQ(e->particles[0].life, lifeOfFirst) << "a live particle was overwritten";
}

TEST_F(Records, MaxParticlesZeroHoldsNothing)
{
    e->SetMaxParticles(0);
    // With no record to hand out or overwrite, spawning must return before it touches index 0 of
    // the empty arrays.
    Spawn(3);
    e->Update(kDt);
    EXPECT_EQ(e->particleCount, 0u);
    EXPECT_EQ(e->AllocatedRecords(), 0u);
}

// A particle whose spawners leave it no life is not drawn, and its record is free again.
TEST_F(Records, AParticleBornWithoutLifeIsWrittenDead)
{
    bool lifeless = false;
    // The flag is captured by reference, so the test can switch between normal and lifeless births
    // without replacing the module.
    AddFunction(*e, System::Graphics::PM_InitLifeTime, MT_Spawner, [&lifeless](Particle& p) {
        if (lifeless) p.life = p.maxLife = 0.0f;
    });
    Spawn(3);
    lifeless = true;
    Spawn(1); // record 3, above the range
    EXPECT_FALSE(Alive(3));
    EXPECT_EQ(e->instancePositions[3].z, 1.0f);
    // Record 3 was written but never joined the range, so it needs no place on the free list
    // either; a later search can find it.
    EXPECT_EQ(e->particleCount, 3u);
    EXPECT_TRUE(FreeList().empty());
    lifeless = false;
    Kill({1});
    lifeless = true;
    Spawn(1); // record 1, from the free list
    EXPECT_FALSE(Alive(1));
    EXPECT_EQ(e->instancePositions[1].z, 1.0f);
    // Record 1 was taken from the list and lies inside the range, so it has to be put back, and
    // once only. Lost, it would have to wait for a search; listed twice, it could be handed out
    // while alive.
    EXPECT_EQ(FreeList(), std::vector<std::uint32_t>{1});
    lifeless = false;
    Spawn(1);
    EXPECT_TRUE(Alive(1));
    // The dead depth of 1 must be replaced when the record is used again, or the new particle
    // would stay invisible.
    EXPECT_EQ(e->instancePositions[1].z, -40.0f);
}

TEST(ParticleRecords, StorageGrowsWithUseUpToMaxParticles)
{
    auto e = MakeEmitter(0.0f, 1000.0f);
    e->SetMaxParticles(300);
    for (int i = 0; i < 250; ++i) e->SpawnParticle();
    // Growth may run ahead of use, so only bounds are checked here: at least the 250 in use and at
    // most the limit.
    EXPECT_GE(e->AllocatedRecords(), 250u);
    EXPECT_LE(e->AllocatedRecords(), 300u);
    for (int i = 0; i < 100; ++i) e->SpawnParticle();
    // 350 spawns against a limit of 300: growth stops exactly at the limit and the last 50
    // overwrite. The instance arrays are indexed like the particles, so their size has to follow.
    EXPECT_EQ(e->AllocatedRecords(), 300u);
    EXPECT_EQ(e->instanceColors.size(), 300u);
}

TEST(ParticleRecords, MaxParticlesAboveTheLimitIsCut)
{
    auto e = MakeEmitter(0.0f, 1.0f);
    // The value still fits in 32 unsigned bits, so the cut comes from the setter and not from the
    // conversion. The second value shows that a number within the limit passes unchanged.
    e->SetMaxParticles(4000000000u);
    EXPECT_EQ(e->GetMaxParticles(), ParticleEmitterCPU::kMaxParticlesLimit);
    e->SetMaxParticles(100000u);
    EXPECT_EQ(e->GetMaxParticles(), 100000u);
}

// --------------------------------------------------------------------------- sheet offsets

struct OffsetCase {
    const char* name;
    bool active;
    std::uint32_t columns, rows;
    std::uint32_t frame;
    glm::vec2 offset;
};
void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }

class SheetOffset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(SheetOffset, IsTheLowerLeftCornerOfTheParticlesCell)
{
    const OffsetCase& c = GetParam();
    auto e = MakeEmitter(0.0f, 1.0f);
    System::Graphics::SpriteSheet& sheet = e->emitterModule->sprite.spriteSheet;
    sheet.active = c.active ? 1 : 0;
    sheet.column = c.columns;
    sheet.row = c.rows;
    // The guard keeps the test itself from dividing by zero in the case without columns.
    sheet.uvSize = glm::vec2(c.columns ? 1.0f / static_cast<float>(c.columns) : 1.0f, c.rows ? 1.0f / static_cast<float>(c.rows) : 1.0f);
    AddFunction(*e, System::Graphics::PM_SubUV, MT_Spawner, [&c](Particle& p) { p.frame = c.frame; });
    e->SpawnParticle();
    // The offset must be right straight after the spawn, before any update has run; the update
    // then has to arrive at the same value.
    EXPECT_EQ(e->instanceUVs[0], c.offset);
    e->Update(kDt);
    EXPECT_EQ(e->instanceUVs[0], c.offset);
}

INSTANTIATE_TEST_SUITE_P(Table, SheetOffset,
                         ::testing::Values(OffsetCase{"NoSheet", false, 4, 2, 5, glm::vec2(0.0f, 0.0f)},
                                           OffsetCase{"FourByTwoFrameFive", true, 4, 2, 5, glm::vec2(0.25f, 0.0f)},
                                           OffsetCase{"FourByTwoFrameTwo", true, 4, 2, 2, glm::vec2(0.5f, 0.5f)},
                                           OffsetCase{"NoColumns", true, 0, 2, 5, glm::vec2(0.0f, 0.0f)}),
                         [](const auto& info) { return std::string(info.param.name); });

// --------------------------------------------------------------------------- the batched update

// The same emitter twice, one updated particle by particle as the rules read, the other with each
// updater run over all particles at once; random lives (some born dead), random frame lengths, an
// updater that draws random numbers and one that keeps its own count.
TEST(ParticleUpdate, BatchedUpdatesGiveThePlainLoopsResultsBitForBit)
{
    auto build = [] {
        auto e = MakeEmitter(3000.0f, 3.0f, glm::vec2(10.0f, -20.0f));
        e->SetMaxParticles(700);
        e->emitterModule->spawnDuration = 2.0f;
        e->emitterModule->destroyOnceDone = true;
        AddFunction(*e, System::Graphics::PM_InitLifeTime, MT_Spawner, [](Particle& p) {
            // The range starts below zero so that some particles are born dead and both updates
            // have to cope with such records.
            const float range[2] = {-0.05f, 0.6f};
            p.life = p.maxLife = Random::Float(range);
        });
        // This is the one updater that draws random numbers. Each loop order calls it for the
        // particles in the same sequence, so each particle gets the same draws; a second drawing
        // updater would interleave with it differently in the plain loop.
        AddFunction(*e, System::Graphics::PM_Turbulence, MT_Updater, [](Particle& p) {
            const float range[2] = {-3.0f, 3.0f};
            p.velocity.y += Random::Float(range);
            p.rotationRate += 0.1f;
        });
        // The count is made anew in each call of build, so the two emitters do not share it. The
        // shared_ptr keeps it single even if the stored function is copied.
        auto count = std::make_shared<std::uint32_t>(0);
        AddFunction(*e, System::Graphics::PM_SubUVAnimate, MT_Updater, [count](Particle& p) {
            // The result depends on how many calls came before, so a particle that is skipped,
            // repeated or visited out of order changes the frame of others.
            if (++*count % 7 == 0) p.frame += 1;
            p.color.a = 1.0f - p.Age();
        });
        return e;
    };
    auto plain = build();
    auto batched = build();
    auto run = [](ParticleEmitterCPU& e, void (ParticleEmitterCPU::*update)(float)) {
        // The generator is shared by the whole program, so it is seeded again before each run;
        // otherwise the second emitter would continue where the first left off.
        Random::Seed(99);
        std::uint32_t seed = 7;
        for (int frame = 0; frame < 120; ++frame) {
            seed = seed * 1664525u + 1013904223u;
            // The top byte of the generator gives 0 to 255, hence frames of 0.004 to 0.034 s, on
            // both sides of the 16 ms spawn cap. The seed is local, so both runs see the same
            // sequence.
            const float dt = 0.004f + static_cast<float>(seed >> 24) / 255.0f * 0.03f;
            (e.*update)(dt);
        }
    };
    run(*plain, &ParticleEmitterCPU::UpdateReference);
    run(*batched, &ParticleEmitterCPU::Update);

    // The two counts are asserted first because the memcmp calls below read n elements from both
    // emitters.
    ASSERT_EQ(plain->particleCount, batched->particleCount);
    ASSERT_EQ(plain->AllocatedRecords(), batched->AllocatedRecords());
    const std::size_t n = plain->AllocatedRecords();
    // Guards against a comparison that passes because nothing is left alive.
    EXPECT_GT(plain->LiveParticles(), 0u);
    EXPECT_EQ(plain->LiveParticles(), batched->LiveParticles());
    // Compares bytes, not values, over the dead records too: 0.0 and -0.0 count as different, and
    // any padding inside Particle takes part as well.
    EXPECT_EQ(std::memcmp(plain->particles.data(), batched->particles.data(), n * sizeof(Particle)), 0);
    EXPECT_EQ(std::memcmp(plain->instancePositions.data(), batched->instancePositions.data(), n * sizeof(glm::vec3)), 0);
    EXPECT_EQ(std::memcmp(plain->instanceRotations.data(), batched->instanceRotations.data(), n * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(plain->instanceColors.data(), batched->instanceColors.data(), n * sizeof(glm::vec4)), 0);
    EXPECT_EQ(std::memcmp(plain->instanceScales.data(), batched->instanceScales.data(), n * sizeof(glm::vec2)), 0);
    ASSERT_EQ(plain->freeParticles.Size(), batched->freeParticles.Size());
    for (std::size_t i = 0; i < plain->freeParticles.Size(); ++i) EXPECT_EQ(plain->freeParticles[i], batched->freeParticles[i]);
    // Free list order and cursor decide which record the next spawn takes, so a difference here
    // would make the emitters drift apart in later frames.
    EXPECT_EQ(plain->searchCursor, batched->searchCursor);
    EXPECT_EQ(plain->emitting, batched->emitting);
    EXPECT_EQ(plain->dead, batched->dead);
    EXPECT_EQ(plain->elapsed, batched->elapsed);
}

// Once the records an effect needs exist, frames of spawning and dying reuse them.
TEST(ParticleUpdate, ASteadyEmitterKeepsItsStorage)
{
    auto e = MakeEmitter(1200.0f, 1000.0f);
    AddFunction(*e, System::Graphics::PM_InitLifeTime, MT_Spawner, [](Particle& p) { p.life = p.maxLife = 0.25f; });
    // Two seconds are eight lifetimes of 0.25 s, so births and deaths have balanced by the time
    // the storage is noted.
    for (int i = 0; i < 120; ++i) e->Update(1.0f / 60.0f);
    const std::size_t allocated = e->AllocatedRecords();
    const Particle* records = e->particles.data();
    const glm::vec3* positions = e->instancePositions.data();
    for (int i = 0; i < 600; ++i) e->Update(1.0f / 60.0f);
    EXPECT_EQ(e->AllocatedRecords(), allocated);
    // The addresses are compared as well as the size, because a vector that was reallocated at the
    // same size would pass the count check.
    EXPECT_EQ(e->particles.data(), records);
    EXPECT_EQ(e->instancePositions.data(), positions);
    EXPECT_LE(allocated, 512u) << "about 0.25 s of 19 a frame";
}

} // namespace
