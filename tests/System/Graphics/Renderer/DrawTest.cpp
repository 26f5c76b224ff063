// The renderer's pictures, read back from an off-screen target under a real (software) GL.
#include "Game/GameObject.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/FileSystem.h"
#include "System/Graphics/Animation.h"
#include "System/Graphics/GL.h"
#include "System/Graphics/SpriteWrapper.h"
#include "System/Graphics/GraphicsTestSupport.h"
#include "System/Graphics/Mesh.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/Text.h"
#include "System/Graphics/Shader.h"
#include "System/Graphics/Texture.h"
#include "System/LogCapture.h"
#include "System/ResourceManager.h"
#include "support/GLTestContext.h"
#include "support/PackFonts.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

using System::Graphics::Sprite;
using System::Graphics::Texture;

namespace {

using TestSupport::SceneTarget;

class RendererDraw : public TestSupport::RendererScene {
protected:
    void SetUp() override
    {
        RendererScene::SetUp();
        if (target) quad = System::ResourceManager::GetMesh("regtangle");
    }
    void TearDown() override
    {
        if (target) {
            textures.clear();
            System::Graphics::ReleaseTextGL();
            Renderer::SetBatching(true);
        }
        RendererScene::TearDown();
    }
    // A texture from a generator of RGBA texels.
    Texture* MakeTexture(int size, std::uint32_t seed)
    {
        std::vector<std::uint8_t> rgba(size * size * 4);
        for (int i = 0; i < size * size; ++i) {
            seed = seed * 1664525u + 1013904223u;
            rgba[i * 4 + 0] = static_cast<std::uint8_t>(seed >> 24);
            rgba[i * 4 + 1] = static_cast<std::uint8_t>(seed >> 16);
            rgba[i * 4 + 2] = static_cast<std::uint8_t>(seed >> 8);
            rgba[i * 4 + 3] = static_cast<std::uint8_t>(i % 3 == 0 ? 0 : (seed & 0xFF)); // some texels cut by the alpha test
        }
        auto texture = std::make_unique<Texture>();
        Texture::Upload(texture->id.get(), rgba.data(), size, size, Texture::WRAP_CLAMP, Texture::FILTER_LINEAR);
        texture->width = texture->height = size;
        textures.push_back(std::move(texture));
        return textures.back().get();
    }
    Sprite Square(glm::vec2 at, float size, int layer, glm::vec4 colour, Texture* texture = nullptr)
    {
        Sprite s(texture, quad);
        s.offsetPos = at;
        s.size = glm::vec2(size);
        s.layer = layer;
        s.Color = colour;
        return s;
    }
    std::vector<std::uint8_t> Render(const std::vector<Sprite>& scene)
    {
        target->Clear();
        for (const Sprite& s : scene) Renderer::SubmitSprite(s);
        Renderer::Draw();
        return target->Read();
    }

    System::Graphics::Mesh* quad = nullptr;
    std::vector<std::unique_ptr<Texture>> textures;
};

TEST_F(RendererDraw, AHigherLayerHidesALowerOneWhateverTheOrder)
{
    const Sprite red = Square({0, 0}, 200, 4, {1, 0, 0, 1});
    const Sprite green = Square({50, 0}, 200, 3, {0, 1, 0, 1});
    for (bool batching : {true, false}) {
        Renderer::SetBatching(batching);
        for (const auto& scene : {std::vector<Sprite>{red, green}, std::vector<Sprite>{green, red}}) {
            const auto pixels = Render(scene);
            EXPECT_EQ(target->At(pixels, 20, 0), (std::array<std::uint8_t, 4>{255, 0, 0, 255})) << "batching " << batching;
            EXPECT_EQ(target->At(pixels, 130, 0), (std::array<std::uint8_t, 4>{0, 255, 0, 255})) << "batching " << batching;
        }
    }
}

// A sprite whose every fragment the alpha test cuts (the GUI's full-screen containers) is not drawn,
// yet its blend mode still reaches a following sprite that keeps the previous one. With the alpha
// test off it draws, and its depth hides what lies behind.
TEST_F(RendererDraw, ASpriteTheAlphaTestCutsWholeCostsNoDraw)
{
    using Colour = std::array<int, 3>;
    struct Case {
        bool alphaTest;
        int drawCalls;
        Colour behindVeil, overAdditive;
    };
    const Case cases[] = {{true, 3, {0, 0, 255}, {255, 128, 0}}, {false, 5, {255, 0, 0}, {255, 0, 0}}};
    std::vector<Sprite> scene = {Square({0, 0}, 2000, 0, {1, 0, 0, 1}), Square({0, 0}, 2000, 4, {1, 1, 1, 0}),
                                 Square({-300, 0}, 200, 2, {0, 0, 1, 1}), Square({0, 0}, 2000, 4, {0, 0, 0, 0}),
                                 Square({300, 0}, 200, 3, {0, 1, 0, 0.5f})};
    scene[3].blendMode = System::Graphics::BM_Alpha;  // additive
    scene[4].blendMode = System::Graphics::BM_Screen; // keeps the blend function before it
    for (const Case& c : cases) {
        Renderer::SetAlphaTest(c.alphaTest);
        for (bool batching : {true, false}) {
            Renderer::SetBatching(batching);
            const auto pixels = Render(scene);
            EXPECT_EQ(Renderer::LastFrameStats().drawCalls, c.drawCalls) << c.alphaTest << batching;
            for (const auto& [x, expected] : {std::pair{-300.0f, c.behindVeil}, {300.0f, c.overAdditive}}) {
                const auto got = target->At(pixels, x, 0);
                for (int channel = 0; channel < 3; ++channel)
                    EXPECT_NEAR(got[channel], expected[channel], 1) << "alpha test " << c.alphaTest << ", batching " << batching << ", x " << x;
            }
        }
    }
    Renderer::SetAlphaTest(true);
}

// A picture that shows only along a band (a backdrop's skyline) is drawn as the part of the quad that
// can show: the pixels are those of the whole quad, at a size that shrinks the picture and one that
// enlarges it, flipped or not, batched or not.
TEST_F(RendererDraw, APictureTrimmedToWhatShowsDrawsTheSamePixels)
{
    constexpr int kW = 64, kH = 48;
    std::vector<std::uint8_t> rgba(kW * kH * 4);
    std::uint32_t seed = 7;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            seed = seed * 1664525u + 1013904223u;
            std::uint8_t* t = &rgba[(y * kW + x) * 4];
            t[0] = static_cast<std::uint8_t>(seed >> 24);
            t[1] = static_cast<std::uint8_t>(seed >> 16);
            t[2] = 200;
            t[3] = (y >= 6 && y < 14 && x >= 9 && x < 50) ? static_cast<std::uint8_t>(seed & 0xFF) : 20; // faint, never shown
        }
    auto texture = std::make_unique<Texture>();
    Texture::Upload(texture->id.get(), rgba.data(), kW, kH, Texture::WRAP_CLAMP, Texture::FILTER_LINEAR);
    texture->width = kW;
    texture->height = kH;
    texture->opaqueUV = Texture::MeasureOpaqueUV(rgba.data(), kW, kH);
    ASSERT_LT(texture->opaqueUV.w, 0.5f);
    System::Graphics::Mesh* whole = System::ResourceManager::GetMesh("rectangle"); // the same quad, never trimmed
    ASSERT_NE(whole, quad);
    for (glm::vec2 size : {glm::vec2(37.0f, 29.0f), glm::vec2(700.0f, 530.0f), glm::vec2(-410.0f, 300.0f)}) {
        for (bool batching : {true, false}) {
            Renderer::SetBatching(batching);
            Sprite trimmed(texture.get(), quad);
            trimmed.size = size;
            trimmed.offsetPos = {13.3f, -21.7f};
            trimmed.blendMode = System::Graphics::BM_Multiply;
            Sprite full = trimmed;
            full.mesh = whole;
            const auto expected = Render({Square({0, 0}, 2000, 0, {0.6f, 0.8f, 0.4f, 1}), full});
            const auto got = Render({Square({0, 0}, 2000, 0, {0.6f, 0.8f, 0.4f, 1}), trimmed});
            EXPECT_EQ(got, expected) << "size " << size.x << " x " << size.y << ", batching " << batching;
        }
    }
}

// A fully opaque picture at full alpha is written without blending or the alpha test, and one drawn
// a texel to a pixel with texel centres on pixel centres is sampled nearest, through the program
// variant a run needs. Each shows the pixels of the usual draw (the same texture not known to be
// opaque, on the quad that is never shortcut), where the shortcuts apply and where they must not;
// a translucent square drawn after finds blending and the alpha test back.
TEST_F(RendererDraw, OpaqueAndTexelExactPicturesShowThePixelsOfTheUsualDraw)
{
    target = std::make_unique<SceneTarget>(1280, 720); // a pixel a unit
    target->Bind();
    constexpr int kW = 64, kH = 48;
    std::vector<std::uint8_t> rgba(kW * kH * 4);
    std::uint32_t seed = 11;
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        rgba[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(seed >> 24);
    }
    std::vector<std::uint8_t> someTranslucent = rgba;
    for (std::size_t texel = 0; texel < someTranslucent.size() / 4; texel += 7) someTranslucent[texel * 4 + 3] = 100;
    const auto make = [&](const std::vector<std::uint8_t>& texels) {
        auto texture = std::make_unique<Texture>();
        Texture::Upload(texture->id.get(), texels.data(), kW, kH, Texture::WRAP_CLAMP, Texture::FILTER_LINEAR);
        texture->width = kW;
        texture->height = kH;
        texture->opaque = Texture::EveryTexelOpaque(texels.data(), kW, kH);
        return texture;
    };
    const auto opaque = make(rgba), translucent = make(someTranslucent);
    ASSERT_TRUE(opaque->opaque);
    ASSERT_FALSE(translucent->opaque);
    Texture unmeasured = *opaque; // the same GL texture
    unmeasured.opaque = false;
    System::Graphics::Mesh* whole = System::ResourceManager::GetMesh("rectangle");
    ASSERT_NE(whole, quad);

    const glm::vec4 white(1.0f);
    struct Case {
        const char* what;
        glm::vec2 size, at;
        glm::vec4 colour;
        bool translucentTexels;
    };
    const Case cases[] = {
        {"a texel a pixel", {64, 48}, {13, -21}, white, false},
        {"mirrored", {-64, 48}, {13, -21}, white, false},
        {"half a pixel off", {64, 48}, {13.5f, -21}, white, false},
        {"a third of a pixel off upwards", {64, 48}, {13, -20.7f}, white, false},
        {"a texel a pixel on an odd size", {63, 47}, {13.5f, -20.5f}, white, false},
        {"enlarged", {700, 530}, {13.3f, -21.7f}, white, false},
        {"shrunk", {37, 29}, {13, -21}, white, false},
        {"tinted", {64, 48}, {13, -21}, {0.5f, 0.8f, 0.3f, 1.0f}, false},
        {"a translucent sprite", {64, 48}, {13, -21}, {1.0f, 1.0f, 1.0f, 0.6f}, false},
        {"translucent texels", {64, 48}, {13, -21}, white, true},
    };
    for (const Case& c : cases) {
        for (bool batching : {true, false}) {
            Renderer::SetBatching(batching);
            const auto scene = [&](Texture* texture, System::Graphics::Mesh* mesh) {
                Sprite picture = Square(c.at, 1, 2, c.colour, texture);
                picture.size = c.size;
                picture.mesh = mesh;
                return Render({Square({0, 0}, 2000, 0, {0.6f, 0.2f, 0.4f, 1}), picture, Square({20, 5}, 30, 3, {0.1f, 0.3f, 1, 0.5f})});
            };
            const auto expected = scene(c.translucentTexels ? translucent.get() : &unmeasured, whole);
            const auto got = scene(c.translucentTexels ? translucent.get() : opaque.get(), quad);
            EXPECT_EQ(got, expected) << c.what << ", batching " << batching;
            if (!c.translucentTexels) continue;
            // The first texel (alpha 100, bottom left) still blends over the backdrop.
            const auto pixel = target->At(got, c.at.x - 31.5f, c.at.y - 23.5f);
            const float backdrop[3] = {0.6f, 0.2f, 0.4f};
            for (int channel = 0; channel < 3; ++channel) {
                const float a = 100.0f / 255.0f;
                EXPECT_NEAR(pixel[channel], someTranslucent[channel] * a + backdrop[channel] * 255.0f * (1.0f - a), 1.5f) << channel;
            }
        }
    }
}

// Without a working "spritebatch" program (failed to build, or its files gone) sprites still
// draw, one call each, and that is said once, not every frame.
TEST_F(RendererDraw, WithoutTheBatchProgramSpritesDrawOneByOne)
{
    namespace fs = std::filesystem;
    using System::Graphics::Shader;
    const char* line = "No working \"spritebatch\" program: sprites are drawn one call each.";
    for (bool filesGone : {false, true}) {
        Renderer::Shutdown();
        Shader* held = System::ResourceManager::Find<Shader>("spritebatch");
        ASSERT_TRUE(held);
        ASSERT_TRUE(System::ResourceManager::Remove<Shader>("spritebatch"));
        held->DeleteProgram();
        delete held;
        TestSupport::TempFolder folder;
        const auto previous = System::FileSystem::instance;
        if (filesGone) {
            fs::create_directories(folder.path / "Resource" / "Shaders"); // an empty shader folder
            auto root = std::make_shared<System::FileSystem>();
            root->resourcePath = (folder.path / "Resource").string() + "/";
            System::FileSystem::instance = root;
        } else {
            System::ResourceManager::Add(new Shader(), "spritebatch"); // program 0: it did not build
        }
        LogCapture log;
        Renderer::Init();
        System::FileSystem::instance = previous;
        Renderer::SetBatching(true);
        for (int frame = 0; frame < 2; ++frame) {
            const auto pixels = Render({Square({0, 0}, 200, 2, {1, 0, 0, 1}), Square({150, 0}, 200, 3, {0, 1, 0, 1})});
            EXPECT_EQ(target->At(pixels, -50, 0), (std::array<std::uint8_t, 4>{255, 0, 0, 255})) << filesGone;
            EXPECT_EQ(target->At(pixels, 200, 0), (std::array<std::uint8_t, 4>{0, 255, 0, 255})) << filesGone;
            EXPECT_EQ(Renderer::LastFrameStats().drawCalls, 2);
        }
        EXPECT_NE(log.text.find(line), std::string::npos) << log.text;
        EXPECT_EQ(log.text.find(line), log.text.rfind(line)) << log.text;
        EXPECT_FALSE(log.Has("Attempted to use invalid shader program!")) << log.text;
    }
}

// The camera's debug view and the vector-field painting put shapes in the debug list: they are
// drawn over the world in the frame they come, a box filled, an outline as its four edges.
TEST_F(RendererDraw, DebugShapesAreDrawnOverTheWorld)
{
    target = std::make_unique<SceneTarget>(1280, 720); // a pixel a unit: the outline's edges are 2 wide
    target->Bind();
    target->Clear();
    Renderer::SubmitSprite(Square({0, 0}, 400, 4, {1, 0, 0, 1}));
    Renderer::debugShapeList.push_back({{-100, 0}, {40, 40}, {0, 1, 0, 1}, 0.0f, DEBUG_SHAPE_BOX});
    Renderer::debugShapeList.push_back({{100, 0}, {100, 100}, {0, 0, 1, 1}, 0.0f, DEBUG_SHAPE_OUTLINE});
    Renderer::debugShapeList.push_back({{0, -150}, {200, 4}, {1, 1, 0, 1}, 1.5707964f, DEBUG_SHAPE_BOX}); // a line, turned upright
    Renderer::Draw();
    EXPECT_TRUE(Renderer::debugShapeList.empty());
    EXPECT_EQ(Renderer::LastFrameStats().drawCalls, 1 + 1 + 4 + 1);
    const auto pixels = target->Read();
    using P = std::array<std::uint8_t, 4>;
    const P red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, yellow{255, 255, 0, 255};
    struct Probe {
        float x, y;
        P expected;
    };
    for (const Probe& p : {Probe{-100, 0, green}, {-125, 0, red}, {100, 49.5f, blue}, {50.5f, 20, blue}, {100, 0, red}, {100, 45, red},
                           {0, -150, yellow}, {0, -60, yellow}, {10, -150, red}, {0, -260, P{26, 26, 51, 255}}})
        EXPECT_EQ(target->At(pixels, p.x, p.y), p.expected) << p.x << ", " << p.y;
    // An empty list costs nothing.
    target->Clear();
    Renderer::SubmitSprite(Square({0, 0}, 400, 4, {1, 0, 0, 1}));
    Renderer::Draw();
    EXPECT_EQ(Renderer::LastFrameStats().drawCalls, 1);
}

// "Toggle Depth Map" of "Graphics/Renderer": every sprite shows its depth as grey, near dark, on
// either path; off again, the colours come back.
TEST_F(RendererDraw, TheDepthMapShowsWhicheverPathDraws)
{
    const std::vector<Sprite> scene = {Square({-60, 0}, 100, 4, {1, 0, 0, 1}), Square({60, 0}, 100, 1, {0, 1, 0, 1})};
    // Depth runs from the near plane (0.1) to the far one (100): layer 4 lies at 19.9, layer 1 at 79.9.
    const int near = static_cast<int>(std::lround((19.9 - 0.1) / 99.9 * 255)), far = static_cast<int>(std::lround((79.9 - 0.1) / 99.9 * 255));
    for (bool batching : {true, false}) {
        Renderer::SetBatching(batching);
        Renderer::SetDepthMap(true);
        auto pixels = Render(scene);
        for (const auto& [x, grey] : {std::pair{-60.0f, near}, {60.0f, far}}) {
            const auto p = target->At(pixels, x, 0);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], grey, 1) << "batching " << batching << ", x " << x;
        }
        Renderer::SetDepthMap(false);
        pixels = Render(scene);
        EXPECT_EQ(target->At(pixels, -60, 0), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
        EXPECT_EQ(target->At(pixels, 60, 0), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
    }
}

TEST_F(RendererDraw, TextIsDrawnInFrontOfEveryLayer)
{
    TestSupport::PackFonts();
    System::Graphics::Text text;
    text.SetText("HH");
    text.scale = {3, 3};
    text.color = {0, 0, 1, 1};
    for (bool batching : {true, false}) {
        Renderer::SetBatching(batching);
        Renderer::SubmitText(text); // submitted first, drawn last, and nearer than layer 4
        const auto pixels = Render({Square({0, 0}, 700, 4, {1, 0, 0, 1}), Square({0, 0}, 800, 3, {0, 1, 0, 1})});
        std::size_t blue = 0, red = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            blue += pixels[i] < 30 && pixels[i + 1] < 30 && pixels[i + 2] > 220;
            red += pixels[i] == 255 && pixels[i + 1] == 0;
        }
        EXPECT_GT(blue, 100u) << "batching " << batching;
        EXPECT_GT(red, 1000u) << "batching " << batching;
    }
}

TEST_F(RendererDraw, BatchingDrawsTheSamePixelsInFewerCalls)
{
    std::vector<Texture*> sheets = {MakeTexture(16, 1), MakeTexture(32, 2), MakeTexture(8, 3)};
    std::vector<Sprite> scene;
    std::uint32_t seed = 7;
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    for (int run = 0; run < 60; ++run) {
        // Runs of alike sprites, as objects of one kind submit them, then a change of kind.
        Texture* texture = next(5) == 0 ? nullptr : sheets[next(3)];
        const int layer = next(5);
        const int blend = next(4) == 0 ? next(5) : 0;
        const bool background = next(10) == 0;
        for (int i = 0, n = 1 + next(12); i < n; ++i) {
            Sprite s = Square({next(1280) - 640, next(720) - 360}, 20.0f + next(140), layer,
                              {next(100) / 99.0f, next(100) / 99.0f, next(100) / 99.0f, 0.2f + next(80) / 99.0f}, texture);
            s.Angle = next(628) / 100.0f;
            s.zOffset = next(10) / 2.0f;
            s.blendMode = static_cast<System::Graphics::SpriteBlendMode>(blend);
            if (next(8) == 0) s.pivot = {next(40) - 20, next(40) - 20};
            if (background) s.layer = Renderer::kBackgroundLayer;
            if (next(40) == 0) s.mesh = nullptr; // draws nothing
            scene.push_back(s);
        }
    }
    Renderer::camera->position = {40, -25};
    Renderer::camera->UpdateView();
    Renderer::UpdateProjection();

    // A call a sprite, every uniform through the sprite program: as the renderer drew before it batched.
    Renderer::SetBatching(false);
    Renderer::SetHiddenPartsSkipped(false);
    const auto single = Render(scene);
    const int singleCalls = Renderer::LastFrameStats().drawCalls;
    Renderer::SetHiddenPartsSkipped(true);
    Renderer::SetBatching(true);
    const auto batched = Render(scene);
    const int batchedCalls = Renderer::LastFrameStats().drawCalls;

    EXPECT_LT(batchedCalls * 3, singleCalls);
    ASSERT_EQ(single.size(), batched.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < single.size(); ++i) differing += single[i] != batched[i];
    EXPECT_EQ(differing, 0u) << "of " << single.size() << " bytes";
    // And the scene drew something besides the clear colour.
    std::size_t painted = 0;
    for (std::size_t i = 0; i < single.size(); i += 4) painted += single[i] != 26;
    EXPECT_GT(painted, single.size() / 8);
}

// Pictures measured in tiles, as the backdrop's layers are: a sky of opaque texels, a skyline
// opaque below a jagged edge with some translucent texels, poles with gaps between them, and
// blocks of flat colour (a level off here and there) with a patch of detail and a clear corner. The
// tiles are a few texels wide so that small pictures hold many of them.
class HiddenParts : public RendererDraw {
protected:
    enum Kind { SKY, SKYLINE, POLES, BLOCKS, STARRY };
    // A backdrop layer as a level makes one: render layer 0, multiplied; the higher `z`, the nearer.
    Sprite Layer(Texture* picture, glm::vec2 size, float z = 0.0f, glm::vec2 at = {0.0f, 0.0f})
    {
        Sprite layer(picture, quad);
        layer.size = size;
        layer.offsetPos = at;
        layer.layer = 0;
        layer.zOffset = z;
        layer.blendMode = System::Graphics::BM_Multiply;
        return layer;
    }
    Texture* MakePicture(Kind kind, int w, int h, std::uint32_t seed)
    {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                seed = seed * 1664525u + 1013904223u;
                std::uint8_t* t = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
                t[0] = static_cast<std::uint8_t>(x * 255 / w);
                t[1] = static_cast<std::uint8_t>(seed >> 24);
                t[2] = static_cast<std::uint8_t>(y * 255 / h);
                int alpha = 255;
                if (kind == SKYLINE) {
                    const int edge = h / 2 + static_cast<int>(6.0 * std::sin(x * 0.7)) + (x / 9 % 2) * 5;
                    alpha = y < edge ? 255 : 0;
                    if (y == edge && seed % 3 == 0) alpha = 128; // translucent along the edge
                    if (y > edge && seed % 97 == 0) alpha = 20;  // faint, never shown
                } else if (kind == POLES) {
                    alpha = (x % 13 < 3 || (y > h * 3 / 4 && y < h * 3 / 4 + 2)) ? 255 : 0;
                } else if (kind == BLOCKS) {
                    const bool detail = x > w / 5 && x < w / 3 && y > h / 4 && y < h / 2;
                    t[0] = static_cast<std::uint8_t>(x / 9 * 23 + (x + y) % 3);
                    t[1] = detail ? t[1] : static_cast<std::uint8_t>(y / 7 * 17 + (x % 5 == 0));
                    t[2] = static_cast<std::uint8_t>(90 + x / 9 % 2 * 60);
                    alpha = x > w * 3 / 4 && y > h * 2 / 3 ? (x + y) % 4 * 60 : 255;
                } else if (kind == STARRY) {
                    // A sky whose tiles are each flat with the texels round them (no channel
                    // spans more than two levels), a star now and then, and nothing below a wavy
                    // line: flat tiles round tiles that are solid but not flat.
                    t[0] = static_cast<std::uint8_t>(20 + y / 4 % 3);
                    t[1] = static_cast<std::uint8_t>(40 + x / 4 % 2);
                    t[2] = 200;
                    if (seed % 401 == 0) t[0] = t[1] = t[2] = 255;
                    alpha = y < h / 5 + static_cast<int>(4.0 * std::sin(x * 0.3)) ? 0 : 255;
                }
                t[3] = static_cast<std::uint8_t>(alpha);
            }
        auto texture = std::make_unique<Texture>();
        Texture::Upload(texture->id.get(), rgba.data(), w, h, Texture::WRAP_CLAMP, Texture::FILTER_LINEAR);
        texture->width = w;
        texture->height = h;
        texture->opaque = Texture::EveryTexelOpaque(rgba.data(), w, h);
        texture->opaqueUV = Texture::MeasureOpaqueUV(rgba.data(), w, h);
        texture->coverage = std::make_shared<const System::Graphics::TexelCoverage>(Texture::MeasureCoverage(rgba.data(), w, h, 4));
        textures.push_back(std::move(texture));
        return textures.back().get();
    }
    Texture* MakeOpaque(int size, std::uint32_t seed)
    {
        Texture* texture = MakeTexture(size, seed);
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4, 255);
        for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = static_cast<std::uint8_t>(i * 7), rgba[i + 1] = static_cast<std::uint8_t>(i / 3);
        glBindTexture(GL_TEXTURE_2D, texture->GetID());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        texture->opaque = true;
        return texture;
    }
    // The scene drawn with hidden parts skipped and drawn whole; the samples each one passed and
    // the fragments it handed to the fragment stage (0 where the driver counts neither).
    struct BothWays {
        std::vector<std::uint8_t> skipped, whole;
        std::uint64_t skippedSamples = 0, wholeSamples = 0;
        std::uint64_t skippedRasterised = 0, wholeRasterised = 0;
    };
    BothWays Render2(const std::vector<Sprite>& scene)
    {
        const bool statistics = TestSupport::HasPipelineStatistics();
        BothWays out;
        for (bool skip : {true, false}) {
            Renderer::SetHiddenPartsSkipped(skip);
            std::vector<std::uint8_t> pixels;
            std::uint64_t rasterised = 0;
            const std::uint64_t samples = TestSupport::CountDuring(GL_SAMPLES_PASSED, [&] {
                if (statistics)
                    rasterised = TestSupport::CountDuring(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, [&] { pixels = Render(scene); });
                else
                    pixels = Render(scene);
            });
            (skip ? out.skipped : out.whole) = std::move(pixels);
            (skip ? out.skippedSamples : out.wholeSamples) = samples;
            (skip ? out.skippedRasterised : out.wholeRasterised) = rasterised;
        }
        Renderer::SetHiddenPartsSkipped(true);
        return out;
    }
    // The camera at `at`, the projection with it.
    static void LookFrom(glm::vec2 at)
    {
        Renderer::camera->position = at;
        Renderer::camera->UpdateView();
        Renderer::UpdateProjection();
    }
    // The largest difference of any channel, in colour levels, and how many pixels differ at all.
    static std::pair<int, int> Apart(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
    {
        int largest = 0, pixels = 0;
        for (std::size_t i = 0; i < a.size(); i += 4) {
            int most = 0;
            for (std::size_t c = 0; c < 4; ++c) most = std::max(most, std::abs(int(a[i + c]) - int(b[i + c])));
            largest = std::max(largest, most);
            pixels += most > 0;
        }
        return {largest, pixels};
    }
};

// A stack of opaque layers drawn back to front shades each pixel once when the hidden parts are
// skipped, as often as there are layers when they are not; batched or a call a sprite alike (the
// two switches are independent).
TEST_F(HiddenParts, APictureBehindAnOpaqueOneIsNotShaded)
{
    target = std::make_unique<SceneTarget>(320, 180);
    target->Bind();
    std::vector<Sprite> scene;
    for (int z = 0; z < 3; ++z) scene.push_back(Layer(MakePicture(SKY, 40, 24, 5u + z), {1400, 800}, static_cast<float>(z)));
    for (const bool batching : {true, false}) {
        Renderer::SetBatching(batching);
        const BothWays drawn = Render2(scene);
        EXPECT_EQ(drawn.skippedSamples, 320u * 180u) << "batching " << batching;
        EXPECT_EQ(drawn.wholeSamples, 3u * 320u * 180u) << "batching " << batching;
        EXPECT_EQ(drawn.skipped, drawn.whole) << "batching " << batching;
        // The two behind are not even walked by the rasteriser. It counts in blocks of 4 x 4 pixels,
        // those along a quad's diagonal once for each triangle: a few per cent over the pixels.
        if (!TestSupport::HasPipelineStatistics()) continue;
        EXPECT_LT(drawn.skippedRasterised, 320u * 180u * 21u / 20u) << "batching " << batching;
        EXPECT_GE(drawn.wholeRasterised, 3u * 320u * 180u) << "batching " << batching;
    }
    if (!TestSupport::HasPipelineStatistics()) BLASTOVAR_NO_PIPELINE_STATISTICS();
}

// A translucent light drawn before the backdrop and nearer than it keeps the near layer's tiles
// under it from going ahead; they are still drawn before the far layer, so no pixel of the far
// layer is shaded at all.
TEST_F(HiddenParts, TilesKeptBackByAnEarlierLightStillHideTheFarLayer)
{
    target = std::make_unique<SceneTarget>(320, 180);
    target->Bind();
    const Sprite light = Square({-100, 50}, 300, 4, {1.0f, 0.8f, 0.3f, 0.5f});
    const Sprite far = Layer(MakePicture(SKY, 40, 24, 5u), {1400, 800});
    const Sprite near = Layer(MakePicture(SKY, 40, 24, 6u), {1400, 800}, 2.0f);
    const BothWays drawn = Render2({light, far, near});
    EXPECT_EQ(drawn.skipped, drawn.whole);
    // Each pixel written once, by the light or by the near layer; drawn whole, the far layer too.
    EXPECT_EQ(drawn.skippedSamples, 320u * 180u);
    EXPECT_GT(drawn.wholeSamples, 320u * 180u * 3u / 2u);
}

// A picture half behind an opaque one is drawn only over the half that shows: the rasteriser walks
// each pixel once, not the hidden half as well.
TEST_F(HiddenParts, APicturePartlyBehindAnOpaqueOneIsCutToWhatShows)
{
    target = std::make_unique<SceneTarget>(320, 180);
    target->Bind();
    const Sprite far = Layer(MakePicture(SKY, 40, 24, 5u), {1400, 800});
    const Sprite near = Layer(MakePicture(SKY, 20, 24, 6u), {640, 800}, 2.0f, {-320, 0}); // the left half of the screen
    const BothWays drawn = Render2({far, near});
    EXPECT_EQ(drawn.skipped, drawn.whole);
    if (!TestSupport::HasPipelineStatistics()) BLASTOVAR_NO_PIPELINE_STATISTICS();
    EXPECT_GE(drawn.wholeRasterised, 320u * 180u * 3u / 2u);
    EXPECT_LT(drawn.skippedRasterised, 320u * 180u * 11u / 10u); // as above, and along the cut
}

// The engine works out a recorded frame's first pass before it binds where it draws. Made ready for
// the viewport it is drawn in, the pass draws as one drawn at once; made ready for another, it is
// worked out again.
TEST_F(HiddenParts, APassMadeReadyAheadDrawsAsOneDrawnAtOnce)
{
    target = std::make_unique<SceneTarget>(320, 180);
    target->Bind();
    const Sprite far = Layer(MakePicture(SKY, 40, 24, 5u), {1400, 800});
    Sprite near = Layer(MakePicture(SKYLINE, 20, 24, 6u), {640, 800}, 2.0f, {-320, 0});
    near.blendMode = System::Graphics::BM_Normal; // its clear sky shows the far layer through
    Sprite light = Square({-100, 50}, 300, 4, {1.0f, 0.8f, 0.3f, 0.5f});
    const std::vector<Sprite> scene{far, near, light};
    const std::vector<std::uint8_t> atOnce = Render(scene);
    for (const glm::ivec4 readyFor : {glm::ivec4(0, 0, 320, 180), glm::ivec4(0, 0, 160, 90), glm::ivec4(0, 0, 1280, 720)}) {
        target->Clear();
        Renderer::BeginRecording();
        for (const Sprite& s : scene) Renderer::SubmitSprite(s);
        Renderer::Draw();
        Renderer::EndRecording();
        Renderer::PrepareRecording(readyFor);
        Renderer::DrawRecording();
        const auto [largest, pixels] = Apart(target->Read(), atOnce);
        EXPECT_EQ(largest, 0) << readyFor.z << " x " << readyFor.w << ": " << pixels << " pixels differ";
    }
}

// A flat tile is drawn from its colour, one texel of a small picture per tile, sampled nearest: every
// pixel whose centre falls in the tile shows that colour. Here the colours are made up, far from the
// picture's, to show where each one lands. Only tiles whose neighbours are all flat are so drawn (a
// pixel on a tile's edge may be looked up on either side): the picture's clear corner and patch of
// detail keep a ring of solid tiles round them drawn from the picture itself.
TEST_F(HiddenParts, FlatTilesAreDrawnFromTheirColours)
{
    using System::Graphics::TexelCoverage;
    target = std::make_unique<SceneTarget>(320, 180);
    target->Bind();
    const int w = 64, h = 48, tile = 4; // 16 x 12 tiles, each 20 x 15 pixels over the whole screen
    Texture* picture = MakePicture(BLOCKS, w, h, 9u);
    auto coverage = std::make_shared<TexelCoverage>(*picture->coverage);
    const auto madeUp = [](int column, int row) { return std::uint32_t(8 * column + 3) | std::uint32_t(16 * row + 5) << 8 | 250u << 16 | 255u << 24; };
    const auto solid = [&](int column, int row) {
        return column < 0 || row < 0 || column >= coverage->columns || row >= coverage->rows || coverage->At(column, row) == TexelCoverage::SOLID;
    };
    for (int row = 0; row < coverage->rows; ++row)
        for (int column = 0; column < coverage->columns; ++column)
            coverage->flat[static_cast<std::size_t>(row * coverage->columns + column)] = solid(column, row) ? madeUp(column, row) : 0;
    picture->coverage = coverage;
    for (const bool mirrored : {false, true}) {
        Sprite layer(picture, quad);
        layer.size = {mirrored ? -1280.0f : 1280.0f, 720.0f};
        layer.layer = 0;
        const std::vector<std::uint8_t> pixels = Render({layer});
        int inner = 0, wrong = 0, ring = 0, ringMadeUp = 0;
        for (int py = 0; py < 180; ++py)
            for (int px = 0; px < 320; ++px) {
                const float u = (px + 0.5f) * w / 320.0f, v = (py + 0.5f) * h / 180.0f;
                const int column = static_cast<int>(mirrored ? w - u : u) / tile, row = static_cast<int>(v) / tile;
                if (!solid(column, row)) continue;
                bool surrounded = true;
                for (int r = row - 1; r <= row + 1; ++r)
                    for (int c = column - 1; c <= column + 1; ++c) surrounded = surrounded && solid(c, r);
                const std::uint32_t colour = madeUp(column, row);
                const std::uint8_t* got = &pixels[(static_cast<std::size_t>(py) * 320 + px) * 4];
                if (surrounded) {
                    ++inner;
                    wrong += got[0] != (colour & 0xFF) || got[1] != (colour >> 8 & 0xFF) || got[2] != 250;
                } else {
                    ++ring;
                    ringMadeUp += got[2] == 250;
                }
            }
        const char* way = mirrored ? "mirrored" : "as it is";
        EXPECT_GT(inner, 320 * 180 / 3) << way;
        EXPECT_EQ(wrong, 0) << way;
        EXPECT_GE(ring, 20 * 15 * 6) << way;
        EXPECT_EQ(ringMadeUp, 0) << way;
    }
}

// Pictures of flat blocks and starry skies, measured as they are, at any scale, mirrored, tinted, behind one another
// or under translucent sprites: each pixel drawn from a flat colour is within a level of the
// picture drawn whole. The stars (solid, not flat) lie under flat rectangles that reach over them;
// sprites before the layers and nearer than them keep some of the rectangles
// back, so the two kinds go ahead, kept back and in place in every mix. A background layer draws
// every tile once under a box.
TEST_F(HiddenParts, FlatTilesShowEachPixelWithinALevel)
{
    target = std::make_unique<SceneTarget>(320, 180);
    target->Bind();
    const std::vector<Texture*> pictures = {MakePicture(BLOCKS, 160, 90, 1), MakePicture(BLOCKS, 97, 61, 2), MakePicture(SKYLINE, 192, 108, 3),
                                            MakePicture(STARRY, 160, 90, 4), MakePicture(STARRY, 211, 133, 5)};
    std::uint32_t seed = 11;
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    for (int scene = 0; scene < 16; ++scene) {
        std::vector<Sprite> sprites;
        for (int z = 0, layers = 1 + next(3); z < layers; ++z) {
            Sprite layer(pictures[z == 0 ? 3 * next(2) : next(5)], quad);
            const float scale = 0.3f + next(300) / 99.0f;
            layer.size = glm::vec2(1600.0f * scale, 900.0f * scale) * glm::vec2(next(4) == 0 ? -1.0f : 1.0f, next(6) == 0 ? -1.0f : 1.0f);
            layer.offsetPos = {next(600) - 300, next(300) - 150};
            layer.layer = 0;
            layer.zOffset = static_cast<float>(z);
            if (next(3) == 0) layer.Color = {0.3f + next(70) / 99.0f, 0.9f, 0.5f + next(50) / 99.0f, 1.0f};
            if (next(6) == 0) layer.layer = Renderer::kBackgroundLayer; // drawn under boxes, blended, no depth test
            sprites.push_back(layer);
        }
        for (int i = 0, n = next(5); i < n; ++i)
            sprites.push_back(Square({next(1400) - 700, next(800) - 400}, 40.0f + next(300), next(5), {1.0f, 0.6f, 0.2f, 0.3f + next(60) / 99.0f}));
        for (int i = 0, n = next(4); i < n; ++i) {
            Sprite before = Square({next(1400) - 700, next(800) - 400}, 20.0f + next(200), next(5), {0.2f, 0.6f, 1.0f, 0.3f + next(60) / 99.0f});
            before.zOffset = 3.5f;
            sprites.insert(sprites.begin(), before);
        }
        LookFrom({next(200) - 100, next(100) - 50});
        const BothWays drawn = Render2(sprites);
        const auto [largest, pixels] = Apart(drawn.skipped, drawn.whole);
        EXPECT_LE(largest, 1) << "scene " << scene << ": " << pixels << " pixels apart";
    }
    LookFrom({0, 0});
    // A starry sky as a see-through background is drawn under boxes, blended without the depth
    // test: each tile once, as the picture whole draws it (blended twice, it would show more).
    Sprite sky(pictures[3], quad);
    sky.size = {1500.0f, 850.0f};
    sky.layer = Renderer::kBackgroundLayer;
    sky.Color.a = 0.7f;
    const BothWays drawn = Render2({sky});
    EXPECT_EQ(Apart(drawn.skipped, drawn.whole).second, 0);
}

// Random scenes of layered pictures, opaque tiles, translucent and additive sprites on every layer,
// backgrounds, equal depths, turns, tints and mirrors, drawn both ways: the same pixels. Sprites
// drawn before the backdrop and nearer than it (a mine's light, a rocket) keep the parts under them
// in their place, since they blend over what lay there before the backdrop came.
TEST_F(HiddenParts, SkippingHiddenPartsDrawsTheSamePixels)
{
    target = std::make_unique<SceneTarget>(320, 180);
    target->Bind();
    const std::vector<Texture*> pictures = {MakePicture(SKY, 160, 90, 1), MakePicture(SKYLINE, 192, 108, 2), MakePicture(POLES, 160, 90, 3),
                                            MakePicture(SKYLINE, 111, 87, 4)};
    const std::vector<Texture*> sheets = {MakeTexture(16, 11), MakeOpaque(16, 12), nullptr};
    std::uint32_t seed = 3;
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    std::uint64_t saved = 0, painted = 0, written = 0;
    constexpr int kEveryBox = 1 << 20;
    const bool boxesShareCalls = Renderer::SetScissorBoxesPerDraw(kEveryBox) > 1;
    int boxedCalls = 0, aloneCalls = 0;
    for (int scene = 0; scene < 12; ++scene) {
        std::vector<Sprite> sprites;
        const auto loose = [&](int count) {
            for (int i = 0; i < count; ++i) {
                Texture* texture = sheets[next(3)];
                Sprite s = Square({next(1400) - 700, next(800) - 400}, 30.0f + next(200), next(5),
                                  {0.3f + next(70) / 99.0f, 1.0f, 0.5f + next(50) / 99.0f, next(3) == 0 ? 1.0f : 0.3f + next(70) / 99.0f},
                                  texture);
                s.Angle = next(4) == 0 ? next(628) / 100.0f : 0.0f;
                s.blendMode = static_cast<System::Graphics::SpriteBlendMode>(next(3) == 0 ? next(5) : 0);
                if (texture && next(2) == 0) s.UVcoords = {0.25f * next(4), 0.25f * next(4), 0.25f, 0.25f}; // a cell of a sheet
                if (next(6) == 0) s.zOffset = 0.5f;
                sprites.push_back(s);
            }
        };
        loose(next(8)); // the plain list's sprites come before the backdrop's
        for (int i = 0, n = 20 + next(20); i < n; ++i) {  // the arena's tiles, one depth, edge to edge
            Sprite tile = Square({-600.0f + 40.0f * (i % 30), -300.0f + 40.0f * (i / 30)}, 40.0f, 1, glm::vec4(1.0f), sheets[1]);
            tile.UVcoords = {0.5f, 0.25f, 0.25f, 0.25f};
            sprites.push_back(tile);
        }
        for (int z = 0, layers = 2 + next(4); z < layers; ++z) { // back to front, mostly
            Sprite layer(pictures[z == 0 ? 0 : 1 + next(3)], quad);
            const float scale = 0.6f + next(80) / 99.0f;
            layer.size = glm::vec2(1600.0f * scale, 900.0f * scale) * glm::vec2(next(5) == 0 ? -1.0f : 1.0f, 1.0f);
            layer.offsetPos = {next(600) - 300, next(300) - 150};
            layer.layer = next(6) == 0 ? 3 : 0;
            layer.zOffset = next(5) == 0 ? static_cast<float>(next(6)) : static_cast<float>(z);
            layer.blendMode = next(4) == 0 ? System::Graphics::BM_Normal : System::Graphics::BM_Multiply;
            if (next(6) == 0) layer.Color = {0.8f, 0.9f, 0.7f, 1.0f};
            if (next(8) == 0) layer.Color.a = 0.6f;
            if (next(8) == 0) layer.Angle = 0.05f;
            if (next(8) == 0) layer.layer = Renderer::kBackgroundLayer;
            sprites.push_back(layer);
        }
        loose(4 + next(10)); // effects, pickups, the HUD's world parts
        LookFrom({next(200) - 100, next(100) - 50});
        const BothWays drawn = Render2(sprites);
        const auto [largest, pixels] = Apart(drawn.skipped, drawn.whole);
        EXPECT_LE(largest, 1) << "scene " << scene << ": " << pixels << " pixels apart";
        // The parts that show between others, several under one call's boxes and one call each.
        const auto boxed = Render(sprites);
        boxedCalls += Renderer::LastFrameStats().drawCalls;
        Renderer::SetScissorBoxesPerDraw(1);
        const auto alone = Render(sprites);
        aloneCalls += Renderer::LastFrameStats().drawCalls;
        Renderer::SetScissorBoxesPerDraw(kEveryBox);
        EXPECT_EQ(Apart(boxed, alone).second, 0) << "scene " << scene;
        EXPECT_EQ(Apart(boxed, drawn.skipped).second, 0) << "scene " << scene;
        saved += drawn.wholeSamples - std::min(drawn.wholeSamples, drawn.skippedSamples);
        written += drawn.wholeSamples;
        for (std::size_t i = 0; i < drawn.whole.size(); i += 4) painted += drawn.whole[i + 1] != 26;
    }
    LookFrom({0, 0});
    // The scenes drew something, and hidden fragments were left unshaded.
    EXPECT_GT(painted, 12u * 320u * 180u / 2u);
    if (boxesShareCalls) EXPECT_LT(boxedCalls * 3, aloneCalls * 2) << boxedCalls << " calls against " << aloneCalls;
    EXPECT_GT(saved, 320u * 180u / 2u) << "of " << written << " samples written drawn whole";
    if (!boxesShareCalls) BLASTOVAR_MISSING("BLASTOVAR_REQUIRE_GL_EXTENSIONS", "the driver cuts one box per call (no viewport arrays)");
}

// A picture drawn in pieces ends where it ends drawn whole, also where its edge lies on a line of
// pixel centres or a sliver beside one. The planner counts such a line in what the picture may
// cover; a solid rectangle along the edge that took its side from that count, not from the quad's
// edge, drew the whole line, which the whole picture leaves to what lies behind it: a seam of the
// far layer's colour (or of the near one's) right across the screen.
TEST_F(HiddenParts, APictureInPiecesEndsWhereItEndsWhole)
{
    target = std::make_unique<SceneTarget>(320, 180);
    target->Bind();
    Texture* sky = MakePicture(SKY, 160, 90, 21u);
    const float unitsPerPixel = 1280.0f / 320.0f;
    const glm::vec2 half(400.0f, 200.0f);
    // The edge's place, from the centre of pixel column or row `centre` (window coordinates), moved
    // outwards by `out` pixels; then the layer's centre that puts its edge there.
    struct Edge {
        const char* side;
        int axis;      // 0: a left or right edge, 1: a bottom or top one
        float outward; // -1 for the left and bottom edges
        int centre;
    };
    const Edge edges[] = {{"left", 0, -1.0f, 100}, {"right", 0, 1.0f, 220}, {"bottom", 1, -1.0f, 40}, {"top", 1, 1.0f, 140}};
    for (const Edge& edge : edges)
        for (const float out : {0.0f, 1.0f / 128.0f, -1.0f / 128.0f, 1.0f / 40.0f}) {
            Sprite layer(sky, quad);
            layer.size = half * 2.0f;
            layer.layer = 0;
            const float logicalCentre = (static_cast<float>(edge.centre) + 0.5f + edge.outward * out) * unitsPerPixel;
            const float place = logicalCentre - (edge.axis == 0 ? 640.0f : 360.0f) - edge.outward * half[edge.axis];
            layer.offsetPos[edge.axis] = place;
            const BothWays drawn = Render2({layer});
            const auto [largest, pixels] = Apart(drawn.skipped, drawn.whole);
            EXPECT_EQ(pixels, 0) << edge.side << " edge " << out << " pixels outside a centre: " << largest << " levels apart at most";
        }
}

// A batch vertex file that cannot put an instance under its own box (one from before boxes
// shared calls) would draw every box's part under the first box: each box is drawn alone instead,
// with one line in the log, and the picture is the one drawn with the pack's file.
TEST_F(HiddenParts, ABatchFileWithoutBoxesDrawsEachBoxAlone)
{
    namespace fs = std::filesystem;
    if (Renderer::SetScissorBoxesPerDraw(1 << 20) == 1)
        BLASTOVAR_MISSING("BLASTOVAR_REQUIRE_GL_EXTENSIONS", "the driver cuts one box per call (no viewport arrays)");
    target = std::make_unique<SceneTarget>(320, 180);
    target->Bind();
    std::vector<Sprite> scene;
    for (int z = 0; z < 3; ++z) {
        Sprite layer(MakePicture(z == 0 ? SKY : z == 1 ? POLES : SKYLINE, 160, 90, 7 + z), quad);
        layer.size = {1400.0f - 200.0f * z, 800.0f};
        layer.offsetPos = {30.0f * z, -20.0f * z};
        layer.zOffset = static_cast<float>(z);
        scene.push_back(layer);
    }
    scene.push_back(Square({100, 50}, 300, 4, {0.2f, 0.9f, 0.4f, 1.0f}));
    const auto withPack = Render(scene);
    const int packCalls = Renderer::LastFrameStats().drawCalls;

    TestSupport::TempFolder folder;
    const fs::path shaders = folder.path / "Resource" / "Shaders";
    fs::create_directories(shaders);
    for (const auto& entry : fs::directory_iterator(System::ResourceManager::ShaderFolder())) fs::copy(entry.path(), shaders / entry.path().filename());
    {
        std::ifstream in(shaders / "spritebatch.vert");
        std::stringstream text;
        text << in.rdbuf();
        std::string source = text.str();
        for (const std::string block : {"#ifdef BOXES\n#extension GL_ARB_shader_viewport_layer_array : require\n#endif\n",
                                        "#ifdef BOXES\n    gl_ViewportIndex = gl_InstanceID;\n#endif\n"}) {
            ASSERT_NE(source.find(block), std::string::npos) << block;
            source.erase(source.find(block), block.size());
        }
        std::ofstream(shaders / "spritebatch.vert", std::ios::binary | std::ios::trunc) << source;
    }
    const auto previous = System::FileSystem::instance;
    auto root = std::make_shared<System::FileSystem>();
    root->resourcePath = (folder.path / "Resource").string() + "/";
    System::FileSystem::instance = root;
    Renderer::Shutdown();
    Renderer::Init();
    LogCapture log;
    const auto once = Render(scene);
    const auto twice = Render(scene);
    const int oldFileCalls = Renderer::LastFrameStats().drawCalls;
    System::FileSystem::instance = previous;
    const char* line = "\"spritebatch\" cannot place sprites under scissor boxes: each box is drawn alone.";
    EXPECT_NE(log.text.find(line), std::string::npos) << log.text;
    EXPECT_EQ(log.text.find(line), log.text.rfind(line)) << log.text;
    EXPECT_EQ(Apart(once, withPack).second, 0);
    EXPECT_EQ(Apart(twice, withPack).second, 0);
    EXPECT_GT(oldFileCalls, packCalls);
}

} // namespace

namespace {

// The pack's sprites as a level shows them: a parallax backdrop, an animated sheet made from its
// sprite data file, rockets on layers, debug lines and text. BLASTOVAR_SHOT=<file.png> keeps the
// picture for a look.
TEST_F(RendererDraw, PackSpritesAnimatedSheetAndLines)
{
    TestSupport::PackFonts();
    auto fs = std::make_shared<System::FileSystem>();
    fs->resourcePath = std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/";
    auto savedFs = System::FileSystem::instance;
    System::FileSystem::instance = fs;
    const std::string textures = fs->resourcePath + "Textures/";
    System::ResourceManager::LoadTexture(textures + "Gameplay/HomingRocket.png", "homingrocket", false);
    Texture* backdrop = System::ResourceManager::LoadTexture(textures + "Environment/BG_HangarMap_Layer_01.png", "backdrop", false);
    Texture* rocket = System::ResourceManager::LoadTexture(textures + "Gameplay/Rocket1.png", "rocket", false);

    System::Graphics::SpriteWrapper wrapper;
    Sprite fallback(System::ResourceManager::GetTexture("notexture"), quad);
    wrapper.spriteData = &fallback;
    ASSERT_EQ(wrapper.Load("SpriteData\\homingrocket"), Serialization::Result::OK);
    const std::unique_ptr<Sprite> templateSprite = wrapper.CreateSprite();
    auto object = std::make_shared<Game::GameObject>("homing");
    auto spinner = std::static_pointer_cast<Sprite>(templateSprite->Clone(object));
    object->AddComponent(spinner, false);
    object->Transform()->Position = {-300, 120, 0};
    object->Transform()->Scale = {2, 2, 1};
    spinner->GetAnimator()->Play("spin");
    for (int i = 0; i < 5; ++i) spinner->GetAnimator()->Update(1.0f / 16.0f);
    EXPECT_EQ(spinner->spriteSheet.frame, 2u);

    auto big = std::make_unique<SceneTarget>(1280, 720);
    big->Clear();
    Sprite back(backdrop, quad);
    back.layer = Renderer::kBackgroundLayer;
    back.size = {1280, 720};
    Renderer::SubmitSprite(back);
    for (int i = 0; i < 8; ++i) {
        Sprite r(rocket, quad);
        r.offsetPos = {-450.0f + i * 130.0f, -150.0f};
        r.size = {96, 96};
        r.layer = 1 + i % 4;
        r.Angle = i * 0.4f;
        r.Color = {1.0f, 1.0f - i * 0.1f, 1.0f, 1.0f};
        Renderer::SubmitSprite(r);
    }
    object->Update(0.0f); // submits the sheet's current cell
    for (int i = 0; i < 12; ++i) {
        const float a = i * 3.14159265f / 12.0f;
        Renderer::SubmitLine({300, 100}, {300 + 220 * std::cos(a), 100 + 220 * std::sin(a)}, {1.0f - i / 12.0f, i / 12.0f, 1}, 4.0f);
    }
    System::Graphics::Text title;
    title.SetText("BLASTOVAR");
    title.position = {0, 260};
    Renderer::SubmitText(title);
    Renderer::Draw();
    const auto pixels = big->Read();
    if (const char* shot = std::getenv("BLASTOVAR_SHOT")) {
        stbi_flip_vertically_on_write(1);
        stbi_write_png(shot, 1280, 720, 4, pixels.data(), 1280 * 4);
    }
    // The line fan's first (magenta) spoke runs right from (300, 100).
    const auto lineTexel = big->At(pixels, 450, 100);
    EXPECT_GT(lineTexel[0], 200);
    EXPECT_GT(lineTexel[2], 200);
    System::FileSystem::instance = savedFs;
    System::Graphics::SpriteWrapper::DropCached();
}

} // namespace
