// The splash screen: its logo schedule, what it shows, what leaves it, and leaving it another way.
#include "Game/GameStateSplashScreen.h"
#include "Game/MenuPages.h"
#include "Game/MenuScreenSupport.h"
#include "System/InputTestFixture.h"
#include "support/EngineFrameSupport.h"

#include <cstring>
#include <optional>

namespace {

using namespace MenuTest;
using Game::GameStateSplashScreen;
using Game::SplashFrame;
using Game::StepSplash;

TEST(SplashSchedule, OneLogoChangePerFrameAndTheMenuAfterFiveSeconds)
{
    struct Case {
        float timer, increment;
        const char* logo; // null: unchanged
        std::optional<glm::vec2> size;
        bool finish;
    };
    const Case cases[] = {
        {0.0f, 1.0f / 60.0f, nullptr, std::nullopt, false},
        {1.99f, 0.02f, "FMOD Logo", glm::vec2(728, 192), false},
        {2.0f, 0.02f, nullptr, std::nullopt, false}, // already past 2 s
        {2.99f, 0.02f, "Logo", glm::vec2(1280, 720), false},
        {3.99f, 0.02f, "Best Played", std::nullopt, false},
        {1.9f, 2.5f, "FMOD Logo", glm::vec2(728, 192), false}, // three crossings in one long step: the first only
        {4.99f, 0.02f, nullptr, std::nullopt, false},           // ends past 5 s, but started before
        {5.0f, 0.02f, nullptr, std::nullopt, true},
        {7.0f, 0.02f, nullptr, std::nullopt, true}, // asked again every frame until the change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timer << " + " << c.increment);
        const SplashFrame f = StepSplash(c.timer, c.increment);
        EXPECT_FLOAT_EQ(f.timer, c.timer + c.increment);
        EXPECT_STREQ(f.logo, c.logo);
        EXPECT_EQ(f.logoSize, c.size);
        EXPECT_EQ(f.finish, c.finish);
    }
}

class GameStateSplashScreenTest : public MenuScreenTest {
protected:
    std::shared_ptr<GUIPicture> Logo() const { return MenuScreens::OnScreen<GUIPicture>().at(0); }
    static std::size_t SkipHandlers()
    {
        return MessageQueue::GetInstance()->HandlerCount(MESSAGE_KEY_DOWN) + MessageQueue::GetInstance()->HandlerCount(MESSAGE_PAD_BUTTON_DOWN);
    }
};

TEST_F(GameStateSplashScreenTest, EnterShowsTheFirstLogoWithItsMusicUnlessMuted)
{
    for (const bool muted : {false, true}) {
        SCOPED_TRACE(muted ? "muted" : "with music");
        screens.audio().SetMusicMuted(muted);
        screens.audio().PlayEvent(screens.audio().GetSoundPath(System::Audio::Music_MainMenu), 1.0f);
        auto* input = System::InputManager::GetInstance();
        input->bAssigningMode = false;
        const std::size_t handlersBefore = SkipHandlers();

        GameStateSplashScreen splash;
        splash.timer = 3.0f;
        splash.OnEnter({});
        EXPECT_EQ(splash.timer, 0.0f);
        EXPECT_FALSE(MenuScreens::Playing(System::Audio::Music_MainMenu));
        EXPECT_EQ(MenuScreens::Playing(System::Audio::Music_SplashScreen), !muted);
        EXPECT_TRUE(input->bAssigningMode);
        EXPECT_EQ(SkipHandlers(), handlersBefore + 2);
        EXPECT_EQ(screens.gui().GetGUIRoot()->GetSprite()->Color, glm::vec4(0.0f));
        ASSERT_EQ(screens.gui().GetGUIRoot()->GetChildren().size(), 1u);
        EXPECT_EQ(Logo()->GetSprite()->texture, System::ResourceManager::Get<System::Graphics::Texture>("VellumarkLogo"));
        EXPECT_EQ(Logo()->GetSprite()->size, glm::vec2(1280, 720));
        EXPECT_TRUE(screens.gui().bGUIActive);

        EXPECT_FALSE(splash.OnExit().has_value());
        EXPECT_EQ(SkipHandlers(), handlersBefore);
        EXPECT_TRUE(screens.gui().GetGUIRoot()->GetChildren().empty());
        EXPECT_FALSE(screens.gui().bGUIActive || screens.gui().bOverlay || screens.gui().bIgnoreLeftRight);
    }
}

TEST_F(GameStateSplashScreenTest, LogosAndTheMenuComeByFramesNotByTime)
{
    struct Case {
        float step;           // the fixed-step length
        int fmod, logo, best; // the frame (1-based) that shows each logo
        int menu;             // the frame that asks for the main menu
    };
    const Case cases[] = {
        {0.0625f, 32, 48, 64, 81},
        {16666.0f / 1000000.0f, 121, 181, 241, 302}, // the start-up step: a little over 300 frames
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        screens.ForgetRequest();
        Time::incrementDt = c.step;
        GameStateSplashScreen splash;
        splash.OnEnter({});
        const auto logo = Logo();
        std::vector<std::pair<int, const System::Graphics::Texture*>> changes;
        int menuAt = 0;
        for (int frame = 1; frame <= 400 && !menuAt; ++frame) {
            Time::dt = 3.0f; // a slow machine's frame: the schedule does not look at it
            const auto* before = logo->GetSprite()->texture;
            splash.Update(nullptr);
            if (logo->GetSprite()->texture != before) changes.push_back({frame, logo->GetSprite()->texture});
            if (screens.Requested() == GAME_STATE_MAIN_MENU) menuAt = frame;
            if (frame == c.fmod) {
                EXPECT_EQ(logo->GetSprite()->size, glm::vec2(728, 192));
                screens.Shot("splash-2-fmod");
            }
            if (frame == c.best) screens.Shot("splash-4-best-played");
        }
        EXPECT_EQ(menuAt, c.menu);
        const auto texture = [](const char* name) { return System::ResourceManager::Get<System::Graphics::Texture>(name); };
        const decltype(changes) expected = {{c.fmod, texture("FMOD Logo")}, {c.logo, texture("Logo")}, {c.best, texture("Best Played")}};
        EXPECT_EQ(changes, expected);
        EXPECT_EQ(logo->GetSprite()->size, glm::vec2(1280, 720));
        splash.OnExit();
    }
}

TEST_F(GameStateSplashScreenTest, LeftAnotherWayItStopsListening)
{
    const std::size_t handlersBefore = SkipHandlers();
    auto splash = std::make_unique<GameStateSplashScreen>();
    splash->OnEnter({});
    screens.Shot("splash-1-vellumark");
    // The engine's state-manager window asks for another state: the splash is left without Finish
    // and deleted at the following change.
    splash->OnExit();
    splash.reset();
    EXPECT_EQ(SkipHandlers(), handlersBefore);
    // Nothing may reach the deleted screen now.
    MessageQueue::GetInstance()->Send(MESSAGE_KEY_DOWN, std::make_shared<System::MessageType_I32>(9));
    MessageQueue::GetInstance()->Send(MESSAGE_PAD_BUTTON_DOWN, std::make_shared<System::MessageType_GamepadMessage>());
    MessageQueue::GetInstance()->Dispatch();
    EXPECT_EQ(screens.Requested(), GAME_STATE_NONE);

    // A splash deleted while still listening (the program closed on it) ends its subscriptions too.
    {
        GameStateSplashScreen open;
        open.OnEnter({});
    }
    EXPECT_EQ(SkipHandlers(), handlersBefore);
}

// Real devices through the input manager: which presses skip the logos.
class GameStateSplashScreenInputTest : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        std::string error;
        if (!screens.Open(error)) BLASTOVAR_NO_DISPLAY(error);
    }
    void TearDown() override
    {
        screens.Close();
        InputTest::TearDown();
    }
    static void Push(Uint32 type, int code)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = type;
        if (type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP) event.button.button = Uint8(code);
        else event.key.keysym.scancode = SDL_Scancode(code);
        SDL_PushEvent(&event);
    }
    MenuScreens screens;
};

TEST_F(GameStateSplashScreenInputTest, AnyKeyOrPadButtonSkipsButSticksDPadAndMouseDoNot)
{
    const int pad = Attach(Pad::Controller);
    struct Case {
        const char* name;
        std::function<void()> press;
        bool skips;
    };
    const Case cases[] = {
        {"a key the game maps", [] { Push(SDL_KEYDOWN, SDL_SCANCODE_RETURN); }, true},
        {"a key the game does not map", [] { Push(SDL_KEYDOWN, SDL_SCANCODE_F7); }, true},
        {"pad button", [pad] { SetButton(pad, SDL_CONTROLLER_BUTTON_B, true); }, true},
        {"stick", [pad] { SetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 30000); }, false},
        {"d-pad", [pad] { SetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, true); }, false},
        {"mouse button", [] { Push(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screens.ForgetRequest();
        GameStateSplashScreen splash;
        splash.OnEnter({});
        c.press();
        // Polled in one frame, the press reaches the splash in the next frame's dispatch; the
        // splash's own frame follows, as in the engine.
        for (int frame = 0; frame < 3; ++frame) {
            Frame();
            splash.Update(nullptr);
        }
        EXPECT_EQ(screens.Requested() == GAME_STATE_MAIN_MENU, c.skips);
        splash.OnExit();
        // Let go of everything before the next case.
        SetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
        SetButton(pad, SDL_CONTROLLER_BUTTON_B, false);
        SetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, false);
        Push(SDL_KEYUP, SDL_SCANCODE_RETURN);
        Push(SDL_KEYUP, SDL_SCANCODE_F7);
        Push(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
        Frames(2);
    }
}

// The whole road in the engine's own frame: the splash entered on the loading worker, a key straight
// to the main menu without doors, then Quit and Yes end the program.
class GameStateSplashScreenEngineTest : public TestSupport::EngineStateFixture {
protected:
    void TearDown() override
    {
        EngineStateFixture::TearDown();
        Game::menuReturnCallback = nullptr;
    }
    static void Tap(SDL_Scancode key) { TestSupport::TapKey(key); }
    static bool Current(int id) { return TestSupport::IsCurrentState(id); }
};

TEST_F(GameStateSplashScreenEngineTest, AKeyGoesStraightToTheMenuAndQuitEndsTheProgram)
{
    INIT_ENGINE(GAME_STATE_SPLASH_SCREEN);
    Time::SetFPSCap(0.0f);
    ASSERT_EQ(TestSupport::UpdateUntil([] { return Current(GAME_STATE_SPLASH_SCREEN); }, 5), 2); // no doors into the splash
    EXPECT_FALSE(Engine::stateMachine->doorsEnabled);

    TestSupport::PushKey(SDL_KEYDOWN, SDL_SCANCODE_F7);
    EXPECT_EQ(TestSupport::UpdateUntil([] { return Current(GAME_STATE_MAIN_MENU); }, 10), 3);
    EXPECT_EQ(Engine::stateMachine->doorProgress, 0.0f); // and none out of it
    EXPECT_TRUE(Engine::stateMachine->doorsEnabled);
    TestSupport::PushKey(SDL_KEYUP, SDL_SCANCODE_F7);
    Engine::Update();

    for (SDL_Scancode key : {SDL_SCANCODE_RIGHT, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN, SDL_SCANCODE_UP}) Tap(key);
    auto& gui = System::Graphics::GUI::GUIManager::GetInstance();
    ASSERT_NE(gui.GetFocused(), nullptr);
    EXPECT_EQ(gui.GetFocused()->GetText()->source, "Yes");
    // The doors wait for the closing voice line, heard on the frame clock: the program ends once the
    // line has ended, not after the doors gave up waiting for it.
    TestSupport::FrameClock clock;
    ASSERT_NO_FATAL_FAILURE(clock.Start());
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_GT(clock.Until([] { return GameStateManager::CurrentId() == GAME_STATE_QUIT; }, TestSupport::QuitFrameLimit()), 0);
    EXPECT_EQ(Log::GetBufferText("GSM").find("never reported its end"), std::string::npos) << Log::GetBufferText("GSM");
}

} // namespace
