// The pool of live emitters: slots, ids, handles, the frame's pass and emptying.
#include "System/Graphics/Particles/ParticleSystem.h"

#include "System/Graphics/Particles/ParticleTestSupport.h"
#include "System/Graphics/Particles/ParticleTypeManager.h"
#include "System/Graphics/Particles/SpawnerModules.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Random.h"
#include "System/Time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace ParticleTest;
using ParticleSystem::EmitterHandle;

namespace {

// An archetype "Spark" that spawns 10 particles a frame of 1/64 s for 0.125 s and then goes.
class Pool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pool and the archetypes are global, so whatever an earlier test left there is
        // removed first. This also makes ids start at 0, which the tests count on.
        ParticleSystem::Clear();
        ParticleSystem::ReleaseArchetypes();
        // 640 a second over frames of 1/64 s makes 10 particles a frame, and 0.125 s lasts 8
        // frames.
        auto spark = MakeEmitter(640.0f, 0.125f);
        spark->emitterModule->destroyOnceDone = true;
        spark->Name = "Spark";
        // release() hands the emitter over to the system, and ReleaseArchetypes in TearDown ends
        // its life.
        ParticleSystem::AddArchetype(spark.release(), "Spark");
        savedDt = Time::dt;
        Time::dt = 1.0f / 64.0f;
        Renderer::particleList.clear();
    }
    void TearDown() override
    {
        Time::dt = savedDt;
        // The draw list holds plain pointers to emitters, so it is emptied before Clear releases
        // them.
        Renderer::particleList.clear();
        ParticleSystem::Clear();
        ParticleSystem::ReleaseArchetypes();
    }
    // Returns null once the pool is full, which the tests of the limit depend on.
    static ParticleEmitterCPU* Spark(glm::vec2 at = glm::vec2(0.0f)) { return ParticleSystem::CreateEmitter("Spark", &at); }
    static bool Submitted(const ParticleEmitterCPU* e)
    {
        // Compares addresses only and does not look inside the emitters on the list.
        return std::find(Renderer::particleList.begin(), Renderer::particleList.end(), e) != Renderer::particleList.end();
    }

    float savedDt = 0.0f;
};

TEST_F(Pool, AnEffectIsACopyOfItsArchetypeAtThePosition)
{
    const glm::vec2 at(30.0f, -40.0f);
    ParticleEmitterCPU* e = ParticleSystem::CreateEmitter("Spark", &at);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e, ParticleSystem::Archetypes().at("Spark"));
    EXPECT_EQ(e->Name, "Spark");
    EXPECT_EQ(e->emitterModule->position, at);
    EXPECT_EQ(e->id, 0);
    EXPECT_EQ(ParticleSystem::ActiveCount(), 1u);
    EXPECT_EQ(ParticleSystem::Find(ParticleSystem::HandleOf(e)), e);
    EXPECT_EQ(ParticleSystem::CreateEmitter("spark", &at), nullptr) << "names match exactly";
    EXPECT_EQ(ParticleSystem::CreateEmitter("", &at), nullptr);
    // Changes the archetype itself. The next test is not affected, because SetUp builds a new
    // Spark.
    ParticleSystem::Archetypes().at("Spark")->Type = System::Graphics::PET_GPU;
    EXPECT_EQ(ParticleSystem::CreateEmitter("Spark", &at), nullptr) << "only CPU archetypes start";
}

TEST_F(Pool, TheThousandAndFirstIsRefusedUntilASlotIsFreedWhichItThenTakes)
{
    std::vector<EmitterHandle> handles;
    for (int i = 0; i < ParticleSystem::kMaxEmitters; ++i) {
        ParticleEmitterCPU* e = Spark();
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(e->id, i);
        handles.push_back(ParticleSystem::HandleOf(e));
    }
    EXPECT_EQ(Spark(), nullptr);
    // Retired in the order 700, 5 so that the check below can tell the order of the requests from
    // the order of the slots.
    EXPECT_TRUE(ParticleSystem::Retire(handles[700]));
    EXPECT_TRUE(ParticleSystem::Retire(handles[5]));
    EXPECT_EQ(Spark(), nullptr) << "retired at the next pass, not before";
    // This pass removes the two marked emitters. The others are in the first of their 8 frames, so
    // none of them finishes here and 998 remain.
    ParticleSystem::UpdateEmitters();
    EXPECT_EQ(ParticleSystem::ActiveCount(), 998u);
    EXPECT_EQ(ParticleSystem::FreeSlotCount(), 2u);
    EXPECT_EQ(ParticleSystem::Find(handles[700]), nullptr);
    ParticleEmitterCPU* first = Spark();
    ParticleEmitterCPU* second = Spark();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->id, 5) << "the slots go in slot order of the pass that freed them";
    EXPECT_EQ(second->id, 700);
    EXPECT_EQ(Spark(), nullptr);
    // Slot 700 is in use again, yet the old handle finds nothing, so a handle must identify more
    // than a slot number.
    EXPECT_EQ(ParticleSystem::Find(handles[700]), nullptr) << "the old handle does not name the new emitter";
    EXPECT_EQ(ParticleSystem::Find(ParticleSystem::HandleOf(second)), second);
}

TEST_F(Pool, AnEmitterFlaggedDeadInItsUpdateIsDrawnThatFrameAndRetiredAtTheNext)
{
    ParticleEmitterCPU* e = Spark();
    const EmitterHandle handle = ParticleSystem::HandleOf(e);
    int frames = 0;
    // The limit of 100 frames ends the loop if the emitter is not flagged dead.
    while (!e->dead && frames < 100) {
        // Emptied before each pass, so that Submitted speaks of the last frame alone.
        Renderer::particleList.clear();
        ParticleSystem::UpdateEmitters();
        ++frames;
    }
    // 0.125 s at 64 frames a second is 8 frames.
    EXPECT_EQ(frames, 8);
    EXPECT_TRUE(Submitted(e)) << "still drawn in the frame it finished";
    EXPECT_EQ(ParticleSystem::Find(handle), e);
    Renderer::particleList.clear();
    // This pass releases the emitter. From here on e points at nothing usable, so the checks go
    // through the handle.
    ParticleSystem::UpdateEmitters();
    EXPECT_EQ(ParticleSystem::Find(handle), nullptr);
    EXPECT_EQ(ParticleSystem::ActiveCount(), 0u);
    EXPECT_TRUE(Renderer::particleList.empty());
}

TEST_F(Pool, ClearReleasesEveryEmitterAndStartsAgainAtSlotZero)
{
    std::vector<EmitterHandle> handles;
    for (int i = 0; i < 5; ++i) handles.push_back(ParticleSystem::HandleOf(Spark()));
    ParticleSystem::UpdateEmitters(); // they have particles and are on the draw list
    ASSERT_EQ(Renderer::particleList.size(), 5u);
    ParticleSystem::Clear();
    EXPECT_TRUE(Renderer::particleList.empty()) << "nothing released may be drawn";
    EXPECT_EQ(ParticleSystem::ActiveCount(), 0u);
    // Zero and not five: Clear forgets the freed slots and starts numbering afresh, so the next
    // emitter gets slot 0.
    EXPECT_EQ(ParticleSystem::FreeSlotCount(), 0u);
    EXPECT_TRUE(ParticleSystem::ActiveEmitters().empty());
    ParticleEmitterCPU* next = Spark();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->id, 0);
    for (const EmitterHandle& h : handles) EXPECT_EQ(ParticleSystem::Find(h), nullptr);
    // The new emitter now has the slot that handles[0] named. A stale handle must be refused and
    // must not flag its successor dead, which the next line checks.
    EXPECT_FALSE(ParticleSystem::Retire(handles[0]));
    EXPECT_FALSE(next->dead);
    EXPECT_EQ(ParticleSystem::Find(EmitterHandle{}), nullptr);
    // Slot 4000 lies beyond the pool, so the lookup has to check the range before it uses the
    // number.
    EXPECT_EQ(ParticleSystem::Find(EmitterHandle{4000, 1}), nullptr);
}

TEST_F(Pool, AdoptPlacesAnEmitterLikeACopyAndRefusesOnAFullPool)
{
    const EmitterHandle handle = ParticleSystem::Adopt(MakeEmitter(80.0f, 1.0f).release());
    ParticleEmitter* adopted = ParticleSystem::Find(handle);
    ASSERT_NE(adopted, nullptr);
    EXPECT_EQ(adopted->id, 0);
    // Starts at 1 because the adopted emitter already holds slot 0.
    for (int i = 1; i < ParticleSystem::kMaxEmitters; ++i) Spark();
    // A full pool answers with the default handle, which Find resolves to null.
    EXPECT_EQ(ParticleSystem::Adopt(MakeEmitter(80.0f, 1.0f).release()), EmitterHandle{});
    EXPECT_EQ(ParticleSystem::HandleOf(ParticleSystem::Archetypes().at("Spark")), EmitterHandle{}) << "an archetype is not in the pool";
}

// A source emitter keeps its target by handle: particles are born on the target's records while
// it lives, and at the emitter's own position once the pool has retired it.
TEST_F(Pool, SourceEmitterFollowsItsTargetUntilThePoolRetiresIt)
{
    Random::Seed(21);
    ParticleEmitterCPU* target = Spark(glm::vec2(500.0f, 500.0f));
    // One pass gives the target its first particles. Without them there would be no records to
    // spawn on.
    ParticleSystem::UpdateEmitters();
    ASSERT_GT(target->particleCount, 0u);

    // A rate of 0 leaves births to the SpawnParticle calls below, so the record numbers are known.
    // This emitter is not in the pool, so Clear does not release it.
    auto source = MakeEmitter(0.0f, 10.0f);
    auto* module = new System::Graphics::PMSourceEmitter(source.get());
    module->target = ParticleSystem::HandleOf(target);
    module->inheritRotation = true;
    // Every record of the target turned, whichever the spawn picks; a new particle is born unturned.
    for (std::uint32_t i = 0; i < target->particleCount; ++i) target->instanceRotations[i] = 0.5f;
    ASSERT_TRUE(source->AddModule(module));
    for (int i = 0; i < 20; ++i) source->SpawnParticle();
    const glm::vec2 onTarget(target->instancePositions[0]); // all of its particles are at one place
    // The particles have moved up from their birth point, so a source that used the target
    // emitter's own position of 500 would fail the comparison.
    ASSERT_GT(onTarget.y, 500.0f);
    for (std::uint32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(source->particles[i].position, onTarget) << i;
        EXPECT_EQ(source->particles[i].rotation, 0.5f) << i;
    }
    module->inheritRotation = false;
    source->SpawnParticle();
    EXPECT_EQ(source->particles[20].position, onTarget);
    EXPECT_EQ(source->particles[20].rotation, 0.0f) << "not inherited when the flag is off";
    std::unique_ptr<ParticleEmitterCPU> copy(source->Clone());
    // The clone carries the same handle, so it follows the same target as the module it was copied
    // from.
    EXPECT_EQ(static_cast<System::Graphics::PMSourceEmitter*>(copy->Modules[System::Graphics::PM_SourceEmitter])->target, module->target);

    ParticleSystem::Retire(module->target);
    // Retire only marks the target, and this pass removes it. The spawn below then falls back to
    // the source's own position, the origin.
    ParticleSystem::UpdateEmitters();
    source->SpawnParticle();
    EXPECT_EQ(source->particles[21].position, glm::vec2(0.0f)) << "a retired target is simply gone";
    ParticleSystem::Clear();
    copy->SpawnParticle();
    EXPECT_EQ(copy->particles[0].position, glm::vec2(0.0f));
}

TEST(ParticleNames, EntriesOutsideTheListAreEmpty)
{
    System::Graphics::ParticleTypeManager names;
    names.nameList[30] = "ConfettiP4";
    EXPECT_EQ(names.Name(30), "ConfettiP4");
    // 13 lies inside the list but was given no name. The other three are out of range, and they
    // give the same empty string.
    for (int index : {-1, 31, 1000, 13}) EXPECT_EQ(names.Name(index), "") << index;
}

} // namespace
