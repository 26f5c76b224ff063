/*
 * Builds a module object for a kind number and ties it to the emitter passed in, using one switch
 * and no state of its own. The module is not attached to the emitter here: the caller holds a raw
 * pointer and has to pass it to AddModule or delete it. A kind can only be created by number if it
 * has a case here.
 */
#include "System/Graphics/Particles/ModuleFactory.h"

#include "System/Graphics/Particles/SpawnerModules.h"
#include "System/Graphics/Particles/UpdaterModules.h"

namespace System::Graphics {

// The defaults are the classes' own member initialisers.
ParticleModule* MakeDefaultModule(unsigned kind, ParticleEmitter* owner)
{
    // `kind` is a plain unsigned, so any number can arrive; those without a case reach the default
    // and yield null, which callers have to test before use.
    switch (kind) {
    case PM_Shape: return new PMShape(owner);
    case PM_Acceleration: return new PMAcceleration(owner);
    case PM_Attractor: return new PMAttractor(owner);
    case PM_Orbit: return new PMOrbit(owner);
    case PM_Turbulence: return new PMTurbulence(owner);
    case PM_InitLifeTime: return new PMInitLifeTime(owner);
    case PM_InitColor: return new PMInitColor(owner);
    case PM_ColorOverLife: return new PMColorOverLife(owner);
    case PM_InitRotation: return new PMInitRotation(owner);
    case PM_RotationOverVelocity: return new PMRotationOverVelocity(owner);
    case PM_RotationOverLife: return new PMRotationOverLife(owner);
    case PM_InitScale: return new PMInitScale(owner);
    case PM_ScaleOverVelocity: return new PMScaleOverVelocity(owner);
    case PM_ScaleOverLife: return new PMScaleOverLife(owner);
    case PM_InitVelocity: return new PMInitVelocity(owner);
    case PM_VelocityOverLife: return new PMVelocityOverLife(owner);
    case PM_SubUV: return new PMSubUV(owner);
    case PM_SubUVAnimate: return new PMSubUVAnimate(owner);
    case PM_VectorField: return new PMVectorField(owner);
    case PM_SourceEmitter: return new PMSourceEmitter(owner);
    default: return nullptr; // the required module, and kinds that are names only
    }
}

} // namespace System::Graphics
