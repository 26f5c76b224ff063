#include "System/Graphics/Renderer/HiddenParts.h"

#include "System/Graphics/Texture.h"

#include <algorithm>

using System::Graphics::BlendFunction;
using System::Graphics::Occlusion::PixelBox;

namespace Renderer {

namespace {

// The quad's own space, corner to corner.
const glm::vec4 kQuadCorners(-0.5f, -0.5f, 0.5f, 0.5f);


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

// Whether a pieced sprite's flat rectangles are drawn from their colours: not where each texel lands
// on a pixel's centre (its own picture sampled nearest then shows the very texels, as cheaply), nor
// under a tint outside 0 to 1 (it would stretch the level by which a flat colour may be off).
bool FromFlatColours(const DrawItem& item, const SpritePlan& sprite, const Pieces& pieces)
{
    const glm::vec4& c = item.color;
    return pieces.flat > 0 && !sprite.exact && c.r >= 0.0f && c.r <= 1.0f && c.g >= 0.0f && c.g <= 1.0f && c.b >= 0.0f && c.b <= 1.0f;
}

} // namespace

void HiddenParts::Plan(const std::vector<DrawItem>& items, PieceCache& cache, PassPlan& plan)
{
    Describe(items, cache, plan);
    Place(items, plan);
    Gather(items, plan);
}

// Each sprite as the rules see it, and the opaque parts that could go out of place: a whole quad
// that replaces what lies under it, or the solid rectangles of a pieced picture that does.
void HiddenParts::Describe(const std::vector<DrawItem>& items, PieceCache& cache, PassPlan& plan)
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
            d.box = quadShaped ? Occlusion::BoxOf(sprite.mvp, kQuadCorners, settings.viewport) : Occlusion::WholeViewport(settings.viewport);
            d.solid = d.draws && Solid(item, blend, settings.blend);
            if (sprite.windowUV) {
                sprite.pieced = plan.pieced.size();
                PiecedPlan& pieced = plan.pieced.emplace_back();
                pieced.pieces = cache.Of(*item.texture);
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
                if (sprite.pieced && plan.pieced[*sprite.pieced].solidUnblended) {
                    const InUse use = RectanglesInUse(plan.pieced[*sprite.pieced]);
                    for (const auto& [from, to] : {use.other, use.flat})
                        for (std::size_t r = from; r < to; ++r) {
                            parts_.push_back({i, rectangles_[sprites_[i].firstRectangle + r].box});
                            partRectangle_.push_back(r);
                        }
                } else if (!sprite.pieced && d.solid && quadShaped) {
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
void HiddenParts::Place(const std::vector<DrawItem>& items, PassPlan& plan)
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
        if (plan.sprites[i].pieced)
            rectangles_[sprites_[i].firstRectangle + partRectangle_[p]].placing = placing;
        else
            plan.sprites[i].placing = placing;
    }
    FindHidden(items, plan, groupKeptBack);
}

HiddenParts::Stage HiddenParts::StageOf(std::size_t i, Placing placing, const PassPlan& plan, bool groupKeptBack) const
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
void HiddenParts::FindHidden(const std::vector<DrawItem>& items, PassPlan& plan, bool groupKeptBack)
{
    const glm::ivec4& viewport = plan.settings.viewport;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!Layered(items[i], drawn_[i])) continue;
        const SpritePlan& sprite = plan.sprites[i];
        if (sprite.pieced) {
            const Pieces& pieces = *plan.pieced[*sprite.pieced].pieces;
            for (std::size_t r = 0; r < pieces.rects.size(); ++r) {
                Rectangle& rectangle = rectangles_[sprites_[i].firstRectangle + r];
                if (rectangle.placing != Placing::InPlace) rectangle.inner = Occlusion::InnerBoxOf(sprite.mvp, RectangleIn(pieces, r), viewport);
            }
        } else if (QuadShaped(items[i], plan.settings) && sprite.placing != Placing::InPlace) {
            sprites_[i].inner = Occlusion::InnerBoxOf(sprite.mvp, kQuadCorners, viewport);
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
void HiddenParts::Look(const std::vector<DrawItem>& items, PassPlan& plan, bool groupKeptBack, std::initializer_list<Stage> covering,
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
        if (sprite.pieced) {
            const PiecedPlan& pieced = plan.pieced[*sprite.pieced];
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
void HiddenParts::Gather(const std::vector<DrawItem>& items, PassPlan& plan)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SpritePlan& sprite = plan.sprites[i];
        if (sprite.placing == Placing::Ahead) plan.ahead.push_back({drawn_[i].depth, i, false});
        if (sprite.placing == Placing::KeptBack) plan.keptBack.push_back({drawn_[i].depth, i, false});
        if (!sprite.pieced) continue;
        StreamPieces(i, plan);
        const PiecedPlan& pieced = plan.pieced[*sprite.pieced];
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
void HiddenParts::StreamPieces(std::size_t i, PassPlan& plan)
{
    const SpritePlan& sprite = plan.sprites[i];
    PiecedPlan& pieced = plan.pieced[*sprite.pieced];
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
        return VertexRange{first, static_cast<std::int32_t>(vertices.size() / 4) - first};
    };
    const auto boxes = [&](std::size_t from, std::size_t to) {
        const auto first = static_cast<std::int32_t>(plan.scissorBoxes.size());
        PixelBox own, box;
        for (std::size_t r = from; r < to; ++r)
            if (shows(r, Placing::InPlace, own, box)) plan.scissorBoxes.push_back(box);
        return BoxRange{first, static_cast<std::int32_t>(plan.scissorBoxes.size()) - first};
    };
    // Ranges streamed one after the other make one run.
    const auto joined = [](auto a, auto b) { return decltype(a){a.first, a.count + b.count}; };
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
        const VertexRange flat = geometry(use.flat.first, use.flat.second, placing);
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

} // namespace Renderer
