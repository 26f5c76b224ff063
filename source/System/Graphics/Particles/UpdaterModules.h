#pragma once
// The updater modules: each changes every live particle once a frame, after its life is reduced
// and before its rotation and position advance. A change is per call (per frame), not per second,
// unless said otherwise. The over-life modules read a curve at the particle's age; a curve with no
// usable point changes nothing.
#include "System/Graphics/Particles/ParticleModule.h"
#include "System/Graphics/Particles/Slider.h"
#include "System/Graphics/Particles/VectorField.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstdint>

namespace System::Graphics {

// Each updater is run over all live particles at once by the emitter (ApplyEach); the loop calls
// the class's own Apply directly.
#define BLASTOVAR_PARTICLE_UPDATER(Class, Kind)                                                                     \
    BLASTOVAR_PARTICLE_MODULE(Class, Kind, MT_Updater)                                                              \
    void ApplyEach(Particle* particles, const std::uint32_t* indices, std::size_t count) override;

// v += acceleration, then v *= 1 - drag.
class PMAcceleration final : public ParticleModule {
    BLASTOVAR_PARTICLE_UPDATER(PMAcceleration, PM_Acceleration)
    glm::vec2 acceleration{1.0f, 1.0f};
    float drag = 0.0f;
};

// Pulls (or pushes) by `strength` the particles within `radius` of `position` (world), except one
// exactly at it.
class PMAttractor final : public ParticleModule {
    BLASTOVAR_PARTICLE_UPDATER(PMAttractor, PM_Attractor)
    glm::vec2 position{0.0f, 0.0f};
    float radius = 250.0f;
    float strength = 50.0f;
    bool repel = false;
};

// Moves particles at right angles to their offset from `position` (world).
class PMOrbit final : public ParticleModule {
    BLASTOVAR_PARTICLE_UPDATER(PMOrbit, PM_Orbit)
    enum ChainModes : std::int32_t { Add = 0, Multiply = 1, Overwrite = 2 };
    glm::vec2 position{0.0f, 0.0f};
    float radius = 0.0f;
    float strength = 50.0f;
    bool haveRadius = false;
    bool clockwise = false;
    ChainModes chainMode = Add;
};

// A random push each frame, y drawn before x.
class PMTurbulence final : public ParticleModule {
    BLASTOVAR_PARTICLE_UPDATER(PMTurbulence, PM_Turbulence)
    glm::vec2 turbulence{1.0f, 1.0f};
    float strength = 25.0f;
};

class PMColorOverLife final : public ParticleModule {
    BLASTOVAR_PARTICLE_UPDATER(PMColorOverLife, PM_ColorOverLife)
    Slider<glm::vec4> colorSlider{glm::vec4(1.0f), 0.0f};
};

// Turns each particle along its velocity (radians).
class PMRotationOverVelocity final : public ParticleModule {
    BLASTOVAR_PARTICLE_UPDATER(PMRotationOverVelocity, PM_RotationOverVelocity)
};

class PMRotationOverLife final : public ParticleModule {
    BLASTOVAR_PARTICLE_UPDATER(PMRotationOverLife, PM_RotationOverLife)
    Slider<float> multipliers{0.0f, 0.0f};
};

// Stretches particles with their speed: per axis (bounded above by maxScale) or by the whole speed.
class PMScaleOverVelocity final : public ParticleModule {
    BLASTOVAR_PARTICLE_UPDATER(PMScaleOverVelocity, PM_ScaleOverVelocity)
    glm::vec2 multiplier{1.0f, 1.0f};
    float maxScale = 500.0f;
    bool axisDependent = false;
};

class PMScaleOverLife final : public ParticleModule {
    BLASTOVAR_PARTICLE_UPDATER(PMScaleOverLife, PM_ScaleOverLife)
    Slider<glm::vec2> multipliers{glm::vec2(1.0f), 0.0f};
};

class PMVelocityOverLife final : public ParticleModule {
    BLASTOVAR_PARTICLE_UPDATER(PMVelocityOverLife, PM_VelocityOverLife)
    Slider<glm::vec2> multipliers{glm::vec2(0.0f, 1.0f), 0.0f};
};

// Steps the particle's cell of the owner's sheet. The one timer belongs to the module and advances
// by the frame's length on every call, so with many particles the steps are shared out among
// them in record order.
class PMSubUVAnimate final : public ParticleModule {
    BLASTOVAR_PARTICLE_UPDATER(PMSubUVAnimate, PM_SubUVAnimate)
    std::uint32_t startFrame = 0; // kept and saved; the rule does not read it
    std::uint32_t endFrame = 0;   // kept and saved; the rule does not read it
    float speed = 1.0f;           // steps a second
    float timer = 0.0f;
    bool isRange = false; // kept and saved; the rule does not read it
};

// Adds the grid's vector under the particle, over a region of `size` centred at the emitter's
// position plus `position`.
class PMVectorField final : public ParticleModule {
    BLASTOVAR_PARTICLE_UPDATER(PMVectorField, PM_VectorField)
    // "Field" is read and written through the grid's assignment, which keeps the module's size.
    const VectorField& GetField() const { return field; }
    void SetField(const VectorField& value) { field = value; }

    VectorField field{5};
    glm::vec2 position{0.0f, 0.0f};
    float strength = 25.0f;
    float influence = 1.0f; // kept and saved; the rule does not read it
    glm::vec2 size{250.0f, 250.0f};
};

#undef BLASTOVAR_PARTICLE_UPDATER

} // namespace System::Graphics
