#pragma once
// Emitters without a window: nothing of an emitter needs GL until it is drawn.
#include "System/Graphics/Particles/ParticleEmitterCPU.h"
#include "System/Graphics/Sprite.h"

#include <glm/vec2.hpp>

#include <functional>
#include <memory>

namespace ParticleTest {

using System::Graphics::Particle;
using System::Graphics::ParticleEmitter;
using System::Graphics::ParticleEmitterCPU;
using System::Graphics::ParticleModule;

// An emitter at `at` without texture, spawning `rate` a second over `duration`.
inline std::unique_ptr<ParticleEmitterCPU> MakeEmitter(float rate, float duration, glm::vec2 at = glm::vec2(0.0f))
{
    const System::Graphics::Sprite sprite(nullptr, nullptr);
    return std::make_unique<ParticleEmitterCPU>(&sprite, &at, rate, duration);
}

// A module that runs a function: a stand-in for the real kinds where only the emitter's own rules
// are under test. Kind and type as given.
class FunctionModule final : public ParticleModule {
public:
    FunctionModule(System::Graphics::ParticleModules kind, ModuleTypes type, ParticleEmitter* owner, std::function<void(Particle&)> f)
        : ParticleModule(kind, type, owner), f(std::move(f))
    {
    }
    void Apply(Particle& p) override { f(p); }
    ParticleModule* Clone(ParticleEmitter* newOwner) const override { return new FunctionModule(Module, Type, newOwner, f); }

    std::function<void(Particle&)> f;
};

// Adds a function module to the emitter (which owns it from then on) and returns it.
inline FunctionModule* AddFunction(ParticleEmitter& emitter, System::Graphics::ParticleModules kind, ParticleModule::ModuleTypes type,
                                   std::function<void(Particle&)> f)
{
    auto* module = new FunctionModule(kind, type, &emitter, std::move(f));
    if (!emitter.AddModule(module)) {
        delete module;
        return nullptr;
    }
    return module;
}

} // namespace ParticleTest
