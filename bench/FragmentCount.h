#pragma once
// Fragments per screen pixel over a stretch of frames, counted by GL queries around each frame:
//   "fragments_per_pixel": samples that passed every test and were written (GL_SAMPLES_PASSED): the
//     fragments the rasteriser shaded, less those the alpha test then threw away;
//   "rasterised_per_pixel": fragments handed to the fragment stage (GL_FRAGMENT_SHADER_INVOCATIONS,
//     where the driver has pipeline statistics): llvmpipe counts every 4 x 4 block it rasterises,
//     including those whose fragments the early depth test drops before shading and those the alpha
//     test cuts afterwards.
// The fragments actually shaded lie between the two. Both are divided by the window's pixels.
//
// With BLASTOVAR_DRAW_HIDDEN=1 the renderer draws every sprite whole in its submitted place, as it did
// before hidden parts were skipped, so the two ways can be compared in one build. With
// BLASTOVAR_BENCH_FRAGMENTS=0 nothing is counted: timings then compare with a build that had no
// counter.
#include "System/Graphics/GL.h"
#include "System/Graphics/Renderer/Renderer.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

class FragmentCount {
public:
    FragmentCount()
    {
        gen_ = reinterpret_cast<PFNGLGENQUERIESPROC>(SDL_GL_GetProcAddress("glGenQueries"));
        delete_ = reinterpret_cast<PFNGLDELETEQUERIESPROC>(SDL_GL_GetProcAddress("glDeleteQueries"));
        begin_ = reinterpret_cast<PFNGLBEGINQUERYPROC>(SDL_GL_GetProcAddress("glBeginQuery"));
        end_ = reinterpret_cast<PFNGLENDQUERYPROC>(SDL_GL_GetProcAddress("glEndQuery"));
        result_ = reinterpret_cast<PFNGLGETQUERYOBJECTUI64VPROC>(SDL_GL_GetProcAddress("glGetQueryObjectui64v"));
        if (!gen_ || !delete_ || !begin_ || !end_ || !result_) return;
        if (const char* count = std::getenv("BLASTOVAR_BENCH_FRAGMENTS"); count && *count == '0') return;
        statistics_ = SDL_GL_ExtensionSupported("GL_ARB_pipeline_statistics_query") == SDL_TRUE;
        gen_(4, queries_);
        if (SDL_Window* window = SDL_GL_GetCurrentWindow()) {
            int w = 0, h = 0;
            SDL_GL_GetDrawableSize(window, &w, &h);
            pixels_ = static_cast<double>(w) * static_cast<double>(h);
        }
    }
    ~FragmentCount()
    {
        if (queries_[0]) delete_(4, queries_);
    }
    FragmentCount(const FragmentCount&) = delete;
    FragmentCount& operator=(const FragmentCount&) = delete;

    // Whether the comparison run asks for every sprite drawn whole (see above); applies it.
    static void ApplyDrawHidden()
    {
        const char* hidden = std::getenv("BLASTOVAR_DRAW_HIDDEN");
        Renderer::SetHiddenPartsSkipped(!(hidden && *hidden == '1'));
    }

    void Begin()
    {
        if (!queries_[0]) return;
        GLuint* set = Set(frames_);
        begin_(GL_SAMPLES_PASSED, set[0]);
        if (statistics_) begin_(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, set[1]);
    }
    // The frame's counts are read a frame late: the frame is still being filled when it ends (the
    // engine shows it at the next frame's first draw), and reading it at once would wait for that.
    void End()
    {
        if (!queries_[0]) return;
        end_(GL_SAMPLES_PASSED);
        if (statistics_) end_(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
        if (frames_ > 0) Read(Set(frames_ - 1));
        ++frames_;
    }
    // With the last frame's counts read; once, after the frames.
    void Report(benchmark::State& state)
    {
        if (queries_[0] && frames_ > 0) Read(Set(frames_ - 1));
        if (!frames_ || pixels_ <= 0.0) return;
        state.counters["fragments_per_pixel"] = passed_ / frames_ / pixels_;
        if (statistics_) state.counters["rasterised_per_pixel"] = rasterised_ / frames_ / pixels_;
        state.counters["hidden_skipped"] = Renderer::HiddenPartsSkipped() ? 1.0 : 0.0;
    }

private:
    PFNGLGENQUERIESPROC gen_ = nullptr;
    PFNGLDELETEQUERIESPROC delete_ = nullptr;
    PFNGLBEGINQUERYPROC begin_ = nullptr;
    PFNGLENDQUERYPROC end_ = nullptr;
    PFNGLGETQUERYOBJECTUI64VPROC result_ = nullptr;
    GLuint* Set(long frame) { return queries_ + 2 * (frame % 2); }
    void Read(const GLuint* set)
    {
        std::uint64_t n = 0;
        result_(set[0], GL_QUERY_RESULT, &n);
        passed_ += static_cast<double>(n);
        if (statistics_) {
            result_(set[1], GL_QUERY_RESULT, &n);
            rasterised_ += static_cast<double>(n);
        }
    }

    GLuint queries_[4] = {0, 0, 0, 0}; // two frames' samples passed and fragments rasterised
    bool statistics_ = false;
    long frames_ = 0;
    double pixels_ = 0.0, passed_ = 0.0, rasterised_ = 0.0;
};
