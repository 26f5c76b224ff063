#include "System/Graphics/Particles/ParticleEmitterCPU.h"

#include "System/Log.h"
#include "System/Random.h"
#include "Utility/Registration.h"


#include <algorithm>
#include <cmath>

namespace System::Graphics {

namespace {

constexpr float kAliveDepth = ParticleEmitterCPU::kAliveDepth;
constexpr float kDeadDepth = ParticleEmitterCPU::kDeadDepth;
// Records added at a time while an emitter fills up.
constexpr std::size_t kFirstRecords = 16;

// How many particles a frame of `dt` spawns at `rate`: never more than the rate over 0.016 s, so
// a long frame does not burst, and never more than the emitter holds.
std::uint32_t SpawnCount(std::uint32_t rate, float dt, std::uint32_t maxParticles)
{
    const float r = static_cast<float>(rate);
    const double perCap = std::trunc(static_cast<double>(r) * 0.016);
    const double perFrame = std::trunc(static_cast<double>(r * dt));
    const double n = std::min(perCap, perFrame);
    if (!(n > 0.0)) return 0; // also NaN
    return n >= static_cast<double>(maxParticles) ? maxParticles : static_cast<std::uint32_t>(n);
}

} // namespace

ParticleEmitterCPU::SheetCells ParticleEmitterCPU::CellsOf(const PMEmitter& m)
{
    const SpriteSheet& sheet = m.sprite.spriteSheet;
    return {sheet.active != 0, sheet.column, sheet.uvSize};
}

void FreeRecordRing::PopFront()
{
    if (count == 0) return;
    head = (head + 1) % slots.size();
    --count;
}

void FreeRecordRing::PushBack(std::uint32_t index)
{
    // An index is listed at most once and below the allocated records, so the ring, sized to
    // them, never fills; growing here only guards that reasoning.
    if (count == slots.size()) Reserve(std::max<std::size_t>(kFirstRecords, slots.size() * 2));
    slots[(head + count) % slots.size()] = index;
    ++count;
}

void FreeRecordRing::Reserve(std::size_t capacity)
{
    if (capacity <= slots.size()) return;
    std::vector<std::uint32_t> grown(capacity);
    for (std::size_t i = 0; i < count; ++i) grown[i] = (*this)[i];
    slots.swap(grown);
    head = 0;
}

ParticleEmitterCPU::ParticleEmitterCPU(const Sprite* sprite, const glm::vec2* position, float spawnRate, float duration)
    : ParticleEmitter(sprite, position, spawnRate, duration)
{
    Type = PET_CPU;
}

ParticleEmitterCPU::ParticleEmitterCPU(const ParticleEmitterCPU& other) : ParticleEmitter(other), maxParticles(other.maxParticles)
{
    CloneModulesFrom(other);
}

ParticleEmitterCPU::~ParticleEmitterCPU() { ReleaseGL(); }

ParticleEmitterCPU* ParticleEmitterCPU::Clone() const { return new ParticleEmitterCPU(*this); }

void ParticleEmitterCPU::SetMaxParticles(std::uint32_t value)
{
    if (value > kMaxParticlesLimit) {
        Log::Print("Error", Log::WARNING, "Max Particles %u of emitter '%s' is more than %u; using %u.", value, Name.c_str(),
                   kMaxParticlesLimit, kMaxParticlesLimit);
        value = kMaxParticlesLimit;
    }
    maxParticles = value;
    poolFull = false;
}

void ParticleEmitterCPU::Submit() { Renderer::particleList.push_back(this); }

void ParticleEmitterCPU::EnsureRecords(std::size_t count)
{
    const std::size_t have = particles.size();
    if (count <= have) return;
    std::size_t want = std::max(count, std::max(kFirstRecords, have * 2));
    want = std::min<std::size_t>(want, std::max<std::size_t>(maxParticles, count));
    particles.resize(want); // free records: life -1, the rest zero
    instancePositions.resize(want, glm::vec3(0.0f));
    instanceRotations.resize(want, 0.0f);
    instanceScales.resize(want, glm::vec2(1.0f));
    instanceUVs.resize(want, glm::vec2(0.0f));
    instanceColors.resize(want, glm::vec4(1.0f));
    freeParticles.Reserve(want);
}

std::uint32_t ParticleEmitterCPU::FindFreeRecord()
{
    if (poolFull) return 0;
    const std::uint32_t allocated = static_cast<std::uint32_t>(particles.size());
    const std::uint32_t end = std::min(maxParticles, allocated);
    for (std::uint32_t i = searchCursor; i < end; ++i) {
        if (particles[i].life < 0.0f) return searchCursor = i;
    }
    // Records never allocated are free too.
    const std::uint32_t firstUnallocated = std::max(searchCursor, allocated);
    if (firstUnallocated < maxParticles) return searchCursor = firstUnallocated;
    // Records below the cursor that died at the top of the range are free as well: look there
    // before taking a live one.
    for (std::uint32_t i = 0; i < std::min(searchCursor, end); ++i) {
        if (particles[i].life < 0.0f) return searchCursor = i;
    }
    poolFull = true;
    return 0; // every record is alive: the first one is overwritten
}

void ParticleEmitterCPU::WriteInstance(std::uint32_t index, const Particle& p, const SheetCells& cells)
{
    instancePositions[index] = glm::vec3(p.position, kAliveDepth);
    instanceRotations[index] = p.rotation;
    instanceScales[index] = p.scale;
    instanceColors[index] = p.color;
    if (cells.active) {
        // A sheet of no columns has no cells: its one offset is the corner, as the sprite's own.
        if (cells.columns == 0) {
            instanceUVs[index] = glm::vec2(0.0f);
        } else {
            const float column = static_cast<float>(p.frame % cells.columns);
            const float row = static_cast<float>(p.frame / cells.columns);
            instanceUVs[index] = glm::vec2(column * cells.uvSize.x, 1.0f - cells.uvSize.y - row * cells.uvSize.y);
        }
    }
}

void ParticleEmitterCPU::Retire(std::uint32_t index)
{
    Particle& p = particles[index];
    instancePositions[index] = glm::vec3(p.position, kDeadDepth);
    p.life = -1.0f;
    poolFull = false;
    if (index + 1 < particleCount)
        freeParticles.PushBack(index);
    else
        --particleCount;
}

void ParticleEmitterCPU::SpawnParticle()
{
    if (maxParticles == 0) return;
    std::uint32_t a = 0;
    if (!freeParticles.Empty()) {
        a = freeParticles.Front();
        freeParticles.PopFront();
    } else {
        a = FindFreeRecord();
    }
    EnsureRecords(static_cast<std::size_t>(a) + 1);

    const PMEmitter& m = *emitterModule;
    Particle& p = particles[a];
    p.frame = static_cast<std::uint32_t>(Random::Int(0, 15));
    p.maxLife = p.life = 4.0f;
    p.rotation = p.rotationRate = 0.0f;
    p.position = m.position;
    p.scale = glm::vec2(50.0f, 50.0f);
    p.velocity = glm::vec2(0.0f, 1.0f);
    p.color = glm::vec4(1.0f);
    for (const int kind : spawnerModules) Modules[static_cast<std::size_t>(kind)]->Apply(p);

    if (!(p.life > 0.0f)) {
        // Born dead: Update would never visit it again, so it must not stay drawn where it is.
        p.life = -1.0f;
        poolFull = false;
        instancePositions[a] = glm::vec3(p.position, kDeadDepth);
        if (a < particleCount) freeParticles.PushBack(a);
        return;
    }
    WriteInstance(a, p, CellsOf(m));
    // The record found may lie above the used range after the top records died one by one.
    particleCount = std::max(particleCount, a + 1);
}

void ParticleEmitterCPU::AdvanceCycle(float dt)
{
    PMEmitter& m = *emitterModule;
    if (emitting) {
        if (m.spawnDuration >= elapsed) {
            const std::uint32_t n = SpawnCount(m.spawnRate, dt, maxParticles);
            poolFull = false;
            for (std::uint32_t i = 0; i < n; ++i) SpawnParticle();
            poolFull = false;
        }
        if (m.burst) {
            emitting = false;
            elapsed = 0.0f;
        }
        if (elapsed > m.duration) {
            emitting = false;
            elapsed = 0.0f;
        }
        elapsed += dt;
    }
    if (elapsed >= m.duration) {
        emitting = false;
        elapsed = 0.0f;
        if (m.destroyOnceDone) dead = true;
    }
}

// A finished emitter that is to be destroyed goes once nothing of it is left to see, whichever
// way its cycle ended (a burst stops emitting without reaching its Duration).
void ParticleEmitterCPU::FlagIfFinished()
{
    if (emitterModule->destroyOnceDone && !emitting && liveParticles == 0) dead = true;
}

void ParticleEmitterCPU::StepParticles(float dt)
{
    // The records go in runs small enough to stay in the first-level cache through all three steps.
    // Within a run: ageing and dying in record order (the deaths are booked exactly as one pass
    // would book them, since only the record at the top of the range can shrink it), then each
    // updater over the run's live particles, then the move and the instance data. An updater
    // touches only the particle it is given and its own state, in particle order, so applying it
    // run by run gives each particle, and each updater's state, what one pass would.
    Particle* const records = particles.data();
    std::uint32_t* const run = liveInRun.data();
    const std::uint32_t count = particleCount;
    const SheetCells cells = CellsOf(*emitterModule);
    std::uint32_t alive = 0;
    for (std::uint32_t first = 0; first < count; first += kUpdateRun) {
        const std::uint32_t last = std::min(count, first + kUpdateRun);
        std::uint32_t n = 0;
        for (std::uint32_t i = first; i < last; ++i) {
            Particle& p = records[i];
            if (!(p.life > 0.0f)) continue;
            p.life -= dt;
            if (p.life > 0.0f)
                run[n++] = i;
            else
                Retire(i);
        }
        for (const int kind : updaterModules) Modules[static_cast<std::size_t>(kind)]->ApplyEach(records, run, n);
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t i = run[k];
            Particle& p = records[i];
            p.rotation += dt * p.rotationRate;
            p.position += dt * p.velocity;
            WriteInstance(i, p, cells);
        }
        alive += n;
    }
    liveParticles = alive;
}

void ParticleEmitterCPU::Update(float dt)
{
    if (!paused) {
        AdvanceCycle(dt);
        StepParticles(dt);
        FlagIfFinished();
    }
    RemovePendingModules();
}

void ParticleEmitterCPU::UpdateReference(float dt)
{
    if (!paused) {
        AdvanceCycle(dt);
        std::uint32_t alive = 0;
        for (std::uint32_t i = 0; i < particleCount; ++i) {
            Particle& p = particles[i];
            if (!(p.life > 0.0f)) continue;
            p.life -= dt;
            if (p.life > 0.0f) {
                for (const int kind : updaterModules) Modules[static_cast<std::size_t>(kind)]->Apply(p);
                p.rotation += dt * p.rotationRate;
                p.position += dt * p.velocity;
                WriteInstance(i, p, CellsOf(*emitterModule));
                ++alive;
            } else {
                Retire(i);
            }
        }
        liveParticles = alive;
        FlagIfFinished();
    }
    RemovePendingModules();
}

} // namespace System::Graphics

BLASTOVAR_REGISTRATION
{
    using namespace rttr;
    using namespace System::Graphics;
    registration::class_<ParticleEmitterCPU>("CPU Particle")
        .property("Max Particles", &ParticleEmitterCPU::GetMaxParticles, &ParticleEmitterCPU::SetMaxParticles);
}
