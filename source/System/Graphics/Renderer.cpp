#include "System/Graphics/Renderer.h"

#include "Game/GameObject.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Graphics/GL.h"
#include "System/Graphics/Mesh.h"
#include "System/Graphics/RendererDraw.h"
#include "System/Graphics/Shader.h"
#include "System/Graphics/Texture.h"
#include "System/Log.h"
#include "System/Message.h"
#include "System/MessageQueue.h"
#include "System/ResourceManager.h"
#include "debug/DebugMenuRegistry.h"

#include <SDL.h>
#include <glm/gtc/matrix_transform.hpp>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

using System::Graphics::BlendFactor;
using System::Graphics::Mesh;
using System::Graphics::Shader;
using System::Graphics::Sprite;

void Camera::UpdateView()
{
    view = glm::lookAt(glm::vec3(position, 0.0f), glm::vec3(position, -1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
}

namespace Renderer {

namespace {

Camera theCamera;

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
};

Recorder& Recorded()
{
    static Recorder recorder;
    return recorder;
}

// A pass to fill, with the memory of one drawn before where there is one.
Pass NewPass()
{
    std::vector<Pass>& spare = Recorded().spare;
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

void KeepForLater(Pass&& pass)
{
    // Only what the next frame will fill again; the lists it points into are not kept alive.
    pass.particles.clear();
    pass.skeletons.clear();
    pass.texts.clear();
    pass.shapes.clear();
    Recorded().spare.push_back(std::move(pass));
}

// A sprite's fragments have the sprite's alpha times a texel's (at most 1), and the alpha test keeps
// only alphas above 0.1: a sprite of alpha 0.1 or less (the GUI's full-screen containers) draws
// nothing, neither colour nor depth, yet a software rasteriser would shade all of its pixels.
bool Visible(const Sprite& sprite, bool alphaTest) { return !alphaTest || sprite.Color.a > kAlphaTestReference; }

glm::mat4 SpriteMatrixIn(const View& eye, const Sprite& sprite, bool background);

void CollectItems(const View& eye, const std::vector<Sprite>& list, bool background, std::vector<DrawItem>& out)
{
    const bool alphaTest = S().alphaTest;
    for (const Sprite& sprite : list)
        out.push_back({SpriteMatrixIn(eye, sprite, background), sprite.UVcoords, sprite.Color, sprite.texture, sprite.mesh,
                       sprite.blendMode, background ? kBackgroundLayer : sprite.layer, background, Visible(sprite, alphaTest)});
}

void Toggle(bool& flag, GLenum capability)
{
    flag = !flag;
    if (flag)
        glEnable(capability);
    else
        glDisable(capability);
}

} // namespace

Camera* camera = &theCamera;
glm::mat4 projection = glm::ortho(-640.0f, 640.0f, -360.0f, 360.0f, 0.1f, 100.0f);

std::vector<Sprite> backgroundSpriteList;
std::vector<Sprite> spriteList;
std::vector<Sprite> blendedSpriteList;
std::vector<System::Graphics::ParticleEmitterCPU*> particleList;
std::vector<SpineMeshItem> spineMeshList;
std::vector<DebugShape> debugShapeList;

std::vector<System::Graphics::Text> textList;
std::function<void(const PassContext&)> particlePass;
std::function<void()> onDraw;

float LayerDepth(std::int32_t layer, float zOffset) { return static_cast<float>(layer - 5) * 20.0f + 0.1f + zOffset; }

void UpdateProjection()
{
    const float halfW = kLogicalWidth * 0.5f * camera->zoom;
    const float halfH = kLogicalHeight * 0.5f * camera->zoom;
    projection = glm::ortho(camera->position.x - halfW, camera->position.x + halfW, camera->position.y - halfH, camera->position.y + halfH,
                            0.1f, 100.0f);
}

void Resize(unsigned width, unsigned height)
{
    UpdateProjection();
    MessageQueue::GetInstance()->Send(MESSAGE_WINDOW_RESIZED);
}

glm::mat4 SpriteMatrix(const Sprite& sprite, bool background) { return SpriteMatrixIn(CurrentView(), sprite, background); }

View CurrentView() { return {projection, camera->view}; }

namespace {

glm::mat4 SpriteMatrixIn(const View& eye, const Sprite& sprite, bool background)
{
    glm::vec2 position = sprite.offsetPos;
    glm::vec2 size = sprite.size;
    float angle = sprite.Angle;
    if (const std::shared_ptr<Game::GameObject> owner = sprite.GetOwner()) {
        if (const ObjectComponent::TransformComponent* t = owner->Transform()) {
            position += glm::vec2(t->Position);
            size *= glm::vec2(t->Scale);
            angle += t->Rotation;
        }
    }
    const float depth = background ? sprite.zOffset - 99.9f : LayerDepth(sprite.layer, sprite.zOffset);
    glm::mat4 model(1.0f);
    if (sprite.pivot == glm::vec2(0.0f)) {
        model = glm::translate(model, glm::vec3(position, depth));
        model = glm::rotate(model, angle, glm::vec3(0.0f, 0.0f, 1.0f));
    } else {
        const glm::vec2 turnAt = position + sprite.pivot;
        model = glm::translate(model, glm::vec3(turnAt, depth));
        model = glm::rotate(model, angle, glm::vec3(0.0f, 0.0f, 1.0f));
        model = glm::translate(model, glm::vec3(-turnAt, 0.0f));
        model = glm::translate(model, glm::vec3(position, 0.0f));
    }
    model = glm::scale(model, glm::vec3(size, 1.0f));

    glm::mat4 view = eye.view;
    if (background) {
        // Parallax: zOffset 0 hardly follows the camera, 99.9 moves with the world.
        const float k = 1.0f + depth / 100.0f;
        view[3][0] *= k;
        view[3][1] *= k;
    }
    return eye.projection * view * model;
}

// Background, plain and blended sprites go to three lists, drawn in that order; backgrounds are kept
// sorted by zOffset, equal values in submission order.
void Route(Sprite sprite, std::vector<Sprite>& background, std::vector<Sprite>& plain, std::vector<Sprite>& blended)
{
    if (sprite.layer == kBackgroundLayer) {
        auto at = std::upper_bound(background.begin(), background.end(), sprite.zOffset,
                                   [](float z, const Sprite& s) { return z < s.zOffset; });
        background.insert(at, std::move(sprite));
    } else if (sprite.blendMode != System::Graphics::BM_Normal) {
        blended.push_back(std::move(sprite));
    } else {
        plain.push_back(std::move(sprite));
    }
}

// Plans the pass's sprites for the viewport bound, unless they were planned for it, and draws them.
void DrawItems(Pass& pass)
{
    State& s = S();
    s.spriteShader->Use();
    glm::ivec4 viewport{0};
    glGetIntegerv(GL_VIEWPORT, &viewport.x);
    const PlanSettings settings = CurrentPlanSettings(viewport);
    if (!pass.planned || !pass.plan.MadeFor(settings)) MakePlan(pass.items, settings, pass.plan);
    pass.planned = false; // its plan is drawn: what comes after it may change what the plan took
    s.stats.sprites += static_cast<int>(pass.items.size());
    DrawPlanned(pass.items, pass.plan);
}

} // namespace

void Init()
{
    State& s = S();
    s.textShader = System::ResourceManager::Get<Shader>("text");
    s.spriteShader = System::ResourceManager::Get<Shader>("sprite");
    s.particleShader = System::ResourceManager::Get<Shader>("particle");
    // The batch program is not one of the resource manager's own: probed quietly, loaded when missing.
    s.batchShader = System::ResourceManager::Find<Shader>("spritebatch");
    if (!s.batchShader) s.batchShader = System::ResourceManager::LoadShader("spritebatch", "spritebatch");
    if (!s.batchShader || s.batchShader->GetProgram() == 0) {
        Log::Print("Error", Log::WARNING, "No working \"spritebatch\" program: sprites are drawn one call each.");
        s.batchShader = nullptr;
    }
    if (s.spriteShader) {
        s.sprite.color = s.spriteShader->GetUniformLocation("spriteColor");
        s.sprite.projection = s.spriteShader->GetUniformLocation("Projection");
        s.sprite.uv = s.spriteShader->GetUniformLocation("UVcoords");
        s.sprite.haveTexture = s.spriteShader->GetUniformLocation("haveTexture");
    }
    if (s.particleShader) {
        s.particleProjection = s.particleShader->GetUniformLocation("projection");
        s.particleHaveTexture = s.particleShader->GetUniformLocation("haveTexture");
        s.particleUVSize = s.particleShader->GetUniformLocation("UVsize");
        s.particleAlphaCut = s.particleShader->GetUniformLocation("alphaCut");
    }
    if (s.batchShader) s.batchHaveTexture = s.batchShader->GetUniformLocation("haveTexture");
    s.spriteDepthMap = s.spriteShader ? s.spriteShader->GetUniformLocation("depthMap") : -1;
    s.batchDepthMap = s.batchShader ? s.batchShader->GetUniformLocation("depthMap") : -1;
    SetDepthMap(false);
    s.quad = System::ResourceManager::GetMesh("regtangle");
    s.rectangle = System::ResourceManager::Find<Mesh>("rectangle");
    spriteList.clear();
    blendedSpriteList.clear();
    particleList.clear();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    s.currentBlend = {BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};
    s.blendKnown = true;
    glAlphaFunc(GL_GREATER, kAlphaTestReference);
    glEnable(GL_ALPHA_TEST);
    s.depthTest = s.alphaTest = s.blend = true;
    s.wireframe = false;
    if (!s.instanceBuffer) glGenBuffers(1, &s.instanceBuffer);
    s.batchVariants.clear(); // built again on this context as runs need them
    Recorded().recording = Recorded().depthClearPending = false;
    Recorded().passes.clear();
    // Every viewport stays the one glViewport sets (it sets them all); only the boxes differ.
    s.boxesPerDrawMost = 1;
    if (glScissorArrayv && SDL_GL_ExtensionSupported("GL_ARB_viewport_array") &&
        SDL_GL_ExtensionSupported("GL_ARB_shader_viewport_layer_array")) {
        GLint viewports = 1;
        glGetIntegerv(GL_MAX_VIEWPORTS, &viewports);
        s.boxesPerDrawMost = std::clamp(viewports, 1, kMostBoxesPerDraw);
    }
    for (auto& [key, entry] : s.batchArrays) {
        // Their divisor follows the count just found.
        if (entry.boxVertexArray) glDeleteVertexArrays(1, &entry.boxVertexArray);
        entry.boxVertexArray = 0;
    }
    s.boxesPerDraw = s.boxesPerDrawMost;
    if (!s.nearestSampler && glGenSamplers) {
        glGenSamplers(1, &s.nearestSampler);
        glSamplerParameteri(s.nearestSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glSamplerParameteri(s.nearestSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glSamplerParameteri(s.nearestSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(s.nearestSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // Without the sprite program nothing can be drawn; Draw then only empties the lists.
    s.glReady = s.spriteShader != nullptr;

    camera->zoom = 1.0f;
    camera->position = glm::vec2(0.0f);
    camera->UpdateView();
    Resize(1280, 720);
    DebugMenuRegistry::Register("Graphics/Renderer", &DebugWindow);
}

void InitSpriteQuad()
{
    State& s = S();
    if (s.quadVertexArray) return;
    const float quad[] = {0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1};
    GL::MakeVec4VertexArray(quad, sizeof(quad), s.quadVertexArray, s.quadBuffer);
}

void Shutdown()
{
    State& s = S();
    ClearLists();
    DebugMenuRegistry::Unregister("Graphics/Renderer");
    if (!s.glReady && !s.quadVertexArray && !s.instanceBuffer) return;
    ForgetBatchPrograms();
    Recorded() = Recorder{};
    if (s.nearestSampler) glDeleteSamplers(1, &s.nearestSampler);
    s.nearestSampler = 0;
    if (s.quadVertexArray) glDeleteVertexArrays(1, &s.quadVertexArray);
    if (s.quadBuffer) glDeleteBuffers(1, &s.quadBuffer);
    s.quadVertexArray = s.quadBuffer = 0;
    DeleteDrawObjects();
    s.glReady = false;
    s.spriteShader = s.textShader = s.particleShader = s.batchShader = nullptr;
    s.quad = s.rectangle = nullptr;
}

void SubmitSprite(Sprite sprite) { Route(std::move(sprite), backgroundSpriteList, spriteList, blendedSpriteList); }

void SubmitText(System::Graphics::Text text) { textList.push_back(std::move(text)); }

void SubmitLine(const glm::vec2& from, const glm::vec2& to, const glm::vec3& colour, float thickness)
{
    const glm::vec2 d = to - from;
    Sprite line(System::ResourceManager::GetTexture("white"), System::ResourceManager::GetMesh("regtangle"));
    line.offsetPos = from + d * 0.5f;
    line.size = glm::vec2(glm::length(d), thickness);
    line.Angle = std::atan2(d.y, d.x);
    line.Color = glm::vec4(colour, 1.0f);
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

namespace {

// The lists as one pass through the camera as it stands; the lists are left empty.
Pass TakePass()
{
    Recorder& r = Recorded();
    Pass pass = NewPass();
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

void DrawPass(Pass& pass)
{
    State& s = S();
    if (pass.clearDepthFirst) glClear(GL_DEPTH_BUFFER_BIT);
    DrawItems(pass);
    // The particles' set-up is the driver's longest stretch on the main thread (it runs the vertex
    // work once per particle): the sprites before them are handed to the rasteriser first, to be
    // filled meanwhile.
    if (particlePass && !pass.particles.empty()) glFlush();

    PassContext context;
    context.projectionView = pass.projectionView;
    context.particleShader = s.particleShader;
    context.locProjection = s.particleProjection;
    context.locHaveTexture = s.particleHaveTexture;
    context.locUVSize = s.particleUVSize;
    context.locAlphaCut = s.particleAlphaCut;
    context.alphaTest = s.alphaTest;
    if (particlePass && !pass.particles.empty()) {
        // The particle pass draws the emitters of the shared list.
        pass.particles.swap(particleList);
        particlePass(context);
        pass.particles.swap(particleList);
        particleList.clear();
        s.blendKnown = false;
    }
    DrawSpineMeshes(pass.skeletons, context.projectionView);
    DrawTexts(pass.texts, context.projectionView);
    DrawDebugShapes(pass.shapes, context.projectionView);
}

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

} // namespace

void Draw()
{
    State& s = S();
    Recorder& recorder = Recorded();
    if (!recorder.recording) s.stats = {};
    if (!s.glReady) {
        ClearLists();
        return;
    }
    if (onDraw) onDraw();
    Pass pass = TakePass();
    if (recorder.recording) {
        recorder.passes.push_back(std::move(pass));
        return;
    }
    DrawPass(pass);
    KeepForLater(std::move(pass));
}

namespace {

// The recorded passes go back to the spare ones.
void ForgetRecording()
{
    Recorder& recorder = Recorded();
    for (Pass& pass : recorder.passes) KeepForLater(std::move(pass));
    recorder.passes.clear();
}

} // namespace

void BeginRecording()
{
    ForgetRecording();
    Recorded().depthClearPending = false;
    Recorded().recording = S().glReady;
}

Recording EndRecording()
{
    State& s = S();
    Recorder& recorder = Recorded();
    recorder.recording = false;
    Recording r;
    Signature sig;
    // Everything the pixels depend on besides the passes: the switches, the blend function the
    // first sprite may keep, the viewport, and the texel and vertex data given to GL so far.
    sig.Add(s.depthTest), sig.Add(s.alphaTest), sig.Add(s.blend), sig.Add(s.wireframe), sig.Add(s.depthMap), sig.Add(s.batching);
    sig.Add(s.hiddenFirst);
    sig.Add(s.blendKnown), sig.Add(s.currentBlend.source), sig.Add(s.currentBlend.destination);
    glm::ivec4 viewport{0};
    glGetIntegerv(GL_VIEWPORT, &viewport.x);
    sig.Add(viewport);
    sig.Add(GL::PictureDataChanges());
    sig.Add(recorder.passes.size());
    for (const Pass& pass : recorder.passes) {
        // Particles and skeletons move from frame to frame: such a frame is drawn every time.
        if (!pass.particles.empty() || !pass.skeletons.empty()) r.steady = false;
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
    r.signature = sig.Value();
    return r;
}

void PrepareRecording(const glm::ivec4& viewport)
{
    Recorder& recorder = Recorded();
    if (!S().glReady || recorder.passes.empty()) return;
    Pass& first = recorder.passes.front();
    MakePlan(first.items, CurrentPlanSettings(viewport), first.plan);
    first.planned = true;
}

void DrawRecording()
{
    S().stats = {};
    for (Pass& pass : Recorded().passes) DrawPass(pass);
    ForgetRecording();
}

void DropRecording()
{
    ForgetRecording();
    S().stats = {};
}

void DrawApart(const View& view, std::vector<Sprite> sprites, const std::vector<System::Graphics::Text>& texts)
{
    State& s = S();
    s.stats = {};
    if (!s.glReady) return;
    std::vector<Sprite> background, plain, blended;
    for (Sprite& sprite : sprites) Route(std::move(sprite), background, plain, blended);
    Pass pass = NewPass();
    CollectItems(view, background, true, pass.items);
    CollectItems(view, plain, false, pass.items);
    CollectItems(view, blended, false, pass.items);
    DrawItems(pass);
    KeepForLater(std::move(pass));
    DrawTexts(texts, view.projection * view.view);
}

void BeginFrame(float clearAlpha)
{
    if (!S().glReady) return;
    SetDepthTest(S().depthTest);
    glClearColor(0.0f, 0.0f, 0.0f, clearAlpha);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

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
    if (Recorded().recording)
        Recorded().depthClearPending = true;
    else if (S().glReady)
        glClear(GL_DEPTH_BUFFER_BIT);
    if (submit) submit();
    Draw();
    camera->position = position;
    UpdateProjection();
    camera->zoom = zoom;
    UpdateProjection();
    camera->UpdateView();
}

void SetBatching(bool on) { S().batching = on; }
void SetHiddenPartsSkipped(bool on) { S().hiddenFirst = on; }
int SetScissorBoxesPerDraw(int most)
{
    State& s = S();
    s.boxesPerDraw = std::clamp(most, 1, s.boxesPerDrawMost);
    return s.boxesPerDraw;
}
bool HiddenPartsSkipped() { return S().hiddenFirst; }

void SetDepthMap(bool on)
{
    State& s = S();
    s.depthMap = on;
    if (s.spriteShader) s.spriteShader->SetUniform(s.spriteDepthMap, on ? 1 : 0);
    if (s.batchShader) s.batchShader->SetUniform(s.batchDepthMap, on ? 1 : 0);
}

void SetAlphaTest(bool on)
{
    if (S().alphaTest != on) Toggle(S().alphaTest, GL_ALPHA_TEST);
}
bool IsBatching() { return S().batching; }
FrameStats LastFrameStats() { return S().stats; }

void DebugWindow()
{
    State& s = S();
    ImGui::SetNextWindowSize(ImVec2(460, 500));
    if (ImGui::Begin("Renderer", nullptr, ImGuiWindowFlags_NoSavedSettings)) {
        if (ImGui::Button("Toggle Depth Test")) Toggle(s.depthTest, GL_DEPTH_TEST);
        if (ImGui::Button("Toggle Alpha Test")) Toggle(s.alphaTest, GL_ALPHA_TEST);
        if (ImGui::Button("Toggle Blend")) Toggle(s.blend, GL_BLEND);
        if (ImGui::Button("Toggle Depth Map")) SetDepthMap(!s.depthMap);
        if (ImGui::Button("Toggle Wireframe")) {
            s.wireframe = !s.wireframe;
            glPolygonMode(GL_FRONT_AND_BACK, s.wireframe ? GL_LINE : GL_FILL);
        }
        ImGui::Checkbox("Batch Sprites", &s.batching);
        ImGui::SameLine();
        ImGui::Checkbox("Skip hidden parts", &s.hiddenFirst);
        ImGui::Text("Last frame: %d sprites in %d draw calls", s.stats.sprites, s.stats.drawCalls);
        if (ImGui::InputFloat2("Camera Pos", &camera->position.x, "%.3f")) camera->UpdateView();
        ImGui::SameLine();
        if (ImGui::Button("Mouse Sample")) s.mouseSampling = true;
        if (s.mouseSampling) {
            const ImGuiIO& io = ImGui::GetIO();
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsItemHovered()) {
                s.mouseSampling = false;
            } else {
                const glm::vec2 d(io.MousePos.x - 640.0f, 360.0f - io.MousePos.y);
                if (glm::length(d) > 0.0f) camera->position += glm::normalize(d) * 2.0f;
                UpdateProjection();
                camera->UpdateView();
            }
        }
        ImGui::SliderFloat("RealZoom", &camera->zoom, 0.001f, 4.0f, "%.3f");
        UpdateProjection();
    }
    ImGui::End();
}

} // namespace Renderer
