#pragma once

namespace System::Graphics {

class ParticleEmitter;
class ParticleModule;

// A new module of `kind` with the defaults that both the archetype loader and the editor's
// "Add Module" window give it, owned by the caller; null for kinds without a module (0, 1, 6, 7,
// 8, 24 and numbers above 25).
ParticleModule* MakeDefaultModule(unsigned kind, ParticleEmitter* owner);

} // namespace System::Graphics
