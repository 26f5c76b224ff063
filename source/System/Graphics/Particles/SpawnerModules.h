#pragma once
// The spawner modules: each shapes a new particle once, after the emitter's fixed start values, in
// the order the modules were added. Random values come from the program-wide engine; a "range
// pick" of (value, range) is uniform in [min(value, range), max(value, range)), per component
// x before y (r, g, b, a for colours).
#include "System/Graphics/Particles/ParticleModule.h"
#include "System/Graphics/Particles/ParticleSystem.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstdint>

namespace System::Graphics {

// Scatters the birth position by the shape: a disc denser at its centre, a box, the ellipse's rim,
// or (Triangle) not at all.
class PMShape final : public ParticleModule {
    BLASTOVAR_PARTICLE_MODULE(PMShape, PM_Shape, MT_Spawner)
    enum Shapes : std::int32_t { Circle = 0, Box = 1, Triangle = 2, Ring = 3 };

    Shapes shape = Box;
    glm::vec2 size{50.0f, 50.0f}; // half-extent of the scatter
};

class PMInitLifeTime final : public ParticleModule {
    BLASTOVAR_PARTICLE_MODULE(PMInitLifeTime, PM_InitLifeTime, MT_Spawner)

    float life = 2.0f;
    float lifeRange = 0.0f;
    bool isRange = false;
};

class PMInitColor final : public ParticleModule {
    BLASTOVAR_PARTICLE_MODULE(PMInitColor, PM_InitColor, MT_Spawner)

    glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec4 colorRange{0.0f, 0.0f, 0.0f, 0.0f};
    bool isRange = false;
};

class PMInitRotation final : public ParticleModule {
    BLASTOVAR_PARTICLE_MODULE(PMInitRotation, PM_InitRotation, MT_Spawner)

    float rotation = 0.0f;
    float rotationRange = 0.0f;
    float rotationRate = 1.0f;
    float rotationRateRange = 0.0f;
    bool isRotationRateRange = false;
    bool isRotationRange = false;
};

class PMInitScale final : public ParticleModule {
    BLASTOVAR_PARTICLE_MODULE(PMInitScale, PM_InitScale, MT_Spawner)

    glm::vec2 scale{1.0f, 1.0f};
    glm::vec2 scaleRange{0.0f, 0.0f};
    bool isRange = false;
};

// With isRange, a direction picked in the box (velocity, velocityRange) at the speed; without,
// the velocity as it is (the speed is not applied). A picked direction of no length leaves the
// particle's velocity as it was.
class PMInitVelocity final : public ParticleModule {
    BLASTOVAR_PARTICLE_MODULE(PMInitVelocity, PM_InitVelocity, MT_Spawner)

    glm::vec2 velocity{0.0f, 1.0f};
    glm::vec2 velocityRange{0.0f, 0.0f};
    bool isRange = false;
    bool isSpeedRange = false;
    float speed = 25.0f;
    float speedRange = 0.0f;
};

class PMSubUV final : public ParticleModule {
public:
    // Gives the owner's sprite a sheet of one cell when the owner already has its emitter module.
    explicit PMSubUV(ParticleEmitter* owner);
    void Apply(Particle& p) override;
    ParticleModule* Clone(ParticleEmitter* newOwner) const override;

    std::uint32_t rows = 1;
    std::uint32_t columns = 1;
    std::uint32_t index = 0;
    std::uint32_t indexRange = 0;
    bool isRange = false;

    RTTR_ENABLE(ParticleModule)
};

// Births at the place of a random record of another live emitter. The target is held by pool
// handle: once the pool retires or clears it, it is simply not found. A saved module holds no
// target ("Target" is written as {} and never read back).
class PMSourceEmitter final : public ParticleModule {
    BLASTOVAR_PARTICLE_MODULE(PMSourceEmitter, PM_SourceEmitter, MT_Spawner)

    // Always empty: what the file holds for the target.
    ParticleEmitterCPU* SavedTarget() const { return nullptr; }

    ParticleSystem::EmitterHandle target;
    bool inheritVelocity = false; // kept and saved; the spawn does not read it
    bool inheritColor = false;    // kept and saved; the spawn does not read it
    bool inheritRotation = false;
};

} // namespace System::Graphics
