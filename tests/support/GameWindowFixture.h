#pragma once
// The game's own window, opened as engine start-up opens it, with every size change recorded.
#include "System/Engine.h"
#include "System/Log.h"
#include "System/WindowManager.h"
#include "Utility/Exception.h"
#include "debug/DebugMenuRegistry.h"
#include "support/GLTestContext.h"

#include <array>
#include <vector>

namespace TestSupport {

class GameWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log::ResetForTests();
        Log::Start(); // lines written before the log starts are dropped
        DebugMenuRegistry::ResetForTests();
        try {
            WindowManager::Init();
        } catch (const Utility::Exception& e) {
            BLASTOVAR_NO_DISPLAY(e.what());
        }
        TestSupport::KeepGLDriverLoaded();
        WindowManager::onResize = [this](int w, int h) { resizes.push_back({w, h}); };
    }
    void TearDown() override
    {
        if (WindowManager::loadingContext) WindowManager::DestroyLoadingContext();
        WindowManager::Shutdown();
        DebugMenuRegistry::ResetForTests();
        Log::Stop();
        Log::ResetForTests();
    }

    static std::array<int, 2> WindowSize()
    {
        std::array<int, 2> size{};
        SDL_GetWindowSize(WindowManager::window, &size[0], &size[1]);
        return size;
    }

    // F11 pressed and let go within one frame, as far as the key toggles see it.
    static void PressF11()
    {
        Engine::BeginInputFrame();
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.scancode = SDL_SCANCODE_F11;
        Engine::HandleEvent(key);
        Engine::HandleKeyToggles();
        key.type = SDL_KEYUP;
        Engine::HandleEvent(key);
    }

    std::vector<std::array<int, 2>> resizes;
};

} // namespace TestSupport
