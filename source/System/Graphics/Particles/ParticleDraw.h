#pragma once
#include "System/Graphics/Renderer/Renderer.h"

namespace System::Graphics {

// Draws every emitter of Renderer::particleList, in order, one instanced call each. Installed as
// Renderer::particlePass at start-up.
void DrawParticlePass(const Renderer::PassContext& context);

} // namespace System::Graphics
