// The title screen entered as the engine enters it, then walked with menu messages.
#include "Game/GameStateMainMenu.h"
#include "Game/MenuPages.h"
#include "Game/MenuScreenSupport.h"

#include <glm/gtc/constants.hpp>

namespace {

using namespace MenuTest;
using System::Audio::Music_MainMenu;
using System::Audio::Music_SplashScreen;

class GameStateMainMenuTest : public MenuScreenTest {
protected:
    void TearDown() override
    {
        Game::menuReturnCallback = nullptr;
        MenuScreenTest::TearDown();
    }

    // The main screen as the player sees it: the background, the menu widget (focused) and the title.
    void ExpectMainScreen()
    {
        const auto root = screens.gui().GetGUIRoot();
        EXPECT_EQ(MenuScreens::RootTexture(), "MainMenuBackground");
        EXPECT_EQ(root->GetSprite()->layer, 0);
        EXPECT_EQ(root->GetSprite()->blendMode, System::Graphics::BM_Normal);
        EXPECT_EQ(root->GetSprite()->Color, glm::vec4(1.0f));
        ASSERT_EQ(root->GetChildren().size(), 2u);
        const auto menu = std::dynamic_pointer_cast<GUIMainMenu>(root->GetChildren()[0]);
        const auto title = std::dynamic_pointer_cast<GUIPicture>(root->GetChildren()[1]);
        ASSERT_TRUE(menu && title);
        EXPECT_EQ(screens.gui().GetFocused(), menu);
        EXPECT_TRUE(menu->bPlaySelected);
        EXPECT_EQ(title->GetSprite()->texture, System::ResourceManager::Get<System::Graphics::Texture>("MainMenuTitle"));
        EXPECT_FLOAT_EQ(title->GetSprite()->Angle, glm::pi<float>() / 20.0f);
        EXPECT_EQ(title->anchor, glm::vec2(-0.57f, 0.49f));
        EXPECT_EQ(title->relativeSize, glm::vec2(0.45f, 0.7f));
        EXPECT_NEAR(title->position.x, -364.8f, 1e-3);
        EXPECT_NEAR(title->size.y, 504.0f, 1e-3);
        EXPECT_TRUE(screens.gui().bGUIActive);
        EXPECT_FALSE(screens.gui().bIgnoreLeftRight);
    }

    std::shared_ptr<GUIMainMenu> Menu() const { return MenuScreens::OnScreen<GUIMainMenu>().at(0); }

    Game::GameStateMainMenu state;
};

TEST_F(GameStateMainMenuTest, EnterPlaysItsMusicAndShowsTheMainScreen)
{
    for (const bool muted : {false, true}) {
        SCOPED_TRACE(muted ? "muted" : "with music");
        screens.audio().SetMusicMuted(muted);
        screens.audio().PlayEvent(screens.audio().GetSoundPath(Music_SplashScreen), 1.0f);
        screens.gui().bIgnoreLeftRight = true; // as the match leaves it
        auto* input = System::InputManager::GetInstance();
        input->bAssigningMode = false;

        state.OnEnter({});
        EXPECT_FALSE(MenuScreens::Playing(Music_SplashScreen)); // the last screen's music stops in any case
        EXPECT_EQ(MenuScreens::Playing(Music_MainMenu), !muted);
        EXPECT_TRUE(input->bAssigningMode);
        EXPECT_TRUE(Game::menuReturnCallback != nullptr);
        ExpectMainScreen();
        EXPECT_FALSE(state.OnExit().has_value());
    }
    screens.audio().SetMusicMuted(false);
    state.OnEnter({});
    const auto pixels = screens.Shot("mainmenu");
    const auto menu = Menu();
    // The play button is lit, the column buttons are dimmed.
    EXPECT_GT(MenuScreens::Brightness(pixels, *menu->playButton), MenuScreens::Brightness(pixels, *menu->quitButton));

    // Left and right reach the widget: right moves to the column.
    MenuScreens::Send({MESSAGE_MENU_RIGHT});
    EXPECT_FALSE(menu->bPlaySelected);
    screens.Shot("mainmenu-options");
}

TEST_F(GameStateMainMenuTest, QuitAsksFirst)
{
    state.OnEnter({});
    MenuScreens::Send({MESSAGE_MENU_RIGHT, MESSAGE_MENU_DOWN, MESSAGE_MENU_DOWN});
    MenuScreens::Select();

    const auto root = screens.gui().GetGUIRoot();
    EXPECT_EQ(root->GetSprite()->Color, glm::vec4(1.0f, 0.0f, 0.0f, 0.2f));
    const auto labels = MenuScreens::OnScreen<GUILabel>();
    const auto buttons = MenuScreens::OnScreen<GUIButton>();
    ASSERT_EQ(labels.size(), 1u);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(MenuScreens::TextOf(labels[0]), "Are you sure?");
    EXPECT_EQ(MenuScreens::TextOf(buttons[0]), "Yes");
    EXPECT_EQ(MenuScreens::TextOf(buttons[1]), "No");
    EXPECT_EQ(root->GetChildren()[0], labels[0]);
    EXPECT_EQ(buttons[0]->position, glm::vec2(0.0f, 0.0f));
    EXPECT_EQ(buttons[1]->position, glm::vec2(0.0f, -180.0f));
    EXPECT_EQ(labels[0]->position, glm::vec2(0.0f, 180.0f));
    EXPECT_EQ(screens.gui().GetFocused(), buttons[1]);
    screens.Shot("quit-page");

    // Select at once: "No", back to the whole main screen.
    MenuScreens::Select();
    ExpectMainScreen();
    EXPECT_EQ(screens.Requested(), GAME_STATE_NONE);

    MenuScreens::Send({MESSAGE_MENU_RIGHT, MESSAGE_MENU_DOWN, MESSAGE_MENU_DOWN});
    MenuScreens::Select();
    MenuScreens::Send({MESSAGE_MENU_UP});
    MenuScreens::Select();
    EXPECT_EQ(screens.Requested(), GAME_STATE_QUIT);
}

TEST_F(GameStateMainMenuTest, PagesComeBackToTheWholeMainScreen)
{
    struct Case {
        const char* page;
        std::vector<int> toButton;
        const char* picture;
    };
    const Case cases[] = {
        {"Options", {MESSAGE_MENU_RIGHT}, "MainMenuBackground"},
        {"Credits", {MESSAGE_MENU_RIGHT, MESSAGE_MENU_DOWN}, "CreditsScreen"},
    };
    state.OnEnter({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        MenuScreens::Send(c.toButton);
        MenuScreens::Select();
        ASSERT_TRUE(MenuScreens::OnScreen<GUIMainMenu>().empty()); // the page replaced the screen
        EXPECT_EQ(MenuScreens::RootTexture(), c.picture);
        screens.gui().bIgnoreLeftRight = true; // whatever the page left, the main screen clears it
        MenuScreens::Select(); // "Back" has the focus on both pages
        ExpectMainScreen();
    }
}

// The shared menu-return callback leads to a main menu only while that screen is up: left or deleted,
// it leaves the callback empty, and it never takes away the one a newer screen has set.
TEST_F(GameStateMainMenuTest, MenuReturnGoesWithTheScreen)
{
    auto* left = new Game::GameStateMainMenu();
    left->OnEnter({});
    ASSERT_TRUE(static_cast<bool>(Game::menuReturnCallback));
    left->OnExit();
    EXPECT_FALSE(static_cast<bool>(Game::menuReturnCallback));
    state.OnEnter({}); // a newer main menu, entered before the old one is deleted
    delete left;
    ASSERT_TRUE(static_cast<bool>(Game::menuReturnCallback)) << "the newer screen keeps its callback";
    Game::menuReturnCallback(nullptr);
    ExpectMainScreen();

    auto* deleted = new Game::GameStateMainMenu();
    deleted->OnEnter({});
    delete deleted; // deleted without being left, as at shutdown
    EXPECT_FALSE(static_cast<bool>(Game::menuReturnCallback));
}

TEST_F(GameStateMainMenuTest, PlayAsksForTheLevelSelectAndLeavingClearsTheScreen)
{
    state.OnEnter({});
    MenuScreens::Select();
    EXPECT_EQ(screens.Requested(), GAME_STATE_LEVEL_SELECT);

    screens.gui().AddToHUD(std::make_shared<GUILabel>());
    const auto data = state.OnExit();
    EXPECT_FALSE(data.has_value());
    const auto root = screens.gui().GetGUIRoot();
    EXPECT_TRUE(root->GetChildren().empty());
    EXPECT_TRUE(screens.gui().GetHUDRoot()->GetChildren().empty());
    EXPECT_EQ(screens.gui().GetFocused(), nullptr);
    EXPECT_EQ(root->GetSprite()->texture, System::ResourceManager::Get<System::Graphics::Texture>("notexture"));
    EXPECT_EQ(root->GetSprite()->Color, glm::vec4(0.0f));
    EXPECT_FALSE(screens.gui().bGUIActive || screens.gui().bOverlay || screens.gui().bIgnoreLeftRight);
    EXPECT_FALSE(log.Has("Cannot use texture")) << log.text; // every picture it asked for is in the pack
}

} // namespace
