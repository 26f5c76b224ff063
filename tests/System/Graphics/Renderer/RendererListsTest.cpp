// Submission, list order, depth and camera maths: everything the renderer decides before GL.
#include "Game/GameObject.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"

#include <glm/gtc/constants.hpp>
#include <gtest/gtest.h>

#include <tuple>

using System::Graphics::Sprite;

namespace {

class RendererLists : public ::testing::Test {
protected:
    void SetUp() override { ResetCamera(); }
    void TearDown() override
    {
        Renderer::ClearLists();
        ResetCamera();
    }
    static void ResetCamera()
    {
        Renderer::camera->position = glm::vec2(0.0f);
        Renderer::camera->zoom = 1.0f;
        Renderer::camera->UpdateView();
        Renderer::UpdateProjection();
    }
    static void Look(glm::vec2 position, float zoom)
    {
        Renderer::camera->position = position;
        Renderer::camera->zoom = zoom;
        Renderer::camera->UpdateView();
        Renderer::UpdateProjection();
    }
    static Sprite At(glm::vec2 position, int layer = 2, float zOffset = 0.0f)
    {
        Sprite s(nullptr, nullptr);
        s.offsetPos = position;
        s.size = glm::vec2(1.0f);
        s.layer = layer;
        s.zOffset = zOffset;
        return s;
    }
    // Where a sprite's origin lands in normalised device coordinates.
    static glm::vec3 Ndc(const Sprite& s, bool background = false)
    {
        const glm::vec4 clip = Renderer::SpriteMatrix(s, background) * glm::vec4(0, 0, 0, 1);
        return glm::vec3(clip) / clip.w;
    }
};

TEST_F(RendererLists, BackgroundSpritesAreKeptInAscendingZOffsetWithTiesInSubmissionOrder)
{
    const float offsets[] = {5.0f, 1.0f, 5.0f};
    for (int i = 0; i < 3; ++i) {
        Sprite s = At({0, 0}, Renderer::kBackgroundLayer, offsets[i]);
        s.Color.r = static_cast<float>(i); // tells the two 5s apart
        Renderer::SubmitSprite(s);
    }
    ASSERT_EQ(Renderer::backgroundSpriteList.size(), 3u);
    EXPECT_EQ(Renderer::backgroundSpriteList[0].zOffset, 1.0f);
    EXPECT_EQ(Renderer::backgroundSpriteList[1].Color.r, 0.0f);
    EXPECT_EQ(Renderer::backgroundSpriteList[2].Color.r, 2.0f);
    EXPECT_TRUE(Renderer::spriteList.empty());
}

TEST_F(RendererLists, BlendModeChoosesTheListAndDrawEmptiesEveryList)
{
    Sprite blended = At({0, 0});
    blended.blendMode = System::Graphics::BM_Alpha;
    Renderer::SubmitSprite(At({0, 0}));
    Renderer::SubmitSprite(blended);
    Renderer::debugShapeList.push_back({});
    EXPECT_EQ(Renderer::spriteList.size(), 1u);
    EXPECT_EQ(Renderer::blendedSpriteList.size(), 1u);
    Renderer::Draw();
    EXPECT_TRUE(Renderer::spriteList.empty());
    EXPECT_TRUE(Renderer::blendedSpriteList.empty());
    EXPECT_TRUE(Renderer::backgroundSpriteList.empty());
    EXPECT_TRUE(Renderer::debugShapeList.empty());
}

TEST_F(RendererLists, BlendTable)
{
    using System::Graphics::BlendFactor;
    using System::Graphics::BlendFunctionOf;
    const std::tuple<int, bool, BlendFactor, BlendFactor> table[] = {
        {0, true, BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha}, {1, true, BlendFactor::SrcAlpha, BlendFactor::One},
        {2, true, BlendFactor::SrcAlpha, BlendFactor::DstAlpha},         {3, false, {}, {}},
        {4, true, BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha}, {7, false, {}, {}},
    };
    for (const auto& [mode, sets, src, dst] : table) {
        const auto f = BlendFunctionOf(mode);
        ASSERT_EQ(f.has_value(), sets) << "mode " << mode;
        if (sets) {
            EXPECT_EQ(f->source, src) << "mode " << mode;
            EXPECT_EQ(f->destination, dst) << "mode " << mode;
        }
    }
}

TEST_F(RendererLists, LayerAndZOffsetGiveTheDepth)
{
    const std::tuple<int, float, float> table[] = {{0, 0.0f, -99.9f}, {1, 0.0f, -79.9f}, {3, 0.0f, -39.9f}, {4, 0.0f, -19.9f}, {4, 1.5f, -18.4f}};
    for (const auto& [layer, z, depth] : table) {
        EXPECT_NEAR(Renderer::LayerDepth(layer, z), depth, 1e-4f);
        // glm's orthographic depth: eye z -0.1 maps to -1, -100 to +1.
        const float ndc = Ndc(At({0, 0}, layer, z)).z;
        EXPECT_NEAR(ndc, (-2.0f * depth - 100.1f) / 99.9f, 1e-4f) << "layer " << layer;
    }
    // Higher layers are nearer: text (-18.9) in front of layer 4.
    EXPECT_LT(Renderer::LayerDepth(3, 0), Renderer::LayerDepth(4, 0));
    EXPECT_LT(Renderer::LayerDepth(4, 0), Renderer::kTextDepth);
}

TEST_F(RendererLists, CameraPositionCountsTwiceAndZoomWidensTheView)
{
    Look({100, 0}, 1.0f);
    EXPECT_NEAR(Ndc(At({200, 0})).x, 0.0f, 1e-5f); // the centre of the screen is twice the position
    EXPECT_NEAR(Ndc(At({200 + 640, 360})).x, 1.0f, 1e-5f);

    Look({100, 0}, 2.0f); // 2560 x 1440 world units
    EXPECT_NEAR(Ndc(At({200, 0})).x, 0.0f, 1e-5f);
    const glm::vec3 corner = Ndc(At({200 + 1280, 720}));
    EXPECT_NEAR(corner.x, 1.0f, 1e-5f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-5f);
}

TEST_F(RendererLists, BackgroundParallaxFollowsTheZOffset)
{
    const Sprite far = At({0, 0}, Renderer::kBackgroundLayer, 0.0f);
    const Sprite near = At({0, 0}, Renderer::kBackgroundLayer, 99.9f);
    const float farBefore = Ndc(far, true).x;
    Look({300, 0}, 1.0f);
    // zOffset 99.9 moves exactly like the world. zOffset 0 scales only the view's share of the
    // camera (k = 0.001), so it keeps the projection's share: half the world's motion on screen.
    const float worldShift = Ndc(At({0, 0})).x;
    EXPECT_NEAR(Ndc(near, true).x, worldShift, 1e-4f);
    EXPECT_NEAR(Ndc(far, true).x - farBefore, worldShift * 0.5005f, 1e-4f);
}

TEST_F(RendererLists, SubmitLineMakesALayerFourSpriteAlongTheSegment)
{
    Renderer::SubmitLine({0, 0}, {0, 10}, {1, 0, 0}, 2.0f);
    ASSERT_EQ(Renderer::spriteList.size(), 1u);
    const Sprite& line = Renderer::spriteList[0];
    EXPECT_EQ(line.layer, 4);
    EXPECT_EQ(line.offsetPos, glm::vec2(0, 5));
    EXPECT_EQ(line.size, glm::vec2(10, 2));
    EXPECT_NEAR(line.Angle, glm::half_pi<float>(), 1e-6f);
    EXPECT_EQ(line.Color, glm::vec4(1, 0, 0, 1));
}

TEST_F(RendererLists, OwnerTransformAndPivotPlaceTheSprite)
{
    auto object = std::make_shared<Game::GameObject>("mover");
    auto sprite = Sprite::Make(object, nullptr, nullptr, glm::vec4(1));
    object->AddComponent(sprite, false);
    auto* transform = object->Transform();
    ASSERT_NE(transform, nullptr);
    transform->Position = glm::vec3(100, 50, 7);
    transform->Scale = glm::vec3(2, 3, 1);
    sprite->offsetPos = {10, 0};
    sprite->size = {4, 5};

    const glm::mat4 projectionView = Renderer::projection * Renderer::camera->view;
    const glm::mat4 model = glm::inverse(projectionView) * Renderer::SpriteMatrix(*sprite, false);
    EXPECT_NEAR(model[3][0], 110.0f, 1e-3f);
    EXPECT_NEAR(model[3][1], 50.0f, 1e-3f);
    EXPECT_NEAR(model[0][0], 8.0f, 1e-3f); // size times scale
    EXPECT_NEAR(model[1][1], 15.0f, 1e-3f);

    // A quarter turn about position + pivot moves the corner at the position to pivot + rotated(-pivot).
    Sprite pivoted = At({0, 0});
    pivoted.pivot = {10, 0};
    pivoted.Angle = glm::half_pi<float>();
    const glm::mat4 m = glm::inverse(projectionView) * Renderer::SpriteMatrix(pivoted, false);
    EXPECT_NEAR(m[3][0], 10.0f, 1e-3f);
    EXPECT_NEAR(m[3][1], -10.0f, 1e-3f);
}

} // namespace
