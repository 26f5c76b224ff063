// A pad pulled out in the middle of a match: the match waits behind the reconnect prompt with its
// clock and its brawlers frozen, and whoever plugs a pad in and presses a button takes the free
// slot back with the same brawler, score, damage and ultimate charge, the press doing nothing else;
// then play goes on. Meanwhile the players still here open and close the pause menu as ever, and
// read the prompt beside it. Real (virtual) pads through the input manager, frame by frame as the
// engine runs them.
#include "Game/LevelScene.h"
#include "Game/MenuPages.h"
#include "System/InputManager.h"

#include "support/EngineFrameSupport.h"
#include "support/VirtualPad.h"

#include <SDL.h>

#include <algorithm>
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

    // A match of two players on pads, paused with player 1's Start.
    std::array<int, 2> PausedMatchOfTwo()
    {
        const int pad1 = Plug(), pad2 = Plug();
        StartMatch({pad1, pad2});
        Press(pad1, true, SDL_CONTROLLER_BUTTON_START);
        Press(pad1, false, SDL_CONTROLLER_BUTTON_START);
        return {pad1, pad2};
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
        EXPECT_EQ(prompt->GetText()->DrawnString(), text) << "the prompt shows part of its line";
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
    // A player still holding a pad opens the pause menu under the prompt and closes it: the wait
    // holds on.
    Press(pad1, true, SDL_CONTROLLER_BUTTON_START);
    Press(pad1, false, SDL_CONTROLLER_BUTTON_START);
    EXPECT_TRUE(level->bPaused);
    EXPECT_TRUE(gui().bGUIActive);
    Press(pad1, true, SDL_CONTROLLER_BUTTON_B);
    Press(pad1, false, SDL_CONTROLLER_BUTTON_B);
    EXPECT_FALSE(level->bPaused);
    ExpectWaiting("Player 2- reconnect and press any button.", 3);

    const int again = Plug();
    Press(again, true);
    EXPECT_EQ(input().FindSlot(again), 1);
    EXPECT_EQ(input().currentInput[1].deviceType, System::Gamepad);
    Press(again, false);
    ExpectPlaying(3);
    ExpectSame(before);
}

// The keyboard player keeps its slot and never takes the missing player's. It used to be kept out of
// the pause menu as well while a pad was awaited, which left a pad that never comes back (a flat
// battery) no way out of the match: now Escape opens the menu under the prompt and closes it again,
// the wait holding throughout; the pad that comes back pressing Start opens nothing.
TEST_F(PadLossTest, TheKeyboardPlayerKeepsItsSlotWhileAPadIsAwaited)
{
    const int pad = Plug();
    StartMatch({InputManager::kKeyboardDevice, pad});
    const auto before = Look(2);

    Unplug(pad);
    ExpectWaiting("Player 2- reconnect and press any button.", 2);
    TestSupport::PushKey(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
    MatchFrames(3);
    EXPECT_EQ(input().FindSlot(InputManager::kKeyboardDevice), 0);
    EXPECT_EQ(input().controllerIds[1], InputManager::kNoDevice) << "a key took the missing player's slot";
    for (bool open : {true, false}) {
        TestSupport::PushKey(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
        MatchFrames(2);
        TestSupport::PushKey(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
        MatchFrames(2);
        EXPECT_EQ(level->bPaused != 0, open);
        EXPECT_TRUE(input().bReconnectPending);
        EXPECT_NE(gui().GetReconnectPrompt(), nullptr);
    }
    ExpectWaiting("Player 2- reconnect and press any button.", 2);

    const int again = Plug();
    Press(again, true, SDL_CONTROLLER_BUTTON_START);
    Press(again, false, SDL_CONTROLLER_BUTTON_START);
    EXPECT_FALSE(level->bPaused) << "the press that took the slot back opened the pause menu";
    EXPECT_EQ(input().FindSlot(again), 1);
    EXPECT_EQ(input().FindSlot(InputManager::kKeyboardDevice), 0);
    ExpectPlaying(2);
    ExpectSame(before);
}

// A keyboard player walking pauses and resumes while holding the walk key throughout: the walk
// stands under the menu and goes on when it closes, the key never pressed anew. The press that
// closed the menu does nothing else: Escape opens no menu again, and Space (the keyboard's select
// and jump) pressed on "Resume Game" jumps nobody. (The player's platform is short: a walk right,
// then one left.)
TEST_F(PadLossTest, AWalkHeldThroughThePauseGoesOnWhenItCloses)
{
    const int pad = Plug();
    StartMatch({InputManager::kKeyboardDevice, pad});
    ObjectComponent::Brawler& walker = BrawlerOf(Player(1));
    const auto tap = [this](SDL_Scancode key) {
        TestSupport::PushKey(SDL_KEYDOWN, key);
        MatchFrames(2);
        TestSupport::PushKey(SDL_KEYUP, key);
        MatchFrames(3); // a button answers its release
    };
    struct Case {
        const char* name;
        SDL_Scancode walk;
        float way; // right 1, left -1
        SDL_Scancode close;
    };
    const Case cases[] = {
        {"walking right, closed with Escape", SDL_SCANCODE_D, 1.0f, SDL_SCANCODE_ESCAPE},
        {"walking left, closed with Space on \"Resume Game\"", SDL_SCANCODE_A, -1.0f, SDL_SCANCODE_SPACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::PushKey(SDL_KEYDOWN, c.walk);
        MatchFrames(4);
        tap(SDL_SCANCODE_ESCAPE);
        ASSERT_TRUE(level->bPaused);
        const glm::vec2 stood = walker.Position();
        MatchFrames(5);
        EXPECT_EQ(walker.Position(), stood) << "walks under the menu";
        ASSERT_EQ(gui().GetFocused()->GetText()->source, "Resume Game");
        tap(c.close);
        ASSERT_FALSE(level->bPaused);
        const glm::vec2 resumed = walker.Position();
        float highest = resumed.y;
        for (int i = 0; i < 8; ++i) {
            MatchFrame();
            highest = std::max(highest, walker.Position().y);
        }
        EXPECT_FALSE(level->bPaused) << "the closing press opened the menu again";
        EXPECT_GT((walker.Position().x - resumed.x) * c.way, 5.0f) << "the walk held through the pause stands";
        EXPECT_LT(highest, resumed.y + 1.0f) << "the closing press jumped";
        TestSupport::PushKey(SDL_KEYUP, c.walk);
        MatchFrames(10);
    }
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
    const auto [pad1, pad2] = PausedMatchOfTwo();
    ASSERT_TRUE(level->bPaused);

    Unplug(pad2);
    MatchFrames(10);
    // Back pressing A, on "Resume Game": the press takes the slot back and presses nothing.
    ASSERT_EQ(gui().GetFocused()->GetText()->source, "Resume Game");
    const int again = Plug();
    Press(again, true);
    Press(again, false);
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

// A pad pulled out while the pause menu is open: the page stands alone on the screen, so the prompt
// stands in its top right-hand corner, its line wrapped there at the size of the pages' own small
// print, over the frozen arena or a page's whole picture; the menu's middle column and a page's
// "Back" are left as they were. The page's keys still answer: B closes the menu, the wait holds on.
TEST_F(PadLossTest, ThePromptStandsBesideThePauseMenuAndItsPages)
{
    const auto [pad1, pad2] = PausedMatchOfTwo();
    ASSERT_TRUE(level->bPaused);
    level->bCameraFollow = false; // the camera stands: what differs between two pictures is the GUI's
    TestSupport::SceneTarget target(1280, 720);
    const auto shot = [&](const std::string& name) { return DrawnFrame(target, name, [this] { MatchFrame(); }); };
    const auto menu = shot("pause-menu");
    Game::ShowHowToPlayPage(nullptr);
    const auto page = shot("how-to-play");
    level->ShowPauseMenu(nullptr);
    Unplug(pad2);
    ASSERT_NE(gui().GetReconnectPrompt(), nullptr);
    const auto menuAndPrompt = shot("pause-menu-and-prompt");
    Game::ShowHowToPlayPage(nullptr);
    const auto pageAndPrompt = shot("how-to-play-and-prompt");

    // Pixels that differ between two pictures within a box of the screen (pixels, from the top).
    const auto changes = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int left, int top, int right, int bottom) {
        int n = 0;
        for (int y = 720 - bottom; y < 720 - top; ++y) // the pictures' rows run from the bottom
            for (int x = left; x < right; ++x) {
                const std::size_t at = std::size_t((y * 1280 + x) * 4);
                n += a[at] != b[at] || a[at + 1] != b[at + 1] || a[at + 2] != b[at + 2];
            }
        return n;
    };
    // The caption's orange, in the top right-hand corner.
    const auto caption = [](const std::vector<std::uint8_t>& pixels) {
        int n = 0;
        for (int y = 720 - 140; y < 720 - 10; ++y)
            for (int x = 945; x < 1275; ++x) {
                const std::uint8_t* p = &pixels[std::size_t((y * 1280 + x) * 4)];
                n += p[0] > 200 && p[1] > 120 && p[1] < 200 && p[2] < 110;
            }
        return n;
    };
    EXPECT_EQ(changes(menu, menuAndPrompt, 380, 0, 900, 720), 0) << "the prompt crosses the menu";
    EXPECT_GT(changes(menu, menuAndPrompt, 945, 10, 1275, 140), 20000) << "no prompt beside the menu";
    EXPECT_GT(caption(menuAndPrompt), 1500) << "the prompt's line is not read beside the menu";
    EXPECT_EQ(changes(page, pageAndPrompt, 1080, 600, 1225, 690), 0) << "the prompt crosses the page's Back";
    EXPECT_GT(changes(page, pageAndPrompt, 945, 10, 1275, 140), 20000) << "no prompt over the page";
    EXPECT_EQ(changes(page, pageAndPrompt, 100, 160, 940, 560), 0) << "the prompt crosses the page's table";
    EXPECT_GT(caption(pageAndPrompt), 1500) << "the prompt's line is not read over the page";

    Press(pad1, true, SDL_CONTROLLER_BUTTON_B);
    Press(pad1, false, SDL_CONTROLLER_BUTTON_B);
    EXPECT_FALSE(level->bPaused) << "B closes the menu under the wait";
    ExpectWaiting("Player 2- reconnect and press any button.", 2);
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
