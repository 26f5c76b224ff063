/*
 * Gives the particle modules what they share: a default loop that applies one module to a list of
 * records, the conversion of a spawn rate to a whole number, and the construction and cloning of
 * the slot 0 module. The registration block gives RTTR the names by which the archetype reader
 * recognises a module's kind.
 */
#include "System/Graphics/Particles/ParticleModule.h"
#include "Utility/Registration.h"


#include <cmath>
#include <limits>

namespace System::Graphics {

// Makes one virtual Apply call per index, so a module class without its own override still works
// in batches. The indices are not checked: each must lie inside the record array.
void ParticleModule::ApplyEach(Particle* particles, const std::uint32_t* indices, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) Apply(particles[indices[i]]);
}

std::uint32_t SpawnRateOf(float rate)
{
    // Negated so that NaN, which fails every ordered comparison, also ends here: casting NaN or a
    // value such as -3 to unsigned is undefined.
    if (!(rate > 0.0f)) return 0;
    // The limit 4294967295 becomes 4294967296 as a float, the first value that does not fit, so >=
    // is needed to keep it from the cast below.
    if (rate >= static_cast<float>(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(rate);
}

// Spawning fills the whole cycle at first, since spawnDuration starts equal to duration.
PMEmitter::PMEmitter(ParticleEmitter* owner, const Sprite& sprite, const glm::vec2& position, float spawnRate, float duration)
    : ParticleModule(PM_Emitter, MT_Required, owner), sprite(sprite), position(position), spawnRate(SpawnRateOf(spawnRate)),
      duration(duration), spawnDuration(duration)
{
}

ParticleModule* PMEmitter::Clone(ParticleEmitter* newOwner) const { return CloneModule(*this, newOwner); }

} // namespace System::Graphics

// DeclaredKind looks these strings up, "PM_SubUV" giving 21 for instance; after a rename, a file
// with the old string has that slot skipped.
BLASTOVAR_REGISTRATION
{
    using namespace rttr;
    using namespace System::Graphics;
    registration::enumeration<ParticleModule::ModuleTypes>("Particle Module Types")(
        value("MT_Spawner", ParticleModule::MT_Spawner), value("MT_Updater", ParticleModule::MT_Updater),
        value("MT_Killer", ParticleModule::MT_Killer), value("MT_Required", ParticleModule::MT_Required));
    registration::enumeration<ParticleModules>("Particle Modules")(
        value("PM_Emitter", PM_Emitter), value("PM_Spawn", PM_Spawn), value("PM_Shape", PM_Shape),
        value("PM_Acceleration", PM_Acceleration), value("PM_Attractor", PM_Attractor), value("PM_Orbit", PM_Orbit),
        value("PM_Collision", PM_Collision), value("PM_KillBox", PM_KillBox), value("PM_BeamModifier", PM_BeamModifier),
        value("PM_Turbulence", PM_Turbulence), value("PM_InitLifeTime", PM_InitLifeTime), value("PM_InitColor", PM_InitColor),
        value("PM_ColorOverLife", PM_ColorOverLife), value("PM_InitRotation", PM_InitRotation),
        value("PM_RotationOverVelocity", PM_RotationOverVelocity), value("PM_RotationOverLife", PM_RotationOverLife),
        value("PM_InitScale", PM_InitScale), value("PM_ScaleOverVelocity", PM_ScaleOverVelocity),
        value("PM_ScaleOverLife", PM_ScaleOverLife), value("PM_InitVelocity", PM_InitVelocity),
        value("PM_VelocityOverLife", PM_VelocityOverLife), value("PM_SubUV", PM_SubUV), value("PM_SubUVAnimate", PM_SubUVAnimate),
        value("PM_VectorField", PM_VectorField), value("PM_Light", PM_Light), value("PM_SourceEmitter", PM_SourceEmitter));
    // The kind and the type are the class's own: saved with the module, never set from a file.
    registration::class_<ParticleModule>("Particle Module")
        .property_readonly("Module", &ParticleModule::Module)
        .property_readonly("Type", &ParticleModule::Type);
    registration::class_<PMEmitter>("Particle Module Emitter")
        .property("Sprite", &PMEmitter::sprite)
        .property("Blend Mode", &PMEmitter::blendMode)
        .property("TextureFileName", &PMEmitter::textureFileName)
        .property("Spawn Rate", &PMEmitter::spawnRate)
        .property("Duration", &PMEmitter::duration)
        .property("Spawn Duration", &PMEmitter::spawnDuration)
        .property("Loops", &PMEmitter::Loops)
        .property("Destroy once done", &PMEmitter::destroyOnceDone)
        .property("Burst", &PMEmitter::burst);
}
