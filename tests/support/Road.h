#pragma once
// The whole game in the engine's own frame, on the real pack, played on two virtual pads the way two
// players would: splash, menu, level select, the registration room, a match with a knock-out ended
// from the debug keys, the winners' circle, back to the level select, and out through the window's
// close button. What the game asks of its audio engine is heard, and each pad's rumbles counted.
// The end-to-end test plays it once; the soak plays its match round many times in one engine.
// Each screen is pictured once its doors are open (while `shots` holds); the pictures go to
// playthrough-shots/ in the build folder, kept for looking at.
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/GameState.h"
#include "Game/GameStateGame.h"
#include "Game/GameStateLevelSelect.h"
#include "Game/GameStateWinnersCircle.h"
#include "Game/Level.h"
#include "ObjectComponent/Brawler.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Audio/AudioEngine.h"
#include "debug/DebugMenuRegistry.h"
#include "System/Engine.h"
#include "System/Graphics/GUI/GUIWidgets.h"
#include "System/Graphics/Particles/ParticleSystem.h"
#include "System/Graphics/PostProcessor.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/Text.h"
#include "System/Log.h"
#include "System/Time.h"
#include "System/WindowManager.h"
#include "support/EngineFrameSupport.h"
#include "support/HeardEvents.h"
#include "support/Screenshot.h"

#include "support/VirtualPad.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace TestSupport {

class RoadFixture : public EngineStateFixture {
protected:
    using Clock = std::chrono::steady_clock;

    // One pad's rumbles, where the pad's rumble callback finds them.
    struct RumbleCount {
        RoadFixture* road = nullptr;
        int count = 0;
    };
    struct Pad {
        int id = -1;
        SDL_Joystick* own = nullptr; // held open for the whole game, so its buttons can be set
        RumbleCount* rumbles = nullptr;
    };

    void SetUp() override
    {
        EngineStateFixture::SetUp();
        // The test window need not have the focus for the pads to be heard.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // Only the CRITICAL lines are kept: a long run's whole log would be the test's own growth.
        Log::SetConsoleSink([this](std::string_view line) {
            if (line.find("CRITICAL: ") != std::string_view::npos) console += line;
        });
        std::filesystem::create_directories(kShots);
    }

    void TearDown() override
    {
        heard.reset();
        DetachPads();
        EngineStateFixture::TearDown();
        DebugMenuRegistry::Unregister("TestingDesign"); // the room's designer-values window, when a match never ended
        Log::SetConsoleSink(nullptr);
        PostProcessor::keepSceneInTarget = false;
    }

    void DetachPads()
    {
        for (Pad& pad : pads) {
            if (pad.own) SDL_JoystickClose(pad.own);
            pad.own = nullptr;
            for (int index = 0; index < SDL_NumJoysticks(); ++index)
                if (SDL_JoystickGetDeviceInstanceID(index) == pad.id) SDL_JoystickDetachVirtual(index);
        }
        pads.clear();
    }

    static int OnRumble(void* userdata, Uint16, Uint16)
    {
        auto* pad = static_cast<RumbleCount*>(userdata);
        ++pad->count;
        ++pad->road->rumbles;
        return 0;
    }

    Pad& AttachPad(const char* name)
    {
        padRumbles.push_back({this, 0});
        const SDL_VirtualJoystickDesc desc = TestSupport::ControllerPad(name, &padRumbles.back(), &OnRumble);
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        Pad pad;
        pad.rumbles = &padRumbles.back();
        pad.id = SDL_JoystickGetDeviceInstanceID(index);
        pad.own = SDL_JoystickOpen(index);
        EXPECT_NE(pad.own, nullptr) << SDL_GetError();
        pads.push_back(pad);
        Frame();
        return pads.back();
    }

    // From here on the road plays on the frame clock (FrameClock): a frame drawn in less time than it
    // stands for brings the road's end nearer.
    void PlayOnFrameClock(int stepsPerFrame) { frameClock.Start(stepsPerFrame); }

    // One engine frame; notes each state the game arrives in.
    void Frame()
    {
        ++frames;
        if (heard) heard->At(frames);
        frameClock.Frame();
        const int id = GameStateManager::CurrentId();
        if (id != GAME_STATE_EMPTY && (visited.empty() || visited.back() != id)) visited.push_back(id);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) Frame();
    }

    // Frames until `done` holds. Voice lines play in real time, so the bound is the clock's: the
    // whole road's budget, which ends before ctest's limit kills the run without a word.
    template <typename Pred>
    bool Until(Pred done)
    {
        while (Clock::now() < deadline) {
            Frame();
            if (done()) return true;
        }
        return false;
    }

    // Where the game stands, for a failure's message.
    std::string Where() const
    {
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        std::ostringstream out;
        out << "in state " << GameStateManager::CurrentId() << ", doors " << (Engine::stateMachine ? Engine::stateMachine->doorProgress : 0.0f) << ", after " << frames
            << " frames in " << seconds << " s ";
        return out.str();
    }

    static bool Current(int id) { return GameStateManager::CurrentId() == id && Engine::stateMachine->current == GameStateList[id].state; }
    // On screen: the state entered and its doors open.
    static bool Showing(int id) { return Current(id) && Engine::stateMachine->doorProgress <= 0.0f; }
    template <typename State>
    static State* StateOf(int id)
    {
        return dynamic_cast<State*>(GameStateList[id].state);
    }

    static void SetButton(const Pad& pad, SDL_GameControllerButton button, bool down)
    {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(pad.own, button, down ? 1 : 0), 0) << SDL_GetError();
    }
    // Down for three frames and up for three: the input manager sees a press a frame after it
    // happens, and a screen that has just opened the pads again may take the first frame to claim one.
    void Press(const Pad& pad, SDL_GameControllerButton button)
    {
        SetButton(pad, button, true);
        Frames(3);
        SetButton(pad, button, false);
        Frames(3);
    }
    static void Key(SDL_Scancode key, bool down) { PushKey(down ? SDL_KEYDOWN : SDL_KEYUP, key); }
    // Left Ctrl held with a function key: the level's debug keys.
    void DebugKey(SDL_Scancode key)
    {
        Key(SDL_SCANCODE_LCTRL, true);
        Key(key, true);
        Frame();
        Key(key, false);
        Key(SDL_SCANCODE_LCTRL, false);
    }

    // The frame just drawn, before the screen effects, from the scene's target (kept there while
    // the road takes pictures: drawn straight onto the screen, it would be gone once the swap has
    // cleared the back buffer for the next frame).
    void Shot(const std::string& name)
    {
        if (!shots) return;
        const glm::ivec2 size = PostProcessor::TargetSize();
        std::vector<std::uint8_t> pixels = ReadTexture(PostProcessor::TargetTexture(PostProcessor::SCENE_COLOR), size.x, size.y);
        glBindTexture(GL_TEXTURE_2D, 0);
        stbi_flip_vertically_on_write(1);
        EXPECT_NE(stbi_write_png((std::string(kShots) + "/" + name + ".png").c_str(), size.x, size.y, 4, pixels.data(), size.x * 4), 0);
        stbi_flip_vertically_on_write(0);
        // A picture of nothing would mean the screen drew nothing.
        std::size_t differing = 0;
        for (std::size_t p = 4; p < pixels.size(); p += 4)
            differing += pixels[p] != pixels[0] || pixels[p + 1] != pixels[1] || pixels[p + 2] != pixels[2];
        EXPECT_GT(differing, pixels.size() / 4 / 10) << name << " is nearly one colour " << Where();
    }

    // The CRITICAL lines of the run that no screen prescribes: the skeleton lists its animations and
    // the tile map announces its construction, both at that level.
    std::vector<std::string> UnexpectedCriticalLines() const
    {
        std::vector<std::string> found;
        std::istringstream lines(console);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("CRITICAL: ") == std::string::npos) continue;
            if (line.find("has these animations") != std::string::npos || line.find("CRITICAL: animation: ") != std::string::npos ||
                line.find("TileMap::ctor") != std::string::npos)
                continue;
            found.push_back(line);
        }
        return found;
    }

    static constexpr const char* kShots = "playthrough-shots";
    // What the road may take before Until gives up and says where it stood: under ThreadSanitizer,
    // which checks every copy the driver makes, on a machine shared with other builds, the whole road
    // has taken 300 s. It ends before ctest stops the process (four times its estimate of 45 s and
    // ten minutes, tests/CMakeLists.txt), so a stalled road still says where.
    static constexpr std::chrono::seconds kBudget{600};
    PackResourceRoot pack;
    std::vector<Pad> pads;
    std::deque<RumbleCount> padRumbles; // a deque: the pads' callbacks hold their entries' addresses
    std::vector<int> visited;
    std::string console;
    int rumbles = 0; // every pad's
    // The program's own audio engine heard from the splash on, each call stamped with its frame.
    std::unique_ptr<HeardEvents> heard;
    int frames = 0;
    const Clock::time_point started = Clock::now();
    // Until gives up here; a caller playing the road more than once moves it on for each round.
    Clock::time_point deadline = started + kBudget;
    bool shots = true;
    Pad one, two;
    // Engine frames, and the sound mixed by frames once the road plays on the frame clock.
    FrameClock frameClock;

    // From the engine's start to the level select on screen: the window made small and the steps
    // coarse, the pads attached, the splash skipped and Play chosen in the menu.
    void SplashToLevelSelect();
    // From the level select on screen, one match on Korvex for two players and back: the room, the
    // match ended from the debug keys, the winners' circle, then the level select on screen again.
    void RoundFromLevelSelect();
    // The window closed from the level select: the game arrives in the quit state.
    void Quit();
};


inline void RoadFixture::SplashToLevelSelect()
{
    heard = std::make_unique<HeardEvents>(*System::Audio::AudioEngine::GetInstance());
    Time::SetFPSCap(0.0f);
    // A small window: the software renderer's fill is most of a frame's cost, and the whole road must
    // fit in ctest's time limit on a busy machine. The game draws the same picture, smaller.
    SmallWindow(480, 270);
    PostProcessor::keepSceneInTarget = shots;
    // Steps of 1/30 s (the Time window's setting): doors, the countdown and the circle's wait count
    // steps, so the road takes half the frames it needs at the default 1/60 s.
    Time::SetIncrementFPS(30.0f);
    ASSERT_TRUE(Until([] { return Current(GAME_STATE_SPLASH_SCREEN); })) << "start-up " << Where();
    one = AttachPad("Pad One");
    two = AttachPad("Pad Two");
    Frame();
    Shot("1-splash");

    // Splash: any button skips to the menu, without doors.
    SetButton(one, SDL_CONTROLLER_BUTTON_A, true);
    ASSERT_TRUE(Until([] { return Current(GAME_STATE_MAIN_MENU); })) << "splash to menu " << Where();
    EXPECT_EQ(Engine::stateMachine->doorProgress, 0.0f);
    SetButton(one, SDL_CONTROLLER_BUTTON_A, false);
    Frames(3);
    Shot("2-main-menu");

    // Menu: A on Play.
    Press(one, SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(Until([] { return Showing(GAME_STATE_LEVEL_SELECT); })) << "menu to level select " << Where();
    Frame();
    Shot("3-level-select");
}

inline void RoadFixture::RoundFromLevelSelect()
{
    using ObjectComponent::Brawler;
    // Level select: A on "down" shows the next map, the d-pad moves to "go", A on it.
    auto* select = StateOf<Game::GameStateLevelSelect>(GAME_STATE_LEVEL_SELECT);
    ASSERT_NE(select, nullptr);
    Press(one, SDL_CONTROLLER_BUTTON_A);
    ASSERT_LT(std::size_t(select->selectedIndex), select->maps.size());
    EXPECT_EQ(select->maps[std::size_t(select->selectedIndex)], "Korvex");
    Frame();
    Shot("4-level-select-korvex");
    Press(one, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    Press(one, SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(Until([] { return Showing(GAME_STATE_REGISTER_TUTORIAL); })) << "level select to the room " << Where();
    EXPECT_TRUE(select->bGo);
    EXPECT_EQ(select->maps[std::size_t(select->selectedIndex)], "Korvex");
    Frame();
    Shot("5-room");

    // Room: pad 1 joins holding left and up (left wins: rockets), pad 2 holding down (sniper); each
    // readies with Start, then Start begins the match.
    SetButton(one, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    SetButton(one, SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    Frames(2);
    Press(one, SDL_CONTROLLER_BUTTON_A);
    SetButton(one, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    SetButton(one, SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    SetButton(two, SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    Frames(2);
    Press(two, SDL_CONTROLLER_BUTTON_A);
    SetButton(two, SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    Frames(3);
    ASSERT_EQ(GameObjectManager::playerList.size(), 2u);
    Shot("6-room-joined");
    SetButton(one, SDL_CONTROLLER_BUTTON_START, true);
    SetButton(two, SDL_CONTROLLER_BUTTON_START, true);
    Frames(3);
    SetButton(one, SDL_CONTROLLER_BUTTON_START, false);
    SetButton(two, SDL_CONTROLLER_BUTTON_START, false);
    Frames(3);
    Shot("7-room-ready");
    Press(one, SDL_CONTROLLER_BUTTON_START);
    ASSERT_TRUE(Until([] { return Current(GAME_STATE_GAME); })) << "room to match " << Where();

    // Match: the arena handed on is Korvex's, with the ultimates chosen in the room.
    auto* match = StateOf<Game::GameStateGame>(GAME_STATE_GAME);
    ASSERT_NE(match, nullptr);
    ASSERT_NE(match->level, nullptr);
    ASSERT_NE(match->record, nullptr);
    const std::string map = match->level->mapPath;
    EXPECT_EQ(map.substr(map.size() - std::min<std::size_t>(map.size(), 11)), "/Korvex.tmx");
    auto brawler = [](int player) -> Brawler* {
        const auto object = GameObjectManager::GetPlayer(player);
        return object ? object->Get<Brawler>() : nullptr;
    };
    ASSERT_NE(brawler(1), nullptr);
    ASSERT_NE(brawler(2), nullptr);
    EXPECT_EQ(brawler(1)->ultimateType, 2);
    EXPECT_EQ(brawler(2)->ultimateType, 4);
    // The countdown ends with the announcer's line, which plays in real time from the enter on: on a
    // busy machine it may be over before the doors are open. It is pictured as late as it is seen.
    ASSERT_TRUE(Until([&] {
        if (match->level->getReadyTimer > 0.0f) Shot("8-match-get-ready");
        return Engine::stateMachine->doorProgress <= 0.0f;
    })) << "the doors into the match " << Where();
    Frame();
    Shot("9-match");
    ASSERT_TRUE(Until([&] { return match->level->getReadyTimer <= 0.0f; })) << "the countdown never ended " << Where();
    EXPECT_TRUE(ObjectComponent::Brawler::TakesControls());

    // Player 2 is put past the arena's right edge: in the next frame it is knocked out, the announcer
    // says its line and player 2's pad rumbles once.
    {
        const glm::vec2 c = match->level->boundsCentre, s = match->level->boundsSize;
        auto* transform = GameObjectManager::GetPlayer(2)->Transform();
        transform->Position.x = c.x + s.x;
        transform->Position.y = c.y;
        transform->dirty = true;
        const int padOne = one.rumbles->count, padTwo = two.rumbles->count;
        // Every sound so far (the splash's, the menus', the room's) was heard playing audibly.
        EXPECT_GE(heard->All().size(), 5u);
        EXPECT_EQ(heard->SilentStarts(), std::vector<std::string>());
        heard->Clear();
        Frame();
        EXPECT_FALSE(brawler(2)->bAlive) << "knocked out " << Where();
        EXPECT_EQ(two.rumbles->count, padTwo + 1) << "player 2's pad";
        EXPECT_EQ(one.rumbles->count, padOne) << "not player 1's";
        EXPECT_EQ(heard->Starts(System::Audio::VO_MidGame), std::vector<double>{double(frames)});
    }

    // Ultimates filled from the debug keys; player 1 fires its own and scores 3 for it.
    DebugKey(SDL_SCANCODE_F3);
    Frame();
    const int before = match->record->score[1];
    SetButton(one, SDL_CONTROLLER_BUTTON_X, true);
    const bool fired = Until([&] { return brawler(1)->ultimatesUsed == 1; });
    SetButton(one, SDL_CONTROLLER_BUTTON_X, false);
    ASSERT_TRUE(fired) << "player 1's ultimate never fired " << Where();
    Frame();
    EXPECT_EQ(match->record->score[1], before + 3);
    Frames(10);
    Shot("10-match-scored");

    // The clock ended from the debug keys: over on the next frame, the circle after the voice line.
    DebugKey(SDL_SCANCODE_F6);
    EXPECT_FALSE(match->level->bGameOver);
    Frame();
    EXPECT_TRUE(match->level->bGameOver);
    ASSERT_TRUE(Until([] { return Current(GAME_STATE_WINNERS_CIRCLE); })) << "match to the winners' circle " << Where();

    // Winners' circle: after 3.8 s of steps, player 1 crowned on the taller of two poles.
    auto* circle = StateOf<Game::GameStateWinnersCircle>(GAME_STATE_WINNERS_CIRCLE);
    ASSERT_NE(circle, nullptr);
    ASSERT_TRUE(Until([&] { return circle->timer >= Game::kContinueDelay; }));
    Frame();
    ASSERT_NE(circle->winnerLabel, nullptr);
    EXPECT_EQ(circle->winnerLabel->GetText()->source, "Player 1 won!");
    ASSERT_NE(circle->poles[0], nullptr);
    ASSERT_NE(circle->poles[1], nullptr);
    EXPECT_EQ(circle->poles[2], nullptr);
    EXPECT_EQ(circle->poles[0]->Transform()->Position.x, -214.0f);
    EXPECT_EQ(circle->poles[1]->Transform()->Position.x, 212.0f);
    EXPECT_EQ(circle->poles[0]->Transform()->Scale.y, 450.0f);
    EXPECT_EQ(circle->crown->Color, glm::vec4(1.0f));
    EXPECT_EQ(circle->crown->offsetPos.x, -214.0f);
    EXPECT_GE(ParticleSystem::ActiveCount(), 4u);
    Shot("11-winners-circle");

    // Start held leads back to the level select, without the confetti.
    SetButton(one, SDL_CONTROLLER_BUTTON_START, true);
    ASSERT_TRUE(Until([] { return Current(GAME_STATE_LEVEL_SELECT); })) << "winners' circle to level select " << Where();
    EXPECT_EQ(ParticleSystem::ActiveCount(), 0u);
    SetButton(one, SDL_CONTROLLER_BUTTON_START, false);
    ASSERT_TRUE(Until([] { return Showing(GAME_STATE_LEVEL_SELECT); }));
    Frame();
    Shot("12-level-select-again");
}

inline void RoadFixture::Quit()
{
    // The window closed: the quit state, and the program's own loop ends by itself.
    SDL_Event quit;
    SDL_zero(quit);
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    while (GameStateManager::CurrentId() != GAME_STATE_QUIT && Clock::now() < deadline) Frame();
    ASSERT_EQ(GameStateManager::CurrentId(), GAME_STATE_QUIT);
}

} // namespace TestSupport
