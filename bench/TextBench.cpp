// A HUD-like frame of 200 strings, drawn glyph by glyph (one texture and one draw per character)
// and from the font atlases (one draw per string). Needs a display (run under xvfb-run); the pack is
// read from the data root every benchmark is given.
#include "System/Graphics/Font.h"
#include "System/Graphics/GL.h"
#include "System/Graphics/Mesh.h"
#include "System/Graphics/Shader.h"
#include "System/Graphics/Text.h"
#include "System/ResourceManager.h"
#include "support/GlyphReference.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using System::Graphics::FontManager;
using System::Graphics::Text;

// A window, a context, the resource manager's programs and a 1280 x 720 target to draw into.
struct Scene {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint target = 0, framebuffer = 0;
    std::vector<Text> texts;
    System::Graphics::Shader* shader = nullptr;
    System::Graphics::Mesh* mesh = nullptr;
    std::vector<std::unique_ptr<TestSupport::GlyphReference>> references;
    glm::mat4 projectionView{1.0f};

    // Returns false at the first step that fails and leaves the clearing up to the destructor,
    // which copes with a half-open scene: without a context it only destroys the window, if there
    // is one.
    bool Open()
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        // The window stays hidden and small because it only supplies the context; drawing goes to
        // the framebuffer made below.
        window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window || !(context = SDL_GL_CreateContext(window))) return false;
        GL::Load();
        System::ResourceManager::Init();
        shader = System::ResourceManager::Get<System::Graphics::Shader>("text");
        mesh = System::ResourceManager::GetMesh("text");
        if (!shader || !shader->GetProgram() || !mesh) return false;

        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1280, 720, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        glViewport(0, 0, 1280, 720);
        glEnable(GL_BLEND);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.1f);
        // One unit is one pixel of the target, with the origin at its centre: x runs from -640 to
        // 640 and y from -360 to 360.
        projectionView = glm::ortho(-640.0f, 640.0f, -360.0f, 360.0f, 0.1f, 100.0f) *
                         glm::lookAt(glm::vec3(0, 0, 0), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));

        // Scores, timers, names and captions over the HUD's fonts and sizes.
        const char* strings[] = {"005", "120", "2:45", "Player 1", "Press Start", "Knocked out!", "Ultimate ready",
                                 "Round over", "000", "Wins: 3", "Jump to reach the orb", "Hold RT to fire"};
        const FontManager::FontId fonts[] = {FontManager::TTB_72, FontManager::TTB_96, FontManager::BORG_36,
                                             FontManager::BORG_72, FontManager::TTB_36};
        auto& manager = FontManager::GetInstance();
        // Ten columns by twenty rows: string 0 is placed at (-600, -340) and string 199, in column
        // 9 and row 19, at (480, 306), so each position lies inside the projection. Fonts repeat
        // every 5 strings and texts every 12, so a pairing recurs after 60.
        for (int i = 0; i < 200; ++i) {
            Text text;
            text.font = manager.Get(fonts[i % 5]);
            text.SetText(strings[i % 12]);
            text.position = {-600.0f + (i % 10) * 120.0f, -340.0f + (i / 10) * 34.0f};
            text.scale = i % 3 ? glm::vec2(0.6f, 0.5f) : glm::vec2(1.0f, 1.0f);
            texts.push_back(text);
        }
        // Pushed in FontId order, so a font's id is also its index here; BM_HudFrame_PerGlyph
        // relies on that.
        for (int id = 0; id < FontManager::FONT_COUNT; ++id)
            references.push_back(std::make_unique<TestSupport::GlyphReference>(*manager.Get(FontManager::FontId(id))));
        return true;
    }

    ~Scene()
    {
        // GL objects must be deleted while their context still exists, so it goes last. If Open
        // failed early, target and framebuffer are still 0, which the glDelete calls ignore.
        if (context) {
            references.clear();
            System::Graphics::ReleaseTextGL();
            glDeleteFramebuffers(1, &framebuffer);
            glDeleteTextures(1, &target);
            System::ResourceManager::Shutdown();
            SDL_GL_DeleteContext(context);
        }
        if (window) SDL_DestroyWindow(window);
    }
};

// Both frame benchmarks share one scene, opened on first use and kept until the program exits, so
// repeated runs do not pay for it again. On failure the scene is dropped, the benchmark is marked
// as an error and null is returned; a later call tries afresh.
Scene* OpenScene(benchmark::State& state)
{
    static std::unique_ptr<Scene> scene;
    if (!scene) {
        scene = std::make_unique<Scene>();
        if (!scene->Open()) {
            scene.reset();
            state.SkipWithError("no display or no shaders");
            return nullptr;
        }
    }
    return scene.get();
}

std::size_t Characters(const Scene& scene)
{
    std::size_t count = 0;
    for (const Text& text : scene.texts) count += text.DrawnString().size();
    return count;
}

void BM_HudFrame_PerGlyph(benchmark::State& state)
{
    Scene* scene = OpenScene(state);
    if (!scene) return;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        scene->shader->Use();
        for (const Text& text : scene->texts) {
            // The font's place in the manager's list serves as the index into references, so both
            // must follow the same order. This search is inside the timed loop and counts towards
            // the frame.
            const int font = static_cast<int>(std::find(FontManager::GetInstance().fonts.begin(), FontManager::GetInstance().fonts.end(), text.font) -
                                              FontManager::GetInstance().fonts.begin());
            scene->references[font]->Draw(text, *scene->shader, *scene->mesh, scene->projectionView);
        }
        // Waits for the GPU to finish, so the time covers the drawing itself and not just the
        // queuing of commands.
        glFinish();
    }
    state.counters["draws"] = static_cast<double>(Characters(*scene));
}
BENCHMARK(BM_HudFrame_PerGlyph)->Unit(benchmark::kMillisecond);

void BM_HudFrame_Atlas(benchmark::State& state)
{
    Scene* scene = OpenScene(state);
    if (!scene) return;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        scene->shader->Use();
        for (const Text& text : scene->texts) text.Draw(*scene->shader, scene->projectionView);
        glFinish();
    }
    // A figure for one frame, not summed over the iterations: 200, one for each string.
    state.counters["draws"] = static_cast<double>(scene->texts.size());
}
BENCHMARK(BM_HudFrame_Atlas)->Unit(benchmark::kMillisecond);

// Measuring alone, as centred and right-aligned strings do every frame.
void BM_MeasureHud(benchmark::State& state)
{
    Text text;
    text.SetText("Jump to reach the orb");
    // SetText ran before the loop, so only GetWidth is timed; DoNotOptimize keeps the compiler
    // from dropping its unused result.
    for (auto _ : state) benchmark::DoNotOptimize(text.GetWidth());
}
BENCHMARK(BM_MeasureHud);

} // namespace
