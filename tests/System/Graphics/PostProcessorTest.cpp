// The frame's way from the scene framebuffer to the screen.
#include "System/Graphics/PostProcessor.h"
#include "System/Graphics/Shader.h"
#include "System/ResourceManager.h"
#include "support/GLTestContext.h"
#include "support/ObjectTestSupport.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cmath>
#include <vector>

using PostProcessor::Composite;

namespace {

struct EffectsReset : ::testing::Test {
    void SetUp() override { PostProcessor::effects = {}; }
    void TearDown() override { PostProcessor::effects = {}; }
};

TEST_F(EffectsReset, FirstSwitchOnChoosesTheComposite)
{
    struct Case {
        bool blur, bloom, depthBlur, depthMap;
        Composite expected;
    };
    const Case cases[] = {
        {false, false, false, false, Composite::Plain}, {true, false, false, false, Composite::Blur},
        {false, false, false, true, Composite::DepthMap}, {true, false, false, true, Composite::Blur},
        {false, true, true, false, Composite::Bloom},    {true, true, true, true, Composite::Bloom},
        {true, false, true, true, Composite::DepthBlur},
    };
    for (const Case& c : cases) {
        PostProcessor::Effects e;
        e.blur = c.blur, e.bloom = c.bloom, e.depthBlur = c.depthBlur, e.showDepthMap = c.depthMap;
        EXPECT_EQ(PostProcessor::SelectComposite(e), c.expected) << c.blur << c.bloom << c.depthBlur << c.depthMap;
    }
    // Pressing "Blur" then "Bloom" leaves bloom alone; "DepthBlur" also turns blur off.
    PostProcessor::ToggleBlur();
    PostProcessor::ToggleBloom();
    EXPECT_FALSE(PostProcessor::effects.blur);
    EXPECT_EQ(PostProcessor::SelectComposite(PostProcessor::effects), Composite::Bloom);
    PostProcessor::ToggleBlur();
    PostProcessor::ToggleDepthBlur();
    EXPECT_FALSE(PostProcessor::effects.blur);
    EXPECT_TRUE(PostProcessor::effects.depthBlur);
    PostProcessor::ResetEffects();
    EXPECT_EQ(PostProcessor::SelectComposite(PostProcessor::effects), Composite::Plain);
}

TEST_F(EffectsReset, WindowShowsTheAdjustmentsOfWhatIsOn)
{
    auto& e = PostProcessor::effects;
    e.colorCorrection = e.noise = e.radialBlur = e.chromaticAb = e.bloom = e.depthBlur = e.camShake = true;
    std::vector<std::string> open;
    TestSupport::WithImGuiFrame([&] {
        PostProcessor::DebugWindow(); // without shaders: edits only the state
        for (const char* name : {"PostProcess", "Color Adjustment", "Radial Blur Adjustment", "Chromatic Aberration Adjustment",
                                 "Bloom Adjustment", "DOF Adjustment", "Camera Shake Adjustment", "Noise Adjustment"})
            if (ImGui::FindWindowByName(name)) open.push_back(name);
    });
    EXPECT_EQ(open, (std::vector<std::string>{"PostProcess", "Color Adjustment", "Radial Blur Adjustment",
                                              "Chromatic Aberration Adjustment", "Bloom Adjustment", "DOF Adjustment",
                                              "Camera Shake Adjustment"}));
}

// A hidden window of the screen's size (a resized one keeps stale pixels in its default
// framebuffer), the resource manager's shaders and the post-processor at 1280 x 720.
class PostProcessorTest : public ::testing::Test {
protected:
    void Open(int width, int height)
    {
        std::string error;
        if (!gl.Open(error)) BLASTOVAR_NO_DISPLAY(error);
        screen = SDL_CreateWindow("screen", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        ASSERT_EQ(SDL_GL_MakeCurrent(screen, gl.context), 0);
        screenSize = {width, height};
        System::ResourceManager::Init();
        PostProcessor::effects = {};
        PostProcessor::Init(1280, 720);
        ready = true;
    }
    void SetUp() override { Open(1280, 720); }
    void TearDown() override
    {
        if (ready) {
            PostProcessor::Shutdown();
            System::ResourceManager::Shutdown();
            PostProcessor::effects = {};
        }
        if (screen) {
            SDL_GL_MakeCurrent(gl.window, gl.context);
            SDL_DestroyWindow(screen);
        }
    }

    // A scene of flat rectangles with values k / 255, which the half-float targets keep exactly
    // enough to come back as the same bytes.
    struct Rect {
        int x, y, w, h;
        std::array<int, 3> rgb;
    };
    static std::vector<Rect> Scene()
    {
        return {{0, 0, 1280, 720, {20, 40, 60}},   {0, 0, 640, 360, {255, 0, 0}},    {640, 360, 640, 360, {0, 255, 0}},
                {100, 500, 300, 120, {0, 0, 255}}, {900, 80, 200, 200, {128, 64, 32}}, {1279, 719, 1, 1, {255, 255, 255}}};
    }
    static void DrawScene(float depth)
    {
        PostProcessor::BindSceneFramebuffer();
        glEnable(GL_SCISSOR_TEST);
        for (const Rect& r : Scene()) {
            glScissor(r.x, r.y, r.w, r.h);
            glClearColor(r.rgb[0] / 255.0f, r.rgb[1] / 255.0f, r.rgb[2] / 255.0f, 1.0f);
            glClearDepth(depth);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
        glClearDepth(1.0);
    }
    static std::array<int, 3> SceneAt(int x, int y)
    {
        std::array<int, 3> rgb{};
        for (const Rect& r : Scene())
            if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) rgb = r.rgb;
        return rgb;
    }
    std::vector<std::uint8_t> ReadScreen() const
    {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(screenSize.x) * screenSize.y * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, screenSize.x, screenSize.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    std::array<int, 3> ScreenAt(const std::vector<std::uint8_t>& pixels, int x, int y) const
    {
        const std::size_t i = (static_cast<std::size_t>(y) * screenSize.x + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    static std::vector<float> ReadTexture(GLuint texture, GLenum format, int components)
    {
        std::vector<float> values(static_cast<std::size_t>(1280) * 720 * components);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, format, GL_FLOAT, values.data());
        return values;
    }
    // Ends the frame as the engine does, then composites.
    static void Render()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        PostProcessor::Render();
    }

    TestSupport::GLTestContext gl;
    SDL_Window* screen = nullptr;
    glm::ivec2 screenSize{0, 0};
    bool ready = false;
};

TEST_F(PostProcessorTest, WithEveryEffectOffTheScreenShowsTheScene)
{
    DrawScene(0.25f);
    // Whatever depth state the renderer left, the passes draw and keep the scene's depth.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    PostProcessor::Render();

    const auto pixels = ReadScreen();
    int wrong = 0;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x) wrong += ScreenAt(pixels, x, y) != SceneAt(x, y);
    EXPECT_EQ(wrong, 0);

    for (float depth : ReadTexture(PostProcessor::TargetTexture(PostProcessor::SCENE_DEPTH), GL_DEPTH_COMPONENT, 1))
        ASSERT_NEAR(depth, 0.25f, 1e-6f);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PostProcessorTest, BloomWinsOverDepthBlurAndGlowsPastBrightEdges)
{
    DrawScene(0.5f);
    Render();
    const auto plain = ReadScreen();

    PostProcessor::ToggleBloom();
    DrawScene(0.5f);
    Render();
    const auto bloom = ReadScreen();
    // Green (luminance 0.72) passes the 0.6 threshold and spills into its darker neighbours.
    EXPECT_EQ(ScreenAt(plain, 636, 500), SceneAt(636, 500));
    EXPECT_GT(ScreenAt(bloom, 636, 500)[1], ScreenAt(plain, 636, 500)[1] + 10);
    EXPECT_EQ(ScreenAt(bloom, 200, 100), SceneAt(200, 100)); // far from anything bright

    PostProcessor::ToggleDepthBlur();
    DrawScene(0.5f);
    Render();
    EXPECT_TRUE(ReadScreen() == bloom);

    PostProcessor::ToggleBloom(); // depth blur alone now: a far scene is blurred at full strength
    DrawScene(1.0f);
    Render();
    const auto blurred = ReadScreen();
    EXPECT_NE(ScreenAt(blurred, 640, 355), ScreenAt(plain, 640, 355));
    for (int channel = 0; channel < 3; ++channel) // inside a flat area the blur changes nothing
        EXPECT_NEAR(ScreenAt(blurred, 300, 100)[channel], ScreenAt(plain, 300, 100)[channel], 1);
}

TEST_F(PostProcessorTest, DepthOfFieldStrengthIsClamped)
{
    const auto* shader = PostProcessor::GetShader(PostProcessor::SLOT_DEPTHBLUR);
    ASSERT_TRUE(shader);
    const std::pair<float, float> cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.4f, 0.4f}};
    for (const auto& [entered, stored] : cases) {
        PostProcessor::SetDepthOfFieldStrength(entered);
        float sent = -1.0f;
        glGetUniformfv(shader->GetProgram(), shader->GetUniformLocation("strength"), &sent);
        EXPECT_FLOAT_EQ(PostProcessor::effects.dofStrength, stored);
        EXPECT_FLOAT_EQ(sent, stored);
    }
}

// An impulse blurred by five horizontal and five vertical passes is the product of the kernel
// convolved five times with itself along each axis: four or six passes give other numbers.
TEST_F(PostProcessorTest, BlurRunsTenPassesAndLeavesTheScreenBound)
{
    std::vector<float> impulse(static_cast<std::size_t>(1280) * 720 * 3, 0.0f);
    const int cx = 640, cy = 360;
    impulse[(static_cast<std::size_t>(cy) * 1280 + cx) * 3] = 1000.0f;
    GLuint source = 0;
    glGenTextures(1, &source);
    glBindTexture(GL_TEXTURE_2D, source);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16F, 1280, 720, 0, GL_RGB, GL_FLOAT, impulse.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    PostProcessor::BindSceneFramebuffer();

    EXPECT_EQ(PostProcessor::Blur(source), 1);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);

    const std::vector<double> weight = {0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216};
    std::vector<double> kernel(9);
    for (int i = -4; i <= 4; ++i) kernel[i + 4] = weight[std::abs(i)];
    std::vector<double> spread = {1.0};
    for (int pass = 0; pass < 5; ++pass) {
        std::vector<double> next(spread.size() + 8, 0.0);
        for (std::size_t i = 0; i < spread.size(); ++i)
            for (int k = 0; k < 9; ++k) next[i + k] += spread[i] * kernel[k];
        spread = next;
    }
    const int radius = static_cast<int>(spread.size() / 2); // 20
    const auto result = ReadTexture(PostProcessor::TargetTexture(PostProcessor::PINGPONG0), GL_RGB, 3);
    for (const auto [dx, dy] : {std::pair{0, 0}, {3, 0}, {0, -7}, {12, 5}, {-19, 0}}) {
        const double expected = 1000.0 * spread[radius + dx] * spread[radius + dy];
        const float got = result[(static_cast<std::size_t>(cy + dy) * 1280 + cx + dx) * 3];
        EXPECT_NEAR(got, expected, expected * 0.01 + 1e-3) << dx << ", " << dy;
    }
    EXPECT_EQ(result[(static_cast<std::size_t>(cy) * 1280 + cx + radius + 1) * 3], 0.0f);
    glDeleteTextures(1, &source);
}

class PostProcessorOnOtherScreen : public PostProcessorTest {
    void SetUp() override { Open(800, 600); }
};

TEST_F(PostProcessorOnOtherScreen, CompositeFillsTheWindow)
{
    glViewport(0, 0, 800, 600); // what the window left
    DrawScene(0.5f);
    Render();
    const auto pixels = ReadScreen();
    // Each quarter of the scene lands on the same quarter of the window, corners included.
    EXPECT_EQ(ScreenAt(pixels, 0, 0), SceneAt(0, 0));
    EXPECT_EQ(ScreenAt(pixels, 795, 595), SceneAt(1272, 714));
    EXPECT_EQ(ScreenAt(pixels, 200, 150), SceneAt(320, 180));
    EXPECT_EQ(ScreenAt(pixels, 600, 450), SceneAt(960, 540));
    EXPECT_EQ(ScreenAt(pixels, 799, 10), SceneAt(1279, 10));
    EXPECT_EQ(ScreenAt(pixels, 10, 599), SceneAt(10, 719));
    GLint viewport[4];
    PostProcessor::BindSceneFramebuffer();
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1280);
    EXPECT_EQ(viewport[3], 720);
}

} // namespace
