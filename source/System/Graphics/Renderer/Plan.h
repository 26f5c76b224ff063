#pragma once
// How the renderer draws one pass of sprites, worked out before anything is drawn, as Dear ImGui's
// draw data is: the instances the pass draws through and the list of calls, in order, each with its
// program, picture, mesh, instance range, vertex or box range, blend function and depth state.
// MakePlan makes it from plain values (the pass's sprites, the viewport and the renderer's switches);
// the drawing (Draw.h) binds and issues each call and decides nothing of its own. The rules of what
// may go first and what is hidden are Occlusion.h's, the rectangles of big pictures Pieces.h's.
//
// Nothing here touches GL, so a pass can be planned on any thread while the pictures it names live.
#include "System/Graphics/Renderer/Occlusion.h"
#include "System/Graphics/Renderer/Pieces.h"
#include "System/Graphics/Sprite.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace System::Graphics {
class Mesh;
class Texture;
} // namespace System::Graphics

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

// A range of one index space. The spaces are distinct types so that a range of one cannot be read
// as one of another.
template <class Space> struct Range {
    std::int32_t first = 0, count = 0;
    bool Empty() const { return count == 0; }
    std::int32_t End() const { return first + count; }
    bool operator==(const Range& o) const { return first == o.first && count == o.count; }
};
struct InstanceSpace {}; // PassPlan::instances
struct VertexSpace {};   // the vertices of PassPlan::rectangleVertices, four floats each
struct BoxSpace {};      // PassPlan::scissorBoxes
using InstanceRange = Range<InstanceSpace>;
using VertexRange = Range<VertexSpace>;
using BoxRange = Range<BoxSpace>;

// Where a sprite of the pass is drawn.
enum class Placing : std::uint8_t {
    InPlace,  // in its place in the pass; a pieced sprite: what is left of it there
    Ahead,    // whole, before everything but the background sprites, nearest first
    KeptBack, // whole, with the group kept back (PassPlan::keptBackAfter), nearest first
    Hidden,   // not at all: what went out of place covers every pixel of it
};

// A group of a pieced sprite's solid rectangles as far as they show: those drawn from the flat
// colours, and the rest from the picture itself, which go first (the flat ones may reach over them).
struct RectangleRuns {
    VertexRange flat, rest;
    bool Empty() const { return flat.Empty() && rest.Empty(); }
};

// How a big picture drawn in pieces goes out. Its solid rectangles are written without blending
// (where it replaces what lies under it), some ahead, some with the group kept back and the rest in
// its place; its other rectangles are the whole picture drawn again under a scissor box each, in
// its place.
struct PiecedPlan {
    // The picture's rectangles, shared with the planner's cache: the plan keeps them alive as long as
    // it stands, whatever the cache forgets meanwhile.
    std::shared_ptr<const Pieces> pieces;
    bool solidUnblended = false;  // false: every rectangle is drawn under a box, as the mixed ones
    bool fromFlatColours = false; // its solid flat rectangles come from the flat colours
    RectangleRuns ahead, keptBack, inPlace;
    BoxRange boxes; // the parts drawn under boxes
    // The whole picture as it was drawn before it was pieced (trimmed, its own sampling), for the
    // parts drawn under boxes.
    glm::mat4 wholeMvp{1.0f};
    glm::vec4 wholeUV{0.0f};
    bool wholeExact = false;
};

// Which entry of PassPlan::pieced a sprite is drawn as; none: it is drawn whole.
using PiecedIndex = std::optional<std::size_t>;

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
    PiecedIndex pieced;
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
    bool batchProgram = true;     // the instanced program is there; without it each sprite is a call of the sprite program
    bool batching = true;         // neighbours that draw alike share a call
    int boxesPerDraw = 1;         // scissor boxes one call may cut a picture by
    const System::Graphics::Mesh* quad = nullptr;      // the standard quad, which pictures are trimmed on
    const System::Graphics::Mesh* rectangle = nullptr; // the same quad, never trimmed
    // The blend function in force as the pass starts: what a blend mode that sets none keeps. Unknown
    // (after a pass the renderer does not control), a sprite drawn alone is not taken to replace
    // what lies under it.
    System::Graphics::BlendFunction blendBefore = System::Graphics::kUsualBlend;
    bool blendKnown = true;

    bool operator==(const PlanSettings& o) const;
};

// Per-instance data of the instanced program, laid out as its attributes 2 to 9; the sprite program
// takes the first three as its uniforms.
struct Instance {
    glm::mat4 mvp{1.0f};
    glm::vec4 uv{0.0f};
    glm::vec4 color{1.0f};
    glm::vec4 windowU{0.0f}, windowV{0.0f}; // texture coordinates from window coordinates (SpritePlan::windowU)
};

// What a call draws.
enum class CallShape : std::uint8_t {
    Sprite,     // the sprite program: the mesh once, its uniforms from instance `instances.first`
    Mesh,       // the instanced program: the mesh once for each instance of `instances`
    Rectangles, // the instanced program: `vertices` of the pass's rectangles, through instance `instances.first`
    Boxes,      // the instanced program: the mesh's `triangle` under each of `boxes`, through instance `instances.first`
};

// One call, with everything the drawing binds for it.
struct DrawCall {
    CallShape shape = CallShape::Mesh;
    const System::Graphics::Texture* texture = nullptr; // null: untextured
    // Sampled from the flat colours' picture of PassPlan::pieced[pieced] instead of `texture`.
    PiecedIndex flatColoursOf;
    const System::Graphics::Mesh* mesh = nullptr;
    InstanceRange instances;
    VertexRange vertices;
    BoxRange boxes;
    std::int8_t triangle = -1; // Boxes: which of the standard quad's two triangles (kQuadPositions)
    // Set before the call; none: the function in force stays (a blend mode that sets none).
    std::optional<System::Graphics::BlendFunction> blend;
    bool depthTest = true; // false: a background sprite, drawn without the depth test
    bool solid = false;    // written without blending or the alpha test
    bool exact = false;    // sampled nearest
    bool tinted = false;   // some instance's colour is not white
    bool windowUV = false; // texture coordinates from the window position
    bool flushAfter = false; // the rasteriser may start on what went before (the opaque parts that went ahead)
};

// The plan of one pass, sprite for sprite in the pass's order, and the calls that draw it.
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
    // Whether hidden parts were left out: asked for, and the background sprites lead the pass.
    bool hiddenPartsSkipped = false;

    std::vector<Instance> instances;
    std::vector<DrawCall> calls;
    // The blend function the pass leaves set, for what draws after it; none: the one in force before.
    std::optional<System::Graphics::BlendFunction> blendAfter;

    // Whether the plan holds for a pass drawn with these settings.
    bool MadeFor(const PlanSettings& now) const { return settings == now; }
};

// The planner's memory: its working vectors, kept from pass to pass, and the pieces of the pictures
// it has met. Owned by the renderer's context; one planner plans one pass at a time.
class Planner {
public:
    Planner();
    ~Planner();
    Planner(const Planner&) = delete;
    Planner& operator=(const Planner&) = delete;

    PieceCache& Cache() { return pieces_; }
    struct Work; // HiddenParts.h
    Work& Scratch() { return *work_; }

private:
    PieceCache pieces_;
    std::unique_ptr<Work> work_;
};

// Works out the plan of `items`, into `plan` (whose memory is kept).
//
// The background sprites must lead the pass, as the renderer's lists put them: the rules of what
// may go ahead take them as drawn before everything. A pass where one follows another sprite is
// planned with every sprite in its place (PassPlan::hiddenPartsSkipped false), which draws it
// correctly in any order.
void MakePlan(const std::vector<DrawItem>& items, const PlanSettings& settings, Planner& planner, PassPlan& plan);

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
