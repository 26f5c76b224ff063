// What a frame costs before anything is drawn: the scene target's clear, the post-processor's passes
// and the present, at 1280 x 720 on the software rasteriser, and a whole idle engine frame on the main menu.
//
// Run under a 1280 x 720 display, for example
//   xvfb-run -a -s "-screen 0 1280x720x24" build/release/bench/blastovar_bench \
//       --benchmark_filter='BM_FramePostProcess|BM_EngineFrame'
// and again with LP_NUM_THREADS=2. "process_cpu_ms" is the whole process's CPU time per frame,
// the rasteriser's threads included (the CPU column counts only the main thread).
//
// Under callgrind only the measured frames are instrumented, so instruction counts per frame
// repeat under load:
//   BLASTOVAR_BENCH_FRAMES=20 valgrind --tool=callgrind --instr-atstart=no --smc-check=all-non-file \
//       build/release/bench/blastovar_bench --benchmark_filter=BM_FramePostProcess/none
// then divide the "Collected" count by the frames.
#include "FragmentCount.h"
#include "Game/GameState.h"
#include "System/Engine.h"
#include "System/Graphics/GL.h"
#include "System/Graphics/PostProcessor.h"
#include "System/Time.h"
#include "System/WindowManager.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <cstdlib>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace {

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void StopEngine()
{
    PostProcessor::effects = {};
    Engine::Shutdown();
    GameStateManager::DeleteAllStates();
}

// Whether `screen` stands: current, with no change asked for and the doors open.
bool Stands(int screen)
{
    return GameStateManager::CurrentId() == screen && Engine::stateMachine->requestedState == GAME_STATE_NONE &&
           Engine::stateMachine->doorProgress == 0.0f;
}

// The engine as the game starts it, with the frame cap off, then on `screen` (the splash's logos
// by default) once it stands. Started for each benchmark and shut down after it, so other
// benchmarks find no engine in their way.
bool StartEngine(std::string& error, int screen = GAME_STATE_SPLASH_SCREEN)
{
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    GameStateManager::DeleteAllStates();
    try {
        Engine::Init(GAME_STATE_SPLASH_SCREEN);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    Time::SetFPSCap(0.0f);
    // Through the doors until the screen stands; the doors run on the clock, so the wait is timed.
    const Uint64 giveUp = SDL_GetTicks64() + 30000;
    bool asked = false;
    while (!Stands(screen) && SDL_GetTicks64() < giveUp) {
        if (!asked && screen != GAME_STATE_SPLASH_SCREEN && Stands(GAME_STATE_SPLASH_SCREEN)) {
            Engine::RequestState(screen);
            asked = true;
        }
        Engine::Update();
    }
    if (!Stands(screen)) {
        error = "the screen " + std::to_string(screen) + " never stood";
        StopEngine();
        return false;
    }
    return true;
}

// Times `frame` with real and whole-process CPU time, and counts its fragments; a few frames first
// so the shaders it needs are compiled before the clock starts.
void MeasureFrames(benchmark::State& state, const std::function<void()>& frame)
{
    FragmentCount::ApplyDrawHidden();
    for (int warm = 0; warm < 3; ++warm) frame();
    double cpu = 0.0;
    FragmentCount fragments;
    CALLGRIND_START_INSTRUMENTATION;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        fragments.Begin();
        frame();
        fragments.End();
        cpu += ProcessCpuSeconds() - before;
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    fragments.Report(state);
    Renderer::SetHiddenPartsSkipped(true);
    state.counters["process_cpu_ms"] = benchmark::Counter(cpu * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The frame's drawing without the game: the scene target made ready as the engine makes it, the
// post-processor's passes to the screen, the present, and the wait for the rasteriser.
void FramePostProcess(benchmark::State& state, const std::function<void()>& switchOn)
{
    std::string error;
    if (!StartEngine(error)) {
        state.SkipWithError(("no engine: " + error).c_str());
        return;
    }
    PostProcessor::effects = {};
    switchOn();
    PostProcessor::WriteUniforms();
    MeasureFrames(state, [] {
        Engine::BeginScene();
        Engine::PresentScene();
        WindowManager::SwapBuffers();
        glFinish();
    });
    const glm::ivec2 size = PostProcessor::TargetSize();
    state.counters["target_w"] = size.x;
    state.counters["target_h"] = size.y;
    StopEngine();
}

// The main menu, where a player waits: its pictures and buttons, the debug layer, the present. The
// frames run one after another, as in the game (see MatchBench.cpp).
void BM_EngineFrame_Idle(benchmark::State& state)
{
    std::string error;
    if (!StartEngine(error, GAME_STATE_MAIN_MENU)) {
        state.SkipWithError(("no engine: " + error).c_str());
        return;
    }
    MeasureFrames(state, [] { Engine::Update(); });
    StopEngine();
}

struct EffectRow {
    const char* name;
    void (*switchOn)();
};
const EffectRow kRows[] = {
    {"none", [] {}},
    {"bloom", [] { PostProcessor::ToggleBloom(); }},
    {"blur", [] { PostProcessor::ToggleBlur(); }},
    {"depthblur", [] { PostProcessor::ToggleDepthBlur(); }},
    {"colour",
     [] {
         PostProcessor::Effects& e = PostProcessor::effects;
         e.colorCorrection = e.invert = e.chaos = e.noise = e.camShake = e.radialBlur = e.chromaticAb = true;
     }},
};

// A fixed number of frames when BLASTOVAR_BENCH_FRAMES is set (for callgrind), else Google
// Benchmark's own choice.
template <class B> B* Frames(B* bench)
{
    bench->Unit(benchmark::kMillisecond)->UseRealTime();
    if (const char* frames = std::getenv("BLASTOVAR_BENCH_FRAMES")) {
        const int n = std::atoi(frames);
        if (n > 0) bench->Iterations(n);
    }
    return bench;
}

const bool registered = [] {
    for (const EffectRow& row : kRows) {
        Frames(benchmark::RegisterBenchmark((std::string("BM_FramePostProcess/") + row.name).c_str(),
                                            [row](benchmark::State& state) { FramePostProcess(state, row.switchOn); }));
    }
    Frames(benchmark::RegisterBenchmark("BM_EngineFrame_Idle", BM_EngineFrame_Idle));
    return true;
}();

} // namespace
