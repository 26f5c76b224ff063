// How a pass's sprites are to be drawn, worked out from plain values without GL: what goes ahead,
// what is kept back, what is left out, and what of a big picture is drawn as rectangles where.
#include "System/Graphics/Renderer.h"
#include "System/Graphics/RendererPlan.h"
#include "System/Graphics/Texture.h"
#include "support/ImGuiDriver.h"

#include <gtest/gtest.h>

#include <cstdint>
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
    void TearDown() override { Renderer::ForgetPieces(); }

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
        Renderer::MakePlan(items, settings, plan);
        return plan;
    }
    // The vertices of the plan's rectangles a run of sprite `i` holds.
    static int Vertices(const Renderer::RectangleRuns& runs) { return runs.flat.second + runs.rest.second; }

    Renderer::PlanSettings settings;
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
        const Renderer::PiecedPlan& behind = plan.pieced[static_cast<std::size_t>(plan.sprites[i].pieced)];
        EXPECT_TRUE(behind.ahead.Empty() && behind.keptBack.Empty() && behind.inPlace.Empty()) << i;
        EXPECT_EQ(behind.boxes.second, 0) << i;
    }
    const Renderer::PiecedPlan& nearest = plan.pieced[static_cast<std::size_t>(plan.sprites[2].pieced)];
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
    const Renderer::PiecedPlan& layer = plan.pieced.at(static_cast<std::size_t>(plan.sprites[1].pieced));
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

} // namespace
