// A pad pulled out in the middle of a match: the match waits behind the reconnect prompt with its
// clock and its brawlers frozen, and whoever plugs a pad in and presses a button takes the free
// slot back with the same brawler, score, damage and ultimate charge; then play goes on. Real
// (virtual) pads through the input manager, frame by frame as the engine runs them.
#include "Game/LevelScene.h"
#include "System/InputManager.h"

#include "support/EngineFrameSupport.h"
#include "support/VirtualPad.h"

#include <SDL.h>

#include <array>
#include <string>
#include <vector>

namespace {

using System::InputManager;

class PadLossTest : public LevelScene {
protected:
    void SetUp() override
    {
        LevelScene::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        joystickReady = true;
        // As the engine asks it: players are the brawlers of the object manager's list.
        input().playerCount = [] { return static_cast<int>(GameObjectManager::playerList.size()); };
    }
    void TearDown() override
    {
        if (joystickReady) {
            while (SDL_NumJoysticks() > 0 && SDL_JoystickIsVirtual(0)) SDL_JoystickDetachVirtual(0);
            input().ResetForTests();
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
        }
        LevelScene::TearDown();
    }

    static InputManager& input() { return *InputManager::GetInstance(); }

    // One frame in the engine's order: input, the dispatch, the event loop, the objects, the
    // level, and the prompt kept in step with the input manager.
    void MatchFrame()
    {
        input().Update();
        LevelFrame();
        SDL_Event event;
        while (SDL_PollEvent(&event)) input().HandleEvent(event);
        gui().ShowReconnectPrompt(input().reconnectPopup.get());
    }
    void MatchFrames(int n)
    {
        for (int i = 0; i < n; ++i) MatchFrame();
    }

    int Plug()
    {
        const SDL_VirtualJoystickDesc desc = TestSupport::ControllerPad("Virtual Pad");
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        const int id = SDL_JoystickGetDeviceInstanceID(index);
        MatchFrames(2);
        return id;
    }
    // The pad goes; the event loop at the end of the next frame notices.
    void Unplug(int id)
    {
        for (int index = 0; index < SDL_NumJoysticks(); ++index)
            if (SDL_JoystickGetDeviceInstanceID(index) == id) SDL_JoystickDetachVirtual(index);
        MatchFrame();
    }
    void Press(int id, bool down, SDL_GameControllerButton button = SDL_CONTROLLER_BUTTON_A)
    {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(id), button, down ? 1 : 0), 0);
        MatchFrames(2);
    }

    // A match of `devices.size()` brawlers (device -1 is the keyboard), running and fought for a
    // while: every brawler with its own damage, charge and score.
    void StartMatch(const std::vector<int>& devices)
    {
        Match("Korvex.tmx", static_cast<int>(devices.size()));
        for (std::size_t slot = 0; slot < devices.size(); ++slot) input().AssignController(devices[slot], static_cast<int>(slot));
        MatchFrames(150); // every brawler respawned
        level->StartBattle(); // and the countdown over
        MatchFrames(30);
        ASSERT_TRUE(ObjectComponent::Brawler::TakesControls());
        for (std::size_t v = 1; v <= devices.size(); ++v) {
            BrawlerOf(Player(static_cast<int>(v))).damage = 17.0f * static_cast<float>(v);
            BrawlerOf(Player(static_cast<int>(v))).ultimateCharge = 3.0f * static_cast<float>(v);
            record.score[v] = 5 * static_cast<int>(v);
        }
    }

    struct Seen {
        std::shared_ptr<Game::GameObject> object;
        float damage, charge;
        int score;
    };
    std::vector<Seen> Look(int players) const
    {
        std::vector<Seen> seen;
        for (int v = 1; v <= players; ++v) seen.push_back({Player(v), BrawlerOf(Player(v)).damage, BrawlerOf(Player(v)).ultimateCharge, record.score[v]});
        return seen;
    }
    void ExpectSame(const std::vector<Seen>& before) const
    {
        const std::vector<Seen> now = Look(static_cast<int>(before.size()));
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(now[i].object, before[i].object) << "player " << i + 1;
            EXPECT_EQ(now[i].damage, before[i].damage) << "player " << i + 1;
            EXPECT_EQ(now[i].charge, before[i].charge) << "player " << i + 1;
            EXPECT_EQ(now[i].score, before[i].score) << "player " << i + 1;
        }
    }
    // Three seconds of waiting: the clock stands, every brawler is frozen, the prompt says `text`.
    void ExpectWaiting(const std::string& text, int players)
    {
        const float clock = record.timeLeft;
        const auto before = Look(players);
        MatchFrames(180);
        EXPECT_TRUE(input().bReconnectPending);
        EXPECT_EQ(record.timeLeft, clock);
        EXPECT_FALSE(ObjectComponent::Brawler::TakesControls());
        for (int v = 1; v <= players; ++v) EXPECT_TRUE(BrawlerOf(Player(v)).IsPaused()) << "player " << v;
        ExpectSame(before);
        const auto prompt = gui().GetReconnectPrompt();
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->GetParent(), gui().GetHUDRoot().get());
        EXPECT_EQ(prompt->GetText()->source, text);
    }
    // Play goes on: no prompt, every brawler in play, the clock running again.
    void ExpectPlaying(int players)
    {
        const float clock = record.timeLeft;
        MatchFrames(30);
        EXPECT_FALSE(input().bReconnectPending);
        EXPECT_EQ(gui().GetReconnectPrompt(), nullptr);
        EXPECT_TRUE(ObjectComponent::Brawler::TakesControls());
        for (int v = 1; v <= players; ++v) EXPECT_FALSE(BrawlerOf(Player(v)).IsPaused()) << "player " << v;
        EXPECT_LT(record.timeLeft, clock);
    }

    bool joystickReady = false;
};

TEST_F(PadLossTest, PadTwoOutForThreeSecondsComesBackToItsOwnBrawler)
{
    const int pad1 = Plug(), pad2 = Plug(), pad3 = Plug();
    StartMatch({pad1, pad2, pad3});
    const auto before = Look(3);

    Unplug(pad2);
    ExpectWaiting("Player 2- reconnect and press any button.", 3);
    // The players still holding their pads cannot open the pause menu over the prompt.
    Press(pad1, true, SDL_CONTROLLER_BUTTON_START);
    EXPECT_FALSE(level->bPaused);
    EXPECT_FALSE(gui().bGUIActive);

    const int again = Plug();
    Press(again, true);
    EXPECT_EQ(input().FindSlot(again), 1);
    EXPECT_EQ(input().currentInput[1].deviceType, System::Gamepad);
    Press(again, false);
    ExpectPlaying(3);
    ExpectSame(before);
}

TEST_F(PadLossTest, TheKeyboardPlayerKeepsItsSlotWhileAPadIsAwaited)
{
    const int pad = Plug();
    StartMatch({InputManager::kKeyboardDevice, pad});
    const auto before = Look(2);

    Unplug(pad);
    ExpectWaiting("Player 2- reconnect and press any button.", 2);
    // Keys do not take the free slot, nor pause the match under the prompt.
    for (SDL_Scancode key : {SDL_SCANCODE_SPACE, SDL_SCANCODE_ESCAPE}) {
        TestSupport::PushKey(SDL_KEYDOWN, key);
        MatchFrames(3);
    }
    EXPECT_EQ(input().FindSlot(InputManager::kKeyboardDevice), 0);
    EXPECT_EQ(input().controllerIds[1], InputManager::kNoDevice);
    EXPECT_FALSE(level->bPaused);

    const int again = Plug();
    Press(again, true);
    Press(again, false);
    EXPECT_EQ(input().FindSlot(again), 1);
    EXPECT_EQ(input().FindSlot(InputManager::kKeyboardDevice), 0);
    ExpectPlaying(2);
    ExpectSame(before);
}

TEST_F(PadLossTest, TwoPadsLostAtOnceWaitForBoth)
{
    const int pad1 = Plug(), pad2 = Plug();
    StartMatch({InputManager::kKeyboardDevice, pad1, pad2});
    const auto before = Look(3);

    Unplug(pad1);
    Unplug(pad2);
    ExpectWaiting("Player 2- reconnect and press any button.", 3);

    const int first = Plug();
    Press(first, true);
    Press(first, false);
    EXPECT_EQ(input().FindSlot(first), 1);
    ExpectWaiting("Player 3 disconnected. Reconnect and press any button.", 3);

    const int second = Plug();
    Press(second, true);
    Press(second, false);
    EXPECT_EQ(input().FindSlot(second), 2);
    ExpectPlaying(3);
    ExpectSame(before);
}

TEST_F(PadLossTest, APadLostUnderThePauseMenuLeavesTheMatchPausedWhenItIsBack)
{
    const int pad1 = Plug(), pad2 = Plug();
    StartMatch({pad1, pad2});
    Press(pad1, true, SDL_CONTROLLER_BUTTON_START);
    Press(pad1, false, SDL_CONTROLLER_BUTTON_START);
    ASSERT_TRUE(level->bPaused);

    Unplug(pad2);
    MatchFrames(10);
    const int again = Plug();
    Press(again, true, SDL_CONTROLLER_BUTTON_Y);
    Press(again, false, SDL_CONTROLLER_BUTTON_Y);
    EXPECT_EQ(input().FindSlot(again), 1);
    EXPECT_FALSE(input().bReconnectPending);
    // Back under the pause menu, not in the fight.
    const float clock = record.timeLeft;
    MatchFrames(30);
    EXPECT_TRUE(level->bPaused);
    EXPECT_TRUE(gui().bGUIActive);
    EXPECT_EQ(record.timeLeft, clock);
    EXPECT_FALSE(ObjectComponent::Brawler::TakesControls());
    for (int v = 1; v <= 2; ++v) EXPECT_TRUE(BrawlerOf(Player(v)).IsPaused()) << "player " << v;

    // Closing the menu is what lets the fight go on.
    Press(pad1, true, SDL_CONTROLLER_BUTTON_B);
    Press(pad1, false, SDL_CONTROLLER_BUTTON_B);
    ExpectPlaying(2);
}

// The pause menu is open when player 3's pad is pulled out; "Resume Game" closes the menu but not the
// wait: the prompt comes up, the clock stands, and the keyboard player who walks meanwhile stays
// where it stood until the pad is back and pressed. Then it walks.
TEST_F(PadLossTest, ResumeGameUnderALostPadLeavesTheFightHeldUntilThePadIsBack)
{
    const int pad1 = Plug(), pad2 = Plug();
    StartMatch({InputManager::kKeyboardDevice, pad1, pad2});
    TestSupport::PushKey(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    MatchFrames(2);
    TestSupport::PushKey(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
    MatchFrames(2);
    ASSERT_TRUE(level->bPaused);
    Unplug(pad2);
    MatchFrames(5);
    ASSERT_EQ(gui().GetFocused()->GetText()->source, "Resume Game");
    TestSupport::PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    MatchFrames(3);
    TestSupport::PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN);
    MatchFrames(3);
    ASSERT_FALSE(level->bPaused) << "the menu is closed";

    const glm::vec2 stood = BrawlerOf(Player(1)).Position();
    TestSupport::PushKey(SDL_KEYDOWN, SDL_SCANCODE_D); // walks right
    ExpectWaiting("Player 3- reconnect and press any button.", 3);
    EXPECT_EQ(BrawlerOf(Player(1)).Position(), stood);

    const int again = Plug();
    Press(again, true);
    Press(again, false);
    EXPECT_EQ(input().FindSlot(again), 2);
    ExpectPlaying(3);
    EXPECT_GT(BrawlerOf(Player(1)).Position().x, stood.x + 5.0f) << "walks once the pad is back";
    TestSupport::PushKey(SDL_KEYUP, SDL_SCANCODE_D);
    MatchFrames(2);
}

} // namespace
