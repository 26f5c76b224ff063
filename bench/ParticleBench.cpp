// Particle updates on one core, with and without updaters, the plain per-particle loop beside the
// batched one; and a full pool updated and drawn on the software rasteriser, with its resident size.
// Every row also reports the allocations of a frame after warm-up and the machine's load average.
// The drawing rows need a display (run under xvfb-run); without one they report an error.
#include "SceneTarget.h"
#include "System/Graphics/GL.h"
#include "System/Graphics/Particles/ParticleDraw.h"
#include "System/Graphics/Particles/ParticleEmitterCPU.h"
#include "System/Graphics/Particles/ParticleSystem.h"
#include "System/Graphics/Particles/UpdaterModules.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/Random.h"
#include "System/ResourceManager.h"
#include "System/Time.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

// Every allocation of the program is counted, so a row can say what a frame allocates.
namespace {
std::atomic<std::uint64_t> allocations{0};
}

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using System::Graphics::Particle;
using System::Graphics::ParticleEmitter;
using System::Graphics::ParticleEmitterCPU;
using System::Graphics::ParticleModule;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

double LoadAverage()
{
    double load = 0.0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0.0;
        std::fclose(f);
    }
    return load;
}

// Resident and peak resident size of the process, in MB.
void ResidentMB(double& now, double& peak)
{
    now = peak = 0.0;
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return;
    char line[256];
    while (std::fgets(line, sizeof(line), f)) {
        long kb = 0;
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) now = kb / 1024.0;
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) peak = kb / 1024.0;
    }
    std::fclose(f);
}

// A spawner that gives every particle the same life, so an emitter spawning one a frame keeps
// `frames` particles alive.
class SteadyLife final : public ParticleModule {
public:
    SteadyLife(ParticleEmitter* owner, float life) : ParticleModule(System::Graphics::PM_InitLifeTime, MT_Spawner, owner), life(life) {}
    void Apply(Particle& p) override
    {
        p.life = p.maxLife = life;
        p.velocity = glm::vec2(3.0f, 40.0f);
    }
    ParticleModule* Clone(ParticleEmitter* newOwner) const override { return new SteadyLife(newOwner, life); }
    float life;
};

// `emitters` emitters each holding `particles` live particles that never die during the run.
std::vector<std::unique_ptr<ParticleEmitterCPU>> Population(int emitters, int particles)
{
    std::vector<std::unique_ptr<ParticleEmitterCPU>> out;
    const System::Graphics::Sprite sprite(nullptr, nullptr);
    Random::Seed(1);
    for (int i = 0; i < emitters; ++i) {
        const glm::vec2 at(static_cast<float>(i % 40) * 30.0f - 600.0f, static_cast<float>(i / 40) * 20.0f - 300.0f);
        auto e = std::make_unique<ParticleEmitterCPU>(&sprite, &at, 0.0f, 1e9f);
        e->AddModule(new SteadyLife(e.get(), 1e9f));
        for (int p = 0; p < particles; ++p) e->SpawnParticle();
        out.push_back(std::move(e));
    }
    return out;
}

// Items are particle updates. The allocations are counted over a few more frames after the timed
// ones, so the harness's own do not count.
template <class Frame> void Report(benchmark::State& state, double particlesPerFrame, Frame frame)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(static_cast<double>(state.iterations()) * particlesPerFrame));
    constexpr int kCountedFrames = 5;
    const std::uint64_t before = allocations.load();
    for (int i = 0; i < kCountedFrames; ++i) frame();
    state.counters["allocs_per_frame"] = static_cast<double>(allocations.load() - before) / kCountedFrames;
    state.counters["load1"] = LoadAverage();
}

template <class Step> void UpdateParticles(benchmark::State& state, Step step, const std::function<void(ParticleEmitterCPU&)>& addUpdater)
{
    auto pool = Population(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (addUpdater)
        for (auto& e : pool) addUpdater(*e);
    auto frame = [&pool, &step] {
        for (auto& e : pool) step(*e);
    };
    for (int warm = 0; warm < 3; ++warm) frame();
    for (auto _ : state) {
        frame();
        benchmark::ClobberMemory();
    }
    Report(state, static_cast<double>(state.range(0) * state.range(1)), frame);
}

void Batched(ParticleEmitterCPU& e) { e.Update(kFrame); }
void Plain(ParticleEmitterCPU& e) { e.UpdateReference(kFrame); }

void BM_ParticleUpdate(benchmark::State& state) { UpdateParticles(state, Batched, nullptr); }
void BM_ParticleUpdateReference(benchmark::State& state) { UpdateParticles(state, Plain, nullptr); }

// One simple updater with the pack's own settings: the rocket trail's drag, its fire colours over
// four points and its growth over two.
void AddDrag(ParticleEmitterCPU& e)
{
    auto* m = new System::Graphics::PMAcceleration(&e);
    m->acceleration = glm::vec2(0.0f, 0.0f);
    m->drag = 0.03f;
    e.AddModule(m);
}
void AddFireColours(ParticleEmitterCPU& e)
{
    auto* m = new System::Graphics::PMColorOverLife(&e);
    m->colorSlider = System::Graphics::Slider<glm::vec4>(glm::vec4(1.0f, 0.95f, 0.7f, 1.0f), 0.0f);
    m->colorSlider.AddPoint(glm::vec4(1.0f, 0.55f, 0.15f, 0.9f), 0.25f);
    m->colorSlider.AddPoint(glm::vec4(0.35f, 0.3f, 0.32f, 0.6f), 0.6f);
    m->colorSlider.AddPoint(glm::vec4(0.2f, 0.2f, 0.22f, 0.0f), 1.0f);
    e.AddModule(m);
}
void AddGrowth(ParticleEmitterCPU& e)
{
    auto* m = new System::Graphics::PMScaleOverLife(&e);
    m->multipliers = System::Graphics::Slider<glm::vec2>(glm::vec2(18.0f), 0.0f);
    m->multipliers.AddPoint(glm::vec2(54.0f), 1.0f);
    e.AddModule(m);
}
void BM_ParticleUpdateWithAcceleration(benchmark::State& state) { UpdateParticles(state, Batched, AddDrag); }
void BM_ParticleUpdateWithColorOverLife(benchmark::State& state) { UpdateParticles(state, Batched, AddFireColours); }
void BM_ParticleUpdateWithScaleOverLife(benchmark::State& state) { UpdateParticles(state, Batched, AddGrowth); }
// The same colours, particle by particle through the plain loop, for comparison.
void BM_ParticleUpdateReferenceWithColorOverLife(benchmark::State& state) { UpdateParticles(state, Plain, AddFireColours); }

BENCHMARK(BM_ParticleUpdateWithAcceleration)->ArgNames({"emitters", "particles"})->Args({100, 1000})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleUpdateWithColorOverLife)->ArgNames({"emitters", "particles"})->Args({100, 1000})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleUpdateWithScaleOverLife)->ArgNames({"emitters", "particles"})->Args({100, 1000})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleUpdateReferenceWithColorOverLife)->ArgNames({"emitters", "particles"})->Args({100, 1000})->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_ParticleUpdate)->ArgNames({"emitters", "particles"})->ArgsProduct({{10, 100, 1000}, {10, 100, 1000}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleUpdateReference)->ArgNames({"emitters", "particles"})->Args({100, 1000})->Unit(benchmark::kMicrosecond);

// A hidden window and the engine's renderer drawing into a 1280 x 720 scene target.
struct DrawBench {
    bool ready = false;
    GLuint framebuffer = 0, buffers[2] = {0, 0};

    static DrawBench& Get()
    {
        static DrawBench bench;
        return bench;
    }

    DrawBench()
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return;
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (!context) return;
        GL::Load();
        System::ResourceManager::Init();
        Renderer::Init();
        Renderer::particlePass = &System::Graphics::DrawParticlePass;
        framebuffer = MakeBenchSceneTarget(buffers);
        ready = true;
    }
};

// The pool at its limit: 1000 emitters of "Max Particles" 10,000, each spawning one particle a
// frame that lives 250 frames, updated, submitted and drawn every frame.
void BM_ParticleFullPoolFrame(benchmark::State& state)
{
    DrawBench& bench = DrawBench::Get();
    if (!bench.ready) {
        state.SkipWithError("no display");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const bool draw = state.range(1) != 0;
    double rssBefore = 0.0, unused = 0.0;
    ResidentMB(rssBefore, unused);
    const System::Graphics::Sprite sprite(System::ResourceManager::GetTexture("white"), System::ResourceManager::GetMesh("regtangle"));
    std::vector<std::unique_ptr<ParticleEmitterCPU>> pool;
    for (int i = 0; i < count; ++i) {
        const glm::vec2 at(static_cast<float>(i % 40) * 30.0f - 600.0f, static_cast<float>(i / 40) * 25.0f - 330.0f);
        auto e = std::make_unique<ParticleEmitterCPU>(&sprite, &at, 63.0f, 1e9f); // one particle a frame
        e->AddModule(new SteadyLife(e.get(), 250.0f * kFrame + 0.5f * kFrame));
        pool.push_back(std::move(e));
    }
    auto frame = [&pool, draw] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (auto& e : pool) {
            e->Update(kFrame);
            if (draw) e->Submit();
        }
        Renderer::Draw();
        glFinish();
    };
    for (int warm = 0; warm < 260; ++warm) frame();
    for (auto _ : state) frame();
    std::uint32_t live = 0;
    std::size_t allocated = 0;
    for (auto& e : pool) {
        live += e->LiveParticles();
        allocated += e->AllocatedRecords();
    }
    Report(state, static_cast<double>(live), frame);
    double rss = 0.0, peak = 0.0;
    ResidentMB(rss, peak);
    state.counters["live_per_emitter"] = static_cast<double>(live) / count;
    state.counters["records_per_emitter"] = static_cast<double>(allocated) / count;
    state.counters["rss_MB"] = rss;
    state.counters["rss_before_pool_MB"] = rssBefore;
    state.counters["peak_rss_MB"] = peak;
}

BENCHMARK(BM_ParticleFullPoolFrame)->ArgNames({"emitters", "draw"})->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

// The pool full of the pack's effects: 1000 emitters started from the 28 archetypes in turn, all
// spawning for good, updated, submitted and drawn by the pool's frame step.
void BM_ParticlePackPoolFrame(benchmark::State& state)
{
    DrawBench& bench = DrawBench::Get();
    if (!bench.ready) {
        state.SkipWithError("no display");
        return;
    }
    double rssBefore = 0.0, unused = 0.0;
    ResidentMB(rssBefore, unused);
    ParticleSystem::LoadAllArchetypes(); // from the pack, the benchmarks' data root
    std::vector<std::string> names;
    for (const auto& [name, archetype] : ParticleSystem::Archetypes()) names.push_back(name);
    if (names.empty()) {
        state.SkipWithError("no archetypes");
        return;
    }
    Random::Seed(2);
    for (int i = 0; i < ParticleSystem::kMaxEmitters; ++i) {
        const glm::vec2 at(static_cast<float>(i % 40) * 30.0f - 600.0f, static_cast<float>(i / 40) * 25.0f - 330.0f);
        ParticleEmitterCPU* e = ParticleSystem::CreateEmitter(names[static_cast<std::size_t>(i) % names.size()], &at);
        e->emitterModule->duration = e->emitterModule->spawnDuration = 1e9f;
    }
    Time::dt = kFrame;
    auto frame = [] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ParticleSystem::UpdateEmitters();
        Renderer::Draw();
        glFinish();
    };
    // Records are allocated as an emitter first reaches them; with random lives an emitter's
    // used range takes a while to reach its high-water mark. Half a minute of play, undrawn, gets
    // there; then a few drawn frames.
    for (int warm = 0; warm < 1800; ++warm) {
        ParticleSystem::UpdateEmitters();
        Renderer::particleList.clear();
    }
    for (int warm = 0; warm < 10; ++warm) frame();
    for (auto _ : state) frame();
    std::uint64_t live = 0;
    std::size_t allocated = 0;
    for (ParticleEmitter* e : ParticleSystem::ActiveEmitters()) {
        live += static_cast<ParticleEmitterCPU*>(e)->LiveParticles();
        allocated += static_cast<ParticleEmitterCPU*>(e)->AllocatedRecords();
    }
    Report(state, static_cast<double>(live), frame);
    double rss = 0.0, peak = 0.0;
    ResidentMB(rss, peak);
    state.counters["emitters"] = ParticleSystem::ActiveCount();
    state.counters["live"] = static_cast<double>(live);
    state.counters["records"] = static_cast<double>(allocated);
    state.counters["rss_MB"] = rss;
    state.counters["peak_rss_MB"] = peak;
    state.counters["rss_before_pool_MB"] = rssBefore;
    ParticleSystem::Clear();
    ParticleSystem::ReleaseArchetypes();
}

BENCHMARK(BM_ParticlePackPoolFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

} // namespace
