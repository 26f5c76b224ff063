#pragma once
// Helpers for tests that run the engine's real frame.
#include "Game/GameState.h"
#include "System/Engine.h"
#include "System/FileSystem.h"
#include "System/Log.h"
#include "Utility/Exception.h"
#include "support/GLTestContext.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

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

// Queues a key event for the next frame's event loop.
inline void PushKey(Uint32 type, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN)
{
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = scancode;
    SDL_PushEvent(&e);
}

// Whether a debug window was drawn in the last frame.
inline bool DrawnLastFrame(const char* window)
{
    const ImGuiWindow* w = ImGui::FindWindowByName(window);
    return w && w->Active;
}

} // namespace TestSupport
