// The soak: the match round of the end-to-end road (level select, room, match, winners' circle and
// back) played again and again in one engine, with what the process holds counted after each
// round. Once the second round has warmed every cache, a round must leave nothing behind: a figure
// that still grows is a leak that a long evening of play would feel. BLASTOVAR_SOAK_ROUNDS sets
// the rounds (3 by default; tools/soak.sh plays 20).
#include "Game/GameObject.h"
#include "System/Graphics/GL.h"
#include "System/Graphics/Particles/ParticleSystem.h"
#include "System/ResourceManager.h"
#include "support/HeapBytes.h"
#include "support/Road.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime's allocator interface (g++ ships no header for it).
extern "C" void __sanitizer_purge_allocator();
#endif

namespace {

struct Figures {
    double residentMB = 0.0;
    double heapMB = 0.0;
    std::size_t objects = 0;
    std::size_t emitters = 0;
    std::size_t textures = 0;
    std::size_t glObjects = 0;
};

// Resident memory once the allocator has handed its free pages back: without that, what the
// rasteriser's threads freed stays resident in their arenas for a while, and the figure swings by
// tens of megabytes from round to round without anything being kept. (The free top of a thread's
// arena is handed back only on a free, and only above a threshold the allocator raises up to 64 MB
// as big blocks come and go; the soak fixes both thresholds, see below.) Under AddressSanitizer the
// heap is the sanitizer's own: it holds freed blocks back in a quarantine that fills over the rounds,
// and keeps the pages of free blocks. Purged, it empties the quarantine and hands the free pages
// back, so what stays resident is what the process holds, with the sanitizer's shadow of it (an
// eighth as much again, which grows with what it shadows).
double ResidentMB()
{
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
#endif
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The driver's own count of live textures, buffers, vertex arrays, framebuffers, renderbuffers,
// shaders and programs: every name below the probe's bound that it still knows. Names are handed
// out lowest-free-first, so a leak climbs within the bound long before it reaches it.
std::size_t LiveGLObjects()
{
    constexpr GLuint kProbe = 8192;
    std::size_t live = 0;
    for (GLuint name = 1; name < kProbe; ++name)
        live += std::size_t(glIsTexture(name)) + glIsBuffer(name) + glIsVertexArray(name) + glIsFramebuffer(name) +
                glIsRenderbuffer(name) + glIsShader(name) + glIsProgram(name);
    return live;
}

Figures Measure()
{
    Figures f;
    f.residentMB = ResidentMB();
    f.heapMB = double(TestSupport::HeapBytesInUse()) / (1024.0 * 1024.0);
    f.objects = Game::GameObject::LiveCount();
    f.emitters = ParticleSystem::ActiveCount();
    f.textures = System::ResourceManager::instance.textures.size();
    f.glObjects = LiveGLObjects();
    return f;
}

int Rounds()
{
    const char* text = std::getenv("BLASTOVAR_SOAK_ROUNDS");
    const int rounds = text ? std::atoi(text) : 3;
    return rounds >= 3 ? rounds : 3; // the second round is the baseline; a third must follow it
}

class Soak : public TestSupport::RoadFixture {};

TEST_F(Soak, TheRoadRepeatedGrowsNothing)
{
    // What the allocator and the driver may still settle by; the counts must hold exactly.
    constexpr double kSettleMB = 2.0;
    // Big blocks mapped on their own and handed back when freed, and an arena's free top handed
    // back from 128 KB: which thread's arena a loaded picture's pixels went through, which the
    // machine's load decides, must not show as growth. The setting stays for the process.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    shots = false;
    INIT_ENGINE(GAME_STATE_SPLASH_SCREEN);
    ASSERT_NO_FATAL_FAILURE(SplashToLevelSelect());
    // Nothing here is looked at: the smallest window the screens lay out in, since the rasteriser's
    // fill is most of each round's frames and the rounds are what a leak needs.
    TestSupport::SmallWindow(320, 180);
    // Two steps of 1/30 s a frame, the longest the game counts in full: the rounds are what a leak
    // needs, and every screen, voice line and wait of a round comes in fewer frames.
    ASSERT_NO_FATAL_FAILURE(PlayOnFrameClock(2));

    const int rounds = Rounds();
    std::vector<Figures> after;
    std::printf("%5s %12s %10s %8s %9s %9s %11s\n", "round", "resident MB", "heap MB", "objects", "emitters", "textures", "GL objects");
    for (int round = 1; round <= rounds; ++round) {
        deadline = Clock::now() + kBudget;
        ASSERT_NO_FATAL_FAILURE(RoundFromLevelSelect()) << "round " << round;
        const Figures f = Measure();
        after.push_back(f);
        std::printf("%5d %12.1f %10.1f %8zu %9zu %9zu %11zu\n", round, f.residentMB, f.heapMB, f.objects, f.emitters, f.textures, f.glObjects);
        std::fflush(stdout);
    }
    deadline = Clock::now() + kBudget;
    ASSERT_NO_FATAL_FAILURE(Quit());

    const Figures& base = after[1];
    for (std::size_t r = 2; r < after.size(); ++r) {
        const Figures& f = after[r];
        SCOPED_TRACE("round " + std::to_string(r + 1) + " against round 2");
        EXPECT_LE(f.objects, base.objects);
        EXPECT_LE(f.emitters, base.emitters);
        EXPECT_LE(f.textures, base.textures);
        EXPECT_LE(f.glObjects, base.glObjects);
        EXPECT_LE(f.heapMB, base.heapMB + kSettleMB);
        EXPECT_LE(f.residentMB, base.residentMB + kSettleMB);
    }
    DetachPads();
    Engine::Shutdown();
    EXPECT_EQ(UnexpectedCriticalLines(), std::vector<std::string>());
}

} // namespace
