#pragma once
// What one Draw puts on the screen, as a pass, and the engine's frame recorded as its passes.
// Shared by the renderer's own files only.
#include "System/Graphics/Renderer/Plan.h"
#include "System/Graphics/Renderer/Renderer.h"

#include <glm/mat4x4.hpp>

#include <vector>

namespace Renderer {

// What one Draw puts on the screen, kept while the engine records its frame, and how its sprites
// are drawn.
struct Pass {
    std::vector<DrawItem> items;
    PassPlan plan;
    bool planned = false; // `plan` is the plan of `items` (for the settings it was made with)
    std::vector<System::Graphics::ParticleEmitterCPU*> particles;
    std::vector<SpineMeshItem> skeletons;
    std::vector<System::Graphics::Text> texts;
    std::vector<DebugShape> shapes;
    glm::mat4 projectionView{1.0f};
    bool clearDepthFirst = false; // the GUI pass starts on a cleared depth buffer
};

// The frame being recorded, and passes drawn before, kept for their memory.
struct Recorder {
    bool recording = false;
    bool depthClearPending = false;
    std::vector<Pass> passes;
    std::vector<Pass> spare;

    // A pass to fill, with the memory of one drawn before where there is one.
    Pass NewPass();
    // Keeps a drawn pass's memory for a later one.
    void KeepForLater(Pass&& pass);
    // The recorded passes go back to the spare ones.
    void Forget();
};

struct Context;
// The sprites of `list` as the pass's items, seen through `eye`.
void CollectItems(const View& eye, const std::vector<System::Graphics::Sprite>& list, bool background, std::vector<DrawItem>& out);
// Plans the pass's sprites for the viewport bound, unless they were planned for it, and draws them.
void DrawItems(Context& context, Pass& pass);
// Draws the whole pass: its sprites, particles, skeletons, texts and debug shapes.
void DrawPass(Context& context, Pass& pass);
// The lists as one pass through the camera as it stands; the lists are left empty.
Pass TakePass(Context& context);

} // namespace Renderer
