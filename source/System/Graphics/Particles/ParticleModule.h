#pragma once
#include "System/Graphics/Particles/Particle.h"
#include "System/Graphics/Sprite.h"

#include <glm/vec2.hpp>
#include <rttr/type>

#include <cstddef>
#include <cstdint>
#include <string>

namespace System::Graphics {

class ParticleEmitter;

// The kind of a module, which is also the emitter slot that holds it. Kinds 1, 6, 7, 8 and 24 are
// names only: no module of theirs exists.
enum ParticleModules : std::int32_t {
    PM_Emitter = 0,
    PM_Spawn = 1,
    PM_Shape = 2,
    PM_Acceleration = 3,
    PM_Attractor = 4,
    PM_Orbit = 5,
    PM_Collision = 6,
    PM_KillBox = 7,
    PM_BeamModifier = 8,
    PM_Turbulence = 9,
    PM_InitLifeTime = 10,
    PM_InitColor = 11,
    PM_ColorOverLife = 12,
    PM_InitRotation = 13,
    PM_RotationOverVelocity = 14,
    PM_RotationOverLife = 15,
    PM_InitScale = 16,
    PM_ScaleOverVelocity = 17,
    PM_ScaleOverLife = 18,
    PM_InitVelocity = 19,
    PM_VelocityOverLife = 20,
    PM_SubUV = 21,
    PM_SubUVAnimate = 22,
    PM_VectorField = 23,
    PM_Light = 24,
    PM_SourceEmitter = 25,
};
constexpr std::size_t kModuleSlots = 26;

// A piece of an effect. A spawner shapes each new particle once; an updater changes every live
// particle once a frame (per call, not per second). "Module" and "Type" belong to the class: they
// are saved, but never read back from a file.
class ParticleModule {
public:
    enum ModuleTypes : std::int32_t { MT_Spawner = 0, MT_Updater = 1, MT_Killer = 2, MT_Required = 3 };

    ParticleModule(ParticleModules module, ModuleTypes type, ParticleEmitter* owner) : Module(module), Type(type), owner(owner) {}
    virtual ~ParticleModule() = default;
    ParticleModule(const ParticleModule&) = default;
    ParticleModule& operator=(const ParticleModule&) = delete;

    virtual void Apply(Particle& particle) = 0;
    // Apply on particles[indices[0]], particles[indices[1]], ... in that order. The emitter calls
    // this for a run of particles at a time instead of Apply once per particle; the results are
    // the same.
    virtual void ApplyEach(Particle* particles, const std::uint32_t* indices, std::size_t count);
    // A new module of the same class with every setting copied, held by newOwner.
    virtual ParticleModule* Clone(ParticleEmitter* newOwner) const = 0;
    // The module's section in the emitter window (debug UI); nothing by default.
    virtual void Editor() {}

    ParticleModules Module;
    ModuleTypes Type;
    ParticleEmitter* owner; // not owning

    RTTR_ENABLE()
};

// What every module class declares alike: the constructor (kind and type belong to the class),
// Apply and Clone. Leaves the class body public.
#define BLASTOVAR_PARTICLE_MODULE(Class, Kind, ModuleType)                                                          \
public:                                                                                                             \
    explicit Class(ParticleEmitter* owner) : ParticleModule(Kind, ModuleType, owner) {}                             \
    void Apply(Particle& p) override;                                                                               \
    ParticleModule* Clone(ParticleEmitter* newOwner) const override;                                                \
    void Editor() override;                                                                                         \
    RTTR_ENABLE(ParticleModule)                                                                                     \
public:

// Clone of every module class: a copy of each setting, held by newOwner.
template <class M> ParticleModule* CloneModule(const M& module, ParticleEmitter* newOwner)
{
    auto* copy = new M(module);
    copy->owner = newOwner;
    return copy;
}

// The loop of ApplyEach with the class's own Apply called directly, so it can be inlined.
template <class M> void ApplyEachOf(M& module, Particle* particles, const std::uint32_t* indices, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) module.M::Apply(particles[indices[i]]);
}

// The module every emitter has, in slot 0: what the particles look like and when they are born.
class PMEmitter final : public ParticleModule {
public:
    PMEmitter(ParticleEmitter* owner, const Sprite& sprite, const glm::vec2& position, float spawnRate, float duration);

    void Apply(Particle&) override {}
    void ApplyEach(Particle*, const std::uint32_t*, std::size_t) override {}
    ParticleModule* Clone(ParticleEmitter* newOwner) const override;
    void Editor() override;

    Sprite sprite;
    SpriteBlendMode blendMode = BM_Multiply;
    std::string textureFileName; // under Textures/VFX/
    glm::vec2 position{0.0f, 0.0f};
    std::uint32_t spawnRate = 0; // particles per second
    float duration = 0.0f;       // one cycle (s)
    float spawnDuration = 0.0f;  // the part of the cycle that spawns (s)
    int Loops = -1;              // kept and saved; every emitter runs one cycle
    bool destroyOnceDone = false;
    bool burst = false;

    RTTR_ENABLE(ParticleModule)
};

// A rate in particles per second as the emitter keeps it: truncated, and bounded where the float
// has no unsigned value (negative, NaN, too large).
std::uint32_t SpawnRateOf(float rate);

} // namespace System::Graphics
