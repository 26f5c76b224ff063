#include "System/Graphics/RendererPlan.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <unordered_map>

using System::Graphics::BlendFactor;
using System::Graphics::BlendFunction;
using System::Graphics::TexelCoverage;
using System::Graphics::Texture;
namespace Occlusion = System::Graphics::Occlusion;
using Occlusion::PixelBox;

namespace Renderer {

namespace {

// The rectangles of a pieced picture span at most this many tiles a side. Smaller ones fit closer
// round what shows and what a sprite in the way keeps back, but each costs the rasteriser a set-up
// and its partly covered blocks; 32 tiles of 16 texels did best on the pack's backdrops.
constexpr int kMaxRectangleTiles = 32;

std::unordered_map<const TexelCoverage*, Pieces>& PieceCache()
{
    static std::unordered_map<const TexelCoverage*, Pieces> cache;
    return cache;
}

// The quad's own space, corner to corner.
const glm::vec4 kUnitQuad(-0.5f, -0.5f, 0.5f, 0.5f);

// Rectangle `r` of a pieced picture in the quad's own space.
glm::vec4 RectangleIn(const Pieces& pieces, std::size_t r) { return pieces.rects[r] - glm::vec4(0.5f); }

// A whole picture on the unit quad whose texels fail the alpha test over much of it (the backdrop
// layers: a skyline along the bottom of a screen-sized picture) is drawn as the part of the quad
// that can show: the same texture coordinates at the same screen points, so the same pixels,
// without the rasteriser shading the fragments the alpha test throws away.
void TrimToOpaque(const Texture& texture, glm::mat4& mvp, glm::vec4& uv)
{
    const glm::vec4 box = texture.opaqueUV;
    if ((box.z - box.x) * (box.w - box.y) > 0.9f || uv != glm::vec4(0.0f, 0.0f, 1.0f, 1.0f)) return;
    // The quad's corners run from -0.5 to 0.5 with texture coordinates from 0 to 1.
    mvp = glm::scale(glm::translate(mvp, glm::vec3((box.x + box.z) * 0.5f - 0.5f, (box.y + box.w) * 0.5f - 0.5f, 0.0f)),
                     glm::vec3(box.z - box.x, box.w - box.y, 1.0f));
    uv = {box.x, box.y, box.z - box.x, box.w - box.y};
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
bool Exact(const Texture* texture, const glm::mat4& m, const glm::vec4& uv, const glm::ivec4& viewport)
{
    if (!texture || m[0][1] != 0.0f || m[1][0] != 0.0f || m[0][3] != 0.0f || m[1][3] != 0.0f || m[3][3] != 1.0f) return false;
    if (uv.x < 0.0f || uv.y < 0.0f || uv.x + uv.z > 1.0f || uv.y + uv.w > 1.0f || uv.z < 0.0f || uv.w < 0.0f) return false;
    const float w = static_cast<float>(texture->width), h = static_cast<float>(texture->height);
    const float pixelsX = 0.5f * static_cast<float>(viewport.z), pixelsY = 0.5f * static_cast<float>(viewport.w);
    // Window coordinates of the quad's corner at -0.5 and the span to the one at 0.5.
    const float x0 = static_cast<float>(viewport.x) + (m[3][0] - 0.5f * m[0][0] + 1.0f) * pixelsX;
    const float y0 = static_cast<float>(viewport.y) + (m[3][1] - 0.5f * m[1][1] + 1.0f) * pixelsY;
    return TexelPerPixel(x0, m[0][0] * pixelsX, uv.x * w, uv.z * w) && TexelPerPixel(y0, m[1][1] * pixelsY, uv.y * h, uv.w * h);
}

// A picture measured in tiles, whole on the quad and unturned: drawn as the rectangles of its tiles
// that show. Unturned, the rectangles' edges fall on the same pixels whichever rectangles share them.
bool Pieced(const DrawItem& item, const PlanSettings& settings)
{
    return item.texture && item.texture->coverage && item.mesh == settings.quad && item.uv == glm::vec4(0.0f, 0.0f, 1.0f, 1.0f) &&
           item.mvp[0][1] == 0.0f && item.mvp[1][0] == 0.0f && Occlusion::Flat(item.mvp);
}

// The affine map from window coordinates to texture coordinates of a flat sprite on the quad
// (corner -0.5 to 0.5, texture coordinates 0 to 1 across it, then through "UVcoords"); false when
// it has none (not flat, or squashed to a line).
bool MapWindowToTexture(const glm::mat4& m, const glm::vec4& uv, const glm::ivec4& viewport, glm::vec4& toU, glm::vec4& toV)
{
    if (!Occlusion::Flat(m)) return false;
    // window = J p + k for a point p of the quad.
    const double a = 0.5 * viewport.z, b = 0.5 * viewport.w;
    const double j00 = a * m[0][0], j01 = a * m[1][0], j10 = b * m[0][1], j11 = b * m[1][1];
    const double k0 = viewport.x + a * (m[3][0] + 1.0), k1 = viewport.y + b * (m[3][1] + 1.0);
    const double det = j00 * j11 - j01 * j10;
    if (!std::isfinite(det) || std::abs(det) < 1e-12) return false;
    // p = J^-1 (window - k); texture coordinate = uv.xy + (p + 0.5) * uv.zw.
    const double i00 = j11 / det, i01 = -j01 / det, i10 = -j10 / det, i11 = j00 / det;
    toU = glm::vec4(static_cast<float>(uv.z * i00), static_cast<float>(uv.z * i01),
                    static_cast<float>(uv.x + uv.z * (0.5 - i00 * k0 - i01 * k1)), 0.0f);
    toV = glm::vec4(static_cast<float>(uv.w * i10), static_cast<float>(uv.w * i11),
                    static_cast<float>(uv.y + uv.w * (0.5 - i10 * k0 - i11 * k1)), 0.0f);
    return true;
}

// The rectangles of a pieced sprite's pieces (Occlusion::Rectangles) that its plan draws, as ranges.
struct InUse {
    std::pair<std::size_t, std::size_t> other, flat, mixed; // the other solid ones, the flat ones, the mixed ones
};
// The flat ones that reach over the others where they come from their colours, drawn as solid parts
// that the depth test keeps; else those that reach over nothing: from the picture they would only
// draw the others' pixels again, and under boxes, without the depth test, blend them twice.
InUse RectanglesInUse(const PiecedPlan& pieced)
{
    const Pieces& p = *pieced.pieces;
    const auto flat = pieced.fromFlatColours ? std::make_pair(std::size_t{0}, p.flat) : std::make_pair(p.mixed, p.rects.size());
    return {{p.flat, p.solid}, flat, {p.solid, p.mixed}};
}

// Whether the sprite is drawn as the unit quad, so that its pixels are those of its box.
bool QuadShaped(const DrawItem& item, const PlanSettings& settings)
{
    return item.mesh == settings.quad || (settings.rectangle && item.mesh == settings.rectangle);
}

// A sprite whose pixels may be hidden or may hide others: it writes depth at one depth.
bool Layered(const DrawItem& item, const Occlusion::Drawn& drawn) { return item.mesh && drawn.draws && drawn.flat; }

// The pixels rectangle `rect` of the quad owns (Occlusion::PixelsOf): neighbouring rectangles share
// out the pixels between them. Along the picture's own border the quad's edges decide.
PixelBox PixelsOfRectangle(const glm::mat4& mvp, glm::vec4 rect, const glm::ivec4& viewport)
{
    if (rect.x <= -0.5f) rect.x = -1.0f;
    if (rect.y <= -0.5f) rect.y = -1.0f;
    if (rect.z >= 0.5f) rect.z = 1.0f;
    if (rect.w >= 0.5f) rect.w = 1.0f;
    return Occlusion::PixelsOf(mvp, rect, viewport);
}

// Rectangle `rect` of the quad's own space, which may cover the pixels `reach` (Occlusion::BoxOf),
// as drawn over the pixels `box` (of those it owns): its sides go to the borders between pixels,
// where no pixel centre lies, so that it covers exactly `box`. Only a side on the picture's own
// border that `box` does not move in keeps the quad's edge, so that the picture ends where it ended
// drawn whole: `reach` takes in a pixel whose centre lies on the edge or a sliver outside it, and a
// side moved to that pixel's far border would draw a line of pixels the whole picture leaves to
// what lies behind it.
glm::vec4 GeometryOf(const glm::mat4& mvp, const glm::vec4& rect, const PixelBox& reach, const PixelBox& box, const glm::ivec4& viewport)
{
    // Along one axis a point q of the quad lands at window coordinate origin + (scale q + offset + 1) size / 2.
    const auto axis = [](float scale, float offset, int origin, int size, float low, float high, int reachFirst, int reachLast, int first,
                         int last, float& outLow, float& outHigh) {
        const auto quad = [&](int window) {
            return static_cast<float>(((window - origin) / (0.5 * size) - 1.0 - offset) / scale);
        };
        const auto border = [](float q) { return q <= -0.5f || q >= 0.5f; };
        // The side towards lower window coordinates, and the other.
        float lowSide = scale > 0.0f ? low : high, highSide = scale > 0.0f ? high : low;
        if (!(border(lowSide) && first <= reachFirst)) lowSide = quad(first);
        if (!(border(highSide) && last >= reachLast)) highSide = quad(last + 1);
        outLow = std::min(lowSide, highSide);
        outHigh = std::max(lowSide, highSide);
    };
    glm::vec4 out;
    axis(mvp[0][0], mvp[3][0], viewport.x, viewport.z, rect.x, rect.z, reach.x0, reach.x1, box.x0, box.x1, out.x, out.z);
    axis(mvp[1][1], mvp[3][1], viewport.y, viewport.w, rect.y, rect.w, reach.y0, reach.y1, box.y0, box.y1, out.y, out.w);
    return out;
}

// Whether a pieced sprite's flat rectangles are drawn from their colours: not where each texel lands
// on a pixel's centre (its own picture sampled nearest then shows the very texels, as cheaply), nor
// under a tint outside 0 to 1 (it would stretch the level by which a flat colour may be off).
bool FromFlatColours(const DrawItem& item, const SpritePlan& sprite, const Pieces& pieces)
{
    const glm::vec4& c = item.color;
    return pieces.flat > 0 && !sprite.exact && c.r >= 0.0f && c.r <= 1.0f && c.g >= 0.0f && c.g <= 1.0f && c.b >= 0.0f && c.b <= 1.0f;
}

// Works out which opaque parts of a pass's sprites go out of place (Occlusion.h), nearest first,
// what they hide, and what shows of the pieced sprites' rectangles. Keeps its working memory from
// one pass to the next.
class HiddenPartsPlanner {
public:
    void Plan(const std::vector<DrawItem>& items, PassPlan& plan);

private:
    // A rectangle of a pieced sprite while the pass is planned.
    struct Rectangle {
        PixelBox box;   // the pixels it may cover
        PixelBox inner; // those it surely covers, worked out where it is drawn out of place
        PixelBox open;  // those that may show
        // A solid one drawn as rectangles of its own: the bands of what may show (bands_), if known.
        std::uint32_t firstBand = 0, bands = 0;
        Placing placing = Placing::InPlace;
    };
    // A sprite while the pass is planned: its first entry among `parts_` and `rectangles_`, and for a
    // whole quad drawn out of place what it surely covers.
    struct Sprite {
        std::size_t firstRectangle = 0;
        PixelBox inner;
        bool hidden = false; // left out, wherever it would have been drawn
    };
    // Where a shape stands in the order of drawing, when a group is kept back: the parts drawn
    // ahead, what comes before the group in its place, the group, and what comes after it.
    enum Stage : std::uint8_t { AHEAD, BEFORE_GROUP, GROUP, AFTER_GROUP };
    // Stands for a whole sprite where a rectangle's number is asked for.
    static constexpr std::size_t kWhole = ~std::size_t{0};

    void Describe(const std::vector<DrawItem>& items, PassPlan& plan);
    void Place(const std::vector<DrawItem>& items, PassPlan& plan);
    void FindHidden(const std::vector<DrawItem>& items, PassPlan& plan, bool groupKeptBack);
    void Look(const std::vector<DrawItem>& items, PassPlan& plan, bool groupKeptBack, std::initializer_list<Stage> covering,
              std::initializer_list<Stage> seen);
    void Gather(const std::vector<DrawItem>& items, PassPlan& plan);
    void StreamPieces(std::size_t i, const DrawItem& item, PassPlan& plan);
    Stage StageOf(std::size_t i, Placing placing, const PassPlan& plan, bool groupKeptBack) const;

    std::vector<Occlusion::Drawn> drawn_; // per sprite
    std::vector<Sprite> sprites_;         // per sprite
    std::vector<Occlusion::Part> parts_;  // the opaque parts that could go out of place, sprite by sprite
    std::vector<std::size_t> partRectangle_; // per part, its pieced sprite's rectangle
    std::vector<Rectangle> rectangles_;   // the pieced sprites' rectangles, sprite by sprite
    std::vector<Occlusion::Layered> shapes_;
    std::vector<std::pair<std::size_t, std::size_t>> shapeOf_; // sprite and rectangle (or kWhole) of each shape
    std::vector<std::uint8_t> shapeSeen_;                      // whether the look decides what shows of it
    Occlusion::OpenBands found_;                               // what a look found of the banded shapes
    std::vector<PixelBox> bands_;                              // the solid rectangles' bands, kept for the pass
};

void HiddenPartsPlanner::Plan(const std::vector<DrawItem>& items, PassPlan& plan)
{
    Describe(items, plan);
    Place(items, plan);
    Gather(items, plan);
}

// Each sprite as the rules see it, and the opaque parts that could go out of place: a whole quad
// that replaces what lies under it, or the solid rectangles of a pieced picture that does.
void HiddenPartsPlanner::Describe(const std::vector<DrawItem>& items, PassPlan& plan)
{
    const PlanSettings& settings = plan.settings;
    drawn_.clear();
    sprites_.assign(items.size(), Sprite{});
    parts_.clear();
    partRectangle_.clear();
    rectangles_.clear();
    BlendFunction blend = settings.blendBefore;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        SpritePlan& sprite = plan.sprites[i];
        Occlusion::Drawn d;
        if (item.mesh) {
            blend = Resolve(item.blendMode, blend);
            const bool quadShaped = QuadShaped(item, settings);
            d.draws = item.visible && !item.background;
            d.flat = Occlusion::Flat(sprite.mvp);
            d.depth = sprite.mvp[3][2];
            d.box = quadShaped ? Occlusion::BoxOf(sprite.mvp, kUnitQuad, settings.viewport) : Occlusion::WholeViewport(settings.viewport);
            d.solid = d.draws && Solid(item, blend, settings.blend);
            if (sprite.windowUV) {
                sprite.pieced = static_cast<std::int32_t>(plan.pieced.size());
                PiecedPlan& pieced = plan.pieced.emplace_back();
                pieced.pieces = &PiecesOf(*item.texture);
                pieced.solidUnblended = d.draws && d.flat && ReplacesWhereOpaque(item, blend, settings.blend);
                pieced.fromFlatColours = pieced.solidUnblended && FromFlatColours(item, sprite, *pieced.pieces);
                sprites_[i].firstRectangle = rectangles_.size();
                rectangles_.resize(rectangles_.size() + pieced.pieces->rects.size());
                const InUse use = RectanglesInUse(pieced);
                for (const auto& [from, to] : {use.other, use.flat, use.mixed})
                    for (std::size_t r = from; r < to; ++r)
                        rectangles_[sprites_[i].firstRectangle + r].box =
                            Occlusion::BoxOf(sprite.mvp, RectangleIn(*pieced.pieces, r), settings.viewport);
            }
            if (d.draws && d.flat) {
                if (sprite.pieced >= 0 && plan.pieced[static_cast<std::size_t>(sprite.pieced)].solidUnblended) {
                    const InUse use = RectanglesInUse(plan.pieced[static_cast<std::size_t>(sprite.pieced)]);
                    for (const auto& [from, to] : {use.other, use.flat})
                        for (std::size_t r = from; r < to; ++r) {
                            parts_.push_back({i, rectangles_[sprites_[i].firstRectangle + r].box});
                            partRectangle_.push_back(r);
                        }
                } else if (sprite.pieced < 0 && d.solid && quadShaped) {
                    parts_.push_back({i, d.box});
                    partRectangle_.push_back(kWhole);
                }
            }
        }
        drawn_.push_back(d);
    }
}

// Where each part goes. The parts kept back by sprites drawn before them (a beam, a rocket's glow
// over the backdrop) go as one group straight after the last of those sprites, nearest first, each
// one that comes after it in the pass: drawn in their own places, back to front, they would cover
// each other.
void HiddenPartsPlanner::Place(const std::vector<DrawItem>& items, PassPlan& plan)
{
    const std::vector<std::size_t> earliest = Occlusion::PlanEarliest(drawn_, parts_);
    const auto keptBy = [](std::size_t e) { return e != Occlusion::kAhead && e != Occlusion::kInPlace; };
    bool groupKeptBack = false;
    plan.keptBackAfter = 0;
    for (const std::size_t e : earliest)
        if (keptBy(e)) {
            plan.keptBackAfter = groupKeptBack ? std::max(plan.keptBackAfter, e) : e;
            groupKeptBack = true;
        }
    for (std::size_t p = 0; p < parts_.size(); ++p) {
        const std::size_t i = parts_[p].item;
        Placing placing = Placing::InPlace;
        if (earliest[p] == Occlusion::kAhead)
            placing = Placing::Ahead;
        else if (keptBy(earliest[p]) && i > plan.keptBackAfter)
            placing = Placing::KeptBack;
        if (plan.sprites[i].pieced >= 0)
            rectangles_[sprites_[i].firstRectangle + partRectangle_[p]].placing = placing;
        else
            plan.sprites[i].placing = placing;
    }
    FindHidden(items, plan, groupKeptBack);
}

HiddenPartsPlanner::Stage HiddenPartsPlanner::StageOf(std::size_t i, Placing placing, const PassPlan& plan, bool groupKeptBack) const
{
    if (placing == Placing::Ahead) return AHEAD;
    if (placing == Placing::KeptBack) return GROUP;
    return groupKeptBack && i > plan.keptBackAfter ? AFTER_GROUP : BEFORE_GROUP;
}

// What the parts drawn out of place hide (Occlusion::FindOpen): sprites every pixel of which such a
// part drawn before them covers at their depth or nearer are left out, and the pieced sprites'
// rectangles keep the box of their pixels that may show. The rasteriser would walk and depth-test
// every fragment of them to draw nothing there. What is drawn before the group kept back can be
// hidden only by the parts that went ahead; the group and what follows it, by those and by the
// group, nearest first.
void HiddenPartsPlanner::FindHidden(const std::vector<DrawItem>& items, PassPlan& plan, bool groupKeptBack)
{
    const glm::ivec4& viewport = plan.settings.viewport;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!Layered(items[i], drawn_[i])) continue;
        const SpritePlan& sprite = plan.sprites[i];
        if (sprite.pieced >= 0) {
            const Pieces& pieces = *plan.pieced[static_cast<std::size_t>(sprite.pieced)].pieces;
            for (std::size_t r = 0; r < pieces.rects.size(); ++r) {
                Rectangle& rectangle = rectangles_[sprites_[i].firstRectangle + r];
                if (rectangle.placing != Placing::InPlace) rectangle.inner = Occlusion::InnerBoxOf(sprite.mvp, RectangleIn(pieces, r), viewport);
            }
        } else if (QuadShaped(items[i], plan.settings) && sprite.placing != Placing::InPlace) {
            sprites_[i].inner = Occlusion::InnerBoxOf(sprite.mvp, kUnitQuad, viewport);
        }
    }
    // Rectangles nothing is known to hide show whole.
    for (Rectangle& rectangle : rectangles_) {
        rectangle.open = Occlusion::WholeViewport(viewport);
        rectangle.bands = 0;
    }
    bands_.clear();
    if (groupKeptBack) {
        Look(items, plan, true, {AHEAD}, {AHEAD, BEFORE_GROUP});
        Look(items, plan, true, {AHEAD, GROUP}, {GROUP, AFTER_GROUP});
    } else {
        Look(items, plan, false, {AHEAD}, {AHEAD, BEFORE_GROUP});
    }
    for (std::size_t i = 0; i < items.size(); ++i)
        if (sprites_[i].hidden) plan.sprites[i].placing = Placing::Hidden;
}

// One look: the shapes of the stages `covering` hide what lies behind them, and what shows of the
// shapes of the stages `seen` is written into the plan.
void HiddenPartsPlanner::Look(const std::vector<DrawItem>& items, PassPlan& plan, bool groupKeptBack, std::initializer_list<Stage> covering,
                              std::initializer_list<Stage> seen)
{
    const auto among = [](std::initializer_list<Stage> stages, Stage stage) {
        return std::find(stages.begin(), stages.end(), stage) != stages.end();
    };
    shapes_.clear();
    shapeOf_.clear();
    shapeSeen_.clear();
    const auto add = [&](std::size_t i, std::size_t rectangle, const PixelBox& box, const PixelBox& inner, Placing placing, bool drawnAlone) {
        const Stage stage = StageOf(i, placing, plan, groupKeptBack);
        const bool covers = among(covering, stage), isSeen = among(seen, stage);
        if (!covers && !isSeen) return;
        shapes_.push_back({box, covers ? inner : PixelBox{}, drawn_[i].depth, covers, isSeen && drawnAlone});
        shapeOf_.emplace_back(i, rectangle);
        shapeSeen_.push_back(isSeen);
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!Layered(items[i], drawn_[i])) continue;
        const SpritePlan& sprite = plan.sprites[i];
        if (sprite.pieced >= 0) {
            const PiecedPlan& pieced = plan.pieced[static_cast<std::size_t>(sprite.pieced)];
            // The solid rectangles are drawn as rectangles of their own, so they can go as bands; the
            // mixed ones are the whole picture under a box, which bands would multiply.
            const auto look = [&](std::size_t from, std::size_t to, bool drawnAlone) {
                for (std::size_t r = from; r < to; ++r) {
                    const Rectangle& rectangle = rectangles_[sprites_[i].firstRectangle + r];
                    add(i, r, rectangle.box, rectangle.inner, rectangle.placing, drawnAlone);
                }
            };
            // As they are drawn: the flat ones after the others they may reach over.
            const InUse use = RectanglesInUse(pieced);
            look(use.other.first, use.other.second, pieced.solidUnblended);
            look(use.flat.first, use.flat.second, pieced.solidUnblended);
            look(use.mixed.first, use.mixed.second, false);
        } else if (QuadShaped(items[i], plan.settings)) {
            add(i, kWhole, drawn_[i].box, sprites_[i].inner, sprite.placing, false); // a whole quad's box is the one the rules took
        }
    }
    const std::vector<PixelBox> open = Occlusion::FindOpen(shapes_, plan.settings.viewport, &found_);
    for (std::size_t k = 0; k < open.size(); ++k) {
        if (!shapeSeen_[k]) continue;
        const auto [i, rectangle] = shapeOf_[k];
        if (rectangle == kWhole) {
            sprites_[i].hidden = open[k].Empty();
        } else {
            Rectangle& r = rectangles_[sprites_[i].firstRectangle + rectangle];
            r.open = open[k];
            const auto [first, count] = found_.of[k];
            r.firstBand = static_cast<std::uint32_t>(bands_.size());
            r.bands = count;
            bands_.insert(bands_.end(), found_.boxes.begin() + first, found_.boxes.begin() + first + count);
        }
    }
}

// The groups drawn out of place, nearest first, and what shows of each pieced sprite.
void HiddenPartsPlanner::Gather(const std::vector<DrawItem>& items, PassPlan& plan)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SpritePlan& sprite = plan.sprites[i];
        if (sprite.placing == Placing::Ahead) plan.ahead.push_back({drawn_[i].depth, i, false});
        if (sprite.placing == Placing::KeptBack) plan.keptBack.push_back({drawn_[i].depth, i, false});
        if (sprite.pieced < 0) continue;
        StreamPieces(i, items[i], plan);
        const PiecedPlan& pieced = plan.pieced[static_cast<std::size_t>(sprite.pieced)];
        if (!pieced.ahead.Empty()) plan.ahead.push_back({drawn_[i].depth, i, true});
        if (!pieced.keptBack.Empty()) plan.keptBack.push_back({drawn_[i].depth, i, true});
    }
    // Nearest first; equals overlap nowhere (the rules keep the second of two back), so their order
    // does not matter.
    const auto nearestFirst = [](const OutOfPlace& a, const OutOfPlace& b) { return a.depth < b.depth; };
    std::stable_sort(plan.ahead.begin(), plan.ahead.end(), nearestFirst);
    std::stable_sort(plan.keptBack.begin(), plan.keptBack.end(), nearestFirst);
}

// Adds what shows of the pieced sprite's rectangles to the plan: its solid rectangles to the vertex
// stream, those that go ahead, those kept back and those drawn in its place, each over the pixels it
// owns that may show; the pixel boxes of the rest to the scissor boxes.
void HiddenPartsPlanner::StreamPieces(std::size_t i, const DrawItem& item, PassPlan& plan)
{
    const SpritePlan& sprite = plan.sprites[i];
    PiecedPlan& pieced = plan.pieced[static_cast<std::size_t>(sprite.pieced)];
    const Pieces& pieces = *pieced.pieces;
    const glm::ivec4& viewport = plan.settings.viewport;
    const Rectangle* rectangles = rectangles_.data() + sprites_[i].firstRectangle;
    const auto shows = [&](std::size_t r, Placing placing, PixelBox& own, PixelBox& box) {
        const PixelBox& open = rectangles[r].open;
        if (rectangles[r].placing != placing || open.Empty()) return false;
        own = PixelsOfRectangle(sprite.mvp, RectangleIn(pieces, r), viewport);
        box = {std::max(own.x0, open.x0), std::max(own.y0, open.y0), std::min(own.x1, open.x1), std::min(own.y1, open.y1)};
        return !box.Empty();
    };
    std::vector<float>& vertices = plan.rectangleVertices;
    const auto geometry = [&](std::size_t from, std::size_t to, Placing placing) {
        const auto first = static_cast<std::int32_t>(vertices.size() / 4);
        PixelBox own, box;
        const auto emit = [&](std::size_t r, const PixelBox& over) {
            const glm::vec4 q = GeometryOf(sprite.mvp, RectangleIn(pieces, r), rectangles[r].box, over, viewport);
            // As the quad: texture coordinate = position + 0.5, the same two triangles.
            for (const glm::vec2 p : {glm::vec2(q.x, q.w), glm::vec2(q.z, q.y), glm::vec2(q.x, q.y), glm::vec2(q.x, q.w), glm::vec2(q.z, q.w),
                                      glm::vec2(q.z, q.y)})
                vertices.insert(vertices.end(), {p.x, p.y, p.x + 0.5f, p.y + 0.5f});
        };
        for (std::size_t r = from; r < to; ++r) {
            if (!shows(r, placing, own, box)) continue;
            if (rectangles[r].bands == 0) {
                emit(r, box);
                continue;
            }
            for (std::uint32_t b = 0; b < rectangles[r].bands; ++b) {
                const PixelBox& band = bands_[rectangles[r].firstBand + b];
                const PixelBox over{std::max(box.x0, band.x0), std::max(box.y0, band.y0), std::min(box.x1, band.x1), std::min(box.y1, band.y1)};
                if (!over.Empty()) emit(r, over);
            }
        }
        return Run{first, static_cast<std::int32_t>(vertices.size() / 4) - first};
    };
    const auto boxes = [&](std::size_t from, std::size_t to) {
        const auto first = static_cast<std::int32_t>(plan.scissorBoxes.size());
        PixelBox own, box;
        for (std::size_t r = from; r < to; ++r)
            if (shows(r, Placing::InPlace, own, box)) plan.scissorBoxes.push_back(box);
        return Run{first, static_cast<std::int32_t>(plan.scissorBoxes.size()) - first};
    };
    // Ranges streamed one after the other make one run.
    const auto joined = [](Run a, Run b) { return Run{a.first, a.second + b.second}; };
    const InUse use = RectanglesInUse(pieced);
    if (!pieced.solidUnblended) {
        pieced.boxes = boxes(use.other.first, use.other.second);
        pieced.boxes = joined(pieced.boxes, boxes(use.flat.first, use.flat.second));
        pieced.boxes = joined(pieced.boxes, boxes(use.mixed.first, use.mixed.second));
        return;
    }
    // The flat rectangles go after the others they may reach over, from their colours, or else
    // from the picture in the same run.
    const auto runs = [&](Placing placing) {
        RectangleRuns out;
        out.rest = geometry(use.other.first, use.other.second, placing);
        const Run flat = geometry(use.flat.first, use.flat.second, placing);
        if (pieced.fromFlatColours)
            out.flat = flat;
        else
            out.rest = joined(out.rest, flat);
        return out;
    };
    pieced.ahead = runs(Placing::Ahead);
    pieced.keptBack = runs(Placing::KeptBack);
    pieced.inPlace = runs(Placing::InPlace);
    pieced.boxes = boxes(use.mixed.first, use.mixed.second);
}

// Measured pictures are trimmed to what can show, as the others were; a pieced one keeps its own
// placing for its rectangles and is drawn so trimmed where its mixed parts show.
void TrimMeasured(const std::vector<DrawItem>& items, PassPlan& plan)
{
    const PlanSettings& settings = plan.settings;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        if (!item.texture || !item.texture->coverage || item.mesh != settings.quad) continue;
        SpritePlan& sprite = plan.sprites[i];
        if (sprite.pieced < 0) {
            TrimToOpaque(*item.texture, sprite.mvp, sprite.uv);
            sprite.exact = settings.nearestSampling && Exact(item.texture, sprite.mvp, sprite.uv, settings.viewport);
            continue;
        }
        PiecedPlan& pieced = plan.pieced[static_cast<std::size_t>(sprite.pieced)];
        pieced.wholeMvp = sprite.mvp;
        pieced.wholeUV = sprite.uv;
        TrimToOpaque(*item.texture, pieced.wholeMvp, pieced.wholeUV);
        pieced.wholeExact = settings.nearestSampling && Exact(item.texture, pieced.wholeMvp, pieced.wholeUV, settings.viewport);
    }
}

} // namespace

const Pieces& PiecesOf(const Texture& texture)
{
    auto& cache = PieceCache();
    const TexelCoverage* key = texture.coverage.get();
    if (auto it = cache.find(key); it != cache.end() && !it->second.coverage.expired()) return it->second;
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->second.coverage.expired())
            it = cache.erase(it);
        else
            ++it;
    }
    Pieces& pieces = cache[key];
    pieces.coverage = texture.coverage;
    const TexelCoverage& coverage = *texture.coverage;
    Occlusion::Rectangles split = Occlusion::SplitIntoRectangles(coverage, kMaxRectangleTiles);
    pieces.rects = std::move(split.rects);
    pieces.flat = split.flat;
    pieces.solid = split.solid;
    pieces.mixed = split.mixed;
    if (pieces.flat > 0)
        pieces.flatScale = {static_cast<float>(coverage.width) / static_cast<float>(coverage.tile * coverage.columns),
                            static_cast<float>(coverage.height) / static_cast<float>(coverage.tile * coverage.rows)};
    return pieces;
}

void ForgetPieces() { PieceCache().clear(); }

BlendFunction Resolve(std::int32_t mode, const BlendFunction& previous)
{
    auto f = System::Graphics::BlendFunctionOf(mode);
    return f ? *f : previous;
}

bool ReplacesWhereOpaque(const DrawItem& item, const BlendFunction& blend, bool blendOn)
{
    return blendOn && item.texture && item.color.a == 1.0f && blend == BlendFunction{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};
}

bool Solid(const DrawItem& item, const BlendFunction& blend, bool blendOn)
{
    return ReplacesWhereOpaque(item, blend, blendOn) && item.texture->opaque;
}

bool PassPlan::MadeFor(const PlanSettings& now) const
{
    const PlanSettings& s = settings;
    return s.viewport == now.viewport && s.skipHidden == now.skipHidden && s.alphaTest == now.alphaTest && s.blend == now.blend &&
           s.nearestSampling == now.nearestSampling && s.quad == now.quad && s.rectangle == now.rectangle && s.blendBefore == now.blendBefore;
}

void MakePlan(const std::vector<DrawItem>& items, const PlanSettings& settings, PassPlan& plan)
{
    plan.settings = settings;
    plan.sprites.assign(items.size(), SpritePlan{});
    plan.pieced.clear();
    plan.ahead.clear();
    plan.keptBack.clear();
    plan.keptBackAfter = 0;
    plan.rectangleVertices.clear();
    plan.scissorBoxes.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        SpritePlan& sprite = plan.sprites[i];
        sprite.mvp = item.mvp;
        sprite.uv = item.uv;
        // Pictures not measured in tiles are trimmed at once; measured ones once the pass is planned.
        if (settings.alphaTest && item.texture && !item.texture->coverage && item.mesh && item.mesh == settings.quad)
            TrimToOpaque(*item.texture, sprite.mvp, sprite.uv);
        sprite.exact = settings.nearestSampling && item.mesh == settings.quad && Exact(item.texture, sprite.mvp, sprite.uv, settings.viewport);
        sprite.windowUV = settings.skipHidden && Pieced(item, settings) &&
                          MapWindowToTexture(sprite.mvp, sprite.uv, settings.viewport, sprite.windowU, sprite.windowV);
    }
    if (settings.skipHidden) {
        static HiddenPartsPlanner planner; // its working memory, kept from pass to pass
        planner.Plan(items, plan);
    }
    if (settings.alphaTest) TrimMeasured(items, plan);
}

} // namespace Renderer
