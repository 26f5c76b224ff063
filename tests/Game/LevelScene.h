#pragma once
// A level on one of the pack's arenas, built the way the registration room hands the match over
// (brawlers 1..n, inactive and dead, added, the level stopped), on the gameplay bench: the pack's
// textures and fonts, a clean GUI manager that notes its menu sounds, an engine record that notes
// which state is asked for, and the engine's key table cleared.
#include "Game/GameState.h"
#include "Game/Level.h"
#include "Game/MenuPages.h"
#include "System/Engine.h"
#include "System/Graphics/Particles/ParticleDraw.h"
#include "System/Graphics/Particles/ParticleEmitter.h"
#include "System/Graphics/Particles/ParticleSystem.h"
#include "System/Graphics/Text.h"
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/GUI/GUIWidgets.h"
#include "System/LogCapture.h"
#include "System/WindowManager.h"
#include "support/DrawLists.h"
#include "support/GameplayScene.h"
#include "support/PackFonts.h"

#include <SDL.h>
#include <glm/vec2.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class LevelScene : public GameplayScene {
protected:
    using GUIManager = System::Graphics::GUI::GUIManager;

    void SetUp() override
    {
        GameplayScene::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* id : {"GSM", "AudioEngine", "GameObjectManager", "ResourceManager", "Input"})
            if (!Log::HasCallID(id)) Log::RegisterCallID(id, Log::INFO);
        TestSupport::PackFonts();
        gui().ResetForTests();
        GUIManager::SetSoundSinkForTests([this](int sfx) { menuSounds.push_back(sfx); });
        machine = std::make_unique<EngineStateMachine>(nullptr);
        Engine::stateMachine = machine.get();
        Engine::keyStates = {};
        System::InputManager::GetInstance()->ResetForTests();
    }

    void TearDown() override
    {
        if (!ready) return;
        if (resized) {
            WindowManager::SetWindowSize(1280, 720);
            WindowManager::onResize = nullptr;
        }
        delete level;
        level = nullptr;
        if (effectsLoaded) {
            // While the GL context of the emitters' buffers is still current.
            ParticleSystem::Clear();
            ParticleSystem::ReleaseArchetypes();
            Renderer::particlePass = nullptr;
        }
        Engine::stateMachine = nullptr;
        machine.reset();
        Engine::keyStates = {};
        GUIManager::SetSoundSinkForTests(nullptr);
        // The fonts outlive this test's GL context: their atlases are made again on the next one.
        System::Graphics::ReleaseTextGL();
        GameplayScene::TearDown();
        // After the bench emptied the message queue, so that the GUI manager's handlers stay.
        gui().ResetForTests();
    }

    static GUIManager& gui() { return GUIManager::GetInstance(); }

    // The room's hand-over: the match arena with `players` brawlers, stopped.
    Game::Level& HandedOver(const std::string& map, int players)
    {
        level = new Game::Level(PackRoot() + "Maps/" + map, {"tileset"}, 1.9f, Game::designerValues.Gravity);
        level->Start(false, false, false, false, false, true);
        for (int j = 1; j <= players; ++j) {
            auto brawler = SpawnBrawler(j, {0.0f, 0.0f});
            BrawlerOf(brawler).Die();
            level->AddPlayer(brawler);
        }
        level->Stop();
        return *level;
    }

    // A match level as the match state starts it, with a record the test owns.
    Game::Level& Match(const std::string& map, int players, bool announcer = false)
    {
        HandedOver(map, players);
        level->match = &record;
        level->Start(announcer, false, true, false, announcer, true);
        return *level;
    }

    // One engine frame with the level's update where the state runs it, then the audio layer's.
    void LevelFrame()
    {
        Frame();
        if (level) level->Update();
        audio->GetBase()->Update();
        Engine::BeginInputFrame();
    }

    // One frame, run by `run` and drawn as the frame draws it: the world, then the GUI over it. The
    // picture is written for looking at when BLASTOVAR_SHOT_DIR is set.
    // With `withoutParticles`, the same frame is also drawn there without its particles.
    std::vector<std::uint8_t> DrawnFrame(TestSupport::SceneTarget& target, const std::string& name, const std::function<void()>& run,
                                         std::vector<std::uint8_t>* withoutParticles = nullptr)
    {
        Renderer::ClearLists();
        keepDrawLists = true;
        run();
        keepDrawLists = false;
        gui().Update(kStep);
        if (withoutParticles) {
            // Drawing empties the lists: the full frame is drawn again from these.
            const TestSupport::DrawLists full = TestSupport::DrawLists::Capture();
            Renderer::particleList.clear();
            *withoutParticles = DrawLists(target);
            TestSupport::SaveShotIfAsked(target, *withoutParticles, name + "-without-particles");
            full.Restore();
        }
        std::vector<std::uint8_t> pixels = DrawLists(target);
        TestSupport::SaveShotIfAsked(target, pixels, name);
        return pixels;
    }
    static std::vector<std::uint8_t> DrawLists(TestSupport::SceneTarget& target)
    {
        target.Bind();
        target.Clear();
        Renderer::Draw();
        Renderer::DrawWithGUICamera([] { GUIManager::GetInstance().Draw(); });
        return target.Read();
    }

    std::shared_ptr<Game::GameObject> Player(int v) const { return GameObjectManager::GetPlayer(v); }

    // The window sizes a player may play at: those the Options page offers, full screen on this
    // display, and full screen on displays of other shapes.
    static std::vector<glm::ivec2> WindowSizes()
    {
        std::vector<glm::ivec2> sizes;
        for (const auto& r : Game::kWindowedResolutions) sizes.emplace_back(r.width, r.height);
        SDL_DisplayMode display{};
        EXPECT_EQ(SDL_GetDesktopDisplayMode(0, &display), 0) << SDL_GetError();
        if (display.w > 0 && display.h > 0) sizes.emplace_back(display.w, display.h);
        for (glm::ivec2 other : {glm::ivec2(1280, 1024), glm::ivec2(1920, 1200), glm::ivec2(3440, 1440)}) sizes.push_back(other);
        return sizes;
    }
    // The window's resize as the engine's handler passes it on, less the post-processor's targets,
    // which place nothing; the GUI lays itself out again at the next frame's dispatch. The window is
    // 1280 x 720 again when the test ends.
    void ResizeWindow(glm::ivec2 size)
    {
        WindowManager::onResize = [](int width, int height) { Renderer::Resize(unsigned(width), unsigned(height)); };
        resized = true;
        WindowManager::SetWindowSize(size.x, size.y);
    }

    // A key as the engine's event loop leaves it for the frame: pressed now (and held).
    static void PressKey(SDL_Scancode key)
    {
        Engine::keyStates[Engine::KeyCode(key)].pressed = 1;
        Engine::keyStates[Engine::KeyCode(key)].held = 1;
    }
    static void HoldKey(SDL_Scancode key, bool held) { Engine::keyStates[Engine::KeyCode(key)].held = held ? 1 : 0; }

    int Requested() const { return machine->requestedState; }

    enum Control { PadStart, PadB, Escape };
    // A control newly down on a slot this frame; every other control up.
    static void Press(int slot, Control control)
    {
        auto* input = System::InputManager::GetInstance();
        System::InputFrame& now = input->currentInput[static_cast<std::size_t>(slot)];
        input->lastInput[static_cast<std::size_t>(slot)] = System::InputFrame();
        if (control == PadStart) now.buttons[System::FrameStart] = 1;
        if (control == PadB) now.buttons[System::FrameB] = 1;
        if (control == Escape) now.keys[46] = 1;
    }
    // Everything held from the last frame is no new press.
    static void ReleaseAll()
    {
        auto* input = System::InputManager::GetInstance();
        for (int slot = 0; slot < 4; ++slot) {
            input->currentInput[static_cast<std::size_t>(slot)] = System::InputFrame();
            input->lastInput[static_cast<std::size_t>(slot)] = System::InputFrame();
        }
    }

    // The pack's effects and their name list, so that the level's requests become emitters, drawn
    // as the game draws them.
    void LoadEffects()
    {
        ParticleSystem::LoadAllArchetypes();
        Renderer::particlePass = &System::Graphics::DrawParticlePass;
        effectsLoaded = true;
    }
    // The live emitters made from archetype `name`.
    static std::vector<System::Graphics::ParticleEmitter*> Emitters(const std::string& name)
    {
        std::vector<System::Graphics::ParticleEmitter*> found;
        for (auto* emitter : ParticleSystem::ActiveEmitters())
            if (emitter && !emitter->dead && emitter->Name == name) found.push_back(emitter);
        return found;
    }

    LogCapture log;
    Game::MatchRecord record;
    Game::Level* level = nullptr;
    std::vector<int> menuSounds;
    std::unique_ptr<EngineStateMachine> machine;
    bool effectsLoaded = false;
    bool resized = false;
};
