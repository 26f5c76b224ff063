// Each Draw as a pass: taken from the lists, planned, drawn; and the engine's frame recorded as its
// passes, so that a frame showing what the last one showed can be taken from a kept picture.
#include "System/Graphics/Renderer/Recording.h"

#include "System/Graphics/Renderer/Context.h"
#include "System/Graphics/Renderer/Draw.h"

#include <string>

using System::Graphics::Sprite;

namespace Renderer {

namespace {

// A sprite's fragments have the sprite's alpha times a texel's (at most 1), and the alpha test keeps
// only alphas above 0.1: a sprite of alpha 0.1 or less (the GUI's full-screen containers) draws
// nothing, neither colour nor depth, yet a software rasteriser would shade all of its pixels.
bool Visible(const Sprite& sprite, bool alphaTest) { return !alphaTest || sprite.Color.a > kAlphaTestReference; }

// FNV-1a over the bytes of each value fed in.
class Signature {
public:
    template <class T> void Add(const T& value) { Bytes(&value, sizeof(value)); }
    void Add(const std::string& text)
    {
        Add(text.size());
        Bytes(text.data(), text.size());
    }
    void Bytes(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) hash_ = (hash_ ^ p[i]) * 1099511628211ull;
    }
    std::uint64_t Value() const { return hash_; }

private:
    std::uint64_t hash_ = 14695981039346656037ull;
};

// What a pass's pixels depend on, into `sig`; false in `steady` where it moves on its own.
void Sign(const Pass& pass, Signature& sig, bool& steady)
{
    // Particles and skeletons move from frame to frame: such a frame is drawn every time.
    if (!pass.particles.empty() || !pass.skeletons.empty()) steady = false;
    sig.Add(pass.clearDepthFirst);
    sig.Add(pass.projectionView);
    sig.Add(pass.items.size());
    for (const DrawItem& item : pass.items) {
        sig.Add(item.mvp), sig.Add(item.uv), sig.Add(item.color), sig.Add(item.texture), sig.Add(item.mesh);
        sig.Add(item.texture ? item.texture->GetID() : 0u);
        sig.Add(item.blendMode), sig.Add(item.layer), sig.Add(item.background), sig.Add(item.visible);
    }
    sig.Add(pass.texts.size());
    for (const System::Graphics::Text& text : pass.texts) {
        sig.Add(text.DrawnString()), sig.Add(text.lineOffset), sig.Add(text.lineHeight), sig.Add(text.alignment);
        sig.Add(text.font.get()), sig.Add(text.position), sig.Add(text.scale), sig.Add(text.rotation), sig.Add(text.color);
    }
    sig.Add(pass.shapes.size());
    for (const DebugShape& shape : pass.shapes) {
        sig.Add(shape.position), sig.Add(shape.size), sig.Add(shape.colour), sig.Add(shape.angle), sig.Add(shape.kind);
    }
}

} // namespace

Pass Recorder::NewPass()
{
    if (spare.empty()) return Pass{};
    Pass pass = std::move(spare.back());
    spare.pop_back();
    pass.items.clear();
    pass.planned = false;
    pass.particles.clear();
    pass.skeletons.clear();
    pass.texts.clear();
    pass.shapes.clear();
    pass.clearDepthFirst = false;
    return pass;
}

void Recorder::KeepForLater(Pass&& pass)
{
    // Only what the next frame will fill again; the lists it points into are not kept alive.
    pass.particles.clear();
    pass.skeletons.clear();
    pass.texts.clear();
    pass.shapes.clear();
    spare.push_back(std::move(pass));
}

void Recorder::Forget()
{
    for (Pass& pass : passes) KeepForLater(std::move(pass));
    passes.clear();
}

void CollectItems(const View& eye, const std::vector<Sprite>& list, bool background, std::vector<DrawItem>& out)
{
    const bool alphaTest = switches.alphaTest;
    for (const Sprite& sprite : list)
        out.push_back({SpriteMatrix(eye, sprite, sprite.OwnerPlacement(), background), sprite.UVcoords, sprite.Color, sprite.texture,
                       sprite.mesh, sprite.blendMode, background ? kBackgroundLayer : sprite.layer, background, Visible(sprite, alphaTest)});
}

void DrawItems(Context& context, Pass& pass)
{
    context.spriteShader->Use();
    glm::ivec4 viewport{0};
    glGetIntegerv(GL_VIEWPORT, &viewport.x);
    const PlanSettings settings = CurrentPlanSettings(context, viewport);
    if (!pass.planned || !pass.plan.MadeFor(settings)) MakePlan(pass.items, settings, context.planner, pass.plan);
    pass.planned = false; // its plan is drawn: what comes after it may change what the plan took
    stats.sprites += static_cast<int>(pass.items.size());
    DrawPlanned(context, pass.plan);
}

Pass TakePass(Context& context)
{
    Recorder& r = context.recorder;
    Pass pass = r.NewPass();
    const View eye = CurrentView();
    pass.projectionView = eye.projection * eye.view;
    CollectItems(eye, backgroundSpriteList, true, pass.items);
    CollectItems(eye, spriteList, false, pass.items);
    CollectItems(eye, blendedSpriteList, false, pass.items);
    pass.particles.swap(particleList);
    pass.skeletons.swap(spineMeshList);
    pass.texts.swap(textList);
    pass.shapes.swap(debugShapeList);
    pass.clearDepthFirst = r.depthClearPending;
    r.depthClearPending = false;
    ClearLists();
    return pass;
}

void DrawPass(Context& context, Pass& pass)
{
    if (pass.clearDepthFirst) glClear(GL_DEPTH_BUFFER_BIT);
    DrawItems(context, pass);
    // The particles' set-up is the driver's longest stretch on the main thread (it runs the vertex
    // work once per particle): the sprites before them are handed to the rasteriser first, to be
    // filled meanwhile.
    if (particlePass && !pass.particles.empty()) glFlush();

    PassContext particles;
    particles.projectionView = pass.projectionView;
    particles.particleShader = context.particleShader;
    particles.locProjection = context.particleProjection;
    particles.locHaveTexture = context.particleHaveTexture;
    particles.locUVSize = context.particleUVSize;
    particles.locAlphaCut = context.particleAlphaCut;
    particles.alphaTest = switches.alphaTest;
    if (particlePass && !pass.particles.empty()) {
        // The particle pass draws the emitters of the shared list.
        pass.particles.swap(particleList);
        particlePass(particles);
        pass.particles.swap(particleList);
        particleList.clear();
        context.blendKnown = false;
    }
    DrawSpineMeshes(context, pass.skeletons, particles.projectionView);
    DrawTexts(context, pass.texts, particles.projectionView);
    DrawDebugShapes(context, pass.shapes, particles.projectionView);
}

void BeginRecording()
{
    Context* c = Live();
    if (!c) return;
    c->recorder.Forget();
    c->recorder.depthClearPending = false;
    c->recorder.recording = c->ready;
}

Recording EndRecording()
{
    Recording r;
    Context* c = Live();
    if (!c) return r;
    Recorder& recorder = c->recorder;
    recorder.recording = false;
    Signature sig;
    // Everything the pixels depend on besides the passes: the switches, the blend function the
    // first sprite may keep, the viewport, and the texel and vertex data given to GL so far.
    const Switches& s = switches;
    sig.Add(s.depthTest), sig.Add(s.alphaTest), sig.Add(s.blend), sig.Add(s.wireframe), sig.Add(s.depthMap), sig.Add(s.batching);
    sig.Add(s.skipHidden);
    sig.Add(c->blendKnown), sig.Add(c->currentBlend.source), sig.Add(c->currentBlend.destination);
    glm::ivec4 viewport{0};
    glGetIntegerv(GL_VIEWPORT, &viewport.x);
    sig.Add(viewport);
    sig.Add(GL::PictureDataChanges());
    sig.Add(recorder.passes.size());
    for (const Pass& pass : recorder.passes) Sign(pass, sig, r.steady);
    r.signature = sig.Value();
    return r;
}

void PrepareRecording(const glm::ivec4& viewport)
{
    Context* c = Live();
    if (!c || !c->ready || c->recorder.passes.empty()) return;
    Pass& first = c->recorder.passes.front();
    MakePlan(first.items, CurrentPlanSettings(*c, viewport), c->planner, first.plan);
    first.planned = true;
}

void DrawRecording()
{
    stats = {};
    Context* c = Live();
    if (!c) return;
    for (Pass& pass : c->recorder.passes) DrawPass(*c, pass);
    c->recorder.Forget();
}

void DropRecording()
{
    if (Context* c = Live()) c->recorder.Forget();
    stats = {};
}

} // namespace Renderer
