// The pause: Start or Escape opens the menu over the frozen match, B, Start or Escape closes it from
// any page, and the two ways out each ask first.
#include "Game/LevelScene.h"

#include "Game/MenuPages.h"

using namespace System::Graphics::GUI;

// Drives the pause menu with simulated pads and Escape, and checks how the level, the GUI, the
// sound and the brawlers answer. A test starts a match, sets input with Press and lets the level
// read it through LevelFrame or a direct CheckPause. It then reads the open page back as the texts
// of the GUI root's children, and buttons are found by those texts. The brawlers learn of a pause
// or resume through a message, so checks on them come after one more Frame.
class LevelPauseTest : public LevelScene {
protected:
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& child : gui().GetGUIRoot()->GetChildren()) texts.push_back(child->GetText()->source);
        return texts;
    }
    std::shared_ptr<GUINode> Node(const std::string& text) const
    {
        for (const auto& child : gui().GetGUIRoot()->GetChildren())
            if (child->GetText()->source == text) return child;
        return nullptr;
    }
    static void Click(const std::shared_ptr<GUINode>& node)
    {
        // A missing button ends only Click itself: the failure is recorded and the calling test
        // runs on.
        ASSERT_NE(node, nullptr);
        // The copy keeps the button alive until OnRelease returns, even if the click replaces the
        // page that owned it.
        std::shared_ptr<GUINode> held = node;
        held->OnPress();
        held->OnRelease();
    }
    int Count(int sound) const { return static_cast<int>(std::count(menuSounds.begin(), menuSounds.end(), sound)); }

    // Both must agree: the level's own flag and a GUI that is taking input.
    bool Paused() const { return level->bPaused && gui().bGUIActive; }

    static const std::vector<std::string>& PauseMenu()
    {
        static const std::vector<std::string> texts = {"Paused", "Resume Game", "How To Play", "Options", "Credits", "Quit to Main Menu", "Quit Game"};
        return texts;
    }
};

TEST_F(LevelPauseTest, StartOnTwoPadsOpensTheMenuOnce)
{
    Match("Korvex.tmx", 2);
    Frames(2);
    Press(0, PadStart);
    Press(1, PadStart);
    LevelFrame();
    ASSERT_TRUE(Paused());
    // A second sound would mean that the other pad's Start had closed or reopened the menu in the
    // same frame.
    EXPECT_EQ(Count(System::Audio::Menu_Back), 1);
    EXPECT_TRUE(audio->IsDucked());
    EXPECT_EQ(Texts(), PauseMenu());
    EXPECT_EQ(gui().GetFocused(), Node("Resume Game"));
    EXPECT_EQ(std::static_pointer_cast<GUIButton>(Node("Resume Game"))->ShownTexture(), "resumeButtonFocused");
    EXPECT_TRUE(gui().bIgnoreLeftRight);
    for (const auto& child : gui().GetGUIRoot()->GetChildren()) {
        EXPECT_EQ(child->relativeSize, glm::vec2(0.4f, 0.2f));
        EXPECT_EQ(child->anchor.x, 0.0f);
    }
    Frame(); // the pause message reaches the brawlers
    EXPECT_FALSE(ObjectComponent::Brawler::TakesControls());
    EXPECT_TRUE(BrawlerOf(Player(1)).IsPaused());

    // Held on, nothing more happens; the clock stands.
    const float left = record.timeLeft;
    // With Start down in the previous frame too, the buttons count as held and not as newly
    // pressed.
    for (int slot : {0, 1}) System::InputManager::GetInstance()->lastInput[static_cast<std::size_t>(slot)].buttons[System::FrameStart] = 1;
    LevelFrame();
    EXPECT_TRUE(Paused());
    EXPECT_EQ(Count(System::Audio::Menu_Back), 1);
    EXPECT_EQ(record.timeLeft, left);
}

TEST_F(LevelPauseTest, BStartOrEscapeResumeFromAnyPage)
{
    Match("Korvex.tmx", 2);
    struct Case {
        const char* name;
        Control open, close;
        int slot;
        const char* page; // the pause menu's button pressed before closing; "" for none
    };
    // The match has two players, but slots 2 and 3 open and close the menu as well.
    const Case cases[] = {
        {"B on the pause menu", PadStart, PadB, 0, ""},
        {"Escape on Options", Escape, Escape, 3, "Options"},
        {"B on Options", PadStart, PadB, 2, "Options"},
        {"Start on a confirmation", PadStart, PadStart, 1, "Quit Game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        menuSounds.clear();
        Press(c.slot, c.open);
        LevelFrame();
        ASSERT_TRUE(Paused());
        // Two cases close with the button that opened the menu, so it has to come up first to
        // count as a new press.
        ReleaseAll();
        if (*c.page) Click(Node(c.page));
        Press(c.slot, c.close);
        LevelFrame();
        ReleaseAll();
        EXPECT_FALSE(level->bPaused);
        EXPECT_FALSE(gui().bGUIActive || gui().bOverlay);
        EXPECT_FALSE(audio->IsDucked());
        // One for opening and one for closing; the click on a page's button in between adds none.
        EXPECT_EQ(Count(System::Audio::Menu_Back), 2);
        Frame(); // the resume message
        EXPECT_TRUE(ObjectComponent::Brawler::TakesControls());
        EXPECT_FALSE(BrawlerOf(Player(2)).IsPaused());
        // Closing from the quit confirmation counts as a resume, not as a yes.
        EXPECT_EQ(Requested(), GAME_STATE_NONE);
    }
}

// Only a level started pausable (the match) takes Start or Escape; a pad awaited does not keep the
// menu shut (a pad that never comes back must leave the players still here a way out), and the
// menu closes back to the wait.
TEST_F(LevelPauseTest, StartOpensTheMenuWhereTheLevelIsPausableAPadAwaitedOrNot)
{
    struct Case {
        const char* name;
        bool pausable, reconnect, opens;
    };
    for (const Case& c : {Case{"registration room level", false, false, false}, Case{"pad awaited", true, true, true}}) {
        SCOPED_TRACE(c.name);
        delete level;
        level = nullptr;
        menuSounds.clear();
        Match("Korvex.tmx", 1);
        level->bPausable = c.pausable;
        System::InputManager::GetInstance()->bReconnectPending = c.reconnect;
        Press(0, PadStart);
        // Called directly, so that only the pause check runs and not a whole level frame.
        level->CheckPause();
        EXPECT_EQ(level->bPaused != 0, c.opens);
        EXPECT_EQ(gui().bGUIActive, c.opens);
        EXPECT_EQ(Count(System::Audio::Menu_Back), c.opens ? 1 : 0);
        ReleaseAll();
        Press(0, Escape);
        level->CheckPause();
        EXPECT_FALSE(level->bPaused) << "Escape closes what Start opened";
        // Closing the menu must not release the hold that the awaited pad has on the fight.
        EXPECT_TRUE(Game::FightHeldBy(Game::FightHold::LostPad) == c.reconnect);
        // The input manager is a singleton, so the flag would outlast this case.
        System::InputManager::GetInstance()->bReconnectPending = false;
        ReleaseAll();
    }
}

TEST_F(LevelPauseTest, WaysOutAskFirst)
{
    Match("Korvex.tmx", 1);
    struct Case {
        const char* button;
        int state;
    };
    for (const Case& c : {Case{"Quit to Main Menu", GAME_STATE_MAIN_MENU}, Case{"Quit Game", GAME_STATE_QUIT}}) {
        SCOPED_TRACE(c.button);
        // Drops the request left by the case before, so the state read below comes from this
        // case's "Yes".
        machine->requestedState = GAME_STATE_NONE;
        Press(0, PadStart);
        LevelFrame();
        ReleaseAll();
        Click(Node(c.button));
        EXPECT_EQ(Texts(), (std::vector<std::string>{"Are you sure?", "Yes", "No"}));
        // Confirming at once therefore leads back to the pause menu, not out of the match.
        EXPECT_EQ(gui().GetFocused(), Node("No"));
        EXPECT_EQ(Node("Yes")->anchor, glm::vec2(0.0f, 0.0f));
        EXPECT_EQ(Node("No")->anchor, glm::vec2(0.0f, -0.5f));
        Click(Node("No"));
        EXPECT_EQ(Texts(), PauseMenu());
        Click(Node(c.button));
        Click(Node("Yes"));
        EXPECT_EQ(Requested(), c.state);
        EXPECT_FALSE(gui().bGUIActive || gui().bOverlay);
        EXPECT_TRUE(level->bPaused) << "paused until the change tears the match down";
        // No state change runs here to end the pause, and the next case's Start would close the
        // menu instead of opening it.
        level->Resume();
    }
}

// The pages' "Back" leads to whichever menu opened them: here the level's pause menu, as long as
// the level lives.
TEST_F(LevelPauseTest, MenuReturnLeadsBackToThePauseMenuWhileTheLevelLives)
{
    Match("Korvex.tmx", 1);
    ASSERT_TRUE(static_cast<bool>(Game::menuReturnCallback));
    // Emptied first, so the texts found next can only come from the callback.
    gui().ClearGUI();
    Game::menuReturnCallback(nullptr);
    EXPECT_EQ(Texts(), PauseMenu());
    delete level;
    level = nullptr;
    // A callback left set would lead the pages' "Back" into a deleted level.
    EXPECT_FALSE(static_cast<bool>(Game::menuReturnCallback));
    EXPECT_TRUE(gui().GetGUIRoot()->GetChildren().empty());
}
