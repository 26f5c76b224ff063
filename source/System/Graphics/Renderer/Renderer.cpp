// The renderer's life (Init, Shutdown), its lists and the submissions into them, and the frame's
// start, end and GUI pass.
#include "System/Graphics/Renderer/Renderer.h"

#include "System/Graphics/Renderer/Context.h"
#include "System/Graphics/Renderer/Draw.h"
#include "System/Log.h"
#include "System/ResourceManager.h"
#include "debug/DebugMenuRegistry.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

using System::Graphics::kUsualBlend;
using System::Graphics::Mesh;
using System::Graphics::Shader;
using System::Graphics::Sprite;

namespace Renderer {

namespace {

// The holder is a function-local static, so it is built on first use and can be asked for during
// other files' static initialisation. It holds null until Made fills it, and null again after
// Drop.
std::unique_ptr<Context>& TheContext()
{
    static std::unique_ptr<Context> context;
    return context;
}

// The programs and their uniforms, taken from the resource manager.
void TakePrograms(Context& c)
{
    c.textShader = System::ResourceManager::Get<Shader>("text");
    c.spriteShader = System::ResourceManager::Get<Shader>("sprite");
    c.particleShader = System::ResourceManager::Get<Shader>("particle");
    // The batch program is not one of the resource manager's own: probed quietly, loaded when missing.
    c.batchShader = System::ResourceManager::Find<Shader>("spritebatch");
    if (!c.batchShader) c.batchShader = System::ResourceManager::LoadShader("spritebatch", "spritebatch");
    // A shader object can exist while its GL program is 0, so both are tested. Setting the pointer
    // to null leaves one test for later code: the location look-ups below and SetDepthMap skip a
    // null batch shader.
    if (!c.batchShader || c.batchShader->GetProgram() == 0) {
        Log::Print("Error", Log::WARNING, "No working \"spritebatch\" program: sprites are drawn one call each.");
        c.batchShader = nullptr;
    }
    if (c.spriteShader) {
        c.sprite.color = c.spriteShader->GetUniformLocation("spriteColor");
        c.sprite.projection = c.spriteShader->GetUniformLocation("Projection");
        c.sprite.uv = c.spriteShader->GetUniformLocation("UVcoords");
        c.sprite.haveTexture = c.spriteShader->GetUniformLocation("haveTexture");
    }
    if (c.particleShader) {
        c.particleProjection = c.particleShader->GetUniformLocation("projection");
        c.particleHaveTexture = c.particleShader->GetUniformLocation("haveTexture");
        c.particleUVSize = c.particleShader->GetUniformLocation("UVsize");
        c.particleAlphaCut = c.particleShader->GetUniformLocation("alphaCut");
    }
    if (c.batchShader) c.batchHaveTexture = c.batchShader->GetUniformLocation("haveTexture");
    c.spriteDepthMap = c.spriteShader ? c.spriteShader->GetUniformLocation("depthMap") : -1;
    c.batchDepthMap = c.batchShader ? c.batchShader->GetUniformLocation("depthMap") : -1;
}

// How many scissor boxes one call may cut a picture by, and the sampler that reads texels nearest.
void TakeDriverLimits(Context& c)
{
    // Every viewport stays the one glViewport sets (it sets them all); only the boxes differ.
    c.boxesPerDrawMost = 1;
    // The function pointer is tested first because a loader leaves it null where the driver lacks
    // it. Both extensions are needed: one gives several scissor boxes, the other lets a vertex
    // shader choose among them.
    if (glScissorArrayv && SDL_GL_ExtensionSupported("GL_ARB_viewport_array") &&
        SDL_GL_ExtensionSupported("GL_ARB_shader_viewport_layer_array")) {
        // Starts at 1 so that a failed query, which writes nothing, still leaves one box.
        GLint viewports = 1;
        glGetIntegerv(GL_MAX_VIEWPORTS, &viewports);
        c.boxesPerDrawMost = std::clamp(viewports, 1, kMostBoxesPerDraw);
    }
    for (auto& [key, entry] : c.batchArrays) {
        // Their divisor follows the count just found.
        if (entry.boxVertexArray) glDeleteVertexArrays(1, &entry.boxVertexArray);
        // Zeroed so that the deleted name is not deleted a second time when Init runs again.
        entry.boxVertexArray = 0;
    }
    c.boxesPerDraw = c.boxesPerDrawMost;
    // Made once and kept over a repeated Init. Where samplers are not supported the name stays 0,
    // which Shutdown also tests.
    if (!c.nearestSampler && glGenSamplers) {
        glGenSamplers(1, &c.nearestSampler);
        glSamplerParameteri(c.nearestSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glSamplerParameteri(c.nearestSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glSamplerParameteri(c.nearestSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(c.nearestSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
}

// Background, plain and blended sprites go to three lists, drawn in that order; backgrounds are kept
// sorted by zOffset, equal values in submission order.
void Route(Sprite sprite, std::vector<Sprite>& background, std::vector<Sprite>& plain, std::vector<Sprite>& blended)
{
    // The layer is tested before the blend mode, so a blended sprite on the background layer still
    // goes to the background list.
    if (sprite.layer == kBackgroundLayer) {
        // upper_bound finds the first element with a greater zOffset: inserting 2 into 1, 2, 2, 3
        // puts it just before the 3, after the equal ones.
        auto at = std::upper_bound(background.begin(), background.end(), sprite.zOffset,
                                   [](float z, const Sprite& s) { return z < s.zOffset; });
        background.insert(at, std::move(sprite));
    } else if (sprite.blendMode != System::Graphics::BM_Normal) {
        blended.push_back(std::move(sprite));
    } else {
        plain.push_back(std::move(sprite));
    }
}

} // namespace

Switches switches;
FrameStats stats;

// Never creates the context, so callers must handle null; Made is the one that creates it.
Context* Live() { return TheContext().get(); }

Context& Made()
{
    std::unique_ptr<Context>& context = TheContext();
    if (!context) context = std::make_unique<Context>();
    return *context;
}

void Drop() { TheContext().reset(); }

std::vector<Sprite> backgroundSpriteList;
std::vector<Sprite> spriteList;
std::vector<Sprite> blendedSpriteList;
// Raw pointers, not owned. While recording, TakePass moves them into a pass, so the emitters must
// outlive DrawRecording or DropRecording, not just Draw.
std::vector<System::Graphics::ParticleEmitterCPU*> particleList;
std::vector<SpineMeshItem> spineMeshList;
std::vector<DebugShape> debugShapeList;

std::vector<System::Graphics::Text> textList;
std::function<void(const PassContext&)> particlePass;
std::function<void()> onDraw;

void Init()
{
    Context& c = Made();
    // Comes before SetDepthMap, which writes through the programs and uniform locations taken
    // here.
    TakePrograms(c);
    SetDepthMap(false);
    c.quad = System::ResourceManager::GetMesh("regtangle");
    c.rectangle = System::ResourceManager::Find<Mesh>("rectangle");
    spriteList.clear();
    blendedSpriteList.clear();
    particleList.clear();

    glEnable(GL_DEPTH_TEST);
    // With GL_LESS a fragment at an equal depth loses, so of two sprites at the same depth the one
    // drawn first stays on top.
    glDepthFunc(GL_LESS);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The record of the blend function is set together with GL's own state. EndRecording signs it,
    // so the two must agree.
    c.currentBlend = kUsualBlend;
    c.blendKnown = true;
    glAlphaFunc(GL_GREATER, kAlphaTestReference);
    glEnable(GL_ALPHA_TEST);
    // The switches mirror the GL state just set. SetAlphaTest returns early when its switch
    // already matches, so a mismatch here would make it skip a needed GL call.
    switches.depthTest = switches.alphaTest = switches.blend = true;
    switches.wireframe = false;
    if (!c.instanceBuffer) glGenBuffers(1, &c.instanceBuffer);
    c.batchVariants.clear(); // built again on this context as calls need them
    c.recorder.recording = c.recorder.depthClearPending = false;
    c.recorder.passes.clear();
    TakeDriverLimits(c);
    // Only the sprite program decides this; without the batch program sprites are still drawn.
    // Until it is true, Draw just empties the lists.
    c.ready = c.spriteShader != nullptr;

    camera->zoom = 1.0f;
    camera->position = glm::vec2(0.0f);
    camera->UpdateView();
    Resize(1280, 720);
    DebugMenuRegistry::Register("Graphics/Renderer", &DebugWindow);
}

// Goes through Made, so it also works before Init. The data is six vertices of four floats, two
// triangles over the unit square, the second pair of each vertex repeating the first.
void InitSpriteQuad()
{
    Context& c = Made();
    if (c.quadVertexArray) return;
    const float quad[] = {0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1};
    GL::MakeVec4VertexArray(quad, sizeof(quad), c.quadVertexArray, c.quadBuffer);
}

void Shutdown()
{
    ClearLists();
    DebugMenuRegistry::Unregister("Graphics/Renderer");
    Context* c = Live();
    if (!c) return;
    // GL is called only if something was made on it. The deletions must come before Drop, which
    // destroys the object holding the names.
    if (c->ready || c->quadVertexArray || c->instanceBuffer) {
        ForgetBatchPrograms(*c);
        if (c->nearestSampler) glDeleteSamplers(1, &c->nearestSampler);
        if (c->quadVertexArray) glDeleteVertexArrays(1, &c->quadVertexArray);
        if (c->quadBuffer) glDeleteBuffers(1, &c->quadBuffer);
        DeleteDrawObjects(*c);
    }
    Drop();
}

void SubmitSprite(Sprite sprite) { Route(std::move(sprite), backgroundSpriteList, spriteList, blendedSpriteList); }

void SubmitText(System::Graphics::Text text) { textList.push_back(std::move(text)); }

// The line is a thin box turned about its centre: from (0, 0) to (30, 40) gives centre (15, 20),
// length 50 and angle atan2(40, 30), about 0.93 radians. Equal ends give a length of 0.
void SubmitLine(const glm::vec2& from, const glm::vec2& to, const glm::vec3& colour, float thickness)
{
    const glm::vec2 d = to - from;
    Sprite line(System::ResourceManager::GetTexture("white"), System::ResourceManager::GetMesh("regtangle"));
    line.offsetPos = from + d * 0.5f;
    line.size = glm::vec2(glm::length(d), thickness);
    line.Angle = std::atan2(d.y, d.x);
    line.Color = glm::vec4(colour, 1.0f);
    // Layer 4 with zOffset 0 lies at depth (4 - 5) * 20 + 0.1 = -19.9: in front of the skeletons
    // at -29.9, behind the text at -18.9.
    line.layer = 4;
    line.zOffset = 0.0f;
    SubmitSprite(std::move(line));
}

void ClearLists()
{
    backgroundSpriteList.clear();
    spriteList.clear();
    blendedSpriteList.clear();
    particleList.clear();
    spineMeshList.clear();
    textList.clear();
    debugShapeList.clear();
}

void Draw()
{
    Context* c = Live();
    // While recording, the last frame's counts stay readable; DrawRecording or DropRecording
    // resets them.
    if (!c || !c->recorder.recording) stats = {};
    if (!c || !c->ready) {
        // Emptied even when nothing can be drawn, or the lists would grow with each frame's
        // submissions.
        ClearLists();
        return;
    }
    // Must run before TakePass, which leaves the lists empty.
    if (onDraw) onDraw();
    Pass pass = TakePass(*c);
    if (c->recorder.recording) {
        // The item matrices were computed in TakePass, so the camera may move before the pass is
        // drawn.
        c->recorder.passes.push_back(std::move(pass));
        return;
    }
    DrawPass(*c, pass);
    c->recorder.KeepForLater(std::move(pass));
}

void DrawApart(const View& view, std::vector<Sprite> sprites, const std::vector<System::Graphics::Text>& texts)
{
    stats = {};
    Context* c = Live();
    if (!c || !c->ready) return;
    std::vector<Sprite> background, plain, blended;
    // Routed into local lists by the same rules as SubmitSprite, so the order matches that of a
    // normal Draw.
    for (Sprite& sprite : sprites) Route(std::move(sprite), background, plain, blended);
    Pass pass = c->recorder.NewPass();
    CollectItems(view, background, true, pass.items);
    CollectItems(view, plain, false, pass.items);
    CollectItems(view, blended, false, pass.items);
    DrawItems(*c, pass);
    c->recorder.KeepForLater(std::move(pass));
    DrawTexts(*c, texts, view.projection * view.view);
}

void BeginFrame(float clearAlpha)
{
    const Context* c = Live();
    if (!c || !c->ready) return;
    SetDepthTest(switches.depthTest);
    glClearColor(0.0f, 0.0f, 0.0f, clearAlpha);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Draw takes whatever is in the lists, so world submissions must be drawn before this call or they
// would go through the GUI camera.
void DrawWithGUICamera(const std::function<void()>& submit)
{
    const glm::vec2 position = camera->position;
    const float zoom = camera->zoom;
    camera->position = glm::vec2(0.0f);
    UpdateProjection();
    camera->zoom = 1.0f;
    UpdateProjection();
    camera->UpdateView();
    // The GUI lies over the world: what the world pass left in the depth buffer (its texts stand
    // nearest of all) must not cut holes in a popup.
    if (Context* c = Live(); c && c->recorder.recording)
        c->recorder.depthClearPending = true;
    else if (c && c->ready)
        glClear(GL_DEPTH_BUFFER_BIT);
    if (submit) submit();
    // TakePass consumes the pending depth clear, tying it to this pass alone. The camera is put
    // back only afterwards, because TakePass reads it.
    Draw();
    camera->position = position;
    UpdateProjection();
    camera->zoom = zoom;
    UpdateProjection();
    camera->UpdateView();
}

void SetBatching(bool on) { switches.batching = on; }
bool IsBatching() { return switches.batching; }
void SetHiddenPartsSkipped(bool on) { switches.skipHidden = on; }
bool HiddenPartsSkipped() { return switches.skipHidden; }

int SetScissorBoxesPerDraw(int most)
{
    Context* c = Live();
    if (!c) return 1;
    // With a driver limit of 16, asking for 0 gives 1 and asking for 100 gives 16.
    c->boxesPerDraw = std::clamp(most, 1, c->boxesPerDrawMost);
    return c->boxesPerDraw;
}

void SetDepthMap(bool on)
{
    // Stored even without a context. Both programs are then told, since either may draw sprites.
    switches.depthMap = on;
    const Context* c = Live();
    if (!c) return;
    if (c->spriteShader) c->spriteShader->SetUniform(c->spriteDepthMap, on ? 1 : 0);
    if (c->batchShader) c->batchShader->SetUniform(c->batchDepthMap, on ? 1 : 0);
}

void SetAlphaTest(bool on)
{
    if (switches.alphaTest == on) return;
    switches.alphaTest = on;
    if (on)
        glEnable(GL_ALPHA_TEST);
    else
        glDisable(GL_ALPHA_TEST);
}

FrameStats LastFrameStats() { return stats; }

} // namespace Renderer
