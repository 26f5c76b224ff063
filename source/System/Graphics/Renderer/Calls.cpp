// The plan's instances and calls: which sprites share a call, in which order the calls go, and
// what each binds. The drawing (Draw.cpp) issues them as they stand.
#include "System/Graphics/Mesh.h"
#include "System/Graphics/Renderer/HiddenParts.h"

#include <algorithm>

using System::Graphics::BlendFunction;
namespace Occlusion = System::Graphics::Occlusion;

namespace Renderer {

namespace {

constexpr glm::vec4 kUntinted{1.0f};

// Whether the sprite is drawn in its own place in the pass (a pieced one: what is left of it there).
bool DrawnInPlace(const DrawItem& item, const SpritePlan& sprite) { return item.mesh && item.visible && sprite.placing == Placing::InPlace; }

Instance InstanceOf(const DrawItem& item, const SpritePlan& sprite, const glm::mat4& mvp, const glm::vec4& uv, glm::vec2 windowScale = glm::vec2(1.0f))
{
    return {mvp, uv, item.color, sprite.windowU * windowScale.x, sprite.windowV * windowScale.y};
}

InstanceRange OneInstance(std::size_t instance) { return {static_cast<std::int32_t>(instance), 1}; }

// Lays the calls of a pass drawn through the instanced program out, sprite after sprite, the groups
// drawn out of place where their turns come.
class BatchCalls {
public:
    BatchCalls(const std::vector<DrawItem>& items, PassPlan& plan, Planner::Work& work)
        : items_(items), plan_(plan), of_(work.instancesOf), ranked_(work.rankedBoxes), batching_(plan.settings.batching), aheadDone_(plan.ahead.empty()),
          keptBackDone_(plan.keptBack.empty())
    {
    }
    void Lay();

private:
    void BuildInstances();
    void BeforeSprite(std::size_t i);
    void Group(const std::vector<OutOfPlace>& group, bool keptBack);
    void KeptBackGroup();
    std::size_t RunEnd(std::size_t i, const BlendFunction& runBlend, bool solid) const;
    void Run(std::size_t i, std::size_t j, const BlendFunction& blend, bool solid);
    void Pieced(std::size_t i, const BlendFunction& blend);
    void SolidRectangles(std::size_t i, const RectangleRuns& runs, const std::optional<BlendFunction>& blend, bool depthTest);
    void UnderBoxes(std::size_t i, const BlendFunction& blend);

    const std::vector<DrawItem>& items_;
    PassPlan& plan_;
    std::vector<SpriteInstances>& of_;
    std::vector<std::pair<std::uint8_t, Occlusion::PixelBox>>& ranked_;
    bool batching_, aheadDone_, keptBackDone_;
};

// The pass's instances: those of the sprites drawn in their places, in the pass's order, then those
// of the whole sprites drawn out of place, in the order of their groups (so that neighbours in a
// group can share a call).
void BatchCalls::BuildInstances()
{
    std::vector<Instance>& instances = plan_.instances;
    of_.assign(items_.size(), SpriteInstances{});
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const DrawItem& item = items_[i];
        const SpritePlan& sprite = plan_.sprites[i];
        if (!DrawnInPlace(item, sprite)) continue;
        SpriteInstances& of = of_[i];
        of.sprite = instances.size();
        instances.push_back(InstanceOf(item, sprite, sprite.mvp, sprite.uv));
        if (!sprite.pieced) continue;
        const PiecedPlan& pieced = plan_.pieced[*sprite.pieced];
        of.wholePicture = instances.size();
        instances.push_back(InstanceOf(item, sprite, pieced.wholeMvp, pieced.wholeUV));
        of.flatColours = instances.size();
        instances.push_back(InstanceOf(item, sprite, sprite.mvp, sprite.uv, pieced.pieces->flatScale));
    }
    for (const std::vector<OutOfPlace>* group : {&plan_.ahead, &plan_.keptBack})
        for (const OutOfPlace& entry : *group) {
            if (entry.rectangles) continue;
            const SpritePlan& sprite = plan_.sprites[entry.sprite];
            of_[entry.sprite].sprite = instances.size();
            instances.push_back(InstanceOf(items_[entry.sprite], sprite, sprite.mvp, sprite.uv));
        }
}

// Submission order is kept inside and across runs, so depth testing and blending see the same
// sequence of triangles; only what the plan sends out of place goes elsewhere, ahead after the
// background sprites or kept back.
void BatchCalls::Lay()
{
    BuildInstances();
    if (plan_.instances.empty()) {
        // What cannot be seen still leaves its blend function to the next draw.
        for (const DrawItem& item : items_)
            if (item.mesh)
                if (auto f = System::Graphics::BlendFunctionOf(item.blendMode)) plan_.blendAfter = f;
        return;
    }
    BlendFunction blend = plan_.settings.blendBefore;
    for (std::size_t i = 0; i < items_.size();) {
        BeforeSprite(i);
        const DrawItem& head = items_[i];
        if (!head.mesh) {
            ++i;
            continue;
        }
        const BlendFunction runBlend = Resolve(head.blendMode, blend);
        blend = runBlend;
        if (!DrawnInPlace(head, plan_.sprites[i])) {
            ++i;
            continue;
        }
        if (plan_.sprites[i].pieced) {
            Pieced(i, runBlend);
            ++i;
            continue;
        }
        const bool solid = Solid(head, runBlend, plan_.settings.blend);
        const std::size_t j = batching_ ? RunEnd(i, runBlend, solid) : i + 1;
        Run(i, j, runBlend, solid);
        i = j;
    }
    KeptBackGroup();
    plan_.blendAfter = blend;
}

// The groups drawn out of place as their turns come: the parts that go ahead before the first
// sprite that is not a background one, the group kept back straight after its sprite.
void BatchCalls::BeforeSprite(std::size_t i)
{
    if (!aheadDone_ && !items_[i].background) {
        Group(plan_.ahead, false);
        // A software rasteriser starts on what it has been handed once it is flushed, and takes the
        // rest as it comes: the opaque parts that go first hold most of the frame's pixels, and are
        // filled while the main thread sets up the sprites, particles and GUI after them.
        if (!plan_.calls.empty()) plan_.calls.back().flushAfter = true;
        aheadDone_ = true;
    }
    if (!keptBackDone_ && i > plan_.keptBackAfter) KeptBackGroup();
}

void BatchCalls::KeptBackGroup()
{
    if (keptBackDone_) return;
    Group(plan_.keptBack, true);
    keptBackDone_ = true;
}

// A group of parts drawn out of place (those that go ahead, or those kept back), nearest first,
// written without blending or the alpha test. Whole sprites next to each other in the group that
// draw alike go in one call when batching: their instances follow each other in the group's order.
void BatchCalls::Group(const std::vector<OutOfPlace>& group, bool keptBack)
{
    for (std::size_t e = 0; e < group.size();) {
        const OutOfPlace& entry = group[e];
        const DrawItem& item = items_[entry.sprite];
        const SpritePlan& sprite = plan_.sprites[entry.sprite];
        if (entry.rectangles) {
            const PiecedPlan& pieced = plan_.pieced[*sprite.pieced];
            SolidRectangles(entry.sprite, keptBack ? pieced.keptBack : pieced.ahead, std::nullopt, true);
            ++e;
            continue;
        }
        std::size_t f = e + 1;
        bool tinted = item.color != kUntinted;
        for (; batching_ && f < group.size() && !group[f].rectangles; ++f) {
            const DrawItem& next = items_[group[f].sprite];
            const SpritePlan& nextPlan = plan_.sprites[group[f].sprite];
            if (next.texture != item.texture || next.mesh != item.mesh || nextPlan.exact != sprite.exact || nextPlan.windowUV != sprite.windowUV) break;
            tinted = tinted || next.color != kUntinted;
        }
        DrawCall call;
        call.shape = CallShape::Mesh;
        call.texture = item.texture;
        call.mesh = item.mesh;
        call.instances = {static_cast<std::int32_t>(of_[entry.sprite].sprite), static_cast<std::int32_t>(f - e)};
        call.solid = true;
        call.exact = sprite.exact;
        call.tinted = tinted;
        call.windowUV = sprite.windowUV;
        plan_.calls.push_back(call);
        e = f;
    }
}

// Where a run of sprites that draw alike, from `i`, ends: consecutive sprites drawn in place that
// share texture, mesh, blend function, depth state, layer and sampling go in one instanced call (their
// instances follow each other). Sprites that draw nothing here but keep the blend function stay
// inside a run.
std::size_t BatchCalls::RunEnd(std::size_t i, const BlendFunction& runBlend, bool solid) const
{
    const DrawItem& head = items_[i];
    const SpritePlan& headPlan = plan_.sprites[i];
    std::size_t j = i + 1;
    for (; j < items_.size(); ++j) {
        if (!keptBackDone_ && j == plan_.keptBackAfter + 1) break; // the group kept back goes here
        const DrawItem& next = items_[j];
        const SpritePlan& nextPlan = plan_.sprites[j];
        if (!next.mesh) continue; // draws nothing, changes nothing
        if (!DrawnInPlace(next, nextPlan)) {
            if (Resolve(next.blendMode, runBlend) == runBlend) continue; // draws nothing here, changes nothing either
            break;
        }
        if (nextPlan.pieced || next.texture != head.texture || next.mesh != head.mesh || next.background != head.background ||
            next.layer != head.layer || Resolve(next.blendMode, runBlend) != runBlend || nextPlan.exact != headPlan.exact ||
            nextPlan.windowUV != headPlan.windowUV || Solid(next, runBlend, plan_.settings.blend) != solid)
            break;
    }
    return j;
}

// The sprites [i, j) as one instanced call of those drawn in place among them.
void BatchCalls::Run(std::size_t i, std::size_t j, const BlendFunction& blend, bool solid)
{
    const DrawItem& head = items_[i];
    const SpritePlan& headPlan = plan_.sprites[i];
    std::int32_t count = 0;
    bool tinted = false;
    for (std::size_t k = i; k < j; ++k)
        if (DrawnInPlace(items_[k], plan_.sprites[k])) {
            ++count;
            tinted = tinted || items_[k].color != kUntinted;
        }
    DrawCall call;
    call.shape = CallShape::Mesh;
    call.texture = head.texture;
    call.mesh = head.mesh;
    call.instances = {static_cast<std::int32_t>(of_[i].sprite), count};
    call.blend = blend;
    call.depthTest = !head.background;
    call.solid = solid;
    call.exact = headPlan.exact;
    call.tinted = tinted;
    call.windowUV = headPlan.windowUV;
    plan_.calls.push_back(call);
}

// A pieced sprite in its place in the pass: what shows of its parts under boxes as the whole
// picture would draw them, then of its solid rectangles that were not drawn out of place.
void BatchCalls::Pieced(std::size_t i, const BlendFunction& blend)
{
    const PiecedPlan& pieced = plan_.pieced[*plan_.sprites[i].pieced];
    UnderBoxes(i, blend);
    if (!pieced.inPlace.Empty()) SolidRectangles(i, pieced.inPlace, blend, !items_[i].background);
}

// One group of a pieced sprite's solid rectangles: the rest from its picture, then the flat ones
// from their colours, which may reach over the rest and leave them to the depth test.
void BatchCalls::SolidRectangles(std::size_t i, const RectangleRuns& runs, const std::optional<BlendFunction>& blend, bool depthTest)
{
    const DrawItem& item = items_[i];
    const SpritePlan& sprite = plan_.sprites[i];
    DrawCall call;
    call.shape = CallShape::Rectangles;
    call.texture = item.texture;
    call.blend = blend;
    call.depthTest = depthTest;
    call.solid = true;
    call.exact = sprite.exact;
    call.tinted = item.color != kUntinted;
    call.windowUV = sprite.windowUV;
    if (!runs.rest.Empty()) {
        call.instances = OneInstance(of_[i].sprite);
        call.vertices = runs.rest;
        plan_.calls.push_back(call);
    }
    if (!runs.flat.Empty()) {
        call.flatColoursOf = sprite.pieced;
        call.instances = OneInstance(of_[i].flatColours);
        call.vertices = runs.flat;
        plan_.calls.push_back(call);
    }
}

// The parts of a pieced sprite drawn under scissor boxes: the whole picture as it was drawn before
// it was pieced, the same triangles sampled the same way, under a box for each part that shows.
// Where the alpha test or blending meets a translucent texel, the least change in where a pixel
// samples could change its colour by more than a level; the same triangles change nothing.
// Several boxes go in one call where the driver lets the vertex program pick each instance's box:
// the call's set-up, not its pixels, is what a software rasteriser's main thread pays per box.
//
// A box clear of the quad's diagonal needs only one of its triangles: the driver then sets up and
// bins half as many for it. A box across the diagonal goes with each triangle, in which it gets the
// pixels that triangle owns. The boxes of one sprite share no pixel, so the order they are drawn in
// does not count: they are laid out as those of the first triangle only, those of both, those of the
// second only, so that each triangle's boxes follow each other.
void BatchCalls::UnderBoxes(std::size_t i, const BlendFunction& blend)
{
    const DrawItem& item = items_[i];
    PiecedPlan& pieced = plan_.pieced[*plan_.sprites[i].pieced];
    if (pieced.boxes.Empty()) return;
    // 0: the first triangle only, 1: both, 2: the second only, 3: neither (nothing to draw).
    const auto reaches = [&](const Occlusion::PixelBox& box, int t) {
        return Occlusion::TriangleMayReach(pieced.wholeMvp, &System::Graphics::kQuadPositions[3 * t], box, plan_.settings.viewport);
    };
    std::vector<Occlusion::PixelBox>& boxes = plan_.scissorBoxes;
    std::int32_t start[5] = {};
    ranked_.clear();
    for (std::int32_t b = pieced.boxes.first; b < pieced.boxes.End(); ++b) {
        const Occlusion::PixelBox& box = boxes[static_cast<std::size_t>(b)];
        const bool one = reaches(box, 0), two = reaches(box, 1);
        const std::uint8_t rank = one ? (two ? 1 : 0) : (two ? 2 : 3);
        ranked_.emplace_back(rank, box);
        ++start[rank + 1];
    }
    // Each rank's boxes after the lower ranks', in their order.
    start[0] = pieced.boxes.first;
    for (int r = 1; r < 5; ++r) start[r] += start[r - 1];
    std::int32_t next[4] = {start[0], start[1], start[2], start[3]};
    for (const auto& [rank, box] : ranked_) boxes[static_cast<std::size_t>(next[rank]++)] = box;
    const std::int32_t both = start[1], secondOnly = start[2], neither = start[3];
    const BoxRange ofTriangle[2] = {{pieced.boxes.first, secondOnly - pieced.boxes.first}, {both, neither - both}};
    const std::int32_t most = std::max(1, plan_.settings.boxesPerDraw);
    DrawCall call;
    call.shape = CallShape::Boxes;
    call.texture = item.texture;
    call.mesh = item.mesh;
    call.instances = OneInstance(of_[i].wholePicture);
    call.blend = blend;
    call.depthTest = !item.background;
    call.exact = pieced.wholeExact;
    call.tinted = item.color != kUntinted;
    for (std::int8_t t = 0; t < 2; ++t) {
        call.triangle = t;
        for (std::int32_t b = ofTriangle[t].first; b < ofTriangle[t].End(); b += most) {
            call.boxes = {b, std::min(most, ofTriangle[t].End() - b)};
            plan_.calls.push_back(call);
        }
    }
}

// Each sprite a call of its own through the sprite program, its blend mode applied as it comes.
void SpriteByCalls(const std::vector<DrawItem>& items, PassPlan& plan)
{
    const PlanSettings& settings = plan.settings;
    bool known = settings.blendKnown;
    BlendFunction current = settings.blendBefore;
    std::optional<BlendFunction> pending; // set since the last call
    const auto apply = [&](std::int32_t mode) {
        if (auto f = System::Graphics::BlendFunctionOf(mode)) {
            pending = current = *f;
            known = true;
        }
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        const SpritePlan& sprite = plan.sprites[i];
        if (!item.mesh) continue; // a sprite without a mesh draws nothing
        apply(item.blendMode);
        if (!item.visible) continue;
        DrawCall call;
        call.shape = CallShape::Sprite;
        call.texture = item.texture;
        call.mesh = item.mesh;
        call.instances = OneInstance(plan.instances.size());
        plan.instances.push_back(InstanceOf(item, sprite, sprite.mvp, sprite.uv));
        call.blend = pending;
        pending.reset();
        call.depthTest = !item.background;
        call.solid = known && Solid(item, current, settings.blend);
        call.exact = sprite.exact;
        plan.calls.push_back(call);
    }
    plan.blendAfter = pending;
}

} // namespace

void PlanCalls(const std::vector<DrawItem>& items, Planner::Work& work, PassPlan& plan)
{
    plan.instances.clear();
    plan.calls.clear();
    plan.blendAfter.reset();
    // Without batching each sprite is a call of its own: through the instanced program where the
    // plan leaves hidden parts out (only it draws pieces), through the sprite program otherwise.
    if (plan.settings.batchProgram && (plan.settings.batching || plan.hiddenPartsSkipped))
        BatchCalls(items, plan, work).Lay();
    else
        SpriteByCalls(items, plan);
}

} // namespace Renderer
