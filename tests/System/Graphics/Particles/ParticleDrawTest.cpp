// Particles on screen: the instanced pass under a real (software) GL, the GL objects of emitters
// made on the loading context, and a picture of effects rising and fading.
#include "System/Graphics/Particles/ParticleDraw.h"

#include "System/FileSystem.h"
#include "System/Graphics/Particles/ParticleSystem.h"
#include "System/Graphics/Particles/ParticleTypeManager.h"
#include "System/Time.h"

#include "System/Graphics/GraphicsTestSupport.h"
#include "System/Graphics/Particles/ParticleEmitterCPU.h"
#include "System/Graphics/Particles/ParticleTestSupport.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Texture.h"
#include "System/Random.h"
#include "System/ResourceManager.h"
#include "support/GLTestContext.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ParticleTest;
using System::Graphics::Sprite;

namespace {

const std::string kPackRoot = std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/";

// The renderer with its particle pass over a scene target, as the engine sets it up.
class ParticleScene : public TestSupport::RendererScene {
protected:
    void SetUp() override
    {
        RendererScene::SetUp();
        if (!target) return;
        Renderer::particlePass = &System::Graphics::DrawParticlePass;
        ready = true;
    }
    void TearDown() override
    {
        if (ready) {
            emitters.clear();
            Renderer::particlePass = nullptr;
        }
        RendererScene::TearDown();
    }

    ParticleEmitterCPU& Add(std::unique_ptr<ParticleEmitterCPU> e)
    {
        emitters.push_back(std::move(e));
        return *emitters.back();
    }
    std::vector<std::uint8_t> Render()
    {
        target->Bind();
        target->Clear();
        for (auto& e : emitters) e->Submit();
        Renderer::Draw();
        return target->Read();
    }
    // Summed brightness of a row of samples across [x - 30, x + 30] at height y, less the
    // backdrop's (the screen's corner).
    int Light(const std::vector<std::uint8_t>& pixels, float x, float y) const
    {
        const auto backdrop = target->At(pixels, -636.0f, -356.0f);
        int sum = 0;
        for (float dx = -30.0f; dx <= 30.0f; dx += 4.0f) {
            const auto p = target->At(pixels, x + dx, y);
            sum += p[0] + p[1] + p[2] - backdrop[0] - backdrop[1] - backdrop[2];
        }
        return sum;
    }

    // Light summed over the rows from y0 to y1.
    int Band(const std::vector<std::uint8_t>& pixels, float x, float y0, float y1) const
    {
        int sum = 0;
        for (float y = y0; y <= y1; y += 4.0f) sum += Light(pixels, x, y);
        return sum;
    }
    // The brightest pixel over [x - 30, x + 30] and the rows from y0 to y1, less the backdrop.
    int Peak(const std::vector<std::uint8_t>& pixels, float x, float y0, float y1) const
    {
        const auto backdrop = target->At(pixels, -636.0f, -356.0f);
        int peak = 0;
        for (float y = y0; y <= y1; y += 4.0f) {
            for (float dx = -30.0f; dx <= 30.0f; dx += 4.0f) {
                const auto p = target->At(pixels, x + dx, y);
                peak = std::max(peak, p[0] + p[1] + p[2] - backdrop[0] - backdrop[1] - backdrop[2]);
            }
        }
        return peak;
    }

    bool ready = false;
    std::vector<std::unique_ptr<ParticleEmitterCPU>> emitters;
};

// White squares of 60 units that live long and stay where they are born.
std::unique_ptr<ParticleEmitterCPU> Squares(glm::vec2 at)
{
    auto e = MakeEmitter(0.0f, 100.0f, at);
    e->emitterModule->blendMode = System::Graphics::BM_Normal;
    AddFunction(*e, System::Graphics::PM_InitScale, ParticleModule::MT_Spawner, [](Particle& p) {
        p.scale = glm::vec2(60.0f);
        p.velocity = glm::vec2(0.0f);
        p.life = p.maxLife = 100.0f;
    });
    for (int i = 0; i < 4; ++i) e->SpawnParticle();
    return e;
}

TEST_F(ParticleScene, EmittersDrawTheirLiveParticlesAndNothingElse)
{
    auto& e = Add(Squares(glm::vec2(-200.0f, 0.0f)));
    auto pixels = Render();
    EXPECT_GT(Light(pixels, -200.0f, 0.0f), 1000);
    EXPECT_EQ(Light(pixels, 200.0f, 0.0f), 0);
    EXPECT_TRUE(Renderer::particleList.empty()) << "the pass empties its list";

    for (auto& p : e.particles) p.life = std::min(p.life, 0.001f);
    e.Update(0.01f);
    EXPECT_EQ(e.LiveParticles(), 0u);
    EXPECT_EQ(e.particleCount, 3u) << "the records below the top stay in the range, dead";
    pixels = Render();
    EXPECT_EQ(Light(pixels, -200.0f, 0.0f), 0);
}

// A particle whose alpha times its picture's greatest is at or below the alpha test's reference
// shows nothing, so it is never rasterised; one a little above it is drawn as before.
TEST_F(ParticleScene, ParticlesTheAlphaTestCutsWholeAreNeverRasterised)
{
    // A picture of half alpha: a particle of alpha 0.19 stays under the reference, one of 0.21 not.
    System::Graphics::Texture half;
    const std::vector<std::uint8_t> rgba(16 * 16 * 4, 128);
    System::Graphics::Texture::Upload(half.id.get(), rgba.data(), 16, 16, System::Graphics::Texture::WRAP_CLAMP,
                                      System::Graphics::Texture::FILTER_LINEAR);
    half.width = half.height = 16;
    for (const auto& [x, alpha] : {std::pair{-200.0f, 0.19f}, std::pair{200.0f, 0.21f}}) {
        auto& e = Add(Squares(glm::vec2(x, 0.0f)));
        e.emitterModule->sprite.texture = &half;
        for (auto& p : e.particles) p.color = glm::vec4(1.0f, 1.0f, 1.0f, alpha);
        e.Update(0.0f);
    }
    const auto draw = [&](unsigned char mostAlpha, std::uint64_t& rasterised) {
        half.mostAlpha = mostAlpha;
        std::vector<std::uint8_t> pixels;
        rasterised = TestSupport::CountDuring(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, [&] { pixels = Render(); });
        return pixels;
    };
    std::uint64_t cut = 0, whole = 0;
    const auto measured = draw(128, cut);
    const auto unknown = draw(255, whole); // not measured: every particle above 0.1 is drawn
    EXPECT_EQ(Light(measured, -200.0f, 0.0f), 0);
    EXPECT_GT(Light(measured, 200.0f, 0.0f), 500);
    EXPECT_TRUE(measured == unknown) << "the picture is the same";
    if (!TestSupport::HasPipelineStatistics()) BLASTOVAR_NO_PIPELINE_STATISTICS();
    // The same four squares at each place: only half the fragments are rasterised.
    EXPECT_GT(cut, 0u);
    EXPECT_GT(whole, cut * 3u / 2u);
}

// Dead records and records faded below the alpha test are put out of view by the vertex program;
// they are left out of the draw itself, so the driver does no vertex work for them, and the ones
// that show keep their order: the later of two overlapping squares is on top.
TEST_F(ParticleScene, RecordsThatCannotShowAreLeftOutOfTheDrawInTheirOrder)
{
    auto& e = Add(Squares(glm::vec2(0.0f)));
    const glm::vec2 places[4] = {{-100.0f, 0.0f}, {200.0f, 0.0f}, {200.0f, 100.0f}, {-70.0f, 0.0f}};
    const glm::vec4 colours[4] = {{1, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 0.05f}, {0, 1, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        e.particles[i].position = places[i];
        e.particles[i].color = colours[i];
    }
    e.particles[1].life = 0.001f; // dies below the top of the range
    e.Update(0.01f);
    ASSERT_EQ(e.particleCount, 4u);
    std::vector<std::uint8_t> pixels;
    const std::uint64_t vertices = TestSupport::CountDuring(GL_VERTEX_SHADER_INVOCATIONS_ARB, [&] { pixels = Render(); });
    EXPECT_EQ(Light(pixels, 200.0f, 0.0f), 0) << "the dead record";
    EXPECT_EQ(Light(pixels, 200.0f, 100.0f), 0) << "the faded record";
    const auto red = target->At(pixels, -120.0f, 0.0f), both = target->At(pixels, -85.0f, 0.0f);
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[1], 50);
    EXPECT_GT(both[1], 200) << "the later square is on top";
    EXPECT_LT(both[0], 50);
    if (!TestSupport::HasPipelineStatistics()) BLASTOVAR_NO_PIPELINE_STATISTICS();
    // Two squares of four corners (six where the driver keeps no vertex cache), not four.
    EXPECT_GT(vertices, 0u);
    EXPECT_LE(vertices, 12u);
}

// A quad of no area, or one wholly off a side of the screen, lights nothing: it is left out of the
// draw too. One that reaches onto the screen from beyond its edge is drawn, turned or not.
TEST_F(ParticleScene, QuadsOfNoAreaOrOffTheScreenAreLeftOutOfTheDraw)
{
    auto& e = Add(Squares(glm::vec2(0.0f)));
    e.SpawnParticle();
    e.SpawnParticle();
    // The screen spans x from -640 to 640 and y from -360 to 360; the squares are 60 across.
    const glm::vec2 places[6] = {{-100.0f, 0.0f}, {700.0f, 0.0f}, {0.0f, -420.0f}, {100.0f, 0.0f}, {655.0f, 0.0f}, {0.0f, 395.0f}};
    for (int i = 0; i < 6; ++i) e.particles[i].position = places[i];
    e.particles[3].scale = glm::vec2(60.0f, 0.0f);
    e.particles[5].rotation = 0.785398f; // turned by an eighth: its corner reaches 42 units out
    e.Update(0.0f);
    ASSERT_EQ(e.particleCount, 6u);
    std::vector<std::uint8_t> pixels;
    const std::uint64_t vertices = TestSupport::CountDuring(GL_VERTEX_SHADER_INVOCATIONS_ARB, [&] { pixels = Render(); });
    EXPECT_GT(Light(pixels, -100.0f, 0.0f), 1000);
    EXPECT_EQ(Light(pixels, 100.0f, 0.0f), 0) << "the square of no height";
    const auto edge = target->At(pixels, 636.0f, 0.0f), corner = target->At(pixels, 0.0f, 357.0f);
    EXPECT_GT(edge[0], 200) << "the square reaching in from the right";
    EXPECT_GT(corner[0], 200) << "the turned square reaching down from the top";
    if (!TestSupport::HasPipelineStatistics()) BLASTOVAR_NO_PIPELINE_STATISTICS();
    // Three squares of four corners (six where the driver keeps no vertex cache), not six.
    EXPECT_GT(vertices, 0u);
    EXPECT_LE(vertices, 18u);
}

TEST_F(ParticleScene, ClonesDrawWithGLObjectsOfTheirOwn)
{
    auto& original = Add(Squares(glm::vec2(-200.0f, 0.0f)));
    auto& copy = Add(std::unique_ptr<ParticleEmitterCPU>(original.Clone()));
    copy.emitterModule->position = glm::vec2(200.0f, 0.0f);
    for (int i = 0; i < 4; ++i) copy.SpawnParticle();
    const auto pixels = Render();
    EXPECT_GT(Light(pixels, -200.0f, 0.0f), 1000);
    EXPECT_GT(Light(pixels, 200.0f, 0.0f), 1000);
    EXPECT_NE(original.GetVertexArray(), 0u);
    EXPECT_NE(copy.GetVertexArray(), 0u);
    EXPECT_NE(original.GetVertexArray(), copy.GetVertexArray());
    EXPECT_NE(original.GetPositionBuffer(), copy.GetPositionBuffer());
}

// Archetypes are built on the loading worker, whose context shares buffers but not vertex arrays
// with the main one. Such an emitter must draw on the main context, and deleting an emitter must
// never delete a vertex array of the context that happens to be current.
TEST_F(ParticleScene, EmitterMadeOnTheLoadingContextDrawsOnTheMainOneAndSparesOtherVertexArrays)
{
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_Window* workerWindow = SDL_CreateWindow("worker", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(workerWindow, nullptr) << SDL_GetError();
    SDL_GLContext workerContext = SDL_GL_CreateContext(workerWindow);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    ASSERT_NE(workerContext, nullptr) << SDL_GetError();
    ASSERT_EQ(SDL_GL_MakeCurrent(gl.window, gl.context), 0);

    std::unique_ptr<ParticleEmitterCPU> made;
    TestSupport::OnWorkerThread(workerWindow, workerContext, [&] { made = Squares(glm::vec2(0.0f, 0.0f)); });
    auto& e = Add(std::move(made));
    const auto pixels = Render();
    EXPECT_GT(Light(pixels, 0.0f, 0.0f), 1000);
    const GLuint drawn = e.GetVertexArray();
    ASSERT_NE(drawn, 0u);
    EXPECT_EQ(glIsVertexArray(drawn), GL_TRUE);

    // On the worker, a vertex array with the same number as the emitter's.
    ASSERT_EQ(SDL_GL_MakeCurrent(workerWindow, workerContext), 0);
    std::vector<GLuint> workerArrays;
    for (int i = 0; i < 64 && (workerArrays.empty() || workerArrays.back() < drawn); ++i) {
        GLuint a = 0;
        glGenVertexArrays(1, &a);
        glBindVertexArray(a);
        glBindVertexArray(0);
        workerArrays.push_back(a);
    }
    ASSERT_EQ(workerArrays.back(), drawn) << "the worker numbers its vertex arrays differently";
    emitters.clear(); // deleted while the worker's context is current
    EXPECT_EQ(glIsVertexArray(drawn), GL_TRUE) << "the worker's own vertex array was deleted";
    glDeleteVertexArrays(static_cast<GLsizei>(workerArrays.size()), workerArrays.data());

    // Drawn and deleted on the main context: its own vertex array goes, the others stay.
    ASSERT_EQ(SDL_GL_MakeCurrent(gl.window, gl.context), 0);
    GLuint other = 0;
    glGenVertexArrays(1, &other);
    glBindVertexArray(other);
    glBindVertexArray(0);
    auto& second = Add(Squares(glm::vec2(0.0f, 0.0f)));
    Render();
    const GLuint own = second.GetVertexArray();
    ASSERT_NE(own, 0u);
    emitters.clear();
    EXPECT_EQ(glIsVertexArray(own), GL_FALSE);
    EXPECT_EQ(glIsVertexArray(other), GL_TRUE);
    glDeleteVertexArrays(1, &other);

    SDL_GL_DeleteContext(workerContext);
    SDL_DestroyWindow(workerWindow);
}

// Two plumes of the pack's soft dot, one blended normally and one additively, rising and fading
// out; once spawning stops and the last particle dies nothing is left on screen.
TEST_F(ParticleScene, SoftDotsRiseAndFadeAndLeaveNothingBehind)
{
    System::Graphics::Texture* dot = System::ResourceManager::LoadTexture(kPackRoot + "Textures/VFX/soft_dot.png", "soft_dot.png", false);
    ASSERT_NE(dot, nullptr);
    ASSERT_GT(dot->width, 0);
    Random::Seed(5);
    auto plume = [dot](glm::vec2 at, int blendMode, glm::vec4 colour) {
        const Sprite sprite(dot, System::ResourceManager::GetMesh("regtangle"));
        auto e = std::make_unique<ParticleEmitterCPU>(&sprite, &at, 120.0f, 0.6f); // one a frame
        e->emitterModule->blendMode = static_cast<System::Graphics::SpriteBlendMode>(blendMode);
        AddFunction(*e, System::Graphics::PM_InitVelocity, ParticleModule::MT_Spawner, [colour](Particle& p) {
            const float spread[2] = {-20.0f, 20.0f};
            p.velocity = glm::vec2(Random::Float(spread), 200.0f);
            p.scale = glm::vec2(24.0f);
            p.life = p.maxLife = 1.0f;
            p.color = colour;
        });
        AddFunction(*e, System::Graphics::PM_ColorOverLife, ParticleModule::MT_Updater, [colour](Particle& p) {
            p.color = glm::vec4(glm::vec3(colour), colour.a * (1.0f - p.Age()));
        });
        return e;
    };
    Add(plume(glm::vec2(-250.0f, -200.0f), System::Graphics::BM_Normal, glm::vec4(1.0f, 1.0f, 1.0f, 1.0f)));
    Add(plume(glm::vec2(250.0f, -200.0f), System::Graphics::BM_Alpha, glm::vec4(1.0f, 0.5f, 0.1f, 1.0f)));

    std::vector<std::uint8_t> pixels;
    for (int frame = 0; frame < 36; ++frame) { // 0.6 s: the plume is 120 units high
        for (auto& e : emitters) e->Update(1.0f / 60.0f);
        pixels = Render();
    }
    TestSupport::SaveShotIfAsked("particles_rising", target->width, target->height, pixels);
    for (const float x : {-250.0f, 250.0f}) {
        const int low = Peak(pixels, x, -195.0f, -165.0f), high = Peak(pixels, x, -120.0f, -90.0f);
        EXPECT_GT(high, 0) << x;
        EXPECT_GT(low, high * 5 / 4) << x << ": older, higher particles are fainter";
        EXPECT_EQ(Band(pixels, x, -260.0f, -220.0f), 0) << x << ": nothing below the emitter";
        EXPECT_EQ(Band(pixels, x, -50.0f, 0.0f), 0) << x << ": nothing above the plume";
    }

    int frames = 0;
    while ((emitters[0]->LiveParticles() > 0 || emitters[1]->LiveParticles() > 0) && frames < 200) {
        for (auto& e : emitters) e->Update(1.0f / 60.0f);
        ++frames;
    }
    EXPECT_FALSE(emitters[0]->emitting);
    pixels = Render();
    TestSupport::SaveShotIfAsked("particles_after", target->width, target->height, pixels);
    for (const float x : {-250.0f, 250.0f}) {
        for (float y = -260.0f; y <= 260.0f; y += 20.0f) EXPECT_EQ(Light(pixels, x, y), 0) << x << ", " << y;
    }
}

// Every effect of the pack started alone in the middle of the screen and pictured a tenth of a
// second later with the camera zoomed in twice, the pictures set side by side seven to a row.
TEST_F(ParticleScene, EveryEffectOfThePackIsVisible)
{
    auto savedFiles = System::FileSystem::instance;
    auto files = std::make_shared<System::FileSystem>();
    files->basePath = "./";
    files->resourcePath = kPackRoot;
    System::FileSystem::instance = files;
    ParticleSystem::LoadAllArchetypes();
    std::vector<std::string> names;
    for (const std::string& name : ParticleSystem::Names().nameList)
        if (!name.empty()) names.push_back(name);
    EXPECT_EQ(names.size(), 28u);

    const int w = target->width, h = target->height, columns = 7, rows = static_cast<int>(names.size() + 6) / 7;
    std::vector<std::uint8_t> sheet(static_cast<std::size_t>(w * columns * h * rows * 4), 0);
    const float savedDt = Time::dt;
    Time::dt = 1.0f / 60.0f;
    Renderer::camera->zoom = 0.5f;
    Renderer::UpdateProjection();
    for (std::size_t i = 0; i < names.size(); ++i) {
        Random::Seed(i);
        const glm::vec2 at(0.0f, -30.0f);
        ASSERT_NE(ParticleSystem::CreateEmitter(names[i], &at), nullptr) << names[i];
        for (int frame = 0; frame < 6; ++frame) {
            Renderer::particleList.clear();
            ParticleSystem::UpdateEmitters();
        }
        target->Bind();
        target->Clear();
        Renderer::Draw();
        const std::vector<std::uint8_t> pixels = target->Read();
        const auto backdrop = target->At(pixels, -636.0f, -356.0f);
        int lit = 0;
        for (std::size_t p = 0; p < pixels.size(); p += 4)
            lit += std::abs(pixels[p] + pixels[p + 1] + pixels[p + 2] - backdrop[0] - backdrop[1] - backdrop[2]) > 30;
        EXPECT_GT(lit, 20) << names[i] << " shows nothing";
        // Into the sheet, GL's bottom row first like the tiles.
        const int col = static_cast<int>(i) % columns, row = rows - 1 - static_cast<int>(i) / columns;
        for (int y = 0; y < h; ++y)
            std::copy_n(&pixels[static_cast<std::size_t>(y * w * 4)], w * 4,
                        &sheet[static_cast<std::size_t>(((row * h + y) * w * columns + col * w) * 4)]);
        ParticleSystem::Clear();
    }
    Time::dt = savedDt;
    Renderer::camera->zoom = 1.0f;
    Renderer::UpdateProjection();
    if (const char* folder = std::getenv("BLASTOVAR_SHOT_DIR")) {
        stbi_flip_vertically_on_write(1);
        stbi_write_png((std::string(folder) + "/particles_pack.png").c_str(), w * columns, h * rows, 4, sheet.data(), w * columns * 4);
        stbi_flip_vertically_on_write(0);
    }
    ParticleSystem::ReleaseArchetypes();
    System::FileSystem::instance = savedFiles;
}

} // namespace
