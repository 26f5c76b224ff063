// The pages the menus share: How To Play, Credits and Options, and the option callbacks behind them.
#include "Game/MenuPages.h"
#include "Game/MenuScreenSupport.h"
#include "support/EngineFrameSupport.h"
#include "support/GameWindowFixture.h"

#include <array>

namespace {

using namespace MenuTest;
using System::Audio::AudioEngine;

// ---- the pages, built and walked with menu messages ---------------------------------------------

class MenuPagesTest : public MenuScreenTest {
protected:
    void SetUp() override
    {
        MenuScreenTest::SetUp();
        // The index is a global that outlives a test, and the tests here move it. The options test
        // counts on index 2 at the start: its row reads 1280x720, and one step right gives index
        // 3, 1366x768.
        Game::windowedResolutionIndex = Game::kDefaultResolutionIndex;
        // Counts the calls and ignores the node it is given. The lambda holds this fixture's
        // address, so TearDown clears the callback before the fixture is destroyed; otherwise a
        // later call would reach a dead object.
        Game::menuReturnCallback = [this](std::shared_ptr<GUINode>) { ++returns; };
    }
    void TearDown() override
    {
        Game::menuReturnCallback = nullptr;
        MenuScreenTest::TearDown();
    }
    int returns = 0;
};

TEST_F(MenuPagesTest, PicturePagesShowTheirPictureAndGoBackThroughTheSharedCallback)
{
    struct Case {
        void (*show)(std::shared_ptr<GUINode>);
        const char* picture;
    };
    // Both pages run on one fixture, so the count is set back to 0 for each. The button added
    // first is what the page has to replace: the root must end up with exactly one child, Back.
    for (const Case& c : {Case{&Game::ShowHowToPlayPage, "HowToPlayScreen"}, Case{&Game::ShowCreditsPage, "CreditsScreen"}}) {
        SCOPED_TRACE(c.picture);
        returns = 0;
        screens.gui().AddToGUI(std::make_shared<GUIButton>()); // whatever the menu showed before
        screens.gui().ShowGUI();
        // The node argument is null here, so a page must build itself without relying on the node
        // that opened it.
        c.show(nullptr);
        const auto root = screens.gui().GetGUIRoot()->GetSprite();
        EXPECT_EQ(MenuScreens::RootTexture(), c.picture);
        EXPECT_EQ(root->texture, System::ResourceManager::Get<System::Graphics::Texture>(c.picture));
        EXPECT_EQ(root->layer, 4);
        EXPECT_EQ(root->blendMode, System::Graphics::BM_Normal);
        EXPECT_EQ(root->Color, glm::vec4(1.0f));

        const auto buttons = MenuScreens::OnScreen<GUIButton>();
        ASSERT_EQ(screens.gui().GetGUIRoot()->GetChildren().size(), 1u);
        ASSERT_EQ(buttons.size(), 1u);
        const auto& back = buttons[0];
        EXPECT_EQ(MenuScreens::TextOf(back), "Back");
        EXPECT_EQ(screens.gui().GetFocused(), back);
        // Positions run from the middle of the 1280x720 screen with y up: 0.8 * 640 = 512 and -0.8
        // * 360 = -288. The size below is a tenth of the screen each way.
        EXPECT_EQ(back->position, glm::vec2(512.0f, -288.0f)); // anchor (0.8, -0.8) of the screen
        EXPECT_EQ(back->size, glm::vec2(128.0f, 72.0f));
        EXPECT_EQ(back->GetSprite()->layer, 4);
        EXPECT_EQ(back->GetSprite()->zOffset, 0.5f);
        EXPECT_EQ(back->ShownTexture(), "buttonFocused");

        const auto pixels = screens.Shot(std::string("page-") + c.picture);
        EXPECT_GT(MenuScreens::Brightness(pixels, {0, 0}, {1280, 720}), 30.0); // the picture fills the screen

        MenuScreens::Select();
        EXPECT_EQ(returns, 1);
    }
}

TEST_F(MenuPagesTest, OptionsPageRowsStartFromTheSettingsAndWorkWithTheSelectors)
{
    // Volume and mute are set before the page is shown because the rows take their starting text
    // and look from them: 0.5 becomes "50", and muted music gives the toggle its on look.
    screens.audio().SetMasterVolume(0.5f);
    screens.audio().SetMusicMuted(true);
    screens.gui().bIgnoreLeftRight = true; // as the pause menu leaves it
    Game::ShowOptionsPage(nullptr);
    screens.gui().ShowGUI();

    EXPECT_FALSE(screens.gui().bIgnoreLeftRight);
    EXPECT_EQ(MenuScreens::RootTexture(), "MainMenuBackground");
    const auto boxes = MenuScreens::OnScreen<GUIVerticalBox>();
    ASSERT_EQ(boxes.size(), 1u);
    const auto box = boxes[0];
    // Focus has two levels: the GUI focuses the box, and the box keeps its own focused child,
    // which starts at Back, the last row. The menu messages below move that child.
    EXPECT_EQ(screens.gui().GetFocused(), box);
    ASSERT_EQ(box->GetChildren().size(), 5u);
    const auto& rows = box->GetChildren();
    auto volume = std::dynamic_pointer_cast<GUILeftRight>(rows[0]);
    auto mute = std::dynamic_pointer_cast<GUIButton>(rows[1]);
    auto resolution = std::dynamic_pointer_cast<GUILeftRight>(rows[2]);
    auto fullscreen = std::dynamic_pointer_cast<GUIButton>(rows[3]);
    auto back = std::dynamic_pointer_cast<GUIButton>(rows[4]);
    // A cast to the wrong type yields null, so this stops the test before a row of another kind is
    // dereferenced.
    ASSERT_TRUE(volume && mute && resolution && fullscreen && back);
    EXPECT_EQ(box->GetFocusedChild(), back);

    // Each row: its caption, its starting text and its look.
    struct Row {
        std::shared_ptr<GUINode> node;
        const char* caption;
        const char* text;
    };
    // The two toggles have empty text because their texture shows their state. Back has text but
    // no caption, so its null caption makes the loop check that it has no label and skip the label
    // checks.
    for (const Row& r : {Row{volume, "Volume:", "50"}, Row{mute, "Mute Music:", ""}, Row{resolution, "Windowed Resolution:", "1280x720"},
                         Row{fullscreen, "Enable Fullscreen:", ""}, Row{back, nullptr, "Back"}}) {
        EXPECT_EQ(MenuScreens::TextOf(r.node), r.text);
        const auto labels = MenuScreens::Children<GUILabel>(r.node);
        if (!r.caption) {
            EXPECT_TRUE(labels.empty());
            continue;
        }
        ASSERT_EQ(labels.size(), 1u) << r.caption;
        EXPECT_EQ(MenuScreens::TextOf(labels[0]), r.caption);
        EXPECT_EQ(labels[0]->GetText()->alignment, 2);
        EXPECT_EQ(r.node->GetSprite()->layer, 4);
        EXPECT_EQ(r.node->GetSprite()->zOffset, 19.0f);
    }
    EXPECT_EQ(mute->normalTexture, "buttonFocused"); // music muted: the on look
    EXPECT_EQ(mute->ShownTexture(), "buttonFocused");
    EXPECT_EQ(fullscreen->normalTexture, "button"); // no window here, so not full screen
    screens.Shot("options");

    // Up twice reaches the resolution; right picks its right arrow and select steps it.
    MenuScreens::Send({MESSAGE_MENU_UP, MESSAGE_MENU_UP, MESSAGE_MENU_RIGHT});
    // From Back (row 4) two ups pass the full screen toggle (row 3) and stop at row 2. Right only
    // picks the arrow; the value changes on select.
    EXPECT_EQ(box->GetFocusedChild(), resolution);
    EXPECT_FALSE(resolution->bLeftSelected);
    MenuScreens::Select();
    EXPECT_EQ(MenuScreens::TextOf(resolution), "1366x768");
    EXPECT_EQ(Game::windowedResolutionIndex, 3);

    // Up to the mute toggle: select turns the music back on and shows the off look.
    MenuScreens::Send({MESSAGE_MENU_UP});
    MenuScreens::Select();
    EXPECT_FALSE(screens.audio().IsMusicMuted());
    EXPECT_EQ(mute->normalTexture, "button");
    // The toggle is still the box's focused child here, yet it shows "button": its look follows
    // the setting, not the focus.
    EXPECT_EQ(mute->ShownTexture(), "button");
    MenuScreens::Select();
    EXPECT_TRUE(screens.audio().IsMusicMuted());
    EXPECT_EQ(mute->ShownTexture(), "buttonFocused");

    // Up to the volume, whose left arrow is chosen on arrival.
    MenuScreens::Send({MESSAGE_MENU_UP});
    MenuScreens::Select();
    EXPECT_EQ(MenuScreens::TextOf(volume), "40");
    EXPECT_FLOAT_EQ(screens.audio().GetMasterVolume(), 0.4f);
    screens.Shot("options-volume");

    // Down to Back, which returns through the shared callback.
    MenuScreens::Send({MESSAGE_MENU_DOWN, MESSAGE_MENU_DOWN, MESSAGE_MENU_DOWN, MESSAGE_MENU_DOWN});
    // Four downs lead from the volume in row 0 to Back in row 4.
    EXPECT_EQ(box->GetFocusedChild(), back);
    MenuScreens::Select();
    EXPECT_EQ(returns, 1);
}

TEST_F(MenuPagesTest, VolumeStepsByTenBetweenNothingAndFull)
{
    struct Case {
        float start;
        const char* arrows; // R right, L left
        float volume;
        const char* text; // "-": the selector's text was not touched
    };
    // The two ends differ. A step up is capped at full, so 0.95 goes to 1.0, while a step down
    // that would pass zero is dropped, so 0.05 stays 0.05 and the text is left alone. In the 0.7
    // row the float result can land just under 0.6, so the text must be rounded: cutting it off
    // could show 59.
    const Case cases[] = {
        {1.0f, "R", 1.0f, "-"},
        {0.0f, "L", 0.0f, "-"},
        {0.5f, "RRRRR", 1.0f, "100"},
        {0.5f, "RRRRRR", 1.0f, "100"},
        {0.5f, "R", 0.6f, "60"},
        {0.05f, "L", 0.05f, "-"},
        {0.05f, "R", 0.15f, "15"},
        {0.95f, "R", 1.0f, "100"}, // never shows more than full
        {0.7f, "L", 0.6f, "60"},
        {0.1f, "LL", 0.0f, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arrows) + " from " + std::to_string(c.start));
        screens.audio().SetMasterVolume(c.start);
        auto selector = std::make_shared<GUILeftRight>();
        // The marker shows whether the callback wrote any text. A step that changes nothing must
        // leave it, as with right from 1.0.
        selector->SetText("-");
        for (const char* a = c.arrows; *a; ++a) Game::OnVolumeChanged(selector, *a == 'R');
        EXPECT_NEAR(screens.audio().GetMasterVolume(), c.volume, 1e-6);
        EXPECT_EQ(MenuScreens::TextOf(selector), c.text);
    }
}

// A null node and a label leave the music on; the same call with a button mutes it and gives that
// button the on look.
TEST_F(MenuPagesTest, OnlyButtonsToggleTheMusic)
{
    Game::OnMuteToggled(nullptr);
    Game::OnMuteToggled(std::make_shared<GUILabel>());
    EXPECT_FALSE(screens.audio().IsMusicMuted());
    auto toggle = std::make_shared<GUIButton>();
    Game::OnMuteToggled(toggle);
    EXPECT_TRUE(screens.audio().IsMusicMuted());
    EXPECT_EQ(toggle->ShownTexture(), "buttonFocused");
}

// ---- resolutions and full screen, on the game's own window --------------------------------------

class MenuOptionsWindowTest : public TestSupport::GameWindowTest {
protected:
    void SetUp() override
    {
        TestSupport::PackFonts(); // the selectors' captions
        GameWindowTest::SetUp();
        Game::windowedResolutionIndex = Game::kDefaultResolutionIndex;
    }
};

TEST_F(MenuOptionsWindowTest, ResolutionArrowsStopAtTheEndsAndSizeTheWindow)
{
    struct Case {
        int index;
        bool right;
        int kept;
        const char* text;
    };
    // Valid indices run from 0 to 6. At either end the index stays put but the text is still
    // written, unlike the volume selector. Index 9 is first brought back to 6, and the left step
    // then gives 5, 1920x1080.
    const Case cases[] = {
        {6, true, 6, "2560x1440"},
        {0, false, 0, "1024x576"},
        {2, true, 3, "1366x768"},
        {2, false, 1, "1152x648"},
        {9, false, 5, "1920x1080"}, // an index written from outside is brought back into the table first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Game::windowedResolutionIndex = c.index;
        auto selector = std::make_shared<GUILeftRight>();
        Game::OnResolutionChanged(selector, c.right);
        EXPECT_EQ(Game::windowedResolutionIndex, c.kept);
        EXPECT_EQ(MenuScreens::TextOf(selector), c.text);
        const auto& entry = Game::kWindowedResolutions[std::size_t(c.kept)];
        EXPECT_EQ(WindowSize(), (std::array<int, 2>{entry.width, entry.height}));
        // The list gathers sizes across the cases, so only its last entry belongs to this one.
        // Calling back() on an empty vector is undefined, hence the assert.
        ASSERT_FALSE(resizes.empty());
        EXPECT_EQ(resizes.back(), (std::array<int, 2>{entry.width, entry.height}));
    }
}

TEST_F(MenuOptionsWindowTest, FullScreenRemembersTheChoiceForTheWayBack)
{
    auto toggle = std::make_shared<GUIButton>();
    Game::ToggleFullscreen(toggle);
    ASSERT_TRUE(WindowManager::IsFullscreen());
    EXPECT_EQ(toggle->normalTexture, "buttonFocused");
    // Taken after the switch, so that the checks below compare against the full screen size and
    // catch any resize made by the arrows.
    const auto fullSize = WindowSize();
    const std::size_t resizesBefore = resizes.size();

    // In full screen the arrows change the text only.
    auto selector = std::make_shared<GUILeftRight>();
    // Two steps right from the default index 2 reach 4, 1600x900. The index moves although the
    // window does not, and leaving full screen reads it.
    Game::OnResolutionChanged(selector, true);
    Game::OnResolutionChanged(selector, true);
    EXPECT_EQ(MenuScreens::TextOf(selector), "1600x900");
    EXPECT_EQ(WindowSize(), fullSize);
    EXPECT_EQ(resizes.size(), resizesBefore);

    // Leaving full screen uses the choice.
    Game::ToggleFullscreen(toggle);
    EXPECT_FALSE(WindowManager::IsFullscreen());
    EXPECT_EQ(toggle->normalTexture, "button");
    EXPECT_EQ(WindowSize(), (std::array<int, 2>{1600, 900}));
    EXPECT_EQ(resizes.back(), (std::array<int, 2>{1600, 900}));
}

TEST_F(MenuOptionsWindowTest, F11ReturnsToTheChosenWindowSize)
{
    // Key states are shared by the whole engine, so they are cleared to let the first F11 count as
    // a new press.
    Engine::keyStates = {};
    // Written directly, without resizing the window, so the 1152x648 seen after the second F11 has
    // to come from this index and not from the size the window had before.
    Game::windowedResolutionIndex = 1;
    PressF11();
    EXPECT_TRUE(WindowManager::IsFullscreen());
    PressF11();
    EXPECT_FALSE(WindowManager::IsFullscreen());
    EXPECT_EQ(WindowSize(), (std::array<int, 2>{1152, 648}));
    EXPECT_EQ(resizes.back(), (std::array<int, 2>{1152, 648}));
}

} // namespace
