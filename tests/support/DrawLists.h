#pragma once
// The renderer's lists as one Draw is given them, for tests that draw a frame more than once.
#include "System/Graphics/Renderer/Renderer.h"

#include <vector>

namespace TestSupport {

// What one Draw of a frame was given, kept so that the frame can be drawn again from it: capture
// it from Renderer::onDraw, put it back into the lists before a Draw.
struct DrawLists {
    std::vector<System::Graphics::Sprite> background, plain, blended;
    std::vector<System::Graphics::ParticleEmitterCPU*> particles;
    std::vector<SpineMeshItem> skeletons;
    std::vector<System::Graphics::Text> texts;
    std::vector<DebugShape> shapes;

    static DrawLists Capture()
    {
        return {Renderer::backgroundSpriteList, Renderer::spriteList, Renderer::blendedSpriteList, Renderer::particleList,
                Renderer::spineMeshList,        Renderer::textList,   Renderer::debugShapeList};
    }
    void Restore() const
    {
        Renderer::backgroundSpriteList = background;
        Renderer::spriteList = plain;
        Renderer::blendedSpriteList = blended;
        Renderer::particleList = particles;
        Renderer::spineMeshList = skeletons;
        Renderer::textList = texts;
        Renderer::debugShapeList = shapes;
    }
};

} // namespace TestSupport
