/*
 * Drives buttons, containers, a left/right selector, the main menu and a picture through their
 * input methods, then compares return values, focus, texture names and sounds with the expected
 * ones. The selector and menu tables run on one object, so a row starts from the state the row
 * before it left, and moving a row changes the results after it. The button table builds a new
 * button for each row instead. Layout checks rest on a root without a parent, which measures 1280
 * x 720.
 */
#include "GUIFixture.h"

#include "System/Audio/AudioEngine.h"
#include "System/Graphics/GraphicsTestSupport.h"

#include <cstring>
#include <functional>
#include <string>

namespace GUITest {

using System::Audio::Menu_Highlight;
using System::Audio::Menu_Select;
using GUIWidgetsTest = GUIFixture;

// OnPress and OnRelease must return true even where they change nothing, as for the second press
// of "fppr" or the second release of "fprr". The call count alone tells whether a press was
// completed.
TEST_F(GUIWidgetsTest, ButtonShowsItsStateAndFiresOncePerPressAndRelease)
{
    struct Case {
        const char* steps; // f focus, p press, r release, u unfocus, d mouse down, m mouse up
        int calls;
        const char* shown;
    };
    const Case cases[] = {
        {"", 0, "button"},
        {"f", 0, "buttonFocused"},
        {"r", 0, "button"},      // a release without a press does nothing
        {"fr", 0, "buttonFocused"},
        {"fp", 0, "buttonPressed"},
        {"fpr", 1, "buttonFocused"},
        {"fppr", 1, "buttonFocused"}, // two presses, one release
        {"fprr", 1, "buttonFocused"},
        {"fpurr", 0, "button"},  // losing the focus drops the press
        {"dm", 1, "buttonFocused"},
        {"fprpr", 2, "buttonFocused"},
    };
    for (const Case& c : cases) {
        // The sound counts below are compared with this row's own totals, so what earlier rows
        // played has to go first.
        sounds.clear();
        auto button = Button("b");
        int calls = 0;
        // The callback captures this by reference, so keeping the node here does not make the
        // button own itself.
        std::shared_ptr<GUINode> pressedNode;
        button->SetCallback([&](std::shared_ptr<GUINode> n) {
            ++calls;
            pressedNode = n;
        });
        for (const char* s = c.steps; *s; ++s) {
            switch (*s) {
            case 'f': button->OnFocus(); break;
            case 'p': EXPECT_TRUE(button->OnPress()); break;
            case 'r': EXPECT_TRUE(button->OnRelease()); break;
            case 'u': button->Unfocus(); break;
            case 'd': button->OnMouseDown(); break;
            case 'm': button->OnMouseUp(); break;
            }
        }
        EXPECT_EQ(calls, c.calls) << c.steps;
        EXPECT_EQ(button->ShownTexture(), c.shown) << c.steps;
        // The flag and the texture must agree: after "fp" the button is pressed in both, after
        // "fpurr" in neither.
        EXPECT_EQ(button->bPressed, std::string(c.shown) == "buttonPressed") << c.steps;
        EXPECT_EQ(Count(Menu_Select), c.calls) << c.steps;
        // The highlight sound belongs to OnFocus: "dm" ends with the focused texture but has no
        // 'f', so it must play none.
        EXPECT_EQ(Count(Menu_Highlight), int(std::count(c.steps, c.steps + std::strlen(c.steps), 'f'))) << c.steps;
        if (c.calls) EXPECT_EQ(pressedNode, button) << c.steps;
    }
}

// OnFocus is never called here, yet a completed press ends in the focused look. The select sound
// goes with the callback: with none set, the release just clears the press.
TEST_F(GUIWidgetsTest, ButtonWithoutCallbackReleasesSilently)
{
    auto button = Button("b");
    button->OnPress();
    button->OnRelease();
    EXPECT_EQ(Count(Menu_Select), 0);
    EXPECT_FALSE(button->bPressed);
    EXPECT_EQ(button->ShownTexture(), "buttonFocused");
}

// True means that the box took the event, not that the focus moved: the third move down returns
// true with b still focused.
TEST_F(GUIWidgetsTest, ContainerKeepsFocusAtTheEndsOfItsList)
{
    auto box = std::make_shared<GUIContainer>();
    auto a = Button("a"), b = Button("b");
    box->AddChild(a);
    box->AddChild(b);
    EXPECT_TRUE(box->OnNavigateDown()); // nothing focused yet: the first one
    EXPECT_EQ(box->GetFocusedChild(), a);
    EXPECT_TRUE(box->OnNavigateDown());
    EXPECT_EQ(box->GetFocusedChild(), b);
    EXPECT_TRUE(box->OnNavigateDown()); // absorbed at the end
    EXPECT_EQ(box->GetFocusedChild(), b);
    // Moving on has to unfocus the child left behind, or two buttons would look focused at once.
    EXPECT_EQ(a->ShownTexture(), "button");
    EXPECT_TRUE(box->OnNavigateUp());
    EXPECT_EQ(box->GetFocusedChild(), a);

    // Presses reach the focused child; an empty container answers nothing.
    EXPECT_TRUE(box->OnPress());
    EXPECT_TRUE(a->bPressed);
    auto empty = std::make_shared<GUIContainer>();
    EXPECT_FALSE(empty->OnNavigateDown());
    EXPECT_FALSE(empty->OnPress());
    empty->SetFocusedChild(nullptr);
    EXPECT_EQ(empty->GetFocusedChild(), nullptr);
}

TEST_F(GUIWidgetsTest, VerticalBoxLaysOutNewChildrenAndLeavesLeftRightToThem)
{
    auto root = std::make_shared<GUIContainer>();
    // Having no parent makes this the root, and the sizes further down are shares of its 1280 x
    // 720.
    root->SetParent(nullptr);
    auto column = std::make_shared<GUIVerticalBox>();
    column->relativeSize = {0.5f, 0.5f};
    root->AddChild(column);
    auto child = Button("c");
    child->anchor = {0, 1};
    child->relativeSize = {1, 0.25f};
    column->AddChild(child);
    // AddChild alone lays the child out. The column is 640 x 360, half the root each way; the
    // child takes its full width and a quarter of its height, 360 * 0.25 = 90. Anchor 1 in y puts
    // it half the column's height from the centre, at 180.
    EXPECT_EQ(child->position, glm::vec2(0, 180));
    EXPECT_EQ(child->size, glm::vec2(640, 90));

    column->SetFocusedChild(child);
    // False tells the caller that the column did not use the event; the focus must stay where it
    // was.
    EXPECT_FALSE(column->OnNavigateLeft());
    EXPECT_FALSE(column->OnNavigateRight());
    EXPECT_EQ(column->GetFocusedChild(), child);
    column->RemoveChild(child);
    EXPECT_TRUE(column->GetChildren().empty());
}

// A move returns true when the other arrow takes the focus. The selector starts on its left arrow,
// so the first 'l' returns false, the first 'r' true, and a second 'r' false again.
TEST_F(GUIWidgetsTest, LeftRightMovesBetweenItsArrows)
{
    auto selector = std::make_shared<GUILeftRight>();
    std::vector<bool> reported;
    selector->SetCallback([&](std::shared_ptr<GUINode> n, bool right) {
        EXPECT_EQ(n, selector);
        reported.push_back(right);
    });
    selector->OnFocus();
    struct Step {
        char op; // l left, r right, p press, e release
        bool result;
        const char* left;
        const char* right;
    };
    const Step steps[] = {
        {'l', false, "backButtonFocused", "backButton"},
        {'r', true, "backButton", "backButtonFocused"},
        {'r', false, "backButton", "backButtonFocused"},
        {'p', true, "backButton", "backButtonPressed"},
        {'e', true, "backButton", "backButtonFocused"},
        {'l', true, "backButtonFocused", "backButton"},
        {'p', true, "backButtonPressed", "backButton"},
    };
    for (const Step& s : steps) {
        bool result = false;
        switch (s.op) {
        case 'l': result = selector->OnNavigateLeft(); break;
        case 'r': result = selector->OnNavigateRight(); break;
        case 'p': result = selector->OnPress(); break;
        case 'e': result = selector->OnRelease(); break;
        }
        EXPECT_EQ(result, s.result) << s.op;
        EXPECT_EQ(selector->leftTexture, s.left) << s.op;
        EXPECT_EQ(selector->rightTexture, s.right) << s.op;
    }
    // The callback fires on the press, not on the release: the last row presses the left arrow
    // without releasing it and still reports false.
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
    selector->OnUnfocus();
    // The last row left this arrow pressed, so losing the focus has to clear a press as well.
    EXPECT_EQ(selector->leftTexture, "backButton");
}

TEST_F(GUIWidgetsTest, MainMenuNavigatesBetweenPlayAndItsColumn)
{
    std::vector<std::string> pressed;
    // The inner lambda stores only the pointer, so the text must outlive the menu; string literals
    // do.
    auto record = [&](const char* what) { return [&pressed, what](std::shared_ptr<GUINode>) { pressed.push_back(what); }; };
    auto menu = std::make_shared<GUIMainMenu>(record("play"), record("options"), record("credits"), record("quit"));
    EXPECT_EQ(menu->playButton->ShownTexture(), "playButtonFocused");
    auto root = std::make_shared<GUIContainer>();
    root->SetParent(nullptr);
    root->AddChild(menu);
    // Sizes are shares of the full 1280 x 720, while positions count from the centre and so are
    // shares of 640 and 360.
    EXPECT_EQ(menu->playButton->size, glm::vec2(0.444f * 1280, 0.7f * 720));
    EXPECT_EQ(menu->quitButton->position, glm::vec2(0.417f * 640, -0.79f * 360));

    struct Step {
        char op; // u d l r, s select (press and release)
        bool result;
        const char* focused; // the one button shown focused
    };
    // The column does not remember its place: in the last two rows, left from credits and then
    // right lands on options, its top button.
    const Step steps[] = {
        {'u', false, "play"}, {'d', false, "play"}, {'l', false, "play"}, {'s', true, "play"},
        {'r', true, "options"}, {'r', false, "options"}, {'u', false, "options"},
        {'d', true, "credits"}, {'d', true, "quit"}, {'d', false, "quit"}, {'s', true, "quit"},
        {'u', true, "credits"}, {'l', true, "play"}, {'r', true, "options"},
    };
    for (const Step& s : steps) {
        bool result = false;
        switch (s.op) {
        case 'u': result = menu->OnNavigateUp(); break;
        case 'd': result = menu->OnNavigateDown(); break;
        case 'l': result = menu->OnNavigateLeft(); break;
        case 'r': result = menu->OnNavigateRight(); break;
        case 's': result = menu->OnPress() && menu->OnRelease(); break;
        }
        EXPECT_EQ(result, s.result) << s.op << " to " << s.focused;
        const std::pair<const char*, std::shared_ptr<GUIButton>> buttons[] = {
            {"play", menu->playButton}, {"options", menu->optionsButton}, {"credits", menu->creditsButton}, {"quit", menu->quitButton}};
        // All four buttons are checked after each step, so one that keeps its focused look after
        // the focus left it is caught too.
        for (const auto& [name, button] : buttons) {
            const bool shownFocused = button->ShownTexture() == button->focusedTexture;
            EXPECT_EQ(shownFocused, std::string(name) == s.focused) << s.op << " to " << s.focused << ": " << name;
        }
    }
    EXPECT_EQ(pressed, (std::vector<std::string>{"play", "quit"}));

    // An index outside the column (not reachable by navigation) makes a press do nothing.
    menu->columnIndex = 7;
    EXPECT_FALSE(menu->OnPress());
}

// A picture made from a sprite is the sprite's clone: its own Animator with every clip, driving
// the picture's sheet and not the source's.
TEST_F(GUIWidgetsTest, APictureMadeFromASpriteCanPlayTheSpritesClips)
{
    using namespace System::Graphics;
    Sprite source(nullptr, nullptr);
    TestSupport::AddLoopingClip(source, "spin", 10);

    auto picture = std::make_shared<GUIPicture>(source);
    const std::shared_ptr<Sprite> shown = picture->GetSprite();
    Animator* animator = shown->GetAnimator();
    ASSERT_NE(animator, nullptr);
    EXPECT_NE(animator, source.GetAnimator());
    EXPECT_EQ(animator->owner, shown.get());
    animator->Play("spin");
    // At 10 cells a second a cell lasts 0.1 s, so one update of 0.11 s is long enough to pass it.
    for (int i = 0; i < 4; ++i) animator->Update(0.11f);
    EXPECT_GT(shown->spriteSheet.frame, 0u);
    EXPECT_EQ(source.spriteSheet.frame, 0u);
}

} // namespace GUITest
