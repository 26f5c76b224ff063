// Sprite frames on the software rasteriser: one draw call per sprite against batched runs.
// Needs a display (run under xvfb-run); without one each benchmark reports an error.
#include "SceneTarget.h"
#include "System/Graphics/GL.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/Texture.h"
#include "System/ResourceManager.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using System::Graphics::Sprite;
using System::Graphics::Texture;

namespace {

// A hidden window, the engine's built-in resources, a 1280 x 720 scene target and four textures.
struct RenderBench {
    bool ready = false;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint framebuffer = 0, buffers[2] = {0, 0};
    std::vector<std::unique_ptr<Texture>> textures;

    static RenderBench& Get()
    {
        static RenderBench bench;
        return bench;
    }

    RenderBench()
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return;
        context = SDL_GL_CreateContext(window);
        if (!context) return;
        GL::Load();
        System::ResourceManager::Init();
        Renderer::Init();
        framebuffer = MakeBenchSceneTarget(buffers);
        for (int t = 0; t < 4; ++t) {
            std::vector<unsigned char> rgba(32 * 32 * 4);
            for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<unsigned char>((i * (t + 3) * 37) & 0xFF);
            auto texture = std::make_unique<Texture>();
            Texture::Upload(texture->id.get(), rgba.data(), 32, 32, Texture::WRAP_CLAMP, Texture::FILTER_LINEAR);
            texture->width = texture->height = 32;
            textures.push_back(std::move(texture));
        }
        ready = true;
    }

    // Sprites of `size` to twice that over four textures and three layers. Objects of one kind
    // submit together, so the texture and layer change every `run` sprites.
    std::vector<Sprite> Scene(int count, int run, float size) const
    {
        std::vector<Sprite> scene;
        scene.reserve(count);
        std::uint32_t seed = 12345;
        auto next = [&seed](std::uint32_t range) {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>((seed >> 8) % range);
        };
        System::Graphics::Mesh* quad = System::ResourceManager::GetMesh("regtangle");
        for (int i = 0; i < count; ++i) {
            const int kind = i / run;
            Sprite s(textures[kind % 4].get(), quad);
            s.layer = 1 + kind % 3;
            s.offsetPos = {next(1280) - 640.0f, next(720) - 360.0f};
            s.size = glm::vec2(size + next(static_cast<std::uint32_t>(size)));
            s.Angle = next(628) / 100.0f;
            scene.push_back(s);
        }
        return scene;
    }
};

void RenderSprites(benchmark::State& state, bool batched, int run, float size = 24.0f)
{
    RenderBench& bench = RenderBench::Get();
    if (!bench.ready) {
        state.SkipWithError("no display");
        return;
    }
    const std::vector<Sprite> scene = bench.Scene(static_cast<int>(state.range(0)), run, size);
    Renderer::SetBatching(batched);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const Sprite& s : scene) Renderer::SubmitSprite(s);
        Renderer::Draw();
        glFinish(); // the frame is only done when the rasteriser has finished it
    }
    state.counters["draw_calls"] = Renderer::LastFrameStats().drawCalls;
    state.counters["sprites"] = static_cast<double>(scene.size());
}

void BM_RenderSprites_Unbatched(benchmark::State& state) { RenderSprites(state, false, 50); }
void BM_RenderSprites_Batched(benchmark::State& state) { RenderSprites(state, true, 50); }
// The worst case for batching: every sprite changes texture and layer.
void BM_RenderSprites_UnbatchedInterleaved(benchmark::State& state) { RenderSprites(state, false, 1); }
void BM_RenderSprites_BatchedInterleaved(benchmark::State& state) { RenderSprites(state, true, 1); }
// Particle-sized sprites (4 to 8 units): what the draw calls themselves cost, with little to fill.
void BM_RenderSmallSprites_Unbatched(benchmark::State& state) { RenderSprites(state, false, 50, 4.0f); }
void BM_RenderSmallSprites_Batched(benchmark::State& state) { RenderSprites(state, true, 50, 4.0f); }

BENCHMARK(BM_RenderSprites_Unbatched)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderSprites_Batched)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderSprites_UnbatchedInterleaved)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderSprites_BatchedInterleaved)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderSmallSprites_Unbatched)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderSmallSprites_Batched)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
