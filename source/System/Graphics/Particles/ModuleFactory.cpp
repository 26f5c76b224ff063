#include "System/Graphics/Particles/ModuleFactory.h"

#include "System/Graphics/Particles/ParticleModule.h"

namespace System::Graphics {

ParticleModule* MakeDefaultModule(unsigned kind, ParticleEmitter* owner)
{
    (void)owner;
    switch (kind) {
    default: return nullptr;
    }
}

} // namespace System::Graphics
