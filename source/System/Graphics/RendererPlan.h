#pragma once
// How the renderer draws one pass of sprites, worked out before anything is drawn: per sprite where
// it goes and how it is sampled, and for the big pictures drawn in pieces which of their rectangles
// go where and under which scissor boxes. MakePlan turns a pass's sprites into a plan from plain
// values (the pass, the viewport and the renderer's switches); the drawing (RendererDraw.h) carries
// it out and decides nothing of its own. The rules of what may go first and what is hidden are
// Occlusion.h's.
#include "System/Graphics/Occlusion.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/Texture.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace System::Graphics {
class Mesh;
}

namespace Renderer {

// One sprite of a pass as it was submitted, seen through the pass's camera.
struct DrawItem {
    glm::mat4 mvp{1.0f};
    glm::vec4 uv{0.0f, 0.0f, 1.0f, 1.0f};
    glm::vec4 color{1.0f};
    System::Graphics::Texture* texture = nullptr;
    System::Graphics::Mesh* mesh = nullptr;
    std::int32_t blendMode = 0;
    std::int32_t layer = 0;
    bool background = false;
    bool visible = true; // false: the alpha test cuts every fragment, so only its blend mode counts
};

// A big measured picture as its tiles' rectangles (Occlusion::SplitIntoRectangles), in texture
// coordinates (the quad's own space is these less 0.5), in the ranges that split gives them: the
// flat ones, the other solid ones, the mixed ones and the flat ones again, reaching over nothing.
// Made once per picture and kept while the picture lives.
struct Pieces {
    std::weak_ptr<const System::Graphics::TexelCoverage> coverage;
    std::vector<glm::vec4> rects;
    std::size_t flat = 0, solid = 0, mixed = 0;
    // The flat tiles' colours (TexelCoverage::flat) as a picture of one texel per tile, sampled
    // nearest: a flat rectangle drawn from it reads one texel a pixel from a picture that stays in
    // the cache, instead of four from a big one, and shows each pixel within a level of the linear
    // sample. Its texture coordinates are the picture's times `flatScale` (the last tiles may be cut
    // short). Uploaded by the drawing the first time it needs it.
    System::Graphics::Texture flatColours;
    glm::vec2 flatScale{1.0f};
};
// The pieces of a measured picture (one with a coverage).
const Pieces& PiecesOf(const System::Graphics::Texture& texture);
// Forgets every picture's pieces (their flat-colour pictures with them); GL must still be current.
void ForgetPieces();

// Where a sprite of the pass is drawn.
enum class Placing : std::uint8_t {
    InPlace,  // in its place in the pass; a pieced sprite: what is left of it there
    Ahead,    // whole, before everything but the background sprites, nearest first
    KeptBack, // whole, with the group kept back (PassPlan::keptBackAfter), nearest first
    Hidden,   // not at all: what went out of place covers every pixel of it
};

// A range of vertices (first, count) of PassPlan::rectangleVertices, or of scissor boxes.
using Run = std::pair<std::int32_t, std::int32_t>;

// A group of a pieced sprite's solid rectangles as far as they show: those drawn from the flat
// colours, and the rest from the picture itself, which go first (the flat ones may reach over them).
struct RectangleRuns {
    Run flat{0, 0}, rest{0, 0};
    bool Empty() const { return flat.second == 0 && rest.second == 0; }
};

// How a big picture drawn in pieces goes out. Its solid rectangles are written without blending
// (where it replaces what lies under it), some ahead, some with the group kept back and the rest in
// its place; its other rectangles are the whole picture drawn again under a scissor box each, in
// its place.
struct PiecedPlan {
    const Pieces* pieces = nullptr;
    bool solidUnblended = false; // false: every rectangle is drawn under a box, as the mixed ones
    bool fromFlatColours = false; // its solid flat rectangles come from the flat colours
    RectangleRuns ahead, keptBack, inPlace;
    Run boxes{0, 0}; // PassPlan::scissorBoxes of the parts drawn under boxes
    // The whole picture as it was drawn before it was pieced (trimmed, its own sampling), for the
    // parts drawn under boxes.
    glm::mat4 wholeMvp{1.0f};
    glm::vec4 wholeUV{0.0f};
    bool wholeExact = false;
};

// How one sprite of the pass is drawn.
struct SpritePlan {
    Placing placing = Placing::InPlace;
    // As drawn: a picture whose texels fail the alpha test over much of it is trimmed to the part
    // of its quad that can show (the same texture coordinates at the same screen points).
    glm::mat4 mvp{1.0f};
    glm::vec4 uv{0.0f};
    bool exact = false; // each texel lands on one pixel's centre: sampled nearest, the same pixels
    // A pieced picture takes its texture coordinates from the pixel's window position through this
    // mapping, not from its triangles: whatever rectangles it is drawn as, a pixel samples the same
    // point.
    bool windowUV = false;
    glm::vec4 windowU{0.0f}, windowV{0.0f};
    std::int32_t pieced = -1; // its entry in PassPlan::pieced; -1: drawn whole
};

// Drawn out of place: a whole sprite, or the pieced sprite's rectangles of the group.
struct OutOfPlace {
    float depth = 0.0f;
    std::size_t sprite = 0;
    bool rectangles = false;
};

// What MakePlan needs to know besides the pass.
struct PlanSettings {
    glm::ivec4 viewport{0, 0, 1280, 720};
    bool skipHidden = false; // hidden parts left out (the renderer's usual state, batched)
    bool alphaTest = true;
    bool blend = true;
    bool nearestSampling = false; // texel-exact pictures can be sampled nearest
    const System::Graphics::Mesh* quad = nullptr;      // the standard quad, which pictures are trimmed on
    const System::Graphics::Mesh* rectangle = nullptr; // the same quad, never trimmed
    // The blend function in force as the pass starts: what a blend mode that sets none keeps.
    System::Graphics::BlendFunction blendBefore{System::Graphics::BlendFactor::SrcAlpha, System::Graphics::BlendFactor::OneMinusSrcAlpha};
};

// The plan of one pass, sprite for sprite in the pass's order.
struct PassPlan {
    PlanSettings settings;
    std::vector<SpritePlan> sprites;
    std::vector<PiecedPlan> pieced;
    // What goes ahead, and what the sprites drawn before it keep back: drawn as one group straight
    // after sprite `keptBackAfter`; each nearest first.
    std::vector<OutOfPlace> ahead, keptBack;
    std::size_t keptBackAfter = 0;
    // The pieced sprites' solid rectangles, cut to what may show: position and texture coordinate
    // per vertex (x, y, u, v in the quad's own space), six vertices each.
    std::vector<float> rectangleVertices;
    std::vector<System::Graphics::Occlusion::PixelBox> scissorBoxes;

    // Whether the plan holds for a pass drawn with these settings.
    bool MadeFor(const PlanSettings& now) const;
};

// Works out the plan of `items`, into `plan` (whose memory is kept).
void MakePlan(const std::vector<DrawItem>& items, const PlanSettings& settings, PassPlan& plan);

// The blend function in force after drawing with `mode`.
System::Graphics::BlendFunction Resolve(std::int32_t mode, const System::Graphics::BlendFunction& previous);
// A picture at full alpha drawn with the usual blend function replaces what lies under it wherever
// its texels are fully opaque.
bool ReplacesWhereOpaque(const DrawItem& item, const System::Graphics::BlendFunction& blend, bool blendOn);
// A fully opaque picture so drawn passes the alpha test everywhere too: with blending and the alpha
// test off the pixels are the same, the rasteriser skips the blend, and the depth test can throw
// away hidden fragments before they are shaded.
bool Solid(const DrawItem& item, const System::Graphics::BlendFunction& blend, bool blendOn);

} // namespace Renderer
