#pragma once
// The menu screens entered the way the engine enters them, on a hidden window: the pack's textures
// and fonts, the renderer, a clean GUI manager, message queue and input manager, the real audio
// engine, and an engine record that notes which state a screen asks for. Shot() draws the GUI as
// the frame does and, when BLASTOVAR_SHOT_DIR names a folder, writes the picture there as a PNG.
#include "Game/GameState.h"
#include "Middleware/Audio/FMODStudio.h"
#include "System/Audio/AudioEngine.h"
#include "System/Engine.h"
#include "System/FileSystem.h"
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/GUI/GUIWidgets.h"
#include "System/Graphics/GraphicsTestSupport.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/Text.h"
#include "System/InputManager.h"
#include "System/Log.h"
#include "System/LogCapture.h"
#include "System/MessageQueue.h"
#include "System/ResourceManager.h"
#include "System/Time.h"
#include "support/GLTestContext.h"
#include "support/PackFonts.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace MenuTest {

using namespace System::Graphics::GUI;

inline const std::string kPackRoot = std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/";

class MenuScreens {
public:
    static constexpr int kWidth = 1280, kHeight = 720;

    // False with the reason when there is no display.
    bool Open(std::string& error)
    {
        if (!gl.Open(error)) return false;
        savedFs = System::FileSystem::instance;
        auto fs = std::make_shared<System::FileSystem>();
        fs->resourcePath = kPackRoot;
        System::FileSystem::instance = fs;
        for (const char* id : {"GSM", "AudioEngine"})
            if (!Log::HasCallID(id)) Log::RegisterCallID(id, Log::INFO);
        TestSupport::PackFonts();
        System::ResourceManager::Init();
        System::ResourceManager::LoadTextureAliases();
        Renderer::Init();
        Renderer::InitSpriteQuad();
        MessageQueue::GetInstance()->ResetForTests();
        System::InputManager::GetInstance()->ResetForTests();
        gui().ResetForTests();
        GUIManager::SetSoundSinkForTests([this](int sfx) { sounds.push_back(sfx); });
        auto* audio = System::Audio::AudioEngine::GetInstance();
        audio->StopAllEvents();
        audio->SetMusicMuted(false);
        audio->SetMasterVolume(1.0f);
        Time::Init();
        machine = std::make_unique<EngineStateMachine>(nullptr);
        Engine::stateMachine = machine.get();
        target = std::make_unique<TestSupport::SceneTarget>(kWidth, kHeight);
        open = true;
        return true;
    }

    void Close()
    {
        if (!open) return;
        open = false;
        Engine::stateMachine = nullptr;
        machine.reset();
        gui().ResetForTests();
        GUIManager::SetSoundSinkForTests(nullptr);
        System::InputManager::GetInstance()->ResetForTests();
        MessageQueue::GetInstance()->ResetForTests();
        System::Audio::AudioEngine::GetInstance()->StopAllEvents();
        target.reset();
        System::Graphics::ReleaseTextGL();
        Renderer::Shutdown();
        System::ResourceManager::Shutdown();
        System::FileSystem::instance = savedFs;
        gl.Close();
    }

    static GUIManager& gui() { return GUIManager::GetInstance(); }
    static System::Audio::AudioEngine& audio() { return *System::Audio::AudioEngine::GetInstance(); }
    static void SetResourceRoot(const std::string& root) { System::FileSystem::instance->resourcePath = root; }

    // The state a screen asked for (10: none).
    int Requested() const { return machine->requestedState; }
    void ForgetRequest() { machine->requestedState = GAME_STATE_NONE; }

    // Queues the menu messages and dispatches them, as a frame's start would.
    static void Send(const std::vector<int>& ids)
    {
        for (int id : ids) MessageQueue::GetInstance()->Send(id);
        MessageQueue::GetInstance()->Dispatch();
    }
    // The select button pressed and let go.
    static void Select() { Send({MESSAGE_MENU_SELECT_PRESS, MESSAGE_MENU_SELECT_RELEASE}); }

    // Whether the sound table's entry is playing as a persistent event.
    static bool Playing(int sfx)
    {
        const auto events = audio().GetActiveEvents();
        const auto it = events.find(audio().GetSoundPath(sfx));
        if (it == events.end()) return false;
        FMOD_STUDIO_PLAYBACK_STATE state = FMOD_STUDIO_PLAYBACK_STOPPED;
        it->second->getPlaybackState(&state);
        return state == FMOD_STUDIO_PLAYBACK_PLAYING || state == FMOD_STUDIO_PLAYBACK_STARTING;
    }

    // One frame of the GUI as the engine draws it, bottom row first.
    std::vector<std::uint8_t> Shot(const std::string& name)
    {
        target->Bind();
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gui().Update(0.016f);
        Renderer::DrawWithGUICamera([] { GUIManager::GetInstance().Draw(); });
        std::vector<std::uint8_t> pixels = target->Read();
        if (const char* folder = std::getenv("BLASTOVAR_SHOT_DIR")) {
            std::vector<std::uint8_t> flipped(pixels.size());
            for (int y = 0; y < kHeight; ++y)
                std::copy_n(&pixels[std::size_t((kHeight - 1 - y) * kWidth * 4)], kWidth * 4, &flipped[std::size_t(y * kWidth * 4)]);
            stbi_write_png((std::string(folder) + "/" + name + ".png").c_str(), kWidth, kHeight, 4, flipped.data(), kWidth * 4);
        }
        return pixels;
    }

    // Mean brightness (0 to 765) of a logical rectangle given by centre and size.
    static double Brightness(const std::vector<std::uint8_t>& pixels, glm::vec2 centre, glm::vec2 size)
    {
        const int x0 = std::max(0, int(centre.x - size.x * 0.4f + 640)), x1 = std::min(kWidth, int(centre.x + size.x * 0.4f + 640));
        const int y0 = std::max(0, int(centre.y - size.y * 0.4f + 360)), y1 = std::min(kHeight, int(centre.y + size.y * 0.4f + 360));
        double sum = 0;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++n) {
                const std::uint8_t* p = &pixels[std::size_t((y * kWidth + x) * 4)];
                sum += p[0] + p[1] + p[2];
            }
        return n ? sum / n : 0.0;
    }
    static double Brightness(const std::vector<std::uint8_t>& pixels, const GUINode& node) { return Brightness(pixels, node.position, node.size); }

    // The GUI root's children of a kind, in order.
    template <class Node> static std::vector<std::shared_ptr<Node>> Children(const std::shared_ptr<GUINode>& parent)
    {
        std::vector<std::shared_ptr<Node>> found;
        for (const auto& child : parent->GetChildren())
            if (auto node = std::dynamic_pointer_cast<Node>(child)) found.push_back(node);
        return found;
    }
    template <class Node> static std::vector<std::shared_ptr<Node>> OnScreen() { return Children<Node>(gui().GetGUIRoot()); }
    static std::string TextOf(const std::shared_ptr<GUINode>& node) { return node->GetText()->source; }
    static std::string RootTexture() { return gui().GetGUIRoot()->GetSprite()->textureName; }

    std::vector<int> sounds;

private:
    TestSupport::GLTestContext gl;
    std::shared_ptr<System::FileSystem> savedFs;
    std::unique_ptr<EngineStateMachine> machine;
    std::unique_ptr<TestSupport::SceneTarget> target;
    bool open = false;
};

// A clean log and the screens' surroundings for each case.
class MenuScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        if (!screens.Open(error)) BLASTOVAR_NO_DISPLAY(error);
    }
    void TearDown() override { screens.Close(); }

    LogCapture log{true};
    MenuScreens screens;
};

} // namespace MenuTest
