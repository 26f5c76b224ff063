// The frame's way from the scene framebuffer to the screen.
#include "System/Engine.h"
#include "System/FileSystem.h"
#include "System/Graphics/GraphicsTestSupport.h"
#include "System/Graphics/PostProcessor.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Shader.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/Texture.h"
#include "System/ResourceManager.h"
#include "System/LogCapture.h"
#include "System/Time.h"
#include "support/GLTestContext.h"
#include "support/ObjectTestSupport.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using PostProcessor::Composite;
using System::Graphics::Shader;
using System::Graphics::Texture;

namespace {

// PostProcessor::effects is one object shared by the whole process, so it goes back to its
// defaults before and after a case. This fixture does not call Init, so the toggles and the debug
// window have to work on that state alone.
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
    // The rows fix a ranking: bloom beats depth blur, depth blur beats blur, and blur beats the
    // depth map. The last row, with everything but bloom on, gives DepthBlur.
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
    // Blur goes on a second time so that the depth blur toggle has something to switch off;
    // otherwise the check on blur would pass whatever the toggle did.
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
    // Noise is on as well but has no window of its own: "Noise Adjustment" is asked for below and
    // must be missing from the result.
    e.colorCorrection = e.noise = e.radialBlur = e.chromaticAb = e.bloom = e.depthBlur = e.camShake = true;
    std::vector<std::string> open;
    TestSupport::WithImGuiFrame([&] {
        PostProcessor::DebugWindow(); // without shaders: edits only the state
        for (const char* name : {"PostProcess", "Color Adjustment", "Radial Blur Adjustment", "Chromatic Aberration Adjustment",
                                 "Bloom Adjustment", "DOF Adjustment", "Camera Shake Adjustment", "Noise Adjustment"})
            if (ImGui::FindWindowByName(name)) open.push_back(name);
    });
    // The names were collected in the order they were asked for, so this compares which windows
    // exist, not the order they opened in.
    EXPECT_EQ(open, (std::vector<std::string>{"PostProcess", "Color Adjustment", "Radial Blur Adjustment",
                                              "Chromatic Aberration Adjustment", "Bloom Adjustment", "DOF Adjustment",
                                              "Camera Shake Adjustment"}));
}

// A hidden window of the screen's size (a resized one keeps stale pixels in its default
// framebuffer), the resource manager's shaders and the post-processor at 1280 x 720.
class PostProcessorTest : public ::testing::Test {
protected:
    // Brings up the context, the window, the resources and the post-processor, in that order,
    // because the later steps make GL objects and need the context current. The size is that of
    // the window only; the targets stay 1280 x 720, which is what lets a subclass test scaling by
    // passing another size.
    void Open(int width, int height)
    {
        std::string error;
        if (!gl.Open(error)) BLASTOVAR_NO_DISPLAY(error);
        screen = SDL_CreateWindow("screen", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        // The context made for the helper's window is used on this one, so framebuffer 0 now means
        // a surface of the requested size.
        ASSERT_EQ(SDL_GL_MakeCurrent(screen, gl.context), 0);
        screenSize = {width, height};
        System::ResourceManager::Init();
        PostProcessor::effects = {};
        PostProcessor::Init(1280, 720);
        // These cases follow the scene through its target; the look below also takes the screen.
        PostProcessor::keepSceneInTarget = true;
        ready = true;
    }
    void SetUp() override { Open(1280, 720); }
    // Undoes Open in reverse while the context is still current. A failed ASSERT in Open returns
    // early with ready still false, and then only what was really made is taken down.
    void TearDown() override
    {
        PostProcessor::keepSceneInTarget = false;
        if (ready) {
            PostProcessor::Shutdown();
            System::ResourceManager::Shutdown();
            PostProcessor::effects = {};
        }
        if (screen) {
            // The context moves back to its own window before the screen is destroyed, so that gl,
            // which is cleaned up after this, does not hold a context tied to a window that is
            // gone.
            SDL_GL_MakeCurrent(gl.window, gl.context);
            SDL_DestroyWindow(screen);
        }
    }

    // A scene of flat rectangles with values k / 255, which the half-float targets keep exactly
    // enough to come back as the same bytes.
    struct Rect {
        // The lower left corner, counted from the bottom left as glScissor and glReadPixels do.
        int x, y, w, h;
        std::array<int, 3> rgb;
    };
    static std::vector<Rect> Scene()
    {
        // Later rectangles cover earlier ones. The last is a single white texel in the top right
        // corner, where a picture shifted by one texel would lose it.
        return {{0, 0, 1280, 720, {20, 40, 60}},   {0, 0, 640, 360, {255, 0, 0}},    {640, 360, 640, 360, {0, 255, 0}},
                {100, 500, 300, 120, {0, 0, 255}}, {900, 80, 200, 200, {128, 64, 32}}, {1279, 719, 1, 1, {255, 255, 255}}};
    }
    // Paints with scissored clears rather than draws, so the known colours depend on no shader,
    // blending or viewport. The whole scene gets one depth; the clear depth then goes back to 1,
    // GL's default, for the clears that follow.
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
    // The colour DrawScene leaves at a pixel. It keeps the last rectangle that holds the point, as
    // the clears do: (1279, 719) lies in the background, the green block and the white texel, and
    // gives white. The right and top edges are exclusive.
    static std::array<int, 3> SceneAt(int x, int y)
    {
        std::array<int, 3> rgb{};
        for (const Rect& r : Scene())
            if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) rgb = r.rgb;
        return rgb;
    }
    // Reads the window's framebuffer as RGBA bytes, bottom row first, and leaves framebuffer 0
    // bound. Call it before the next frame is drawn, since both ways of rendering end on the same
    // screen.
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
        // Rows are as wide as the window, not the targets: at width 1280 the pixel (2, 1) starts
        // at byte (1280 + 2) * 4 = 5128.
        const std::size_t i = (static_cast<std::size_t>(y) * screenSize.x + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    // Reads level 0 of a texture as floats. glGetTexImage writes the whole level whatever the
    // vector holds, so the texture must be 1280 x 720 and components must match the format.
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
        // White is cleared first so that a part of the window the composite fails to cover shows
        // up as a wrong colour instead of leftovers from the last frame.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        PostProcessor::Render();
    }

    TestSupport::GLTestContext gl;
    SDL_Window* screen = nullptr;
    glm::ivec2 screenSize{0, 0};
    // Set at the end of Open; tells the teardown here and in subclasses whether the engine parts
    // were started.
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
    // With GL_LESS nothing can pass against a depth of 0, so a full-screen pass drawn with the
    // depth test still on would disappear from the window.
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    PostProcessor::Render();

    const auto pixels = ReadScreen();
    // Counts over all 921,600 pixels and checks once, so a broken picture gives one number rather
    // than a flood of messages.
    int wrong = 0;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x) wrong += ScreenAt(pixels, x, y) != SceneAt(x, y);
    EXPECT_EQ(wrong, 0);

    for (float depth : ReadTexture(PostProcessor::TargetTexture(PostProcessor::SCENE_DEPTH), GL_DEPTH_COMPONENT, 1))
        ASSERT_NEAR(depth, 0.25f, 1e-6f);
    // Tests, blending and depth writes must come out as they went in. With depth writes left off,
    // the next scene's glClear would not clear its depth.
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

    // The same scene is drawn again for each setting, so the frames differ by the effects alone.
    PostProcessor::ToggleBloom();
    DrawScene(0.5f);
    Render();
    const auto bloom = ReadScreen();
    // Green (luminance 0.72) passes the 0.6 threshold and spills into its darker neighbours.
    EXPECT_EQ(ScreenAt(plain, 636, 500), SceneAt(636, 500));
    // Pixel 636 lies four to the left of the green block, which starts at 640, on the background
    // (20, 40, 60). Only light spread from the block can raise its green by more than 10 levels.
    EXPECT_GT(ScreenAt(bloom, 636, 500)[1], ScreenAt(plain, 636, 500)[1] + 10);
    EXPECT_EQ(ScreenAt(bloom, 200, 100), SceneAt(200, 100)); // far from anything bright

    PostProcessor::ToggleDepthBlur();
    DrawScene(0.5f);
    Render();
    // Both switches are on now, and the frame has to equal the bloom frame byte for byte.
    EXPECT_TRUE(ReadScreen() == bloom);

    PostProcessor::ToggleBloom(); // depth blur alone now: a far scene is blurred at full strength
    DrawScene(1.0f);
    Render();
    const auto blurred = ReadScreen();
    // (640, 355) is background with the red block directly to its left and the green one five
    // pixels above, so blurring must change it. (300, 100) is deep inside red, far from an edge.
    EXPECT_NE(ScreenAt(blurred, 640, 355), ScreenAt(plain, 640, 355));
    for (int channel = 0; channel < 3; ++channel) // inside a flat area the blur changes nothing
        EXPECT_NEAR(ScreenAt(blurred, 300, 100)[channel], ScreenAt(plain, 300, 100)[channel], 1);
}

// F11, "Set Resolution" and any other resize rebuild the targets through the engine's handler; the
// picture keeps every effect the "PostProcess" window shows on.
TEST_F(PostProcessorTest, AResizeKeepsTheEffectsThatAreOn)
{
    PostProcessor::ToggleBloom();
    PostProcessor::effects.invert = true;
    PostProcessor::effects.exposure = 2.0f;
    // Fields written by hand, unlike the toggles, are sent to the shaders by this call.
    PostProcessor::WriteUniforms();
    DrawScene(0.5f);
    Render();
    const auto before = ReadScreen();

    // The handler is called directly and the window keeps its size. Going to half size and back
    // rebuilds the targets twice, and the final frame can still be compared with the first byte
    // for byte.
    Engine::OnWindowResized(640, 360);
    EXPECT_EQ(PostProcessor::TargetSize(), glm::ivec2(640, 360));
    Engine::OnWindowResized(1280, 720);
    DrawScene(0.5f);
    Render();
    EXPECT_TRUE(ReadScreen() == before);

    PostProcessor::effects = {};
    DrawScene(0.5f);
    Render();
    const auto plain = ReadScreen();
    EXPECT_EQ(ScreenAt(plain, 200, 100), SceneAt(200, 100));
    EXPECT_NE(ScreenAt(before, 200, 100), ScreenAt(plain, 200, 100)); // the effects were on to keep
}

TEST_F(PostProcessorTest, DepthOfFieldStrengthIsClamped)
{
    const auto* shader = PostProcessor::GetShader(PostProcessor::SLOT_DEPTHBLUR);
    ASSERT_TRUE(shader);
    const std::pair<float, float> cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.4f, 0.4f}};
    for (const auto& [entered, stored] : cases) {
        PostProcessor::SetDepthOfFieldStrength(entered);
        // Starts outside 0 to 1, so a uniform that could not be read does not pass for a clamped
        // one. Both the stored field and the value inside the GL program are checked: 1.5 must
        // arrive as 1 in each.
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
    // One bright red texel in the middle. 1000 fits a half float and keeps the far tails of the
    // blur large enough to compare.
    impulse[(static_cast<std::size_t>(cy) * 1280 + cx) * 3] = 1000.0f;
    GLuint source = 0;
    glGenTextures(1, &source);
    glBindTexture(GL_TEXTURE_2D, source);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16F, 1280, 720, 0, GL_RGB, GL_FLOAT, impulse.data());
    // The default minifying filter expects mipmaps; with only level 0 uploaded the texture would
    // be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    PostProcessor::BindSceneFramebuffer();

    EXPECT_EQ(PostProcessor::Blur(source), 1);
    GLint bound = -1;
    // The scene framebuffer was bound just before, so reading 0 here shows that Blur itself
    // changed the binding to the window's framebuffer.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);

    // The centre weight and the four to one side; std::abs mirrors them into nine taps. They add
    // up to about 1, which is why the blur leaves flat areas alone.
    const std::vector<double> weight = {0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216};
    std::vector<double> kernel(9);
    for (int i = -4; i <= 4; ++i) kernel[i + 4] = weight[std::abs(i)];
    std::vector<double> spread = {1.0};
    for (int pass = 0; pass < 5; ++pass) {
        // Convolving with nine taps widens the list by eight, so five rounds take it through 9,
        // 17, 25 and 33 to 41 entries, 20 on each side of the centre.
        std::vector<double> next(spread.size() + 8, 0.0);
        for (std::size_t i = 0; i < spread.size(); ++i)
            for (int k = 0; k < 9; ++k) next[i + k] += spread[i] * kernel[k];
        spread = next;
    }
    const int radius = static_cast<int>(spread.size() / 2); // 20
    const auto result = ReadTexture(PostProcessor::TargetTexture(PostProcessor::PINGPONG0), GL_RGB, 3);
    for (const auto [dx, dy] : {std::pair{0, 0}, {3, 0}, {0, -7}, {12, 5}, {-19, 0}}) {
        // The horizontal and vertical passes are independent, so a texel's share is the product of
        // its column's weight and its row's. For (12, 5) that is spread[32] * spread[25].
        const double expected = 1000.0 * spread[radius + dx] * spread[radius + dy];
        const float got = result[(static_cast<std::size_t>(cy + dy) * 1280 + cx + dx) * 3];
        // One percent for the half floats and the rounded weights, plus a small fixed amount
        // because the tails are close to nothing.
        EXPECT_NEAR(got, expected, expected * 0.01 + 1e-3) << dx << ", " << dy;
    }
    // 21 columns out is one past the reach of five horizontal passes; a sixth would put light
    // here.
    EXPECT_EQ(result[(static_cast<std::size_t>(cy) * 1280 + cx + radius + 1) * 3], 0.0f);
    glDeleteTextures(1, &source);
}

// Full-screen passes counted as the triangles a frame's composite draws, two to a pass.
class PassCounter {
public:
    // The entry points are looked up through SDL, so a context has to be current when a counter is
    // made and also when it is destroyed. A counter local to a test body meets both, since
    // TearDown runs after the body.
    PassCounter()
    {
        gen = reinterpret_cast<PFNGLGENQUERIESPROC>(SDL_GL_GetProcAddress("glGenQueries"));
        del = reinterpret_cast<PFNGLDELETEQUERIESPROC>(SDL_GL_GetProcAddress("glDeleteQueries"));
        begin = reinterpret_cast<PFNGLBEGINQUERYPROC>(SDL_GL_GetProcAddress("glBeginQuery"));
        end = reinterpret_cast<PFNGLENDQUERYPROC>(SDL_GL_GetProcAddress("glEndQuery"));
        get = reinterpret_cast<PFNGLGETQUERYOBJECTUIVPROC>(SDL_GL_GetProcAddress("glGetQueryObjectuiv"));
        if (gen) gen(1, &query);
    }
    ~PassCounter()
    {
        if (del) del(1, &query);
    }
    // Runs draw inside a primitives query and halves the count. Primitives count even if no pixel
    // results, while clears and blits add none, so the function must draw nothing but full-screen
    // quads of two triangles. It takes a plain function pointer, which a static method or a lambda
    // without captures converts to.
    int Passes(void (*draw)())
    {
        begin(GL_PRIMITIVES_GENERATED, query);
        draw();
        end(GL_PRIMITIVES_GENERATED);
        // Asking for GL_QUERY_RESULT waits until the GPU has finished, so the number is complete.
        GLuint triangles = 0;
        get(query, GL_QUERY_RESULT, &triangles);
        return static_cast<int>(triangles) / 2;
    }

private:
    PFNGLGENQUERIESPROC gen = nullptr;
    PFNGLDELETEQUERIESPROC del = nullptr;
    PFNGLBEGINQUERYPROC begin = nullptr;
    PFNGLENDQUERYPROC end = nullptr;
    PFNGLGETQUERYOBJECTUIVPROC get = nullptr;
    GLuint query = 0;
};

// A frame pays for the effects that are on: the passes it draws and the targets it keeps. Copies
// onto the screen are blits, which draw nothing.
TEST_F(PostProcessorTest, PassesAndTargetsFollowTheSwitches)
{
    using E = PostProcessor::Effects;
    constexpr int kBlur = PostProcessor::kBlurPasses;
    struct Case {
        const char* name;
        void (*switchOn)(E&);
        int drawn;
        bool floatScene;
        bool between; // targets for what lies between the scene and the screen
    };
    // The colour effects share one pass however many are on; noise costs the same single pass but
    // needs the targets in between. Plain blur costs its own passes and nothing more, while
    // inverting adds one. Bloom adds two to the blur, depth blur one, and a colour effect on top
    // of depth blur another.
    const Case cases[] = {
        {"none", [](E&) {}, 0, false, false},
        {"depth map", [](E& e) { e.showDepthMap = true; }, 1, false, false},
        {"invert", [](E& e) { e.invert = true; }, 1, true, false},
        {"colour effects but noise",
         [](E& e) { e.colorCorrection = e.invert = e.chaos = e.camShake = e.radialBlur = e.chromaticAb = true; }, 1, true, false},
        {"noise", [](E& e) { e.noise = true; }, 1, true, true},
        {"blur", [](E& e) { e.blur = true; }, kBlur, true, true},
        {"blur, inverted", [](E& e) { e.blur = e.invert = true; }, 1 + kBlur, true, true},
        {"bloom", [](E& e) { e.bloom = true; }, 2 + kBlur, true, true},
        {"depth blur", [](E& e) { e.depthBlur = true; }, 1 + kBlur, true, true},
        {"depth blur, chaos", [](E& e) { e.depthBlur = e.chaos = true; }, 2 + kBlur, true, true},
    };
    PassCounter counter;
    for (const Case& c : cases) {
        PostProcessor::Init(1280, 720); // everything off, nothing between yet
        // The switches have to follow Init, which clears them, and come before the uniforms are
        // written and the scene is bound, because the scene's format depends on them.
        c.switchOn(PostProcessor::effects);
        PostProcessor::WriteUniforms();
        PostProcessor::BindSceneFramebuffer();
        GLint format = 0;
        glBindTexture(GL_TEXTURE_2D, PostProcessor::TargetTexture(PostProcessor::SCENE_COLOR));
        // Asks the driver about the bound texture, so this checks the storage really allocated:
        // half floats once colours are worked on, plain bytes for no effect or the depth map
        // alone.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        EXPECT_EQ(format, c.floatScene ? GL_RGB16F : GL_RGB8) << c.name;
        EXPECT_EQ(counter.Passes(Render), c.drawn) << c.name;
        // A target that has not been made has texture 0. Asked after the frame, since that is when
        // the targets in between must exist.
        EXPECT_EQ(PostProcessor::TargetTexture(PostProcessor::PINGPONG0) != 0, c.between) << c.name;
        EXPECT_EQ(PostProcessor::TargetTexture(PostProcessor::EFFECT_BRIGHT) != 0, c.between) << c.name;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Shaders from a copy of the shader folder whose effect source refuses to be built in variants.
class PostProcessorWithoutVariants : public PostProcessorTest {
protected:
    // Prepares the altered shader folder, the data root and the log capture before Open, because
    // Open loads the shaders and may already write to the log.
    void SetUp() override
    {
        namespace fs = std::filesystem;
        const fs::path shaders = folder.path / "Resource" / "Shaders";
        fs::create_directories(shaders);
        fs::copy(fs::path(BLASTOVAR_SOURCE_DIR) / "Resource" / "Shaders", shaders);
        std::ifstream in(shaders / "postprocess-default.frag");
        std::stringstream text;
        text << in.rdbuf();
        std::string source = text.str();
        // Goes in after the first line because GLSL wants #version ahead of other code. The #error
        // only fires when VARIANT is defined, so the plain program still builds.
        source.insert(source.find('\n') + 1, "#ifdef VARIANT\n#error no variants of this one\n#endif\n");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // anything reads it.
        std::ofstream(shaders / "postprocess-default.frag", std::ios::trunc) << source;
        previous = System::FileSystem::instance;
        auto root = std::make_shared<System::FileSystem>();
        root->resourcePath = (folder.path / "Resource").string() + "/"; // shaders are read from the data root
        System::FileSystem::instance = root;
        log.emplace();
        Open(1280, 720);
    }
    void TearDown() override
    {
        // The engine shuts down while the copied data root and the log are still in place; only
        // then does the earlier file system come back for the tests that follow.
        PostProcessorTest::TearDown();
        log.reset();
        System::FileSystem::instance = previous;
    }
    TestSupport::TempFolder folder;
    std::shared_ptr<System::FileSystem> previous;
    std::optional<LogCapture> log;
};

TEST_F(PostProcessorWithoutVariants, TheSwitchedProgramStandsInAndItIsSaidOnce)
{
    PostProcessor::effects.invert = true;
    PostProcessor::WriteUniforms();
    // Two frames, so that a message repeated per frame would turn up twice.
    for (int frame = 0; frame < 2; ++frame) {
        DrawScene(0.5f);
        Render();
    }
    const auto pixels = ReadScreen();
    for (const auto [x, y] : {std::pair{10, 10}, {700, 400}, {200, 550}, {1279, 719}}) {
        const auto scene = SceneAt(x, y);
        // Inverting takes each channel from 255: the red at (10, 10) becomes (0, 255, 255) and the
        // white corner texel becomes black.
        EXPECT_EQ(ScreenAt(pixels, x, y), (std::array<int, 3>{255 - scene[0], 255 - scene[1], 255 - scene[2]})) << x << ", " << y;
    }
    const std::string line = "could not be built; using the switched one.";
    const std::size_t first = log->text.find(line);
    EXPECT_NE(first, std::string::npos) << log->text;
    // Searches on from just behind the first hit. If there was no first hit, first + 1 wraps to 0
    // and this passes, so the check above is the one that catches a missing message.
    EXPECT_EQ(log->text.find(line, first + 1), std::string::npos) << log->text;
}

class PostProcessorOnOtherScreen : public PostProcessorTest {
    // Only the window is 800 x 600; Open still makes the targets 1280 x 720, so the composite has
    // to scale.
    void SetUp() override { Open(800, 600); }
};

TEST_F(PostProcessorOnOtherScreen, CompositeFillsTheWindow)
{
    // A viewport smaller than the targets, so the checks at the end show that binding the scene
    // sets its own.
    glViewport(0, 0, 800, 600); // what the window left
    DrawScene(0.5f);
    Render();
    const auto pixels = ReadScreen();
    // Each quarter of the scene lands on the same quarter of the window, corners included.
    EXPECT_EQ(ScreenAt(pixels, 0, 0), SceneAt(0, 0));
    // One window pixel covers 1.6 scene texels across and 1.2 up: 795 * 1.6 = 1272 and 595 * 1.2 =
    // 714. The points lie in flat areas, so filtering does not alter them.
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

// The post-processor as it was when every frame ran the whole effect program twice over half-float
// targets: the shaders of tests/data/postprocess-reference, composited the same way. What reaches
// the screen now must match it.
class ReferencePipeline {
public:
    ReferencePipeline()
    {
        const std::string folder = std::string(BLASTOVAR_TEST_DATA) + "/postprocess-reference/";
        // The order is the index used below: 0 the effect shader, 1 blur, 2 bloom, 3 depth blur.
        const char* names[] = {"default", "blur", "bloom", "depthblur"};
        for (int i = 0; i < 4; ++i) shaders[i] = Shader::Create(folder + "quad.vert", folder + names[i] + ".frag");
        // Two triangles over the whole of clip space, each vertex a position from -1 to 1 followed
        // by a texture coordinate from 0 to 1.
        const float quad[] = {-1, -1, 0, 0, 1, 1, 1, 1, -1, 1, 0, 1, -1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1};
        GL::MakeVec4VertexArray(quad, sizeof(quad), quadArray, quadBuffer);
        glGenTextures(kTextures, textures);
        for (int i = 0; i < kTextures; ++i) {
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            if (i == kDepth)
                glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 1280, 720, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
            else
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16F, 1280, 720, 0, GL_RGB, GL_FLOAT, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            // Without clamping, the blur and the shifted samples near an edge would take colour
            // from the opposite side of the picture.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        glGenFramebuffers(4, framebuffers);
        // Framebuffer 0 is the scene with its depth, 1 the two outputs of the effect pass, 2 and 3
        // the blur's pair. Blur relies on 2 and 3 matching kPing0 and kPing1.
        Attach(framebuffers[0], {textures[kScene0], textures[kScene1]}, textures[kDepth]);
        Attach(framebuffers[1], {textures[kEffect0], textures[kEffect1]}, 0);
        Attach(framebuffers[2], {textures[kPing0]}, 0);
        Attach(framebuffers[3], {textures[kPing1]}, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // Deletes GL objects, so the context must still be current; the fixture drops the pipeline
    // before its base closes the window.
    ~ReferencePipeline()
    {
        for (Shader& shader : shaders) shader.DeleteProgram();
        glDeleteFramebuffers(4, framebuffers);
        glDeleteTextures(kTextures, textures);
        glDeleteVertexArrays(1, &quadArray);
        glDeleteBuffers(1, &quadBuffer);
    }
    bool Ready() const
    {
        // Program 0 is no program, so a shader that did not build fails the set-up instead of
        // giving black pictures to compare with.
        return std::all_of(std::begin(shaders), std::end(shaders), [](const Shader& s) { return s.GetProgram() != 0; });
    }
    void BindScene() const
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
        glViewport(0, 0, 1280, 720);
    }

    // The effect pass into its two outputs, then the composite onto the screen of `screen` pixels.
    void Render(glm::ivec2 screen)
    {
        const PostProcessor::Effects& e = PostProcessor::effects;
        // The passes must replace the pixels, so blending and both tests are off, and depth writes
        // too, so that a quad leaves no depth behind.
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_ALPHA_TEST);
        glDepthMask(GL_FALSE);
        glClearColor(0, 0, 0, 0);
        const Shader& effect = shaders[0];
        WriteEffectUniforms(effect, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]);
        glViewport(0, 0, 1280, 720);
        Bind(1, textures[kDepth]);
        // Unit 0 is bound last here and in the branches below, so it is the active one when the
        // draw comes.
        Bind(0, textures[kScene0]);
        Draw();

        // Has to run after Blur, which binds its own framebuffers and sets a 1280 x 720 viewport;
        // done earlier, the last quad would miss the window.
        const auto toScreen = [&] {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, screen.x, screen.y);
        };
        const PostProcessor::Composite composite = PostProcessor::SelectComposite(e);
        if (composite == PostProcessor::Composite::Bloom) {
            // Only the effect pass's second output is blurred, while the first goes in sharp on
            // unit 0. That second output is governed by filterBrightness, which follows the bloom
            // switch.
            const GLuint blurred = Blur(textures[kEffect1]);
            toScreen();
            glClear(GL_COLOR_BUFFER_BIT);
            const Shader& bloom = shaders[2];
            bloom.SetUniform(bloom.GetUniformLocation("scene"), 0);
            bloom.SetUniform(bloom.GetUniformLocation("bloomBlur"), 1);
            bloom.SetUniform(bloom.GetUniformLocation("exposure"), e.exposure);
            Bind(1, blurred);
            Bind(0, textures[kEffect0]);
        } else if (composite == PostProcessor::Composite::DepthBlur) {
            // Here the full picture is blurred, and the shader gets the sharp one, the scene's
            // depth and the blurred one to mix by distance.
            const GLuint blurred = Blur(textures[kEffect0]);
            toScreen();
            glClear(GL_COLOR_BUFFER_BIT);
            const Shader& dof = shaders[3];
            dof.SetUniform(dof.GetUniformLocation("scene"), 0);
            dof.SetUniform(dof.GetUniformLocation("depth"), 1);
            dof.SetUniform(dof.GetUniformLocation("blurScene"), 2);
            dof.SetUniform(dof.GetUniformLocation("strength"), e.dofStrength);
            dof.SetUniform(dof.GetUniformLocation("far"), e.dofFar);
            dof.SetUniform(dof.GetUniformLocation("near"), e.dofNear);
            Bind(2, blurred);
            Bind(1, textures[kDepth]);
            Bind(0, textures[kEffect0]);
        } else {
            GLuint source = textures[kEffect0];
            // With neither blur nor depth map chosen, the first effect output goes to the screen
            // as it is.
            if (composite == PostProcessor::Composite::Blur) source = Blur(source);
            if (composite == PostProcessor::Composite::DepthMap) source = textures[kDepth];
            toScreen();
            // Writes the uniforms a second time because Blur may have made its own program
            // current. passThrough is 1, since the effects were already applied in the first pass.
            WriteEffectUniforms(effect, 1);
            Bind(0, source);
        }
        Draw();
        // The renderer's state for the next scene.
        glActiveTexture(GL_TEXTURE0);
        // Depth writes must be back on before the next scene, or its depth clear would do nothing.
        glDepthMask(GL_TRUE);
        glEnable(GL_BLEND);
        glEnable(GL_ALPHA_TEST);
    }

private:
    // kPing1 must directly follow kPing0, because Blur adds 0 or 1 to it, and kTextures stays last
    // as the count.
    enum { kScene0, kScene1, kDepth, kEffect0, kEffect1, kPing0, kPing1, kTextures };

    // Wires one or two colour textures, and a depth texture unless it is 0, to a framebuffer. The
    // list of draw buffers belongs to the bound framebuffer; without it a shader's second output
    // would go nowhere. buffers has room for two colours.
    static void Attach(GLuint framebuffer, std::initializer_list<GLuint> colors, GLuint depth)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        int n = 0;
        for (GLuint color : colors) glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[n++], GL_TEXTURE_2D, color, 0);
        if (depth) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
        glDrawBuffers(n, buffers);
    }
    static void Bind(int unit, GLuint texture)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    void Draw() const
    {
        glBindVertexArray(quadArray);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glBindVertexArray(0);
    }
    // Five horizontal and five vertical passes, horizontal first; the result's texture.
    GLuint Blur(GLuint source)
    {
        const Shader& blur = shaders[1];
        blur.SetUniform(blur.GetUniformLocation("scene"), 0);
        glViewport(0, 0, 1280, 720);
        glActiveTexture(GL_TEXTURE0);
        // h is both the direction and the target written. Pass 0 writes kPing1 from the source,
        // then h flips, so the texture read is the one not being written. Pass 1 writes kPing0
        // from kPing1, and pass 9, an odd one, ends in kPing0, which is returned.
        int h = 1;
        for (int pass = 0; pass < 10; ++pass) {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[2 + h]);
            blur.SetUniform(blur.GetUniformLocation("horizontal"), h);
            h = 1 - h;
            glBindTexture(GL_TEXTURE_2D, pass == 0 ? source : textures[kPing0 + h]);
            Draw();
        }
        return textures[kPing0];
    }
    static void WriteEffectUniforms(const Shader& s, int passThrough)
    {
        const PostProcessor::Effects& e = PostProcessor::effects;
        const auto set = [&s](const char* name, auto value) { s.SetUniform(s.GetUniformLocation(name), value); };
        const float o = 1.0f / 300.0f;
        const float offsets[18] = {-o, o, 0, o, o, o, -o, 0, 0, 0, o, 0, -o, -o, 0, -o, o, -o};
        const GLint edgeKernel[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
        // glUniform calls write to the current program, so the program has to be in use first. The
        // compositing pass also depends on this to get the effect shader back after a blur.
        s.Use();
        glUniform2fv(s.GetUniformLocation("offsets"), 9, offsets);
        glUniform1iv(s.GetUniformLocation("edge_kernel"), 9, edgeKernel);
        // The first pair fixes the element type, a name with a bool, for the rest of the list; the
        // flags are then sent as ints, which is how a GLSL bool can be set.
        for (const auto& [name, on] : {std::pair{"colorCorrection", e.colorCorrection}, {"invert", e.invert}, {"chaos", e.chaos},
                                       {"noise", e.noise}, {"camShake", e.camShake}, {"radialBlur", e.radialBlur},
                                       {"chromaticAb", e.chromaticAb}, {"filterBrightness", e.bloom}})
            set(name, int(on));
        for (const auto& [name, value] : {std::pair{"brightness", e.brightness}, {"saturation", e.saturation}, {"contrast", e.contrast},
                                          {"noiseStrength", e.noiseStrength}, {"shakeSpeed", e.shakeSpeed},
                                          {"shakeStrength", e.shakeStrength}, {"radialStrength", e.radialStrength},
                                          {"chromaticStrength", e.chromaticStrength}, {"FBthreshold", e.brightThreshold},
                                          {"FDfar", -100.0f}, {"FDnear", -20.0f}, {"time", static_cast<float>(Time::uptime)}})
            set(name, value);
        set("hue", e.hue);
        set("radialCenter", e.radialCenter);
        set("filterDepth", 0);
        set("scene", 0);
        set("depth", 1);
        set("passThrough", passThrough);
    }

    Shader shaders[4];
    GLuint quadArray = 0, quadBuffer = 0;
    GLuint textures[kTextures] = {};
    GLuint framebuffers[4] = {};
};

// One scene drawn by the renderer into both pipelines: a smooth gradient behind, detailed and
// rotated sprites on every layer, a translucent one, white that blooms, and additive sprites whose
// overlap is brighter than white.
class PostProcessorLook : public PostProcessorTest {
protected:
    // Adds the renderer, the second pipeline and the test textures to the base set-up. If the base
    // did not get ready there may be no context, so it returns before touching GL.
    void SetUp() override
    {
        PostProcessorTest::SetUp();
        if (!ready) return;
        Renderer::Init();
        PostProcessor::keepSceneInTarget = false; // with nothing to apply, straight onto the screen
        reference = std::make_unique<ReferencePipeline>();
        ASSERT_TRUE(reference->Ready());
        // 16 texels times 17 reach exactly 255, so red and green run through the full range over
        // the picture.
        gradient = MakeTexture(16, [](int x, int y) { return std::array<int, 4>{x * 17, y * 17, 255 - x * 8, 255}; });
        detail = MakeTexture(32, [](int x, int y) {
            // A hash of the coordinates: neighbouring texels differ strongly, so small shifts and
            // blurs show, yet each run gets the same picture.
            const std::uint32_t h = (static_cast<std::uint32_t>(x) * 73856093u) ^ (static_cast<std::uint32_t>(y) * 19349663u);
            return std::array<int, 4>{int(h % 256), int((h >> 8) % 256), int((h >> 16) % 256), 255};
        });
        // The effect shader takes the time, so it is held still; both pipelines then get the same
        // value.
        Time::uptime = 12.345;
    }
    void TearDown() override
    {
        // The pipeline and the textures own GL objects and go while the context is alive, before
        // the renderer and the base are shut down.
        reference.reset();
        textures.clear();
        if (ready) Renderer::Shutdown();
        Time::uptime = 0.0;
        PostProcessorTest::TearDown();
    }
    // Builds a square texture from a function of column and row with channels from 0 to 255. The
    // returned pointer belongs to textures and holds until TearDown clears that list; adding more
    // textures does not move it.
    Texture* MakeTexture(int size, const std::function<std::array<int, 4>(int, int)>& texel)
    {
        std::vector<std::uint8_t> rgba;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                for (int c : texel(x, y)) rgba.push_back(static_cast<std::uint8_t>(c));
        auto texture = std::make_unique<Texture>();
        Texture::Upload(texture->id.get(), rgba.data(), size, size, Texture::WRAP_CLAMP, Texture::FILTER_LINEAR);
        texture->width = texture->height = size;
        textures.push_back(std::move(texture));
        return textures.back().get();
    }
    // Submits the same sprites for both pipelines, so a difference on the screen comes from the
    // post-processing. It only queues: the caller starts the frame before and calls Renderer::Draw
    // after.
    void SubmitScene() const
    {
        System::Graphics::Mesh* quad = System::ResourceManager::GetMesh("regtangle");
        const auto sprite = [&](Texture* texture, glm::vec2 at, glm::vec2 size, int layer, glm::vec4 colour, float angle = 0.0f,
                                int blend = 0) {
            System::Graphics::Sprite s(texture, quad);
            s.offsetPos = at;
            s.size = size;
            s.layer = layer;
            s.Color = colour;
            s.Angle = angle;
            s.blendMode = static_cast<System::Graphics::SpriteBlendMode>(blend);
            Renderer::SubmitSprite(s);
        };
        sprite(gradient, {0, 0}, {1280, 720}, 0, {1, 1, 1, 1});
        sprite(detail, {-380, 150}, {300, 260}, 1, {1, 1, 1, 1}, 0.3f);
        sprite(nullptr, {-100, -120}, {260, 200}, 2, {0.1f, 0.2f, 0.9f, 1});
        sprite(detail, {60, 40}, {180, 180}, 3, {1, 0.6f, 0.4f, 1}, -0.7f);
        sprite(nullptr, {-60, -40}, {300, 120}, 3, {1, 0, 0, 0.5f});
        sprite(nullptr, {330, -200}, {160, 160}, 4, {1, 1, 1, 1});
        sprite(nullptr, {420, 180}, {220, 150}, 4, {0.8f, 0.8f, 0.3f, 1}, 0.0f, 1);
        // Overlaps the sprite before it with the same additive blend: red and green add up to 1.6
        // there, which a half-float target keeps and a byte screen cuts to 1.
        sprite(nullptr, {500, 230}, {220, 150}, 4, {0.8f, 0.8f, 0.3f, 1}, 0.0f, 1);
    }
    // Hides the base's DrawScene, which paints flat rectangles. The target is bound first, so that
    // the renderer's frame start and its draws go to it.
    void DrawScene(const std::function<void()>& bind) const
    {
        bind();
        Renderer::BeginFrame();
        SubmitScene();
        Renderer::Draw();
    }
    // The frame's own way: the engine's scene start and presentation around the renderer.
    std::vector<std::uint8_t> RenderNow()
    {
        Engine::BeginScene();
        SubmitScene();
        Renderer::Draw();
        Engine::PresentScene();
        return ReadScreen();
    }
    std::vector<std::uint8_t> RenderReference()
    {
        DrawScene([this] { reference->BindScene(); });
        reference->Render(screenSize);
        return ReadScreen();
    }
    std::unique_ptr<ReferencePipeline> reference;
    std::vector<std::unique_ptr<Texture>> textures;
    Texture* gradient = nullptr;
    Texture* detail = nullptr;
};

struct Difference {
    int largest = 0;  // in colour levels, over every channel
    int pixels = 0;   // pixels with any channel apart
};
// Compares two screens of the same size, leaving out alpha. (10, 20, 30) against (10, 22, 29)
// gives a largest step of 2 and counts as one differing pixel.
Difference Compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    Difference d;
    for (std::size_t i = 0; i < a.size(); i += 4) {
        int most = 0;
        for (std::size_t c = 0; c < 3; ++c) most = std::max(most, std::abs(int(a[i + c]) - int(b[i + c])));
        d.largest = std::max(d.largest, most);
        d.pixels += most > 0;
    }
    return d;
}

TEST_F(PostProcessorLook, EveryEffectLooksAsItDidWhenEveryPassRanEveryEffect)
{
    using E = PostProcessor::Effects;
    struct Case {
        const char* name;
        std::function<void(E&)> switchOn;
    };
    const Case cases[] = {
        {"none", [](E&) {}},
        {"colour-correction",
         [](E& e) {
             e.colorCorrection = true;
             e.brightness = 0.05f, e.saturation = 0.6f, e.contrast = 1.3f, e.hue = {0.04f, -0.02f, 0.0f};
         }},
        {"invert", [](E& e) { e.invert = true; }},
        {"chaos", [](E& e) { e.chaos = true; }},
        {"noise", [](E& e) { e.noise = true; }},
        {"camera-shake", [](E& e) { e.camShake = true, e.shakeStrength = 0.02f; }},
        {"radial-blur", [](E& e) { e.radialBlur = true, e.radialStrength = 0.15f, e.radialCenter = {0.3f, -0.2f}; }},
        {"chromatic-aberration", [](E& e) { e.chromaticAb = true, e.chromaticStrength = 0.03f; }},
        {"radial-blur-with-chromatic-aberration", [](E& e) { e.radialBlur = e.chromaticAb = true, e.chromaticStrength = 0.03f; }},
        {"all-colour-effects",
         [](E& e) { e.colorCorrection = e.invert = e.noise = e.camShake = e.radialBlur = e.chromaticAb = e.chaos = true; }},
        {"blur", [](E& e) { e.blur = true; }},
        {"blur-inverted", [](E& e) { e.blur = e.invert = true; }},
        {"bloom", [](E& e) { e.bloom = true, e.exposure = 1.5f; }},
        {"bloom-colour-corrected", [](E& e) { e.bloom = e.colorCorrection = true, e.contrast = 1.4f; }},
        {"depth-blur", [](E& e) { e.depthBlur = true, e.dofNear = 0.2f, e.dofFar = 0.8f; }},
        {"depth-blur-with-noise", [](E& e) { e.depthBlur = e.noise = true; }},
        {"depth-map", [](E& e) { e.showDepthMap = true; }},
    };
    // Filled by the first case, "none", which therefore has to stay first: the later ones are
    // measured against it.
    std::vector<std::uint8_t> plain;
    for (const Case& c : cases) {
        PostProcessor::effects = {};
        c.switchOn(PostProcessor::effects);
        PostProcessor::WriteUniforms();
        // Copied from the window before the second pipeline draws over it.
        const auto now = RenderNow();
        // Only a frame with nothing to apply skips the target (its additive sprites read the
        // destination's alpha, which the screen must give as the alpha-less target does).
        EXPECT_EQ(PostProcessor::SceneOnScreen(), std::string(c.name) == "none") << c.name;
        const auto before = RenderReference();
        TestSupport::SaveShotIfAsked(std::string("postprocess-") + c.name, screenSize.x, screenSize.y, now);
        const Difference d = Compare(now, before);
        // One level of rounding is allowed, since the two pipelines pass the colours through
        // different formats and numbers of passes.
        EXPECT_LE(d.largest, 1) << c.name << ": " << d.pixels << " pixels differ";
        // Each case shows its effect, so matching the reference means something.
        if (plain.empty())
            plain = before;
        else
            EXPECT_GT(Compare(before, plain).pixels, 1000) << c.name;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
