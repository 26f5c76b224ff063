// How a pass's sprites are to be drawn, worked out from plain values without GL: what goes ahead,
// what is kept back, what is left out, and what of a big picture is drawn as rectangles where.
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Renderer/Context.h"
#include "System/Graphics/Renderer/Plan.h"
#include "System/Graphics/Texture.h"
#include "support/ImGuiDriver.h"

#include <glm/gtc/type_precision.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <memory>
#include <vector>

namespace {

using Renderer::DrawItem;
using Renderer::PassPlan;
using Renderer::Placing;
using System::Graphics::Sprite;
using System::Graphics::Texture;

class RendererPlanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.viewport = {0, 0, 320, 180};
        settings.skipHidden = true;
        settings.nearestSampling = true;
        settings.quad = quad();
        Renderer::camera->position = {0.0f, 0.0f};
        Renderer::camera->zoom = 1.0f;
        Renderer::camera->UpdateView();
        Renderer::UpdateProjection();
    }

    // The standard quad, only ever compared: the plan draws nothing.
    static System::Graphics::Mesh* quad()
    {
        static int stand;
        return reinterpret_cast<System::Graphics::Mesh*>(&stand);
    }
    // A picture of one colour, fully opaque, measured in tiles as pictures read from files are.
    Texture* Opaque(int w, int h)
    {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 200);
        for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
        auto texture = std::make_unique<Texture>();
        texture->width = w;
        texture->height = h;
        texture->opaque = true;
        texture->coverage = std::make_shared<const System::Graphics::TexelCoverage>(Texture::MeasureCoverage(rgba.data(), w, h, 16));
        textures.push_back(std::move(texture));
        return textures.back().get();
    }
    // A picture measured in tiles whose texel (x, y) is `texel(x, y)` (RGBA).
    template <class Texel> Texture* Measured(int w, int h, Texel texel)
    {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
        bool opaque = true;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const glm::u8vec4 c = texel(x, y);
                std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
                opaque = opaque && c.a == 255;
            }
        auto texture = std::make_unique<Texture>();
        texture->width = w;
        texture->height = h;
        texture->opaque = opaque;
        texture->opaqueUV = Texture::MeasureOpaqueUV(rgba.data(), w, h);
        texture->coverage = std::make_shared<const System::Graphics::TexelCoverage>(Texture::MeasureCoverage(rgba.data(), w, h, 16));
        textures.push_back(std::move(texture));
        return textures.back().get();
    }
    // A small picture, too small to be measured in tiles: drawn whole.
    Texture* Small(bool opaque)
    {
        auto texture = std::make_unique<Texture>();
        texture->width = texture->height = 32;
        texture->opaque = opaque;
        textures.push_back(std::move(texture));
        return textures.back().get();
    }
    DrawItem Item(Texture* texture, glm::vec2 at, glm::vec2 size, int layer, float zOffset, glm::vec4 colour = glm::vec4(1.0f))
    {
        Sprite sprite(texture, quad());
        sprite.offsetPos = at;
        sprite.size = size;
        sprite.layer = layer;
        sprite.zOffset = zOffset;
        sprite.Color = colour;
        return {Renderer::SpriteMatrix(sprite, false), sprite.UVcoords, colour, texture, quad(), 0, layer, false, true};
    }
    PassPlan Plan(const std::vector<DrawItem>& items)
    {
        PassPlan plan;
        Renderer::MakePlan(items, settings, planner, plan);
        return plan;
    }
    // The vertices of the plan's rectangles a run of sprite `i` holds.
    static int Vertices(const Renderer::RectangleRuns& runs) { return runs.flat.count + runs.rest.count; }

    Renderer::PlanSettings settings;
    Renderer::Planner planner;
    std::vector<std::unique_ptr<Texture>> textures;
};

// Screen-wide opaque backdrop layers submitted back to front: the nearest goes ahead as its
// rectangles, and those behind it leave nothing to draw, neither rectangles nor boxes. With hidden
// parts not skipped, every layer is drawn whole in its place.
TEST_F(RendererPlanTest, TheNearestOpaqueLayerGoesAheadAndHidesTheOthers)
{
    const std::vector<DrawItem> layers = {Item(Opaque(640, 512), {0, 0}, {1400, 800}, 0, 0.0f),
                                          Item(Opaque(640, 512), {0, 0}, {1400, 800}, 0, 1.0f),
                                          Item(Opaque(640, 512), {0, 0}, {1400, 800}, 0, 2.0f)};
    const PassPlan plan = Plan(layers);
    ASSERT_EQ(plan.pieced.size(), 3u);
    ASSERT_EQ(plan.ahead.size(), 1u);
    EXPECT_EQ(plan.ahead[0].sprite, 2u);
    EXPECT_TRUE(plan.ahead[0].rectangles);
    EXPECT_TRUE(plan.keptBack.empty());
    for (std::size_t i = 0; i < 2; ++i) {
        const Renderer::PiecedPlan& behind = plan.pieced[plan.sprites[i].pieced.value()];
        EXPECT_TRUE(behind.ahead.Empty() && behind.keptBack.Empty() && behind.inPlace.Empty()) << i;
        EXPECT_TRUE(behind.boxes.Empty()) << i;
    }
    const Renderer::PiecedPlan& nearest = plan.pieced[plan.sprites[2].pieced.value()];
    EXPECT_GT(Vertices(nearest.ahead), 0);
    EXPECT_EQ(static_cast<std::size_t>(Vertices(nearest.ahead)) * 4, plan.rectangleVertices.size());

    settings.skipHidden = false;
    const PassPlan whole = Plan(layers);
    EXPECT_TRUE(whole.pieced.empty() && whole.ahead.empty() && whole.rectangleVertices.empty());
    for (const Renderer::SpritePlan& sprite : whole.sprites) EXPECT_EQ(sprite.placing, Placing::InPlace);
}

// A translucent light drawn before an opaque layer and nearer than it keeps the layer's rectangles
// under it back until straight after the light; the rest of the layer still goes ahead.
TEST_F(RendererPlanTest, ALightDrawnEarlierAndNearerKeepsBackWhatLiesUnderIt)
{
    const std::vector<DrawItem> items = {Item(nullptr, {-300, 100}, {200, 200}, 4, 0.0f, {1, 1, 0, 0.5f}),
                                         Item(Opaque(640, 512), {0, 0}, {1400, 800}, 0, 0.0f)};
    const PassPlan plan = Plan(items);
    EXPECT_EQ(plan.sprites[0].placing, Placing::InPlace);
    EXPECT_EQ(plan.keptBackAfter, 0u);
    const Renderer::PiecedPlan& layer = plan.pieced.at(plan.sprites[1].pieced.value());
    EXPECT_GT(Vertices(layer.keptBack), 0);
    EXPECT_GT(Vertices(layer.ahead), 0);
    EXPECT_TRUE(layer.inPlace.Empty());
}

// Whole opaque quads (a tile, an opaque prop), the smaller submitted first: both go ahead, and one
// the nearer covers entirely is left out. At the same depth the first stands (as the depth test
// lets the first of two equals stand): the second is kept back until straight after it.
TEST_F(RendererPlanTest, WholeOpaqueQuadsGoAheadUnlessAnEqualCameFirst)
{
    Texture* prop = Opaque(64, 64);
    prop->coverage.reset(); // too small to be measured in tiles: drawn whole
    struct Case {
        const char* name;
        glm::vec2 behindAt;
        int behindLayer;
        Placing behind, front;
    };
    const Case cases[] = {{"covered", {0, 0}, 1, Placing::Hidden, Placing::Ahead},
                          {"in part", {150, 0}, 1, Placing::Ahead, Placing::Ahead},
                          {"same depth", {0, 0}, 3, Placing::Ahead, Placing::KeptBack}};
    for (const Case& c : cases) {
        const PassPlan plan = Plan({Item(prop, c.behindAt, {100, 100}, c.behindLayer, 0.0f), Item(prop, {0, 0}, {300, 300}, 3, 0.0f)});
        EXPECT_EQ(plan.sprites[0].placing, c.behind) << c.name;
        EXPECT_EQ(plan.sprites[1].placing, c.front) << c.name;
    }
}


using Renderer::CallShape;
using Renderer::DrawCall;
using System::Graphics::BlendFactor;
using System::Graphics::BlendFunction;
constexpr BlendFunction kUsual{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};
constexpr BlendFunction kAdditive{BlendFactor::SrcAlpha, BlendFactor::One};

// A call as a table row reads it: its shape, its first instance and how many, and the blend function
// it sets (none: the one in force stays).
struct CallRow {
    CallShape shape;
    int firstInstance, instances;
    std::optional<BlendFunction> blend;
    bool depthTest = true;
    bool operator==(const CallRow& o) const
    {
        return shape == o.shape && firstInstance == o.firstInstance && instances == o.instances && blend == o.blend && depthTest == o.depthTest;
    }
};
std::ostream& operator<<(std::ostream& out, const CallRow& row)
{
    return out << "{shape " << int(row.shape) << ", instances " << row.firstInstance << "+" << row.instances << ", blend "
               << (row.blend ? int(row.blend->destination) : -1) << ", depth " << row.depthTest << "}";
}
std::vector<CallRow> Rows(const PassPlan& plan)
{
    std::vector<CallRow> rows;
    for (const DrawCall& call : plan.calls) rows.push_back({call.shape, call.instances.first, call.instances.count, call.blend, call.depthTest});
    return rows;
}

// Sprites drawn whole, in their places: the calls, their instance ranges and their blend functions
// for a table of passes. Neighbours share a call while texture, layer, depth state and blend function
// hold (a mode that sets no function keeps the one before); each instance is its sprite's, in order.
TEST_F(RendererPlanTest, SpritesDrawnWholeShareCallsWhileTheyDrawAlike)
{
    Texture* picture = Small(false);
    Texture* other = Small(false);
    const auto item = [&](Texture* t, int layer, std::int32_t mode, float alpha, bool background = false) {
        DrawItem d = Item(t, {10.0f * static_cast<float>(layer), 0}, {40, 40}, layer, 0.0f, {1, 1, 1, alpha});
        d.blendMode = mode;
        d.background = background;
        if (background) d.layer = Renderer::kBackgroundLayer;
        return d;
    };
    struct Case {
        const char* name;
        std::vector<DrawItem> items;
        bool batching;
        std::vector<CallRow> calls;
    };
    const Case cases[] = {
        {"one texture, one layer", {item(picture, 2, 0, 0.5f), item(picture, 2, 0, 0.6f), item(picture, 2, 0, 0.7f)}, true,
         {{CallShape::Mesh, 0, 3, kUsual}}},
        {"mixed blends",
         {item(picture, 2, 0, 0.5f), item(picture, 2, 0, 0.5f), item(picture, 2, 1, 0.5f), item(picture, 2, 3, 0.5f), item(picture, 2, 4, 0.5f)},
         true,
         {{CallShape::Mesh, 0, 2, kUsual}, {CallShape::Mesh, 2, 2, kAdditive}, {CallShape::Mesh, 4, 1, kUsual}}},
        {"texture and layer change", {item(picture, 2, 0, 0.5f), item(other, 2, 0, 0.5f), item(other, 3, 0, 0.5f)}, true,
         {{CallShape::Mesh, 0, 1, kUsual}, {CallShape::Mesh, 1, 1, kUsual}, {CallShape::Mesh, 2, 1, kUsual}}},
        {"backgrounds first, without the depth test", {item(picture, 0, 0, 0.5f, true), item(picture, 0, 0, 0.5f, true), item(picture, 2, 0, 0.5f)},
         true,
         {{CallShape::Mesh, 0, 2, kUsual, false}, {CallShape::Mesh, 2, 1, kUsual}}},
        {"unbatched", {item(picture, 2, 0, 0.5f), item(picture, 2, 0, 0.5f)}, false, {{CallShape::Mesh, 0, 1, kUsual}, {CallShape::Mesh, 1, 1, kUsual}}},
    };
    for (const Case& c : cases) {
        settings.batching = c.batching;
        const PassPlan plan = Plan(c.items);
        EXPECT_EQ(Rows(plan), c.calls) << c.name;
        ASSERT_EQ(plan.instances.size(), c.items.size()) << c.name;
        for (std::size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(plan.instances[i].color, c.items[i].color) << c.name << " " << i;
        EXPECT_EQ(plan.blendAfter, std::optional<BlendFunction>(kUsual)) << c.name;
    }
}

// Without the instanced program each sprite is a call of the sprite program. A sprite the alpha test
// cuts whole draws nothing but still sets its blend function, for the next call or for what draws
// after the pass; a mode that sets none keeps it.
TEST_F(RendererPlanTest, WithoutTheInstancedProgramEachSpriteIsACallThatCarriesTheBlendBeforeIt)
{
    settings.batchProgram = false;
    settings.skipHidden = false;
    std::vector<DrawItem> items = {Item(Small(false), {0, 0}, {40, 40}, 2, 0.0f), Item(Small(false), {0, 0}, {40, 40}, 2, 0.0f),
                                   Item(Small(false), {0, 0}, {40, 40}, 2, 0.0f)};
    items[0].blendMode = 1, items[0].visible = false;
    items[1].blendMode = 3;
    items[2].blendMode = 0, items[2].visible = false;
    const PassPlan plan = Plan(items);
    EXPECT_EQ(Rows(plan), (std::vector<CallRow>{{CallShape::Sprite, 0, 1, kAdditive}}));
    EXPECT_EQ(plan.blendAfter, std::optional<BlendFunction>(kUsual));
}

// The background sprites lead a pass, as the lists put them: the rules of what may go ahead count
// them as drawn before everything. A pass where one comes later is planned with every sprite in its
// place and drawn in its order, the background sprite without the depth test.
TEST_F(RendererPlanTest, ABackgroundSpriteOutOfOrderLeavesEverySpriteInItsPlace)
{
    DrawItem front = Item(Small(true), {0, 0}, {400, 400}, 3, 0.0f);
    DrawItem back = Item(Small(true), {0, 0}, {400, 400}, 0, 0.0f);
    back.background = true;
    back.layer = Renderer::kBackgroundLayer;
    const PassPlan inOrder = Plan({back, front});
    EXPECT_TRUE(inOrder.hiddenPartsSkipped);
    EXPECT_EQ(inOrder.sprites[1].placing, Placing::Ahead);

    const PassPlan outOfOrder = Plan({front, back});
    EXPECT_FALSE(outOfOrder.hiddenPartsSkipped);
    for (const Renderer::SpritePlan& sprite : outOfOrder.sprites) EXPECT_EQ(sprite.placing, Placing::InPlace);
    EXPECT_TRUE(outOfOrder.ahead.empty() && outOfOrder.keptBack.empty());
    EXPECT_EQ(Rows(outOfOrder), (std::vector<CallRow>{{CallShape::Mesh, 0, 1, kUsual}, {CallShape::Mesh, 1, 1, kUsual, false}}));
}

// A big opaque picture behind a light drawn before it: its rectangles go ahead (and the rasteriser is
// handed them at once), the light draws in its place, the rectangles it keeps back follow it, and
// nothing is left of the picture for its own place. Each rectangle call draws its own vertices of the
// stream through the picture's one instance, without blending; together they draw each vertex once.
TEST_F(RendererPlanTest, APiecedPictureGoesOutAsCallsOfItsRectanglesWhereTheyFall)
{
    Texture* picture = Measured(640, 512, [](int x, int y) { return glm::u8vec4((x * 7) & 255, (y * 13) & 255, (x ^ y) & 255, 255); });
    const std::vector<DrawItem> items = {Item(nullptr, {-300, 100}, {200, 200}, 4, 0.0f, {1, 1, 0, 0.5f}),
                                         Item(picture, {0, 0}, {1400, 800}, 0, 0.0f)};
    const PassPlan plan = Plan(items);
    ASSERT_GE(plan.calls.size(), 3u);
    std::vector<std::string> shapes;
    std::size_t light = plan.calls.size();
    std::vector<std::pair<int, int>> vertices;
    for (std::size_t k = 0; k < plan.calls.size(); ++k) {
        const DrawCall& call = plan.calls[k];
        if (call.shape == CallShape::Mesh) {
            EXPECT_EQ(light, plan.calls.size()) << "one call for the light";
            light = k;
            EXPECT_EQ(plan.instances[static_cast<std::size_t>(call.instances.first)].color, items[0].color);
            continue;
        }
        ASSERT_EQ(call.shape, CallShape::Rectangles) << k;
        EXPECT_TRUE(call.solid) << k;
        EXPECT_EQ(call.instances.count, 1) << k;
        EXPECT_EQ(plan.instances[static_cast<std::size_t>(call.instances.first)].mvp, plan.sprites[1].mvp) << k;
        vertices.emplace_back(call.vertices.first, call.vertices.count);
    }
    ASSERT_LT(light, plan.calls.size());
    EXPECT_GT(light, 0u) << "rectangles go ahead of the light";
    EXPECT_TRUE(plan.calls[light - 1].flushAfter);
    EXPECT_LT(light + 1, plan.calls.size()) << "rectangles kept back follow the light";
    std::sort(vertices.begin(), vertices.end());
    int next = 0;
    for (const auto& [first, count] : vertices) {
        EXPECT_EQ(first, next);
        next = first + count;
    }
    EXPECT_EQ(static_cast<std::size_t>(next) * 4, plan.rectangleVertices.size());
}

// A picture whose tiles are partly translucent goes out as its solid rectangles and as the whole
// picture under a scissor box for each part that shows the rest, each box with the quad's triangles
// that reach it. The calls carry at most the boxes one call may take; however many that is, each
// triangle gets the same boxes.
TEST_F(RendererPlanTest, PartsUnderBoxesGoAsManyToACallAsACallTakes)
{
    // Opaque but for translucent stripes every 80 texels across.
    Texture* picture = Measured(640, 512, [](int x, int y) {
        const bool stripe = (x / 40) % 2 == 1 && (y / 64) % 2 == 0;
        return glm::u8vec4(200, (y * 3) & 255, (x * 5) & 255, stripe ? 120 : 255);
    });
    const std::vector<DrawItem> items = {Item(picture, {3.3f, -2.1f}, {1403.7f, 811.3f}, 0, 0.0f)};
    std::vector<std::multiset<std::pair<int, int>>> boxesOfTriangle[2];
    for (const int most : {1, 5, 16}) {
        settings.boxesPerDraw = most;
        const PassPlan plan = Plan(items);
        const Renderer::PiecedPlan& pieced = plan.pieced.at(plan.sprites[0].pieced.value());
        ASSERT_FALSE(pieced.boxes.Empty());
        std::multiset<std::pair<int, int>> seen[2];
        std::set<int> covered;
        for (const DrawCall& call : plan.calls) {
            if (call.shape != CallShape::Boxes) continue;
            EXPECT_GE(call.boxes.count, 1) << most;
            EXPECT_LE(call.boxes.count, most);
            ASSERT_TRUE(call.triangle == 0 || call.triangle == 1);
            EXPECT_GE(call.boxes.first, pieced.boxes.first);
            EXPECT_LE(call.boxes.End(), pieced.boxes.End());
            EXPECT_FALSE(call.solid);
            for (int b = call.boxes.first; b < call.boxes.End(); ++b) {
                const auto& box = plan.scissorBoxes[static_cast<std::size_t>(b)];
                seen[call.triangle].insert({box.x0 * 100000 + box.y0, box.x1 * 100000 + box.y1});
                covered.insert(b);
            }
        }
        EXPECT_EQ(static_cast<int>(covered.size()), pieced.boxes.count) << most << ": every box drawn";
        for (int t = 0; t < 2; ++t) boxesOfTriangle[t].push_back(seen[t]);
    }
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(boxesOfTriangle[t][0], boxesOfTriangle[t][1]) << t;
        EXPECT_EQ(boxesOfTriangle[t][0], boxesOfTriangle[t][2]) << t;
    }
}

// The pixels whose centres a rectangle of the quad's own space covers, drawn through `mvp` into
// `viewport`: centres inside it, its low sides in and its high sides out.
std::set<std::pair<int, int>> PixelsCovered(const glm::mat4& mvp, const glm::vec4& rect, const glm::ivec4& viewport)
{
    const auto window = [&](float q, int axis) {
        const float scale = axis == 0 ? mvp[0][0] : mvp[1][1], offset = mvp[3][axis];
        const int origin = viewport[axis], size = viewport[axis + 2];
        return origin + (scale * q + offset + 1.0) * size * 0.5;
    };
    const double x0 = std::min(window(rect.x, 0), window(rect.z, 0)), x1 = std::max(window(rect.x, 0), window(rect.z, 0));
    const double y0 = std::min(window(rect.y, 1), window(rect.w, 1)), y1 = std::max(window(rect.y, 1), window(rect.w, 1));
    std::set<std::pair<int, int>> pixels;
    for (int y = std::max(0, int(std::floor(y0)) - 1); y <= std::min(viewport.w - 1, int(std::ceil(y1)) + 1); ++y)
        for (int x = std::max(0, int(std::floor(x0)) - 1); x <= std::min(viewport.z - 1, int(std::ceil(x1)) + 1); ++x)
            if (x + 0.5 >= x0 && x + 0.5 < x1 && y + 0.5 >= y0 && y + 0.5 < y1) pixels.insert({x, y});
    return pixels;
}

std::set<std::pair<int, int>> PixelsOfBox(const System::Graphics::Occlusion::PixelBox& box)
{
    std::set<std::pair<int, int>> pixels;
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x) pixels.insert({x, y});
    return pixels;
}

// Where a rectangle of a picture is drawn over some of its pixels, its sides go to the borders
// between pixels: it covers those pixels exactly, whether the box lies inside the picture, along its
// border, or the picture is mirrored.
TEST_F(RendererPlanTest, ARectangleDrawnOverABoxCoversExactlyThatBox)
{
    using System::Graphics::Occlusion::PixelBox;
    Sprite sprite(nullptr, quad());
    sprite.offsetPos = {3.3f, -2.1f};
    sprite.size = {1403.7f, 811.3f};
    const glm::mat4 upright = Renderer::SpriteMatrix(sprite, false);
    sprite.size.x = -sprite.size.x;
    const glm::mat4 mirrored = Renderer::SpriteMatrix(sprite, false);
    struct Case {
        const char* name;
        const glm::mat4* mvp;
        glm::vec4 rect;
        bool whole; // over every pixel the rectangle owns; else over a part inside
    };
    const Case cases[] = {{"inside", &upright, {-0.2f, -0.1f, 0.13f, 0.27f}, false},
                          {"inside, whole", &upright, {-0.2f, -0.1f, 0.13f, 0.27f}, true},
                          {"along the border", &upright, {-0.5f, -0.5f, -0.31f, -0.22f}, true},
                          {"along the border, a part", &upright, {-0.5f, 0.3f, -0.31f, 0.5f}, false},
                          {"mirrored", &mirrored, {-0.5f, -0.1f, 0.1f, 0.5f}, true},
                          {"mirrored, a part", &mirrored, {-0.5f, -0.1f, 0.1f, 0.5f}, false}};
    for (const Case& c : cases) {
        const PixelBox reach = System::Graphics::Occlusion::BoxOf(*c.mvp, c.rect, settings.viewport);
        PixelBox box = Renderer::PixelsOfRectangle(*c.mvp, c.rect, settings.viewport);
        ASSERT_FALSE(box.Empty()) << c.name;
        if (!c.whole) box = {box.x0 + 3, box.y0 + 2, box.x1 - 4, box.y1 - 1};
        const glm::vec4 geometry = Renderer::GeometryOf(*c.mvp, c.rect, reach, box, settings.viewport);
        EXPECT_EQ(PixelsCovered(*c.mvp, geometry, settings.viewport), PixelsOfBox(box)) << c.name;
    }
}

// A band across the screen in front of a big picture: what the plan streams of the picture's
// rectangles covers every pixel of it the band leaves open, no pixel twice and none outside the
// picture drawn whole, and leaves out the rows the band hides.
TEST_F(RendererPlanTest, TheStreamedRectanglesCoverWhatShowsOfThePictureEachPixelOnce)
{
    Texture* picture = Measured(640, 512, [](int x, int y) { return glm::u8vec4((x * 7) & 255, (y * 13) & 255, (x ^ y) & 255, 255); });
    Texture* prop = Small(true);
    const std::vector<DrawItem> items = {Item(picture, {3.3f, -2.1f}, {1403.7f, 811.3f}, 0, 0.0f), Item(prop, {1.7f, 33.2f}, {1500.0f, 207.9f}, 3, 0.0f)};
    const PassPlan plan = Plan(items);
    ASSERT_EQ(plan.sprites[1].placing, Placing::Ahead);
    const glm::mat4& mvp = plan.sprites[0].mvp;
    std::map<std::pair<int, int>, int> drawn;
    for (std::size_t v = 0; v + 6 <= plan.rectangleVertices.size() / 4; v += 6) {
        glm::vec4 rect{1e9f, 1e9f, -1e9f, -1e9f};
        for (std::size_t k = v; k < v + 6; ++k) {
            const float x = plan.rectangleVertices[4 * k], y = plan.rectangleVertices[4 * k + 1];
            rect = {std::min(rect.x, x), std::min(rect.y, y), std::max(rect.z, x), std::max(rect.w, y)};
        }
        for (const auto& pixel : PixelsCovered(mvp, rect, settings.viewport)) ++drawn[pixel];
    }
    const auto whole = PixelsCovered(mvp, {-0.5f, -0.5f, 0.5f, 0.5f}, settings.viewport);
    const auto front = PixelsCovered(plan.sprites[1].mvp, {-0.5f, -0.5f, 0.5f, 0.5f}, settings.viewport);
    int twice = 0, outside = 0, missing = 0;
    for (const auto& [pixel, times] : drawn) {
        twice += times > 1;
        outside += whole.count(pixel) == 0;
    }
    for (const auto& pixel : whole)
        if (front.count(pixel) == 0 && drawn.count(pixel) == 0) ++missing;
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(missing, 0);
    EXPECT_LT(drawn.size(), whole.size()) << "what the front one hides is left out";
}

} // namespace

namespace {

// The renderer's window switches hidden parts beside batching, each on its own: unticking
// "Batch Sprites" leaves hidden parts skipped, and "Skip hidden parts" leaves batching as it was.
TEST(RendererWindowTest, SkippingHiddenPartsIsASwitchOfItsOwnBesideBatching)
{
    TestSupport::ImGuiDriver driver{&Renderer::DebugWindow};
    driver.Frame();
    const auto press = [&](const char* label) { driver.Press(TestSupport::ImGuiDriver::Id({"Renderer", label})); };
    struct Step {
        const char* label;
        bool batching, skipping;
    };
    const Step steps[] = {{"Batch Sprites", false, true},
                          {"Skip hidden parts", false, false},
                          {"Batch Sprites", true, false},
                          {"Skip hidden parts", true, true}};
    for (const Step& step : steps) {
        press(step.label);
        EXPECT_EQ(Renderer::IsBatching(), step.batching) << step.label;
        EXPECT_EQ(Renderer::HiddenPartsSkipped(), step.skipping) << step.label;
    }
}


// While the depth map, wireframe or a switched-off test or blend turns skipping hidden parts off,
// "Skip hidden parts" shows unticked and says why, and cannot be changed there; the switch itself
// stays as it was set, and shows again once the other goes back.
TEST(RendererWindowTest, SkipHiddenPartsShowsUntickedWhileAnotherSwitchTurnsItOff)
{
    TestSupport::ImGuiDriver driver{&Renderer::DebugWindow};
    driver.Frame();
    struct Case {
        const char* name;
        bool Renderer::Switches::*turnedOff;
        bool value;
        const char* says;
    };
    const Case cases[] = {{"depth map", &Renderer::Switches::depthMap, true, "(off while the depth map shows)"},
                          {"wireframe", &Renderer::Switches::wireframe, true, "(off while wireframe is on)"},
                          {"blend", &Renderer::Switches::blend, false, "(off while blending is off)"},
                          {"depth test", &Renderer::Switches::depthTest, false, "(off while the depth test is off)"},
                          {"alpha test", &Renderer::Switches::alphaTest, false, "(off while the alpha test is off)"}};
    const Renderer::Switches before = Renderer::switches;
    ASSERT_TRUE(Renderer::HiddenPartsSkipped());
    EXPECT_NE(driver.FrameText().find("[x] Skip hidden parts"), std::string::npos);
    for (const Case& c : cases) {
        Renderer::switches.*c.turnedOff = c.value;
        const std::string text = driver.FrameText();
        EXPECT_NE(text.find("[ ] Skip hidden parts"), std::string::npos) << c.name << ": " << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << c.name << ": " << text;
        driver.Press(TestSupport::ImGuiDriver::Id({"Renderer", "Skip hidden parts"}));
        EXPECT_TRUE(Renderer::HiddenPartsSkipped()) << c.name;
        Renderer::switches = before;
        EXPECT_NE(driver.FrameText().find("[x] Skip hidden parts"), std::string::npos) << c.name;
    }
}

} // namespace
