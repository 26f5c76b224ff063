#pragma once
// Helpers for tests that run the engine's real frame.
#include "Game/GameState.h"
#include "System/Audio/AudioEngine.h"
#include "System/Engine.h"
#include "System/FileSystem.h"
#include "System/Log.h"
#include "System/StateChange.h"
#include "System/Time.h"
#include "System/WindowManager.h"
#include "Utility/Exception.h"
#include "support/GLTestContext.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

// Engine::Init opens the window: without a display the test ends here.
#define INIT_ENGINE(firstState)                                                               \
    try {                                                                                     \
        Engine::Init(firstState);                                                             \
    } catch (const Utility::Exception& e) {                                                   \
        BLASTOVAR_NO_DISPLAY(e.what());                                                       \
    }                                                                                         \
    TestSupport::KeepGLDriverLoaded();

namespace TestSupport {

// A clean state list and log for a test that starts the engine; the engine is shut down after it.
class EngineStateFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        GameStateManager::DeleteAllStates();
        Log::ResetForTests();
    }
    void TearDown() override
    {
        Engine::Shutdown();
        Log::ResetForTests();
        Time::UseSystemClock();
    }
};

// The game's own resource pack as the resource root while it lives, for a test that starts the
// engine on it (the test binary's folder has none); the file system before it is put back after.
class PackResourceRoot {
public:
    PackResourceRoot() : saved(System::FileSystem::instance)
    {
        auto files = std::make_shared<System::FileSystem>();
        files->basePath = "./";
        files->resourcePath = std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/";
        System::FileSystem::instance = files;
    }
    ~PackResourceRoot() { System::FileSystem::instance = saved; }
    PackResourceRoot(const PackResourceRoot&) = delete;
    PackResourceRoot& operator=(const PackResourceRoot&) = delete;

private:
    std::shared_ptr<System::FileSystem> saved;
};

// Runs frames until `done` holds; returns how many ran (-1 if it never did).
template <typename Pred>
int UpdateUntil(Pred done, int limit = 1000)
{
    for (int n = 1; n <= limit; ++n) {
        Engine::Update();
        if (done()) return n;
    }
    return -1;
}

// A small window for a test whose frames nobody looks at: the software renderer's fill is most of a
// frame, and the game draws the same picture smaller. The engine starts in full screen, where a new
// size only sets what the window will have once it leaves: it must leave first, or every frame is
// still blown up onto the whole screen and copied out whole.
inline void SmallWindow(int width, int height)
{
    WindowManager::SetFullscreen(false, false);
    WindowManager::SetWindowSize(width, height);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(WindowManager::window, &w, &h);
    EXPECT_EQ(w, width) << "the window did not shrink";
    EXPECT_EQ(h, height) << "the window did not shrink";
}

// From here on every frame lasts `steps` fixed steps of the game's clock however long it takes to
// run (the clock goes back to the system's when the fixture ends): what a test counts in frames, and
// every wait of the game it plays through, stop depending on how fast this machine draws. A frame is
// a hair longer than its steps, so that rounding never leaves one a step short.
inline void StepsAFrame(int steps = 1)
{
    const auto frame = std::int64_t(std::llround(double(steps) * double(Time::incrementDt) * 1e9)) + 100;
    Time::SetClock([clock = std::int64_t{0}, frame]() mutable { return clock += frame; }, [](std::uint32_t) {});
}

// From Start on every frame lasts `stepsPerFrame` fixed steps of the game's clock however long it
// takes (StepsAFrame), and the sound is mixed on that clock too, through no device: a voice line the
// game waits for ends after as many frames as it is long. Nothing then waits on the wall's time, so
// a busy machine changes how long a test takes, never what it sees. The device comes back when the
// clock goes.
class FrameClock {
public:
    FrameClock() = default;
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;
    ~FrameClock()
    {
        if (started)
            if (FMOD::System* core = AudioCore()) core->setMixOnDemand(false);
    }

    void Start(int stepsPerFrame = 1)
    {
        FMOD::System* core = AudioCore();
        ASSERT_NE(core, nullptr) << "the audio engine has no core system";
        ASSERT_EQ(core->setMixOnDemand(true), FMOD_OK);
        started = true;
        StepsAFrame(stepsPerFrame);
    }

    // One engine frame, then the sound its game time asks of the mixer, in whole blocks (the rest
    // waits for the next frame).
    void Frame()
    {
        Engine::Update();
        if (!started) return;
        FMOD::System* core = AudioCore();
        unsigned int block = 0;
        int buffers = 0, rate = 0, channels = 0;
        core->getDSPBufferSize(&block, &buffers);
        core->getSoftwareFormat(&rate, &channels);
        samplesOwed += double(Time::GameDt()) * rate;
        const int blocks = int(samplesOwed / block);
        samplesOwed -= double(blocks) * block;
        EXPECT_EQ(core->mixBlocks(blocks, nullptr), FMOD_OK);
    }

    // Frames until `done` holds; how many ran (-1 if it never did within `limit`).
    template <typename Pred>
    int Until(Pred done, int limit)
    {
        for (int n = 1; n <= limit; ++n) {
            Frame();
            if (done()) return n;
        }
        return -1;
    }

    bool Started() const { return started; }

    static FMOD::System* AudioCore()
    {
        auto* base = System::Audio::AudioEngine::GetInstance()->GetBase();
        return base ? base->coreSystem : nullptr;
    }

private:
    bool started = false;
    double samplesOwed = 0.0;
};

// The frames a quit may take once asked for: the closing voice line, or the wait the doors give it
// when it never ends, at one step a frame (FrameClock), and a few frames to spare.
inline int QuitFrameLimit() { return int(std::ceil(double(StateChange::kQuitVoiceTimeout) / double(Time::incrementDt))) + 10; }

// Queues a key event for the next frame's event loop.
inline void PushKey(Uint32 type, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN)
{
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = scancode;
    SDL_PushEvent(&e);
}

// A key pressed and let go, with the frames its binding needs to act.
inline void TapKey(SDL_Scancode key)
{
    PushKey(SDL_KEYDOWN, key);
    Engine::Update();
    PushKey(SDL_KEYUP, key);
    for (int n = 0; n < 3; ++n) Engine::Update();
}

// Whether state `id` is the current one, entered and running in the engine's machine.
inline bool IsCurrentState(int id)
{
    return GameStateManager::CurrentId() == id && Engine::stateMachine->current == GameStateList[id].state;
}

// Whether a debug window was drawn in the last frame.
inline bool DrawnLastFrame(const char* window)
{
    const ImGuiWindow* w = ImGui::FindWindowByName(window);
    return w && w->Active;
}

} // namespace TestSupport
