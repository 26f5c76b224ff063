#pragma once
// A level on one of the pack's arenas, built the way the registration room hands the match over
// (brawlers 1..n, inactive and dead, added, the level stopped), on the gameplay bench: the pack's
// textures and fonts, a clean GUI manager that notes its menu sounds, an engine record that notes
// which state is asked for, and the engine's key table cleared.
#include "Game/GameState.h"
#include "Game/Level.h"
#include "System/Engine.h"
#include "System/Graphics/Text.h"
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/GUI/GUIWidgets.h"
#include "System/LogCapture.h"
#include "support/GameplayScene.h"
#include "support/PackFonts.h"

#include <SDL.h>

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
        delete level;
        level = nullptr;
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
            BrawlerOf(brawler).bActive = false;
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
    std::vector<std::uint8_t> DrawnFrame(TestSupport::SceneTarget& target, const std::string& name, const std::function<void()>& run)
    {
        Renderer::ClearLists();
        keepDrawLists = true;
        run();
        keepDrawLists = false;
        gui().Update(kStep);
        target.Bind();
        target.Clear();
        Renderer::Draw();
        Renderer::DrawWithGUICamera([] { GUIManager::GetInstance().Draw(); });
        std::vector<std::uint8_t> pixels = target.Read();
        TestSupport::SaveShotIfAsked(target, pixels, name);
        return pixels;
    }

    std::shared_ptr<Game::GameObject> Player(int v) const { return GameObjectManager::GetPlayer(v); }

    // A key as the engine's event loop leaves it for the frame: pressed now (and held).
    static void PressKey(SDL_Scancode key)
    {
        Engine::keyStates[Engine::KeyCode(key)].pressed = 1;
        Engine::keyStates[Engine::KeyCode(key)].held = 1;
    }
    static void HoldKey(SDL_Scancode key, bool held) { Engine::keyStates[Engine::KeyCode(key)].held = held ? 1 : 0; }

    int Requested() const { return machine->requestedState; }

    LogCapture log;
    Game::MatchRecord record;
    Game::Level* level = nullptr;
    std::vector<int> menuSounds;
    std::unique_ptr<EngineStateMachine> machine;
};
