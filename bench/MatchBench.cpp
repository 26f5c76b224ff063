// One whole engine frame of a four-player match on Korvex at 1280 x 720, as a player sees it: the
// brawlers' skeletons walking, jumping and shooting from recorded pad input through SDL virtual
// pads, rockets in flight, the ultimates (beam, homing rockets, resting mines, sniper), the HUD and
// clock, the backdrops, the particle effects the fight makes, the post-processing and the swap.
//
// Run under a 1280 x 720 display, with llvmpipe's default threads and with two:
//   xvfb-run -a -s "-screen 0 1280x720x24" build/release/bench/blastovar_bench --benchmark_filter=BM_MatchFrame
//   LP_NUM_THREADS=2 xvfb-run ... (the same)
// Real time per frame after a warm-up of the recording. "draw_calls" counts every GL draw of the
// frame (world, particles, GUI, post-processing), "particles" the live particles, "process_cpu_ms"
// the CPU of the whole process per frame, the rasteriser's threads included. "swap_ms" is the main
// thread's time in the swap per frame, "to_first_flush_ms" the time from the swap to the frame's
// first flush. "draw_only_ms" and "draw_only_cpu_ms" are up to sixty frames after the run, each
// drawn again from the lists it was given, without the game's update, and shown: how near the frame
// is to one that only fills its pixels. "fragments_per_pixel" and "rasterised_per_pixel" count the
// frame's fragments (FragmentCount.h).
//
// BM_ArenaFrame/<map> plays the same recording on each arena the level select offers, for fewer
// frames: the backdrops and the tiles differ from arena to arena.
//
// The frames run one after another, as in the game: each is handed to the rasteriser and swapped at
// the next frame's first draw, so one frame's filling overlaps the next one's update, and the time
// per frame is the time between two swaps. No glFinish follows a swap, as none does in the game: it
// would have the rasteriser wake and fill the swap's clear of the colour buffer on its own, where
// the game's next frame folds that clear into its own one.
//
// Under callgrind only the frames drawn again are instrumented, so the instructions the drawing
// takes can be compared between builds whatever else runs on the machine:
//   BLASTOVAR_BENCH_WARM=40 BLASTOVAR_BENCH_FRAMES=3 LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1280x720x24" \
//       valgrind --tool=callgrind --instr-atstart=no --smc-check=all-non-file \
//       build/release/bench/blastovar_bench --benchmark_filter=BM_MatchFrame
// then divide the "Collected" count by the frames.
#include "FragmentCount.h"
#include "Game/GameObjectManager.h"
#include "Game/GameStateLevelSelect.h"
#include "System/Engine.h"
#include "System/Graphics/GL.h"
#include "System/Graphics/Particles/ParticleEmitterCPU.h"
#include "System/Graphics/Particles/ParticleSystem.h"
#include "System/Graphics/PostProcessor.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Texture.h"
#include "System/ResourceManager.h"
#include "System/WindowManager.h"
#include "System/Time.h"
#include "support/EngineMatch.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

// Every present of the program passes here, the loading screen's included: the gaps between them
// are the frame times a player sees.
namespace {
using Clock = std::chrono::steady_clock;
bool timingPresents = false;
std::vector<double> presentGapsMs;
Clock::time_point lastPresent;
// In the match's timed frames: how long each swap held the main thread (the driver waits there for
// the rasteriser to finish the frame, then copies it to the window), and how long after the swap
// the next frame's first work reached the rasteriser (its first flush). The rasteriser's threads
// idle through the copy and that second stretch, whatever their number.
bool timingSwaps = false;
double swapMs = 0.0, toFirstFlushMs = 0.0;
bool awaitingFirstFlush = false;
} // namespace

extern "C" void SDL_GL_SwapWindow(SDL_Window* window)
{
    using Swap = void (*)(SDL_Window*);
    static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    const Clock::time_point start = Clock::now();
    real(window);
    const Clock::time_point now = Clock::now();
    if (timingPresents) presentGapsMs.push_back(std::chrono::duration<double, std::milli>(now - lastPresent).count());
    lastPresent = now;
    if (timingSwaps) swapMs += std::chrono::duration<double, std::milli>(now - start).count();
    awaitingFirstFlush = timingSwaps;
}

namespace {

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Every draw entry point goes through a counter. With BLASTOVAR_BENCH_DRAWS=1 the last measured
// frame's draws are listed with the samples each one passed and the fragments it rasterised, to see
// where the pixels go (the frame's own fragment counters are then left out). With
// BLASTOVAR_BENCH_DRAWTIME=1 as well, each of them is also timed alone:
//   BLASTOVAR_BENCH_FRAMES=3 BLASTOVAR_BENCH_DRAWS=1 BLASTOVAR_BENCH_DRAWTIME=1 LP_NUM_THREADS=1 \
//       xvfb-run -a -s "-screen 0 1280x720x24" build/release/bench/blastovar_bench --benchmark_filter=BM_ArenaFrame/Skybridge
long drawCalls = 0;
bool listDraws = false;
struct DrawRecord {
    GLint program, framebuffer, texture;
    GLsizei count, instances;
    GLuint query, rasterised; // samples passed; fragments handed to the fragment stage (0: not counted)
    double ms;                // with BLASTOVAR_BENCH_DRAWTIME=1: the draw alone, set up and filled
};
// Each draw timed on its own, between two glFinish calls (run with LP_NUM_THREADS=1 to read the
// times as the rasteriser's work).
bool timeDraws = false;
PFNGLFINISHPROC finish = nullptr;
bool pipelineStatistics = false;
std::vector<DrawRecord> frameDraws;
PFNGLGENQUERIESPROC genQueries = nullptr;
PFNGLBEGINQUERYPROC beginQuery = nullptr;
PFNGLENDQUERYPROC endQuery = nullptr;
PFNGLGETQUERYOBJECTUIVPROC queryResult = nullptr;
template <class Draw> void Counted(GLsizei count, GLsizei instances, Draw draw)
{
    ++drawCalls;
    if (!listDraws || !genQueries) {
        draw();
        return;
    }
    DrawRecord r{0, 0, 0, count, instances, 0, 0, 0.0};
    glGetIntegerv(GL_CURRENT_PROGRAM, &r.program);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &r.framebuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &r.texture);
    genQueries(1, &r.query);
    if (pipelineStatistics) genQueries(1, &r.rasterised);
    beginQuery(GL_SAMPLES_PASSED, r.query);
    if (pipelineStatistics) beginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, r.rasterised);
    if (timeDraws) finish();
    const auto start = Clock::now();
    draw();
    if (timeDraws) {
        finish();
        r.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    endQuery(GL_SAMPLES_PASSED);
    if (pipelineStatistics) endQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    frameDraws.push_back(r);
}
// The resource manager's name of a GL texture, or "" for one it does not hold.
std::string TextureNameOf(GLint id)
{
    for (const std::string& name : System::ResourceManager::GetTextureNames())
        if (const auto* texture = System::ResourceManager::Find<System::Graphics::Texture>(name))
            if (static_cast<GLint>(texture->GetID()) == id) return name;
    return "";
}

void PrintDraws()
{
    GLuint total = 0, totalRasterised = 0;
    double totalMs = 0.0;
    for (const DrawRecord& r : frameDraws) {
        GLuint samples = 0, rasterised = 0;
        queryResult(r.query, GL_QUERY_RESULT, &samples);
        if (r.rasterised) queryResult(r.rasterised, GL_QUERY_RESULT, &rasterised);
        total += samples;
        totalRasterised += rasterised;
        totalMs += r.ms;
        std::printf("draw program %d fbo %d texture %d \"%s\" vertices %d instances %d samples %u rasterised %u ms %.3f\n",
                    r.program, r.framebuffer, r.texture, TextureNameOf(r.texture).c_str(), r.count, r.instances, samples,
                    rasterised, r.ms);
    }
    std::printf("%zu draws, %u samples, %u rasterised, %.3f ms\n", frameDraws.size(), total, totalRasterised, totalMs);
    frameDraws.clear();
}
PFNGLDRAWARRAYSPROC realDrawArrays = nullptr;
PFNGLDRAWELEMENTSPROC realDrawElements = nullptr;
PFNGLDRAWARRAYSINSTANCEDPROC realDrawArraysInstanced = nullptr;
PFNGLDRAWELEMENTSINSTANCEDPROC realDrawElementsInstanced = nullptr;
void APIENTRY CountDrawArrays(GLenum m, GLint f, GLsizei c)
{
    Counted(c, 1, [&] { realDrawArrays(m, f, c); });
}
void APIENTRY CountDrawElements(GLenum m, GLsizei c, GLenum t, const void* i)
{
    Counted(c, 1, [&] { realDrawElements(m, c, t, i); });
}
void APIENTRY CountDrawArraysInstanced(GLenum m, GLint f, GLsizei c, GLsizei n)
{
    Counted(c, n, [&] { realDrawArraysInstanced(m, f, c, n); });
}
void APIENTRY CountDrawElementsInstanced(GLenum m, GLsizei c, GLenum t, const void* i, GLsizei n)
{
    Counted(c, n, [&] { realDrawElementsInstanced(m, c, t, i, n); });
}
PFNGLFLUSHPROC realFlush = nullptr;
void APIENTRY TimedFlush()
{
    if (awaitingFirstFlush) {
        toFirstFlushMs += std::chrono::duration<double, std::milli>(Clock::now() - lastPresent).count();
        awaitingFirstFlush = false;
    }
    realFlush();
}
void CountDraws()
{
    if (realDrawArrays) return;
    realFlush = bvgl_Flush;
    bvgl_Flush = &TimedFlush;
    realDrawArrays = bvgl_DrawArrays;
    realDrawElements = bvgl_DrawElements;
    realDrawArraysInstanced = bvgl_DrawArraysInstanced;
    realDrawElementsInstanced = bvgl_DrawElementsInstanced;
    bvgl_DrawArrays = &CountDrawArrays;
    bvgl_DrawElements = &CountDrawElements;
    bvgl_DrawArraysInstanced = &CountDrawArraysInstanced;
    bvgl_DrawElementsInstanced = &CountDrawElementsInstanced;
    if (const char* list = std::getenv("BLASTOVAR_BENCH_DRAWS"); list && *list == '1') {
        genQueries = reinterpret_cast<PFNGLGENQUERIESPROC>(SDL_GL_GetProcAddress("glGenQueries"));
        beginQuery = reinterpret_cast<PFNGLBEGINQUERYPROC>(SDL_GL_GetProcAddress("glBeginQuery"));
        endQuery = reinterpret_cast<PFNGLENDQUERYPROC>(SDL_GL_GetProcAddress("glEndQuery"));
        queryResult = reinterpret_cast<PFNGLGETQUERYOBJECTUIVPROC>(SDL_GL_GetProcAddress("glGetQueryObjectuiv"));
        pipelineStatistics = SDL_GL_ExtensionSupported("GL_ARB_pipeline_statistics_query") == SDL_TRUE;
        const char* time = std::getenv("BLASTOVAR_BENCH_DRAWTIME");
        timeDraws = time && *time == '1';
        finish = reinterpret_cast<PFNGLFINISHPROC>(SDL_GL_GetProcAddress("glFinish"));
    }
}
void StopCountingDraws()
{
    if (!realDrawArrays) return;
    bvgl_DrawArrays = realDrawArrays;
    bvgl_DrawElements = realDrawElements;
    bvgl_DrawArraysInstanced = realDrawArraysInstanced;
    bvgl_DrawElementsInstanced = realDrawElementsInstanced;
    bvgl_Flush = realFlush;
    realDrawArrays = nullptr;
}

long LiveParticles()
{
    long live = 0;
    for (const auto* emitter : ParticleSystem::ActiveEmitters())
        if (const auto* cpu = dynamic_cast<const System::Graphics::ParticleEmitterCPU*>(emitter)) live += cpu->LiveParticles();
    return live;
}

// BLASTOVAR_BENCH_FRAMES and BLASTOVAR_BENCH_WARM, when set, replace the frames measured and the
// frames played before (for callgrind, which runs the game some fifty times slower).
int FramesOr(int frames)
{
    const char* set = std::getenv("BLASTOVAR_BENCH_FRAMES");
    return set && std::atoi(set) > 0 ? std::atoi(set) : frames;
}
int WarmFrames()
{
    const char* set = std::getenv("BLASTOVAR_BENCH_WARM");
    return set && std::atoi(set) >= 0 ? std::atoi(set) : 600;
}

// The engine on the pack, with the frame cap off; false (the benchmark skipped) without a display.
bool StartEngine(int firstState, benchmark::State& state)
{
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    GameStateManager::DeleteAllStates();
    try {
        Engine::Init(firstState);
    } catch (const std::exception& e) {
        state.SkipWithError((std::string("no engine: ") + e.what()).c_str());
        return false;
    }
    Time::SetFPSCap(0.0f);
    return true;
}

// The recorded four-player match on `arena`, one frame per iteration.
void PlayMatch(benchmark::State& state, const std::string& arena)
{
    TestSupport::MatchArena() = arena;
    GameStateManager::SetStateFactory(&TestSupport::MatchStateFactory);
    if (!StartEngine(GAME_STATE_EMPTY, state)) return;
    FragmentCount::ApplyDrawHidden();
    std::string error;
    {
        TestSupport::MatchPads pads;
        if (!TestSupport::EnterMatch(pads, error)) {
            state.SkipWithError(error.c_str());
        } else {
            int f = 0;
            // Every frame lasts a sixtieth of a second whatever it took (as the match was entered),
            // so each run plays the same match and the rows compare the same frames.
            const auto frame = [&] {
                pads.Play(f++);
                if (auto* match = TestSupport::RunningMatch()) match->record->timeLeft = 100.0f;
                // Each ultimate is charged when its player's button comes round again.
                for (int p = 1; p <= 4; ++p)
                    if ((f + 37 * (p - 1)) % 300 == 298)
                        if (auto object = GameObjectManager::GetPlayer(p))
                            if (auto* brawler = object->Get<ObjectComponent::Brawler>()) brawler->AddUltimateCharge(1e6f);
                Engine::Update();
            };
            // Long enough for every effect of the recording to have happened once.
            for (int warm = 0, n = WarmFrames(); warm < n; ++warm) frame();
            CountDraws();
            drawCalls = 0;
            long particles = 0;
            double cpu = 0.0, drawOnly = 0.0, drawOnlyCpu = 0.0;
            FragmentCount fragments;
            swapMs = toFirstFlushMs = 0.0;
            timingSwaps = true;
            // Frame after frame as the game runs them: each frame is shown while the next one's
            // update runs, so nothing else may come between two of them.
            for (auto _ : state) {
                const double before = ProcessCpuMs();
                frameDraws.clear();
                listDraws = genQueries != nullptr;
                // The draws' own queries cannot nest in the frame's.
                if (!listDraws) fragments.Begin();
                frame();
                if (!listDraws) fragments.End();
                listDraws = false;
                cpu += ProcessCpuMs() - before;
                particles += LiveParticles();
            }
            timingSwaps = awaitingFirstFlush = false;
            const long counted = drawCalls;
            // Then some frames more, each drawn again from the lists it was given, as the engine
            // draws them, once it is on the screen. The lists point into the live match, so each is
            // drawn again before the next frame runs.
            std::vector<TestSupport::DrawLists> passes; // the world's and the GUI's
            bool capturing = false;
            Renderer::onDraw = [&] {
                if (capturing) passes.push_back(TestSupport::DrawLists::Capture());
            };
            const long again = std::min<long>(static_cast<long>(state.iterations()), 60);
            for (long n = 0; n < again; ++n) {
                passes.clear();
                capturing = true;
                frame();
                capturing = false;
                Engine::PresentFrame();
                const auto start = Clock::now();
                const double cpuStart = ProcessCpuMs();
                CALLGRIND_START_INSTRUMENTATION;
                Engine::BeginScene();
                TestSupport::DrawAgain(passes);
                Engine::PresentScene();
                WindowManager::SwapBuffers();
                CALLGRIND_STOP_INSTRUMENTATION;
                drawOnly += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                drawOnlyCpu += ProcessCpuMs() - cpuStart;
            }
            drawCalls = counted;
            Renderer::onDraw = nullptr;
            if (!frameDraws.empty()) PrintDraws();
            StopCountingDraws();
            const double n = static_cast<double>(state.iterations());
            state.counters["draw_calls"] = static_cast<double>(drawCalls) / n;
            state.counters["particles"] = static_cast<double>(particles) / n;
            state.counters["process_cpu_ms"] = cpu / n;
            state.counters["swap_ms"] = swapMs / n;
            state.counters["to_first_flush_ms"] = toFirstFlushMs / n;
            state.counters["draw_only_ms"] = again > 0 ? drawOnly / static_cast<double>(again) : 0.0;
            state.counters["draw_only_cpu_ms"] = again > 0 ? drawOnlyCpu / static_cast<double>(again) : 0.0;
            fragments.Report(state);
            long objects = 0;
            for (const auto& object : GameObjectManager::objectList) objects += object ? 1 : 0;
            state.counters["objects"] = static_cast<double>(objects);
            double shots = 0.0, ultimates = 0.0;
            for (int p = 1; p <= 4; ++p)
                if (auto object = GameObjectManager::GetPlayer(p))
                    if (auto* brawler = object->Get<ObjectComponent::Brawler>()) {
                        shots += brawler->shotsFired;
                        ultimates += brawler->ultimatesUsed;
                    }
            state.counters["shots"] = shots;
            state.counters["ultimates"] = ultimates;
            if (!TestSupport::RunningMatch()) state.SkipWithError("the match ended during the run");
        }
    }
    Time::UseSystemClock();
    PostProcessor::effects = {};
    Renderer::SetHiddenPartsSkipped(true);
    Engine::Shutdown();
    GameStateManager::DeleteAllStates();
    GameStateManager::SetStateFactory(nullptr);
    TestSupport::MatchArena() = "Korvex";
}

void BM_MatchFrame(benchmark::State& state) { PlayMatch(state, "Korvex"); }

// The change from the main menu to the level select, doors and loading screen included: the
// presents it takes and the longest gap between two of them. Each iteration is one change; the
// way back to the menu is not counted.
void BM_MenuToLevelSelect(benchmark::State& state)
{
    if (!StartEngine(GAME_STATE_MAIN_MENU, state)) return;
    bool ok = TestSupport::SettleStateChange();
    double presents = 0.0, longest = 0.0, sum = 0.0, frames = 0.0;
    for (auto _ : state) {
        if (!ok) break;
        presentGapsMs.clear();
        lastPresent = Clock::now();
        timingPresents = true;
        Engine::RequestState(GAME_STATE_LEVEL_SELECT);
        int n = 0;
        while (n < 600 && !(GameStateManager::CurrentId() == GAME_STATE_LEVEL_SELECT && Engine::stateMachine->current &&
                            Engine::stateMachine->doorProgress <= 0.0f)) {
            Engine::Update();
            ++n;
        }
        timingPresents = false;
        frames += n;
        presents += static_cast<double>(presentGapsMs.size());
        for (double gap : presentGapsMs) {
            longest = std::max(longest, gap);
            sum += gap;
        }
        state.PauseTiming();
        Engine::RequestState(GAME_STATE_MAIN_MENU);
        ok = TestSupport::SettleStateChange();
        state.ResumeTiming();
    }
    if (!ok) state.SkipWithError("a state change never ended");
    const double n = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["frames"] = frames / n;
    state.counters["presents"] = presents / n;
    state.counters["longest_ms"] = longest;
    state.counters["mean_ms"] = presents > 0.0 ? sum / presents : 0.0;
    Engine::Shutdown();
    GameStateManager::DeleteAllStates();
}

} // namespace

BENCHMARK(BM_MenuToLevelSelect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MatchFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(FramesOr(300));

namespace {
const bool arenasRegistered = [] {
    for (const std::string& arena : Game::ListMaps(std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/Maps/"))
        benchmark::RegisterBenchmark(("BM_ArenaFrame/" + arena).c_str(), [arena](benchmark::State& state) { PlayMatch(state, arena); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(FramesOr(120));
    return true;
}();
} // namespace
