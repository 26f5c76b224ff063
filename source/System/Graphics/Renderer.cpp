#include "System/Graphics/Renderer.h"

#include "Game/GameObject.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Graphics/GL.h"
#include "System/Graphics/Mesh.h"
#include "System/Graphics/Occlusion.h"
#include "System/Graphics/Shader.h"
#include "System/Graphics/Texture.h"
#include "System/Log.h"
#include "System/Message.h"
#include "System/MessageQueue.h"
#include "System/ResourceManager.h"
#include "Utility/FileIO.h"
#include "debug/DebugMenuRegistry.h"

#include <SDL.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_map>

using System::Graphics::BlendFactor;
using System::Graphics::BlendFunction;
using System::Graphics::Mesh;
using System::Graphics::Shader;
using System::Graphics::Sprite;
using System::Graphics::TexelCoverage;
using System::Graphics::Texture;
namespace Occlusion = System::Graphics::Occlusion;

void Camera::UpdateView()
{
    view = glm::lookAt(glm::vec3(position, 0.0f), glm::vec3(position, -1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
}

namespace Renderer {

namespace {

Camera theCamera;

// A big picture drawn as its tiles' rectangles (Occlusion.h), the solid rectangles first, the flat
// ones first of those.
struct PieceArray {
    std::weak_ptr<const TexelCoverage> coverage;
    std::vector<glm::vec4> rects; // texture coordinates; the quad's own space is these less 0.5
    std::size_t flat = 0, solid = 0;
    // One texel per tile, the flat tiles' colours (TexelCoverage::flat), sampled nearest: a flat
    // rectangle drawn from it reads one texel a pixel from a picture that stays in the cache,
    // instead of four from a big one, and shows each pixel within a level of the linear sample.
    // Its texture coordinates are the picture's times `flatScale` (the last tiles may be cut short).
    Texture flatColours;
    glm::vec2 flatScale{1.0f};
};

// One sprite ready to draw: everything a draw call needs, in submission order.
struct DrawItem {
    glm::mat4 mvp;
    glm::vec4 uv;
    glm::vec4 color;
    Texture* texture;
    Mesh* mesh;
    std::int32_t blendMode;
    std::int32_t layer;
    bool background;
    bool visible; // false: the alpha test cuts every fragment, so only its blend mode counts
    bool exact;   // each texel lands on one pixel's centre: nearest sampling gives the same pixels
    // A measured picture takes its texture coordinates from the pixel's window position through
    // this mapping, not from its triangles: whatever rectangles it is drawn as, a pixel samples the
    // same point. Set while a pass is drawn.
    bool windowUV = false;
    glm::vec4 windowU{0.0f}, windowV{0.0f};
    // Set while a pass is drawn: drawn as its picture's non-empty rectangles, those of them not
    // drawn ahead in the pass's place; or drawn whole ahead of the rest; or not at all, hidden
    // behind what went ahead.
    const PieceArray* pieces = nullptr;
    bool piecesSolid = false; // its solid rectangles may be written without blending
    bool ahead = false;
    bool deferred = false; // drawn with the group kept back (State::deferred)
    bool hidden = false;
    std::size_t firstPart = 0; // its solid rectangles' entries in the plan
    std::size_t firstRect = 0; // its rectangles' entries in the pass's `rectDraw` and `rectOpen`
    // Its solid rectangles in the pass's vertex stream as far as they show, those that go ahead,
    // those kept back and those drawn in its place (first vertex, count), each as its flat
    // rectangles drawn from their colours and the rest; the pixel boxes of the rest that shows, in
    // the pass's `pieceBoxes` (first, count).
    struct SolidRuns {
        using Run = std::pair<GLint, GLsizei>;
        SolidRuns() = default;
        SolidRuns(Run f, Run r) : flat(f), rest(r) {}
        Run flat{0, 0}, rest{0, 0};
        bool Empty() const { return flat.second == 0 && rest.second == 0; }
    };
    SolidRuns aheadRuns{}, deferredRuns{}, solidRuns{};
    std::pair<GLint, GLsizei> mixedRun{0, 0};
    // How the whole picture was drawn before it was pieced (trimmed, its own sampling), for the
    // parts drawn so under a scissor box.
    glm::mat4 wholeMvp{1.0f};
    glm::vec4 wholeUV{0.0f};
    bool wholeExact = false;
};

// What one Draw puts on the screen, kept while the engine records its frame.
struct Pass {
    std::vector<DrawItem> items;
    std::vector<System::Graphics::ParticleEmitterCPU*> particles;
    std::vector<SpineMeshItem> skeletons;
    std::vector<System::Graphics::Text> texts;
    std::vector<DebugShape> shapes;
    glm::mat4 projectionView{1.0f};
    bool clearDepthFirst = false; // the GUI pass starts on a cleared depth buffer
};

// Per-instance data of the batch program, laid out as its attributes 2 to 7.
struct Instance {
    glm::mat4 mvp;
    glm::vec4 uv;
    glm::vec4 color;
    glm::vec4 windowU, windowV; // texture coordinates from window coordinates (see MapWindowToTexture)
};

struct Uniforms {
    GLint projection = -1, color = -1, uv = -1, haveTexture = -1;
};

struct State {
    bool glReady = false;
    Shader* spriteShader = nullptr;
    Shader* textShader = nullptr;
    Shader* particleShader = nullptr;
    Shader* batchShader = nullptr;
    Uniforms sprite;
    GLint particleProjection = -1, particleHaveTexture = -1, particleUVSize = -1, particleAlphaCut = -1;
    GLint batchHaveTexture = -1;
    GLint spriteDepthMap = -1, batchDepthMap = -1;
    Mesh* quad = nullptr; // the debug shapes' box
    Mesh* rectangle = nullptr; // the same quad, never shortcut

    bool depthTest = true, alphaTest = true, blend = true, wireframe = false, depthMap = false;
    bool batching = true;
    bool hiddenFirst = true;
    bool mouseSampling = false;

    // What glBlendFunc was last given; unknown after a pass this file does not control.
    bool blendKnown = false;
    BlendFunction currentBlend{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};

    GLuint quadVertexArray = 0, quadBuffer = 0;
    GLuint nearestSampler = 0;
    // The batch program built for what a run needs (bit 0 textured, 1 tinted, 2 depth map); a
    // program 0 where a variant did not build, and the switched program is used instead.
    std::unordered_map<unsigned, Shader> batchVariants;
    glm::ivec4 viewport{0, 0, 1280, 720};
    // The items last made ready (PrepareItems) and not drawn since, for s.viewport.
    const std::vector<DrawItem>* preparedItems = nullptr;
    GLuint instanceBuffer = 0;
    std::size_t instanceCapacity = 0;
    // One vertex array per mesh drawn in batches: the mesh's two buffers plus the instance buffer;
    // and one whose instances all read the first instance's data, for a sprite under several boxes.
    struct BatchArray {
        std::weak_ptr<Mesh::Data> mesh;
        GLuint vertexArray = 0;
        GLuint boxVertexArray = 0;
    };
    std::unordered_map<const Mesh::Data*, BatchArray> batchArrays;

    std::unordered_map<const TexelCoverage*, PieceArray> pieceArrays;
    // The plan of the pass being drawn: what goes ahead, nearest first; what sprites drawn before
    // it keep back, drawn as one group straight after the last of them (`deferAfter`), nearest
    // first; and how each rectangle of a pieced sprite is drawn.
    struct Ahead {
        float depth;
        std::size_t item;
        bool rectangles; // the pieced sprite's rectangles of the group; false: the whole sprite
    };
    std::vector<Ahead> ahead, deferred;
    std::size_t deferAfter = 0;
    std::vector<std::size_t> partEarliest;
    std::vector<Occlusion::Drawn> drawn;
    std::vector<Occlusion::Part> parts;
    enum RectDraw : std::uint8_t { RECT_IN_PLACE, RECT_AHEAD, RECT_DEFERRED };
    std::vector<std::uint8_t> rectDraw;
    std::vector<Occlusion::PixelBox> rectOpen; // the pixels of each rectangle that may show
    // The pixels each rectangle may cover, and those it surely covers where it may hide what lies
    // behind it (drawn ahead or kept back); worked out once a pass, as both looks ask for them.
    std::vector<Occlusion::PixelBox> rectBox, rectInner;
    std::vector<Occlusion::PixelBox> itemInner; // the same for whole quads, per sprite
    // What may be hidden behind the parts that go ahead, and the sprite (and rectangle, or kWhole)
    // each entry stands for.
    std::vector<Occlusion::Layered> shapes;
    std::vector<std::pair<std::size_t, std::size_t>> shapeOf;
    std::vector<std::uint8_t> shapeUsed; // whether the look decides what shows of the entry
    // The pieced sprites' solid rectangles as the pass draws them, cut to what may show: position
    // and texture coordinate per vertex, six vertices each; one buffer and vertex array for them
    // all. The scissor boxes of their other parts that show.
    std::vector<float> pieceVertices;
    std::vector<Occlusion::PixelBox> pieceBoxes;
    GLuint pieceBuffer = 0, pieceVertexArray = 0;
    std::size_t pieceCapacity = 0; // floats
    // How many scissor boxes one call may cut a sprite by (the driver's viewports, with the vertex
    // program choosing one); 1 where it cannot, and each box is then a call of its own.
    int boxesPerDraw = 1, boxesPerDrawMost = 1;
    std::vector<GLint> scissorArray;
    std::vector<std::size_t> instanceOf; // per item, its entry in `instances`

    std::vector<DrawItem> items;
    std::vector<Instance> instances;
    FrameStats stats;

    bool recording = false;
    bool depthClearPending = false;
    std::vector<Pass> passes;
};

State& S()
{
    static State state;
    return state;
}

GLenum ToGL(BlendFactor f)
{
    switch (f) {
    case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::One: return GL_ONE;
    case BlendFactor::DstAlpha: return GL_DST_ALPHA;
    }
    return GL_ONE;
}

void SetBlend(const BlendFunction& f)
{
    State& s = S();
    if (s.blendKnown && s.currentBlend == f) return;
    glBlendFunc(ToGL(f.source), ToGL(f.destination));
    s.currentBlend = f;
    s.blendKnown = true;
}

// The blend function in force after drawing with `mode`.
BlendFunction Resolve(std::int32_t mode, const BlendFunction& previous)
{
    auto f = System::Graphics::BlendFunctionOf(mode);
    return f ? *f : previous;
}

void SetDepthTest(bool on)
{
    if (on)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
}

void BindTexture(const Texture* texture)
{
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture->GetID());
}

// A fragment's alpha is the sprite's times a texel's (at most 1), and the alpha test keeps only
// alphas above 0.1: a sprite of alpha 0.1 or less (the GUI's full-screen containers) draws nothing,
// neither colour nor depth, yet a software rasteriser would shade all of its pixels.
bool Visible(const Sprite& sprite, bool alphaTest) { return !alphaTest || sprite.Color.a > kAlphaTestReference; }

glm::mat4 SpriteMatrixIn(const View& eye, const Sprite& sprite, bool background);

// A whole picture on the unit quad whose texels fail the alpha test over much of it (the backdrop
// layers: a skyline along the bottom of a screen-sized picture) is drawn as the part of the quad
// that can show: the same texture coordinates at the same screen points, so the same pixels,
// without the rasteriser shading the fragments the alpha test throws away.
void TrimToOpaque(DrawItem& item)
{
    const glm::vec4 box = item.texture->opaqueUV;
    if ((box.z - box.x) * (box.w - box.y) > 0.9f || item.uv != glm::vec4(0.0f, 0.0f, 1.0f, 1.0f)) return;
    // The quad's corners run from -0.5 to 0.5 with texture coordinates from 0 to 1.
    item.mvp = glm::scale(glm::translate(item.mvp, glm::vec3((box.x + box.z) * 0.5f - 0.5f, (box.y + box.w) * 0.5f - 0.5f, 0.0f)),
                          glm::vec3(box.z - box.x, box.w - box.y, 1.0f));
    item.uv = {box.x, box.y, box.z - box.x, box.w - box.y};
}

// Along one axis of the quad (corner -0.5 to 0.5) the picture covers pixels from `edge` over
// `extent` (negative when mirrored) and texels from `t0` over `texels`. A linear sample at a
// pixel's centre reads a single texel when one texel spans one pixel and the texel centres sit on
// the pixel centres; nearest sampling then reads the same one.
bool TexelPerPixel(float edge, float extent, float t0, float texels)
{
    constexpr float kTolerance = 1e-3f;
    if (std::abs(std::abs(extent) - std::abs(texels)) > kTolerance || texels == 0.0f) return false;
    const float ratio = texels / extent;
    const float centre = t0 + (0.5f - edge) * ratio - 0.5f; // texel coordinate at the first pixel centre, less half a texel
    return std::abs(centre - std::round(centre)) <= kTolerance;
}

// The picture drawn on the standard quad, unrotated, one texel to a pixel with texel centres on
// pixel centres (the menus' full-screen pictures), inside its texture so wrapping cannot count.
bool Exact(const DrawItem& item, const glm::ivec4& viewport)
{
    const glm::mat4& m = item.mvp;
    if (!item.texture || m[0][1] != 0.0f || m[1][0] != 0.0f || m[0][3] != 0.0f || m[1][3] != 0.0f || m[3][3] != 1.0f) return false;
    const glm::vec4& uv = item.uv;
    if (uv.x < 0.0f || uv.y < 0.0f || uv.x + uv.z > 1.0f || uv.y + uv.w > 1.0f || uv.z < 0.0f || uv.w < 0.0f) return false;
    const float w = static_cast<float>(item.texture->width), h = static_cast<float>(item.texture->height);
    const float pixelsX = 0.5f * static_cast<float>(viewport.z), pixelsY = 0.5f * static_cast<float>(viewport.w);
    // Window coordinates of the quad's corner at -0.5 and the span to the one at 0.5.
    const float x0 = static_cast<float>(viewport.x) + (m[3][0] - 0.5f * m[0][0] + 1.0f) * pixelsX;
    const float y0 = static_cast<float>(viewport.y) + (m[3][1] - 0.5f * m[1][1] + 1.0f) * pixelsY;
    return TexelPerPixel(x0, m[0][0] * pixelsX, uv.x * w, uv.z * w) && TexelPerPixel(y0, m[1][1] * pixelsY, uv.y * h, uv.w * h);
}

// Hidden parts are left undrawn only in the renderer's usual state, through the batch program.
bool HiddenFirstApplies()
{
    const State& s = S();
    return s.hiddenFirst && s.batching && s.batchShader && s.depthTest && s.alphaTest && s.blend && !s.wireframe && !s.depthMap;
}

// A picture measured in tiles, whole on the quad: drawn as the rectangles of its tiles that show.
bool Pieced(const DrawItem& item)
{
    // Unturned: the rectangles' edges then fall on the same pixels whichever rectangles share them.
    return item.texture && item.texture->coverage && item.mesh == S().quad && item.uv == glm::vec4(0.0f, 0.0f, 1.0f, 1.0f) &&
           item.mvp[0][1] == 0.0f && item.mvp[1][0] == 0.0f && Occlusion::Flat(item.mvp);
}

// The affine map from window coordinates to texture coordinates of a flat sprite on the quad
// (corner -0.5 to 0.5, texture coordinates 0 to 1 across it, then through "UVcoords"); false when
// it has none (not flat, or squashed to a line).
bool MapWindowToTexture(const DrawItem& item, const glm::ivec4& viewport, glm::vec4& toU, glm::vec4& toV)
{
    const glm::mat4& m = item.mvp;
    if (!Occlusion::Flat(m)) return false;
    // window = J p + k for a point p of the quad.
    const double a = 0.5 * viewport.z, b = 0.5 * viewport.w;
    const double j00 = a * m[0][0], j01 = a * m[1][0], j10 = b * m[0][1], j11 = b * m[1][1];
    const double k0 = viewport.x + a * (m[3][0] + 1.0), k1 = viewport.y + b * (m[3][1] + 1.0);
    const double det = j00 * j11 - j01 * j10;
    if (!std::isfinite(det) || std::abs(det) < 1e-12) return false;
    // p = J^-1 (window - k); texture coordinate = uv.xy + (p + 0.5) * uv.zw.
    const double i00 = j11 / det, i01 = -j01 / det, i10 = -j10 / det, i11 = j00 / det;
    const glm::vec4& uv = item.uv;
    toU = glm::vec4(static_cast<float>(uv.z * i00), static_cast<float>(uv.z * i01),
                    static_cast<float>(uv.x + uv.z * (0.5 - i00 * k0 - i01 * k1)), 0.0f);
    toV = glm::vec4(static_cast<float>(uv.w * i10), static_cast<float>(uv.w * i11),
                    static_cast<float>(uv.y + uv.w * (0.5 - i10 * k0 - i11 * k1)), 0.0f);
    return true;
}

// A pieced picture's rectangles take their texture coordinates from the window position.
bool PiecedWithWindowUV(DrawItem& item, const glm::ivec4& viewport)
{
    return Pieced(item) && MapWindowToTexture(item, viewport, item.windowU, item.windowV);
}

void CollectItems(const View& eye, const std::vector<Sprite>& list, bool background, std::vector<DrawItem>& out)
{
    const State& s = S();
    const bool alphaTest = s.alphaTest;
    for (const Sprite& sprite : list) {
        out.push_back({SpriteMatrixIn(eye, sprite, background), sprite.UVcoords, sprite.Color, sprite.texture, sprite.mesh,
                       sprite.blendMode, background ? kBackgroundLayer : sprite.layer, background, Visible(sprite, alphaTest), false});
        DrawItem& item = out.back();
        // Measured pictures are trimmed, or drawn as their tiles, when the pass is drawn.
        if (alphaTest && sprite.texture && !sprite.texture->coverage && sprite.mesh && sprite.mesh == s.quad) TrimToOpaque(item);
    }
}

// A picture at full alpha drawn with the usual blend function replaces what lies under it wherever
// its texels are fully opaque.
bool ReplacesWhereOpaque(const DrawItem& item, const BlendFunction& blend)
{
    const State& s = S();
    return s.blend && item.texture && item.color.a == 1.0f && blend == BlendFunction{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};
}

// A fully opaque picture so drawn passes the alpha test everywhere too: with blending and the alpha
// test off the pixels are the same, the rasteriser skips the blend, and the depth test can throw
// away hidden fragments before they are shaded.
bool Solid(const DrawItem& item, const BlendFunction& blend) { return ReplacesWhereOpaque(item, blend) && item.texture->opaque; }

// Sets up one draw of solid and/or exact pictures and puts the state back when it goes.
class FillShortcut {
public:
    FillShortcut(bool solid, bool exact) : solid_(solid), exact_(exact)
    {
        const State& s = S();
        if (solid_) {
            glDisable(GL_BLEND);
            if (s.alphaTest) glDisable(GL_ALPHA_TEST);
        }
        if (exact_) glBindSampler(0, s.nearestSampler);
    }
    ~FillShortcut()
    {
        const State& s = S();
        if (solid_) {
            glEnable(GL_BLEND);
            if (s.alphaTest) glEnable(GL_ALPHA_TEST);
        }
        if (exact_) glBindSampler(0, 0);
    }
    FillShortcut(const FillShortcut&) = delete;
    FillShortcut& operator=(const FillShortcut&) = delete;

private:
    bool solid_, exact_;
};

// One call per sprite, every uniform written through the sprite program.
void DrawUnbatched(const std::vector<DrawItem>& items)
{
    State& s = S();
    const Shader& shader = *s.spriteShader;
    for (const DrawItem& item : items) {
        if (!item.visible) {
            if (item.mesh) ApplyBlendMode(item.blendMode);
            continue;
        }
        if (item.background) glDisable(GL_DEPTH_TEST);
        shader.SetUniform(s.sprite.projection, item.mvp);
        shader.SetUniform(s.sprite.color, item.color);
        shader.SetUniform(s.sprite.uv, item.uv);
        if (item.mesh) {
            ApplyBlendMode(item.blendMode);
            if (item.texture) {
                BindTexture(item.texture);
                shader.SetUniform(s.sprite.haveTexture, 1);
            } else {
                shader.SetUniform(s.sprite.haveTexture, 0);
            }
            const FillShortcut fill(s.blendKnown && Solid(item, s.currentBlend), item.exact);
            item.mesh->Draw();
            ++s.stats.drawCalls;
        }
        if (item.background) SetDepthTest(s.depthTest);
    }
}

// A draw's scissor boxes, at most: GL promises 16 viewports wherever it has more than one.
constexpr int kMostBoxesPerDraw = 16;

// Vec4 attributes of an instance, from attribute 2.
constexpr GLuint kInstanceAttributes = sizeof(Instance) / sizeof(glm::vec4);

// The mesh's vertex array for batched runs; with `boxes`, the one whose instances, up to a call's
// boxes, all read the first instance's data.
GLuint BatchVertexArray(const Mesh& mesh, bool boxes = false)
{
    State& s = S();
    State::BatchArray& entry = s.batchArrays[mesh.data.get()];
    if (entry.mesh.expired()) { // new, or a mesh gone whose address came round again
        GLuint arrays[] = {entry.vertexArray, entry.boxVertexArray};
        glDeleteVertexArrays(2, arrays);
        entry = {};
        entry.mesh = mesh.data;
    }
    GLuint& array = boxes ? entry.boxVertexArray : entry.vertexArray;
    if (array) return array;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    for (GLuint attribute = 0; attribute < 2; ++attribute) {
        glBindBuffer(GL_ARRAY_BUFFER, mesh.data->buffers[attribute]);
        glEnableVertexAttribArray(attribute);
        glVertexAttribPointer(attribute, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    glBindBuffer(GL_ARRAY_BUFFER, s.instanceBuffer);
    for (GLuint attribute = 2; attribute < 2 + kInstanceAttributes; ++attribute) {
        glEnableVertexAttribArray(attribute);
        glVertexAttribDivisor(attribute, boxes ? static_cast<GLuint>(s.boxesPerDrawMost) : 1u);
    }
    glBindVertexArray(0);
    return array;
}

void PointInstances(std::size_t first)
{
    // Attributes 2-5: the matrix's columns, 6: the UV rectangle, 7: the colour, 8-9: the window
    // mapping.
    const std::size_t base = first * sizeof(Instance);
    for (GLuint i = 0; i < kInstanceAttributes; ++i) {
        glVertexAttribPointer(2 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<const void*>(base + i * sizeof(glm::vec4)));
    }
}

enum BatchVariantBit : unsigned { BV_TEXTURED = 1, BV_TINTED = 2, BV_DEPTH_MAP = 4, BV_WINDOW_UV = 8, BV_BOXES = 16 };

// Whether the batch program's vertex file can place each instance under its own scissor box.
bool BatchFilePlacesBoxes(const std::string& file)
{
    std::string text, error;
    return Utility::ReadWholeFile(file, text, error) && text.find("gl_ViewportIndex") != std::string::npos;
}

// The batch program holding only what `key` asks for, built on first use; null when it cannot be.
const Shader* BatchVariant(unsigned key)
{
    State& s = S();
    auto it = s.batchVariants.find(key);
    if (it == s.batchVariants.end()) {
        const std::string folder = System::ResourceManager::ShaderFolder();
        std::string defines = "#define VARIANT 1\n";
        defines += std::string("#define TEXTURED ") + ((key & BV_TEXTURED) ? "1\n" : "0\n");
        defines += std::string("#define TINTED ") + ((key & BV_TINTED) ? "1\n" : "0\n");
        defines += std::string("#define DEPTH_MAP ") + ((key & BV_DEPTH_MAP) ? "1\n" : "0\n");
        defines += std::string("#define WINDOW_UV ") + ((key & BV_WINDOW_UV) ? "1\n" : "0\n");
        // A file that ignores BOXES would draw every box's instance under the first box.
        Shader shader;
        if (!(key & BV_BOXES) || BatchFilePlacesBoxes(folder + "spritebatch.vert"))
            shader = Shader::Create(folder + "spritebatch.vert", folder + "spritebatch.frag", defines,
                                    (key & BV_BOXES) ? "#define BOXES 1\n" : "");
        else
            Log::Print("Error", Log::WARNING, "\"spritebatch\" cannot place sprites under scissor boxes: each box is drawn alone.");
        // A file that knows no variants still reads its switches: it must not stand in for one.
        if (shader.GetProgram() != 0 && shader.GetUniformLocation("haveTexture") != -1) {
            Log::Print("Error", Log::WARNING, "\"spritebatch\" has no variants: sprites are drawn through its switches.");
            shader.DeleteProgram();
        }
        it = s.batchVariants.emplace(key, std::move(shader)).first;
    }
    return it->second.GetProgram() != 0 ? &it->second : nullptr;
}

void DeleteBatchVariants()
{
    for (auto& [key, shader] : S().batchVariants) shader.DeleteProgram();
    S().batchVariants.clear();
}

// The batch program holding what a run needs, or the switched program where that variant is missing.
void UseRunProgram(bool textured, bool tinted, bool windowUV)
{
    State& s = S();
    const unsigned key = (textured ? BV_TEXTURED : 0u) | (tinted ? BV_TINTED : 0u) | (s.depthMap ? BV_DEPTH_MAP : 0u) |
                         (textured && windowUV ? BV_WINDOW_UV : 0u);
    if (const Shader* variant = BatchVariant(key)) {
        variant->Use();
    } else {
        s.batchShader->Use();
        s.batchShader->SetUniform(s.batchHaveTexture, textured ? 1 : 0);
    }
}

constexpr glm::vec4 kWhite{1.0f};
// The rectangles of a pieced picture span at most this many tiles a side. Smaller ones fit closer
// round what shows and what a sprite in the way keeps back, but each costs the rasteriser a set-up
// and its partly covered blocks; 32 tiles of 16 texels did best on the pack's backdrops.
constexpr int kMaxRectangleTiles = 32;

// The rectangles of a measured picture, made on first use and kept while the picture lives.
const PieceArray* PiecesOf(const Texture& texture)
{
    State& s = S();
    const TexelCoverage* key = texture.coverage.get();
    if (auto it = s.pieceArrays.find(key); it != s.pieceArrays.end() && !it->second.coverage.expired()) return &it->second;
    for (auto it = s.pieceArrays.begin(); it != s.pieceArrays.end();) {
        if (it->second.coverage.expired())
            it = s.pieceArrays.erase(it);
        else
            ++it;
    }
    PieceArray& a = s.pieceArrays[key];
    a.coverage = texture.coverage;
    const TexelCoverage& coverage = *texture.coverage;
    Occlusion::Rectangles split = Occlusion::SplitIntoRectangles(coverage, kMaxRectangleTiles);
    a.rects = std::move(split.rects);
    a.flat = split.flat;
    a.solid = split.solid;
    if (a.flat > 0) {
        Texture::Upload(a.flatColours.id.get(), reinterpret_cast<const unsigned char*>(coverage.flat.data()), coverage.columns,
                        coverage.rows, Texture::WRAP_CLAMP, Texture::FILTER_NEAREST);
        a.flatColours.width = coverage.columns;
        a.flatColours.height = coverage.rows;
        a.flatScale = {static_cast<float>(coverage.width) / static_cast<float>(coverage.tile * coverage.columns),
                       static_cast<float>(coverage.height) / static_cast<float>(coverage.tile * coverage.rows)};
    }
    return &a;
}

// The quad's own space, corner to corner.
const glm::vec4 kUnitQuad(-0.5f, -0.5f, 0.5f, 0.5f);
// Stands for the whole sprite where a rectangle's number is asked for.
constexpr std::size_t kWhole = ~std::size_t{0};

// Whether the sprite is drawn as the unit quad, so that its pixels are those of its box.
bool QuadShaped(const DrawItem& item) { return item.mesh == S().quad || (S().rectangle && item.mesh == S().rectangle); }

// Rectangle `r` of a pieced picture in the quad's own space.
glm::vec4 RectangleIn(const PieceArray& pieces, std::size_t r) { return pieces.rects[r] - glm::vec4(0.5f); }

void FindHidden(std::vector<DrawItem>& items);
void StreamPieces(DrawItem& item);

// Works out which opaque parts of the pass's sprites go ahead (Occlusion.h), nearest first, and
// what they hide.
void PlanPass(std::vector<DrawItem>& items)
{
    State& s = S();
    s.ahead.clear();
    s.deferred.clear();
    s.drawn.clear();
    s.parts.clear();
    s.rectDraw.clear();
    s.rectOpen.clear();
    s.rectBox.clear();
    s.pieceVertices.clear();
    s.pieceBoxes.clear();
    BlendFunction blend = s.blendKnown ? s.currentBlend : BlendFunction{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};
    for (std::size_t i = 0; i < items.size(); ++i) {
        DrawItem& item = items[i];
        Occlusion::Drawn d;
        if (item.mesh) {
            blend = Resolve(item.blendMode, blend);
            if (item.windowUV) {
                item.pieces = PiecesOf(*item.texture);
                item.firstRect = s.rectDraw.size();
                s.rectDraw.resize(s.rectDraw.size() + item.pieces->rects.size(), State::RECT_IN_PLACE);
                s.rectOpen.resize(s.rectDraw.size());
                for (std::size_t r = 0; r < item.pieces->rects.size(); ++r)
                    s.rectBox.push_back(Occlusion::BoxOf(item.mvp, RectangleIn(*item.pieces, r), s.viewport));
            }
            const bool quadShaped = QuadShaped(item);
            d.draws = item.visible && !item.background;
            d.flat = Occlusion::Flat(item.mvp);
            d.depth = item.mvp[3][2];
            d.box = quadShaped ? Occlusion::BoxOf(item.mvp, kUnitQuad, s.viewport) : Occlusion::WholeViewport(s.viewport);
            d.solid = d.draws && Solid(item, blend);
            if (d.draws && d.flat) {
                item.firstPart = s.parts.size();
                if (item.pieces && ReplacesWhereOpaque(item, blend)) {
                    item.piecesSolid = true;
                    for (std::size_t r = 0; r < item.pieces->solid; ++r) s.parts.push_back({i, s.rectBox[item.firstRect + r]});
                } else if (!item.pieces && d.solid && quadShaped) {
                    s.parts.push_back({i, d.box});
                }
            }
        }
        s.drawn.push_back(d);
    }
    s.partEarliest = Occlusion::PlanEarliest(s.drawn, s.parts);
    // The parts kept back by sprites drawn before them (a beam, a rocket's glow over the backdrop)
    // go as one group straight after the last of those sprites, nearest first, each one that comes
    // after it in the pass: drawn in their own places, back to front, they would cover each other.
    s.deferAfter = 0;
    bool keptBack = false;
    for (const std::size_t earliest : s.partEarliest)
        if (earliest != Occlusion::kAhead && earliest != Occlusion::kInPlace) {
            s.deferAfter = keptBack ? std::max(s.deferAfter, earliest) : earliest;
            keptBack = true;
        }
    for (std::size_t p = 0; p < s.parts.size(); ++p) {
        const std::size_t earliest = s.partEarliest[p], i = s.parts[p].item;
        std::uint8_t how = State::RECT_IN_PLACE;
        if (earliest == Occlusion::kAhead)
            how = State::RECT_AHEAD;
        else if (earliest != Occlusion::kInPlace && i > s.deferAfter)
            how = State::RECT_DEFERRED;
        DrawItem& item = items[i];
        if (item.pieces)
            s.rectDraw[item.firstRect + (p - item.firstPart)] = how;
        else
            item.ahead = how == State::RECT_AHEAD, item.deferred = how == State::RECT_DEFERRED;
    }
    FindHidden(items);
    for (std::size_t i = 0; i < items.size(); ++i) {
        DrawItem& item = items[i];
        if (item.ahead && !item.hidden) s.ahead.push_back({s.drawn[i].depth, i, false});
        if (item.deferred && !item.hidden) s.deferred.push_back({s.drawn[i].depth, i, false});
        if (!item.pieces) continue;
        StreamPieces(item);
        if (!item.aheadRuns.Empty()) s.ahead.push_back({s.drawn[i].depth, i, true});
        if (!item.deferredRuns.Empty()) s.deferred.push_back({s.drawn[i].depth, i, true});
    }
    // Nearest first; equals overlap nowhere (the plan keeps the second of two back), so their order
    // does not matter.
    const auto nearestFirst = [](const State::Ahead& a, const State::Ahead& b) { return a.depth < b.depth; };
    std::stable_sort(s.ahead.begin(), s.ahead.end(), nearestFirst);
    std::stable_sort(s.deferred.begin(), s.deferred.end(), nearestFirst);
}

// Marks what the parts drawn out of place hide (Occlusion::FindOpen): sprites every pixel of which
// such a part drawn before them covers at their depth or nearer are left out, and the pieced
// sprites' rectangles keep the box of their pixels that may show. The rasteriser would walk and
// depth-test every fragment of them to draw nothing there.
void FindHidden(std::vector<DrawItem>& items)
{
    State& s = S();
    // Rectangles nothing is known to hide show whole.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].pieces)
            for (std::size_t r = 0; r < items[i].pieces->rects.size(); ++r)
                s.rectOpen[items[i].firstRect + r] = Occlusion::WholeViewport(s.viewport);
    const bool keptBack = std::any_of(items.begin(), items.end(), [](const DrawItem& item) { return item.deferred; }) ||
                          std::find(s.rectDraw.begin(), s.rectDraw.end(), State::RECT_DEFERRED) != s.rectDraw.end();
    // What the parts that may hide something surely cover.
    s.rectInner.assign(s.rectDraw.size(), Occlusion::PixelBox{});
    s.itemInner.assign(items.size(), Occlusion::PixelBox{});
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        if (!item.mesh || !s.drawn[i].draws || !s.drawn[i].flat) continue;
        if (item.pieces) {
            for (std::size_t r = 0; r < item.pieces->rects.size(); ++r)
                if (s.rectDraw[item.firstRect + r] != State::RECT_IN_PLACE)
                    s.rectInner[item.firstRect + r] = Occlusion::InnerBoxOf(item.mvp, RectangleIn(*item.pieces, r), s.viewport);
        } else if (QuadShaped(item) && (item.ahead || item.deferred)) {
            s.itemInner[i] = Occlusion::InnerBoxOf(item.mvp, kUnitQuad, s.viewport);
        }
    }
    // Two looks when a group is kept back: what is drawn before it sees only the parts ahead; the
    // group, nearest first, and what follows it see the group as well.
    for (int look = 0; look < (keptBack ? 2 : 1); ++look) {
        s.shapes.clear();
        s.shapeOf.clear();
        s.shapeUsed.clear();
        const auto add = [&](std::size_t i, std::size_t rect, const Occlusion::PixelBox& box, const Occlusion::PixelBox& inner,
                             std::uint8_t how) {
            const bool afterGroup = keptBack && (how == State::RECT_DEFERRED || (how == State::RECT_IN_PLACE && i > s.deferAfter));
            const bool covers = how == State::RECT_AHEAD || (look == 1 && how == State::RECT_DEFERRED);
            const bool used = look == 0 ? !afterGroup : afterGroup;
            if (!covers && !used) return;
            s.shapes.push_back({box, covers ? inner : Occlusion::PixelBox{}, s.drawn[i].depth, covers});
            s.shapeOf.emplace_back(i, rect);
            s.shapeUsed.push_back(used);
        };
        for (std::size_t i = 0; i < items.size(); ++i) {
            const DrawItem& item = items[i];
            if (!item.mesh || !s.drawn[i].draws || !s.drawn[i].flat) continue;
            if (item.pieces) {
                for (std::size_t r = 0; r < item.pieces->rects.size(); ++r) {
                    const std::size_t k = item.firstRect + r;
                    add(i, r, s.rectBox[k], s.rectInner[k], s.rectDraw[k]);
                }
            } else if (QuadShaped(item)) {
                // A whole quad's box is the one the plan took.
                add(i, kWhole, s.drawn[i].box, s.itemInner[i],
                    item.ahead ? State::RECT_AHEAD : item.deferred ? State::RECT_DEFERRED : State::RECT_IN_PLACE);
            }
        }
        const std::vector<Occlusion::PixelBox> open = Occlusion::FindOpen(s.shapes, s.viewport);
        for (std::size_t k = 0; k < open.size(); ++k) {
            if (!s.shapeUsed[k]) continue;
            const auto [i, rect] = s.shapeOf[k];
            if (rect == kWhole)
                items[i].hidden = open[k].Empty();
            else
                s.rectOpen[items[i].firstRect + rect] = open[k];
        }
    }
}

// The pixels rectangle `r` of a pieced sprite owns (Occlusion::PixelsOf): neighbouring rectangles
// share out the pixels between them. Along the picture's own border the quad's edges decide.
Occlusion::PixelBox PixelsOfRectangle(const DrawItem& item, std::size_t r)
{
    glm::vec4 area = RectangleIn(*item.pieces, r);
    if (area.x <= -0.5f) area.x = -1.0f;
    if (area.y <= -0.5f) area.y = -1.0f;
    if (area.z >= 0.5f) area.z = 1.0f;
    if (area.w >= 0.5f) area.w = 1.0f;
    return Occlusion::PixelsOf(item.mvp, area, S().viewport);
}

// Rectangle `rect` of the quad's own space, owning the pixels `own`, as drawn over the pixels
// `box` of those: its sides go to the borders between pixels, where no pixel centre lies, so that it
// covers exactly `box`; only a side on the picture's own border that `box` does not move in keeps
// the quad's edge, so that the picture ends where it ended drawn whole.
glm::vec4 GeometryOf(const glm::mat4& mvp, const glm::vec4& rect, const Occlusion::PixelBox& own, const Occlusion::PixelBox& box,
                     const glm::ivec4& viewport)
{
    // Along one axis a point q of the quad lands at window coordinate origin + (scale q + offset + 1) size / 2.
    const auto axis = [](float scale, float offset, int origin, int size, float low, float high, int ownFirst, int ownLast, int first,
                         int last, float& outLow, float& outHigh) {
        const auto quad = [&](int window) {
            return static_cast<float>(((window - origin) / (0.5 * size) - 1.0 - offset) / scale);
        };
        const auto border = [](float q) { return q <= -0.5f || q >= 0.5f; };
        // The side towards lower window coordinates, and the other.
        float lowSide = scale > 0.0f ? low : high, highSide = scale > 0.0f ? high : low;
        if (!(border(lowSide) && first == ownFirst)) lowSide = quad(first);
        if (!(border(highSide) && last == ownLast)) highSide = quad(last + 1);
        outLow = std::min(lowSide, highSide);
        outHigh = std::max(lowSide, highSide);
    };
    glm::vec4 out;
    axis(mvp[0][0], mvp[3][0], viewport.x, viewport.z, rect.x, rect.z, own.x0, own.x1, box.x0, box.x1, out.x, out.z);
    axis(mvp[1][1], mvp[3][1], viewport.y, viewport.w, rect.y, rect.w, own.y0, own.y1, box.y0, box.y1, out.y, out.w);
    return out;
}

// Whether a pieced sprite's flat rectangles are drawn from their colours: not where each texel lands
// on a pixel's centre (its own picture sampled nearest then shows the very texels, as cheaply), nor
// under a tint outside 0 to 1 (it would stretch the level by which a flat colour may be off).
bool FromFlatColours(const DrawItem& item)
{
    const glm::vec4& c = item.color;
    return item.pieces->flat > 0 && !item.exact && c.r >= 0.0f && c.r <= 1.0f && c.g >= 0.0f && c.g <= 1.0f && c.b >= 0.0f && c.b <= 1.0f;
}

// Adds what shows of the pieced sprite's rectangles to the pass: its solid rectangles to the vertex
// stream, those that go ahead and those drawn in its place, each over the pixels it owns that may
// show; the pixel boxes of the rest to `pieceBoxes`.
void StreamPieces(DrawItem& item)
{
    State& s = S();
    const auto shows = [&](std::size_t r, std::uint8_t how, Occlusion::PixelBox& own, Occlusion::PixelBox& box) {
        const Occlusion::PixelBox& open = s.rectOpen[item.firstRect + r];
        if (s.rectDraw[item.firstRect + r] != how || open.Empty()) return false;
        own = PixelsOfRectangle(item, r);
        box = {std::max(own.x0, open.x0), std::max(own.y0, open.y0), std::min(own.x1, open.x1), std::min(own.y1, open.y1)};
        return !box.Empty();
    };
    const auto geometry = [&](std::size_t from, std::size_t to, std::uint8_t how) {
        const GLint first = static_cast<GLint>(s.pieceVertices.size() / 4);
        Occlusion::PixelBox own, box;
        for (std::size_t r = from; r < to; ++r) {
            if (!shows(r, how, own, box)) continue;
            const glm::vec4 q = GeometryOf(item.mvp, RectangleIn(*item.pieces, r), own, box, s.viewport);
            // As the quad: texture coordinate = position + 0.5, the same two triangles.
            for (const glm::vec2 p : {glm::vec2(q.x, q.w), glm::vec2(q.z, q.y), glm::vec2(q.x, q.y), glm::vec2(q.x, q.w), glm::vec2(q.z, q.w),
                                      glm::vec2(q.z, q.y)})
                s.pieceVertices.insert(s.pieceVertices.end(), {p.x, p.y, p.x + 0.5f, p.y + 0.5f});
        }
        return std::pair<GLint, GLsizei>{first, static_cast<GLint>(s.pieceVertices.size() / 4) - first};
    };
    const auto boxes = [&](std::size_t from, std::size_t to) {
        const GLint first = static_cast<GLint>(s.pieceBoxes.size());
        Occlusion::PixelBox own, box;
        for (std::size_t r = from; r < to; ++r)
            if (shows(r, State::RECT_IN_PLACE, own, box)) s.pieceBoxes.push_back(box);
        return std::pair<GLint, GLsizei>{first, static_cast<GLint>(s.pieceBoxes.size()) - first};
    };
    const std::size_t solid = item.pieces->solid, all = item.pieces->rects.size();
    if (item.piecesSolid) {
        const std::size_t flat = FromFlatColours(item) ? item.pieces->flat : 0;
        const auto runs = [&](std::uint8_t how) { return DrawItem::SolidRuns{geometry(0, flat, how), geometry(flat, solid, how)}; };
        item.aheadRuns = runs(State::RECT_AHEAD);
        item.deferredRuns = runs(State::RECT_DEFERRED);
        item.solidRuns = runs(State::RECT_IN_PLACE);
        item.mixedRun = boxes(solid, all);
    } else {
        item.aheadRuns = item.deferredRuns = item.solidRuns = {};
        item.mixedRun = boxes(0, all);
    }
}

// The pass's stream of rectangles into its buffer, behind the vertex array that reads it with the
// instances.
void UploadPieces()
{
    State& s = S();
    if (s.pieceVertices.empty()) return;
    if (!s.pieceVertexArray) {
        glGenBuffers(1, &s.pieceBuffer);
        glGenVertexArrays(1, &s.pieceVertexArray);
        glBindVertexArray(s.pieceVertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, s.pieceBuffer);
        for (GLuint attribute = 0; attribute < 2; ++attribute) {
            glEnableVertexAttribArray(attribute);
            glVertexAttribPointer(attribute, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<const void*>(attribute * 2 * sizeof(float)));
        }
        for (GLuint attribute = 2; attribute < 2 + kInstanceAttributes; ++attribute) {
            glEnableVertexAttribArray(attribute);
            glVertexAttribDivisor(attribute, 1);
        }
        glBindVertexArray(0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, s.pieceBuffer);
    if (s.pieceVertices.size() > s.pieceCapacity) s.pieceCapacity = s.pieceVertices.size() * 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.pieceCapacity * sizeof(float)), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(s.pieceVertices.size() * sizeof(float)), s.pieceVertices.data());
}

// A run of a pieced sprite's solid rectangles from the pass's vertex stream, through its instance,
// written without blending; the texture and program are already in place.
void DrawRectangles(const DrawItem& item, std::size_t instance, std::pair<GLint, GLsizei> run)
{
    if (run.second == 0) return;
    State& s = S();
    glBindVertexArray(s.pieceVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, s.instanceBuffer);
    PointInstances(instance);
    const FillShortcut fill(true, item.exact);
    glDrawArraysInstanced(GL_TRIANGLES, run.first, run.second, 1);
    glBindVertexArray(0);
    ++s.stats.drawCalls;
}

// One group of a pieced sprite's solid rectangles: the flat ones from their colours through its
// third instance, the rest from its picture through `instance`. Leaves the picture bound.
void DrawSolidRectangles(const DrawItem& item, std::size_t instance, const DrawItem::SolidRuns& runs)
{
    UseRunProgram(true, item.color != kWhite, item.windowUV);
    if (runs.flat.second > 0) {
        BindTexture(&item.pieces->flatColours);
        DrawRectangles(item, instance + 2, runs.flat);
    }
    BindTexture(item.texture);
    DrawRectangles(item, instance, runs.rest);
}

// The mixed parts of a pieced sprite: the whole picture as it was drawn before it was pieced, the
// same triangles sampled the same way, under a scissor box for each part that shows. Where the
// alpha test or blending meets a translucent texel, the least change in where a pixel samples
// could change its colour by more than a level; the same triangles change nothing.
// Several boxes go in one call where the driver lets the vertex program pick each instance's box:
// the call's set-up, not its pixels, is what a software rasteriser's main thread pays per box.
void DrawScissored(const DrawItem& item, std::size_t instance)
{
    if (item.mixedRun.second == 0) return;
    State& s = S();
    const bool tinted = item.color != kWhite;
    const Shader* boxed = s.boxesPerDraw > 1 ? BatchVariant(BV_TEXTURED | (tinted ? BV_TINTED : 0u) | BV_BOXES) : nullptr;
    if (boxed)
        boxed->Use();
    else
        UseRunProgram(true, tinted, false);
    glBindVertexArray(BatchVertexArray(*item.mesh, boxed != nullptr));
    glBindBuffer(GL_ARRAY_BUFFER, s.instanceBuffer);
    PointInstances(instance);
    const FillShortcut fill(false, item.wholeExact);
    glEnable(GL_SCISSOR_TEST);
    const GLint end = item.mixedRun.first + item.mixedRun.second;
    for (GLint b = item.mixedRun.first; b < end;) {
        const GLsizei count = boxed ? std::min<GLsizei>(s.boxesPerDraw, end - b) : 1;
        s.scissorArray.clear();
        for (GLint k = b; k < b + count; ++k) {
            const Occlusion::PixelBox& box = s.pieceBoxes[static_cast<std::size_t>(k)];
            s.scissorArray.insert(s.scissorArray.end(), {box.x0, box.y0, box.x1 - box.x0 + 1, box.y1 - box.y0 + 1});
        }
        if (boxed)
            glScissorArrayv(0, count, s.scissorArray.data());
        else
            glScissor(s.scissorArray[0], s.scissorArray[1], s.scissorArray[2], s.scissorArray[3]);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 3 * item.mesh->GetTriangleCount(), count);
        ++s.stats.drawCalls;
        b += count;
    }
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
}

// A pieced sprite in its place in the pass: what shows of its mixed parts as the whole picture
// would draw them, then of its solid rectangles that did not go ahead, without blending. Its three
// instances are the rectangles' (`instance`), the whole picture's and the flat colours'.
void DrawPieced(const DrawItem& item, std::size_t instance)
{
    State& s = S();
    if (item.background) glDisable(GL_DEPTH_TEST);
    BindTexture(item.texture);
    DrawScissored(item, instance + 1);
    if (!item.solidRuns.Empty()) DrawSolidRectangles(item, instance, item.solidRuns);
    if (item.background) SetDepthTest(s.depthTest);
}

// Whether the sprite is drawn in its own place in the pass (a pieced one: what is left of it there).
bool DrawnInPlace(const DrawItem& item) { return item.mesh && item.visible && !item.ahead && !item.deferred && !item.hidden; }

// A group of parts drawn out of place (those that go ahead, or those kept back), nearest first,
// written without blending or the alpha test.
void DrawGroup(const std::vector<DrawItem>& items, const std::vector<State::Ahead>& group, bool keptBack)
{
    State& s = S();
    for (std::size_t e = 0; e < group.size();) {
        const State::Ahead& entry = group[e];
        const DrawItem& item = items[entry.item];
        if (entry.rectangles) {
            DrawSolidRectangles(item, s.instanceOf[entry.item], keptBack ? item.deferredRuns : item.aheadRuns);
            ++e;
            continue;
        }
        BindTexture(item.texture);
        // Whole sprites next to each other in the plan that draw alike go in one call; their
        // instances follow each other in the plan's order.
        std::size_t f = e + 1;
        bool tinted = item.color != kWhite;
        for (; f < group.size() && !group[f].rectangles; ++f) {
            const DrawItem& next = items[group[f].item];
            if (next.texture != item.texture || next.mesh != item.mesh || next.exact != item.exact || next.windowUV != item.windowUV) break;
            tinted = tinted || next.color != kWhite;
        }
        UseRunProgram(true, tinted, item.windowUV);
        glBindVertexArray(BatchVertexArray(*item.mesh));
        glBindBuffer(GL_ARRAY_BUFFER, s.instanceBuffer);
        PointInstances(s.instanceOf[entry.item]);
        const FillShortcut fill(true, item.exact);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 3 * item.mesh->GetTriangleCount(), static_cast<GLsizei>(f - e));
        glBindVertexArray(0);
        ++s.stats.drawCalls;
        e = f;
    }
}

// Runs of consecutive sprites that draw alike go out as one instanced call each. Submission order
// is kept inside and across runs, so depth testing and blending see the same sequence of triangles;
// only what the plan sent ahead is drawn first, after the background sprites.
void DrawBatched(const std::vector<DrawItem>& items)
{
    State& s = S();
    s.instances.clear();
    s.instanceOf.assign(items.size(), 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        if (!DrawnInPlace(item)) continue;
        s.instanceOf[i] = s.instances.size();
        s.instances.push_back({item.mvp, item.uv, item.color, item.windowU, item.windowV});
        if (!item.pieces) continue;
        s.instances.push_back({item.wholeMvp, item.wholeUV, item.color, item.windowU, item.windowV});
        const glm::vec2 k = item.pieces->flatScale;
        s.instances.push_back({item.mvp, item.uv, item.color, item.windowU * k.x, item.windowV * k.y});
    }
    for (const std::vector<State::Ahead>* group : {&s.ahead, &s.deferred})
        for (const State::Ahead& entry : *group) {
            if (entry.rectangles) continue;
            const DrawItem& item = items[entry.item];
            s.instanceOf[entry.item] = s.instances.size();
            s.instances.push_back({item.mvp, item.uv, item.color, item.windowU, item.windowV});
        }
    if (s.instances.empty()) {
        // What cannot be seen still leaves its blend function to the next draw.
        for (const DrawItem& item : items)
            if (item.mesh) ApplyBlendMode(item.blendMode);
        return;
    }

    glBindBuffer(GL_ARRAY_BUFFER, s.instanceBuffer);
    const std::size_t bytes = s.instances.size() * sizeof(Instance);
    if (s.instances.size() > s.instanceCapacity) s.instanceCapacity = s.instances.size() * 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.instanceCapacity * sizeof(Instance)), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), s.instances.data());
    UploadPieces();

    s.batchShader->Use();
    BlendFunction blend = s.blendKnown ? s.currentBlend : BlendFunction{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};
    bool aheadDrawn = s.ahead.empty(), deferredDrawn = s.deferred.empty();
    std::size_t i = 0;
    while (i < items.size()) {
        if (!aheadDrawn && !items[i].background) {
            DrawGroup(items, s.ahead, false);
            // A software rasteriser starts on what it has been handed once it is flushed, and takes
            // the rest as it comes: the opaque parts that go first hold most of the frame's pixels,
            // and are filled while the main thread sets up the sprites, particles and GUI after them.
            glFlush();
            aheadDrawn = true;
        }
        if (!deferredDrawn && i > s.deferAfter) {
            DrawGroup(items, s.deferred, true);
            deferredDrawn = true;
        }
        if (!items[i].mesh) {
            ++i;
            continue;
        }
        const DrawItem& head = items[i];
        if (!DrawnInPlace(head)) {
            blend = Resolve(head.blendMode, blend);
            ++i;
            continue;
        }
        const BlendFunction runBlend = Resolve(head.blendMode, blend);
        blend = runBlend;
        SetBlend(runBlend);
        if (head.pieces) {
            DrawPieced(head, s.instanceOf[i]);
            ++i;
            continue;
        }
        const bool solid = Solid(head, runBlend);
        std::size_t count = 1;
        std::size_t j = i + 1;
        for (; j < items.size(); ++j) {
            if (!deferredDrawn && j == s.deferAfter + 1) break; // the group kept back goes here
            const DrawItem& next = items[j];
            if (!next.mesh) continue; // draws nothing, changes nothing
            if (!DrawnInPlace(next)) {
                if (Resolve(next.blendMode, runBlend) == runBlend) continue; // draws nothing here, changes nothing either
                break;
            }
            if (next.pieces || next.texture != head.texture || next.mesh != head.mesh || next.background != head.background ||
                next.layer != head.layer || Resolve(next.blendMode, runBlend) != runBlend || next.exact != head.exact ||
                next.windowUV != head.windowUV || Solid(next, runBlend) != solid)
                break;
            ++count;
        }
        if (head.background) glDisable(GL_DEPTH_TEST);
        if (head.texture) BindTexture(head.texture);
        bool tinted = false;
        for (std::size_t k = i; k < j && !tinted; ++k)
            tinted = DrawnInPlace(items[k]) && items[k].color != kWhite;
        UseRunProgram(head.texture != nullptr, tinted, head.windowUV);
        glBindVertexArray(BatchVertexArray(*head.mesh));
        glBindBuffer(GL_ARRAY_BUFFER, s.instanceBuffer);
        PointInstances(s.instanceOf[i]);
        const FillShortcut fill(solid, head.exact);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 3 * head.mesh->GetTriangleCount(), static_cast<GLsizei>(count));
        glBindVertexArray(0);
        if (head.background) SetDepthTest(s.depthTest);
        ++s.stats.drawCalls;
        i = j;
    }
    if (!deferredDrawn) DrawGroup(items, s.deferred, true);
    SetBlend(blend);
}

void DrawSpineMeshes(const std::vector<SpineMeshItem>& meshes, const glm::mat4& projectionView)
{
    State& s = S();
    const Shader& shader = *s.spriteShader;
    const glm::mat4 matrix = glm::translate(projectionView, glm::vec3(0.0f, 0.0f, kSpineDepth));
    for (const SpineMeshItem& item : meshes) {
        shader.Use();
        SetBlend({BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha});
        shader.SetUniform(s.sprite.projection, matrix);
        shader.SetUniform(s.sprite.color, glm::vec4(item.color, 1.0f));
        shader.SetUniform(s.sprite.uv, glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
        // Without a texture, "haveTexture" keeps its last value.
        const auto bind = [&](const Texture* texture) {
            if (!texture) return;
            BindTexture(texture);
            shader.SetUniform(s.sprite.haveTexture, 1);
        };
        if (!item.mesh || item.runs.empty()) {
            bind(item.texture);
            if (!item.mesh) continue;
            item.mesh->Draw();
            ++s.stats.drawCalls;
            continue;
        }
        // One draw per atlas page change.
        for (const SpineMeshItem::Run& run : item.runs) {
            bind(run.texture);
            item.mesh->Draw(run.first, run.count);
            ++s.stats.drawCalls;
        }
    }
}

// Each shape on top of everything drawn so far, untextured and in its own colour.
void DrawDebugShapes(const std::vector<DebugShape>& shapes, const glm::mat4& projectionView)
{
    State& s = S();
    if (shapes.empty() || !s.quad) return;
    const Shader& shader = *s.spriteShader;
    shader.Use();
    SetBlend({BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha});
    shader.SetUniform(s.sprite.uv, glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    shader.SetUniform(s.sprite.haveTexture, 0);
    glDisable(GL_DEPTH_TEST);
    const auto box = [&](const glm::mat4& frame, glm::vec2 centre, glm::vec2 size) {
        const glm::mat4 model = glm::scale(glm::translate(frame, glm::vec3(centre, 0.0f)), glm::vec3(size, 1.0f));
        shader.SetUniform(s.sprite.projection, projectionView * model);
        s.quad->Draw();
        ++s.stats.drawCalls;
    };
    for (const DebugShape& shape : shapes) {
        // Nearer than anything the world draws; with the depth test off only the clip range counts.
        glm::mat4 frame = glm::translate(glm::mat4(1.0f), glm::vec3(shape.position, -1.0f));
        frame = glm::rotate(frame, shape.angle, glm::vec3(0.0f, 0.0f, 1.0f));
        shader.SetUniform(s.sprite.color, shape.colour);
        if (shape.kind != DEBUG_SHAPE_OUTLINE) {
            box(frame, glm::vec2(0.0f), shape.size);
            continue;
        }
        const glm::vec2 half = shape.size * 0.5f;
        const float t = std::min({kDebugOutlineThickness, std::fabs(shape.size.x), std::fabs(shape.size.y)});
        box(frame, {0.0f, half.y - t * 0.5f}, {shape.size.x, t});
        box(frame, {0.0f, -half.y + t * 0.5f}, {shape.size.x, t});
        box(frame, {-half.x + t * 0.5f, 0.0f}, {t, shape.size.y - 2.0f * t});
        box(frame, {half.x - t * 0.5f, 0.0f}, {t, shape.size.y - 2.0f * t});
    }
    SetDepthTest(s.depthTest);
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

// The sprites of one pass made ready to be drawn in `viewport`, which texel-exact pictures are found
// against: the plan of what is drawn first and what is hidden, and the trims.
void PrepareItems(std::vector<DrawItem>& items, const glm::ivec4& viewport)
{
    State& s = S();
    s.viewport = viewport;
    const bool skipHidden = HiddenFirstApplies();
    for (DrawItem& item : items) {
        item.exact = s.nearestSampler && item.mesh == s.quad && Exact(item, s.viewport);
        item.windowUV = skipHidden && PiecedWithWindowUV(item, s.viewport);
        item.pieces = nullptr;
        item.piecesSolid = item.ahead = item.deferred = item.hidden = false;
    }
    s.ahead.clear();
    s.deferred.clear();
    if (skipHidden) PlanPass(items);
    // Measured pictures are trimmed to what can show, as the others were; a pieced one keeps its
    // own placing for its rectangles and is drawn so trimmed where its mixed parts show.
    if (s.alphaTest)
        for (DrawItem& item : items) {
            if (!item.texture || !item.texture->coverage || item.mesh != s.quad) continue;
            if (!item.pieces) {
                TrimToOpaque(item);
                item.exact = s.nearestSampler && Exact(item, s.viewport);
                continue;
            }
            DrawItem whole = item;
            TrimToOpaque(whole);
            item.wholeMvp = whole.mvp;
            item.wholeUV = whole.uv;
            item.wholeExact = s.nearestSampler && Exact(whole, s.viewport);
        }
    s.preparedItems = &items;
}

// The sprites of one pass, in order, made ready here unless they were for this viewport.
void DrawItems(std::vector<DrawItem>& items)
{
    State& s = S();
    s.spriteShader->Use();
    glm::ivec4 viewport{0};
    glGetIntegerv(GL_VIEWPORT, &viewport.x);
    if (s.preparedItems != &items || s.viewport != viewport) PrepareItems(items, viewport);
    s.preparedItems = nullptr;
    s.stats.sprites += static_cast<int>(items.size());
    if (s.batching && s.batchShader)
        DrawBatched(items);
    else
        DrawUnbatched(items);
}

void DrawSprites(const View& eye, const std::vector<Sprite>& background, const std::vector<Sprite>& plain,
                 const std::vector<Sprite>& blended)
{
    State& s = S();
    s.items.clear();
    CollectItems(eye, background, true, s.items);
    CollectItems(eye, plain, false, s.items);
    CollectItems(eye, blended, false, s.items);
    DrawItems(s.items);
}

// Each string goes out in one call from its font's atlas.
void DrawTexts(const std::vector<System::Graphics::Text>& texts, const glm::mat4& projectionView)
{
    State& s = S();
    if (!s.textShader) return;
    for (const System::Graphics::Text& text : texts) {
        text.Draw(*s.textShader, projectionView);
        ++s.stats.drawCalls;
    }
    if (!texts.empty()) s.blendKnown = false;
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
    s.recording = s.depthClearPending = false;
    s.passes.clear();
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
    DeleteBatchVariants();
    s.recording = s.depthClearPending = false;
    s.passes.clear();
    if (s.nearestSampler) glDeleteSamplers(1, &s.nearestSampler);
    s.nearestSampler = 0;
    if (s.quadVertexArray) glDeleteVertexArrays(1, &s.quadVertexArray);
    if (s.quadBuffer) glDeleteBuffers(1, &s.quadBuffer);
    for (auto& [key, entry] : s.batchArrays) {
        GLuint arrays[] = {entry.vertexArray, entry.boxVertexArray};
        glDeleteVertexArrays(2, arrays);
    }
    s.batchArrays.clear();
    s.pieceArrays.clear();
    if (s.pieceVertexArray) glDeleteVertexArrays(1, &s.pieceVertexArray);
    if (s.pieceBuffer) glDeleteBuffers(1, &s.pieceBuffer);
    s.pieceVertexArray = s.pieceBuffer = 0;
    s.pieceCapacity = 0;
    if (s.instanceBuffer) glDeleteBuffers(1, &s.instanceBuffer);
    s.quadVertexArray = s.quadBuffer = s.instanceBuffer = 0;
    s.instanceCapacity = 0;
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

void ApplyBlendMode(std::int32_t mode)
{
    if (auto f = System::Graphics::BlendFunctionOf(mode)) SetBlend(*f);
}

namespace {

// The lists as one pass through the camera as it stands; the lists are left empty.
Pass TakePass()
{
    State& s = S();
    Pass pass;
    const View eye = CurrentView();
    pass.projectionView = eye.projection * eye.view;
    CollectItems(eye, backgroundSpriteList, true, pass.items);
    CollectItems(eye, spriteList, false, pass.items);
    CollectItems(eye, blendedSpriteList, false, pass.items);
    pass.particles.swap(particleList);
    pass.skeletons.swap(spineMeshList);
    pass.texts.swap(textList);
    pass.shapes.swap(debugShapeList);
    pass.clearDepthFirst = s.depthClearPending;
    s.depthClearPending = false;
    ClearLists();
    return pass;
}

void DrawPass(Pass& pass)
{
    State& s = S();
    if (pass.clearDepthFirst) glClear(GL_DEPTH_BUFFER_BIT);
    DrawItems(pass.items);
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
    if (!s.recording) s.stats = {};
    if (!s.glReady) {
        ClearLists();
        return;
    }
    if (onDraw) onDraw();
    Pass pass = TakePass();
    if (s.recording) {
        s.passes.push_back(std::move(pass));
        return;
    }
    DrawPass(pass);
}

void BeginRecording()
{
    State& s = S();
    s.preparedItems = nullptr;
    s.passes.clear();
    s.depthClearPending = false;
    s.recording = s.glReady;
}

Recording EndRecording()
{
    State& s = S();
    s.recording = false;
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
    sig.Add(s.passes.size());
    for (const Pass& pass : s.passes) {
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
    State& s = S();
    if (s.glReady && !s.passes.empty()) PrepareItems(s.passes.front().items, viewport);
}

void DrawRecording()
{
    State& s = S();
    s.stats = {};
    for (Pass& pass : s.passes) DrawPass(pass);
    s.passes.clear();
}

void DropRecording()
{
    State& s = S();
    s.preparedItems = nullptr;
    s.passes.clear();
    s.stats = {};
}

void DrawApart(const View& view, std::vector<Sprite> sprites, const std::vector<System::Graphics::Text>& texts)
{
    State& s = S();
    s.stats = {};
    if (!s.glReady) return;
    std::vector<Sprite> background, plain, blended;
    for (Sprite& sprite : sprites) Route(std::move(sprite), background, plain, blended);
    DrawSprites(view, background, plain, blended);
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
    if (S().recording)
        S().depthClearPending = true;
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
