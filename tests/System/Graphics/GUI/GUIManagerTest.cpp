/*
 * Drives the shared GUI manager with queued menu messages, direct calls and faked mouse state,
 * then checks which node holds the focus, which callbacks ran and which roots were updated. A menu
 * message takes effect when the queue is dispatched, which Send does after queueing its whole
 * list, while mouse input takes effect in Update. The fixture resets the manager and the queue
 * around each case. Engine's mouse and key state is global and outside that reset, so the mouse
 * cases put it back themselves.
 */
#include "GUIFixture.h"

#include "System/Engine.h"
#include "System/Graphics/Text.h"
#include "System/InputManager.h"

namespace GUITest {

using GUIManagerTest = GUIFixture;

namespace {

// No focus reads as an empty name, so a wrong focus fails the comparison instead of dereferencing
// null. A focused node without a name reads the same, so cases that must tell the two apart ask
// GetFocused directly.
std::string FocusedName()
{
    auto f = GUIManager::GetInstance().GetFocused();
    return f ? f->name : "";
}

} // namespace

TEST_F(GUIManagerTest, MenuMessagesMoveTheFocusAmongTheRootsChildren)
{
    auto a = Button("A"), b = Button("B");
    manager().AddToGUI(a);
    manager().AddToGUI(b);
    manager().ShowGUI();
    ASSERT_EQ(FocusedName(), "A");

    struct Step {
        int message;
        const char* focused;
    };
    // Each step starts from the focus the one before it left, so the order of the rows matters:
    // from A the focus goes B, B, A, A, B, A. The repeated down and up push against the two ends
    // of the list.
    const Step steps[] = {
        {MESSAGE_MENU_DOWN, "B"}, {MESSAGE_MENU_DOWN, "B"}, // no wrap
        {MESSAGE_MENU_UP, "A"},   {MESSAGE_MENU_UP, "A"},
        {MESSAGE_MENU_LEFT, "B"},                           // left moves forward at this level
        {MESSAGE_MENU_RIGHT, "A"},
    };
    for (const Step& s : steps) {
        Send({s.message});
        EXPECT_EQ(FocusedName(), s.focused) << s.message;
    }
    // The table ended on A, so A is lit and B has gone back to its plain texture.
    EXPECT_EQ(a->ShownTexture(), "buttonFocused");
    EXPECT_EQ(b->ShownTexture(), "button");

    manager().bIgnoreLeftRight = true;
    Send({MESSAGE_MENU_LEFT, MESSAGE_MENU_RIGHT});
    EXPECT_EQ(FocusedName(), "A");

    // Down alone would move the focus from A to B, as the first step of the table did, so a focus
    // still on A shows that an inactive GUI ignores the message.
    manager().bGUIActive = false;
    Send({MESSAGE_MENU_DOWN, MESSAGE_MENU_SELECT_PRESS, MESSAGE_MENU_SELECT_RELEASE});
    EXPECT_EQ(FocusedName(), "A");
    EXPECT_FALSE(a->bPressed);
}

TEST_F(GUIManagerTest, ShowKeepsAFocusAndRemovingTheFocusedNodeStartsOver)
{
    auto a = Button("A"), b = Button("B"), inert = Button("inert");
    inert->bInteractive = false;
    manager().AddToGUI(inert);
    manager().AddToGUI(a);
    manager().AddToGUI(b);
    // The focus is set before the GUI is shown. ShowGUI picks the first focusable child only when
    // nothing has the focus, so B keeps it although A comes earlier.
    manager().SetFocus(b);
    manager().ShowGUI();
    EXPECT_EQ(FocusedName(), "B");

    // Removing the focused node clears the focus and dims the node, which the local pointer still
    // keeps alive for the check. With no focus to move from, the next down starts at the first
    // focusable child: inert is passed over and A is chosen.
    manager().RemoveFromGUI(b);
    EXPECT_EQ(manager().GetFocused(), nullptr);
    EXPECT_EQ(b->ShownTexture(), "button");
    Send({MESSAGE_MENU_DOWN});
    EXPECT_EQ(FocusedName(), "A");

    // Null is ignored by all three calls. In particular, SetFocus(nullptr) does not clear the
    // focus.
    manager().AddToGUI(nullptr);
    manager().RemoveFromGUI(nullptr);
    manager().SetFocus(nullptr);
    EXPECT_EQ(FocusedName(), "A");

    // Nothing focusable: navigation changes nothing.
    manager().ClearGUI();
    manager().AddToGUI(inert);
    Send({MESSAGE_MENU_DOWN, MESSAGE_MENU_UP, MESSAGE_MENU_LEFT, MESSAGE_MENU_RIGHT});
    EXPECT_EQ(manager().GetFocused(), nullptr);
}

TEST_F(GUIManagerTest, FocusInsideAContainerFollowsTheNestedRules)
{
    // A row holding a column of two buttons and a lone button: the column takes the focus; right
    // jumps to the row's last focusable node.
    auto row = std::make_shared<GUIHorizontalBox>();
    row->bInteractive = true;
    auto column = std::make_shared<GUIVerticalBox>();
    column->bInteractive = true;
    auto top = Button("top"), bottom = Button("bottom"), side = Button("side");
    column->name = "column";
    column->AddChild(top);
    column->AddChild(bottom);
    row->AddChild(column);
    row->AddChild(side);
    manager().AddToGUI(row);
    manager().SetFocus(column);
    // ShowGUI is not called here, so the flag is set by hand. While it is false the menu messages
    // are ignored.
    manager().bGUIActive = true;

    // The first down enters the column at its top button; of the next two, one reaches bottom and
    // the other stays there. The manager's focus remains the column throughout, and the button is
    // known only through the column's focused child.
    Send({MESSAGE_MENU_DOWN});
    EXPECT_EQ(column->GetFocusedChild(), top);
    Send({MESSAGE_MENU_DOWN, MESSAGE_MENU_DOWN});
    EXPECT_EQ(column->GetFocusedChild(), bottom);
    EXPECT_EQ(FocusedName(), "column");

    Send({MESSAGE_MENU_RIGHT});
    EXPECT_EQ(FocusedName(), "side");
    // The row records the move as well, so the parent's focused child and the manager's focus
    // agree.
    EXPECT_EQ(row->GetFocusedChild(), side);
}

TEST_F(GUIManagerTest, CallbackThatRebuildsTheGUIRunsClean)
{
    // Each rebuild frees the tree holding the button whose release is still running.
    int rebuilds = 0;
    // Declared before it is assigned because the callbacks created inside the lambda call build
    // again through a reference.
    std::function<void()> build;
    build = [&] {
        manager().ClearGUI();
        auto column = std::make_shared<GUIVerticalBox>();
        column->bInteractive = true;
        auto button = Button("rebuild");
        button->SetCallback([&](std::shared_ptr<GUINode>) {
            ++rebuilds;
            build();
        });
        column->AddChild(button);
        manager().AddToGUI(column);
        auto menu = std::make_shared<GUIMainMenu>([&](std::shared_ptr<GUINode>) { build(); }, nullptr, nullptr, nullptr);
        manager().AddToGUI(menu);
        manager().ShowGUI();
    };
    build();
    // Each build ends in ShowGUI, which focuses the new column and through it the new button, so
    // every press and release pair lands on the button made by the pair before.
    for (int i = 0; i < 3; ++i) Send({MESSAGE_MENU_SELECT_PRESS, MESSAGE_MENU_SELECT_RELEASE});
    EXPECT_EQ(rebuilds, 3);
    // The first build and three rebuilds would leave eight children if ClearGUI did not empty the
    // root each time. Two are the latest column and menu.
    EXPECT_EQ(manager().GetGUIRoot()->GetChildren().size(), 2u);

    // The main menu's play button rebuilds too. The column keeps up and down to itself; left leaves it.
    Send({MESSAGE_MENU_DOWN, MESSAGE_MENU_LEFT});
    // This pointer keeps the old menu alive through the rebuild below. Its address therefore
    // cannot be reused for the new menu, and comparing the two pointers is a sound test that the
    // menu was replaced.
    auto menu = std::dynamic_pointer_cast<GUIMainMenu>(manager().GetFocused());
    ASSERT_NE(menu, nullptr);
    Send({MESSAGE_MENU_SELECT_PRESS, MESSAGE_MENU_SELECT_RELEASE});
    EXPECT_NE(manager().GetGUIRoot()->GetChildren().back(), menu);
    // The counter belongs to the column button's callback, so a rebuild started by the menu leaves
    // it at 3.
    EXPECT_EQ(rebuilds, 3);
}

TEST_F(GUIManagerTest, ModesChooseWhichRootsUpdate)
{
    auto gui = Button("gui"), hud = Button("hud");
    manager().AddToGUI(gui);
    manager().AddToHUD(hud);
    manager().ShowGUI();
    // The hover test runs against the mouse at (0, 0): the top-left corner of the logical screen.
    gui->anchor = hud->anchor = {-1, 1};
    // The boxes are 128 x 72 around (-640, 360), the logical point of the mouse's (0, 0), so both
    // nodes are hovered whenever their root is updated. These values change after the nodes were
    // added, hence the relayout that follows.
    gui->relativeSize = hud->relativeSize = {0.1f, 0.1f};
    manager().OnRelayout(nullptr);

    struct Case {
        bool active, overlay, guiHovered, hudHovered;
    };
    // The hover flag stands for "this root was updated". Without the overlay, the active flag
    // chooses the GUI or the HUD; with it, both update whatever the active flag says.
    const Case cases[] = {{false, false, false, true}, {true, false, true, false}, {true, true, true, true}, {false, true, true, true}};
    for (const Case& c : cases) {
        // A root that is not updated leaves its nodes' hover as it was. Without this reset the
        // second case would still see the HUD hover set by the first.
        gui->bMouseOverWidget = hud->bMouseOverWidget = false;
        manager().bGUIActive = c.active;
        manager().bOverlay = c.overlay;
        manager().Update(0.016f);
        EXPECT_EQ(gui->bMouseOverWidget, c.guiHovered) << c.active << c.overlay;
        EXPECT_EQ(hud->bMouseOverWidget, c.hudHovered) << c.active << c.overlay;
    }
}

TEST_F(GUIManagerTest, MouseClicksAButtonOnceTheMouseIsEnabled)
{
    auto button = Button("mouse");
    int calls = 0;
    button->SetCallback([&](std::shared_ptr<GUINode>) { ++calls; });
    button->relativeSize = {0.25f, 0.25f};
    manager().AddToGUI(button);
    manager().ShowGUI();
    manager().bMouseEnabled = true;
    Engine::mouseState = {};
    Engine::mouseState.x = 640 + 100; // logical (100, -50): inside the centred 320 x 180 box
    Engine::mouseState.y = 360 + 50;

    struct Frame {
        bool held;
        bool pressed;
        int calls;
    };
    // The rows are consecutive frames on one button, not separate cases. The press shows in the
    // third held frame, the callback runs once on the release in the fifth, and the idle sixth
    // frame adds no second call.
    const Frame frames[] = {
        {true, false, 0}, // the hover takes the focus,
        {true, false, 0}, // which the next held frame only settles
        {true, true, 0},  {true, true, 0}, {false, false, 1}, {false, false, 1},
    };
    for (const Frame& f : frames) {
        Engine::keyStates[1].held = f.held;
        manager().Update(0.016f);
        EXPECT_EQ(button->bPressed, f.pressed);
        EXPECT_EQ(calls, f.calls);
    }
    // mousePosition holds window pixels, 640 + 100 and 360 + 50, not the logical (100, -50) that
    // the button's box is compared with.
    EXPECT_EQ(manager().mousePosition, glm::vec2(740, 410));

    // Off the button: the hover ends and the button dims.
    Engine::mouseState.x = 0;
    // Window x 0 is logical -640, far outside the button's -160 to 160.
    manager().Update(0.016f);
    EXPECT_FALSE(button->bMouseOverWidget);
    EXPECT_EQ(button->ShownTexture(), "button");
    Engine::keyStates[1].held = 0;
    Engine::mouseState = {};
}

// The GUI fills the window whatever its size (full screen on any display): the pointer maps through
// the window's size, so the button under it is the one hovered.
TEST_F(GUIManagerTest, ThePointerFindsTheButtonInAWindowOfAnySize)
{
    auto button = Button("mouse");
    button->relativeSize = {0.25f, 0.25f}; // 320 x 180, centred: x within +-160, y within +-90
    manager().AddToGUI(button);
    manager().ShowGUI();
    manager().bMouseEnabled = true;
    struct Case {
        glm::vec2 window;
        glm::vec2 pointer; // window pixels, y down
        bool over;
    };
    // Each axis is scaled by its own window length. In the 800 x 600 window, x 500 gives 500 *
    // 1280 / 800 - 640 = 160, exactly on the edge, which counts as over, and y 350 gives 360 - 350
    // * 720 / 600 = -60.
    const Case cases[] = {
        {{1280, 720}, {740, 410}, true},   {{1280, 720}, {850, 360}, false}, {{1920, 1080}, {1110, 615}, true},
        {{1920, 1080}, {1185, 540}, true}, // logical 150: inside, where x - 640 would say 545
        {{1920, 1080}, {1210, 680}, false}, {{800, 600}, {500, 350}, true}, {{800, 600}, {110, 300}, false},
    };
    for (const Case& c : cases) {
        // The button's box is in logical units, so a new window size changes only how the pointer
        // is mapped and needs no new layout.
        manager().windowSize = c.window;
        Engine::mouseState = {};
        Engine::mouseState.x = static_cast<int>(c.pointer.x);
        Engine::mouseState.y = static_cast<int>(c.pointer.y);
        manager().Update(0.016f);
        EXPECT_EQ(button->bMouseOverWidget, c.over) << c.window.x << "x" << c.window.y << " at " << c.pointer.x << ", " << c.pointer.y;
    }
    Engine::mouseState = {};
}

TEST_F(GUIManagerTest, ReconnectPromptFollowsTheInputManagersPopup)
{
    System::ReconnectPopup popup{"Player 2- reconnect and press any button."};
    const auto hud = manager().GetHUDRoot();
    manager().ShowReconnectPrompt(&popup);
    // Showing the same popup again must reuse the prompt already in the HUD, so repeated calls
    // still leave one child.
    manager().ShowReconnectPrompt(&popup);
    ASSERT_EQ(hud->GetChildren().size(), 1u);
    auto prompt = manager().GetReconnectPrompt();
    EXPECT_EQ(hud->GetChildren()[0], prompt);
    // Not interactive, so focus searches pass over the prompt.
    EXPECT_FALSE(prompt->bInteractive);
    EXPECT_EQ(prompt->GetText()->source, popup.text);

    // A screen change empties the HUD; the prompt comes back with the popup's new text.
    hud->ClearChildren();
    popup.text = "Player 3 disconnected. Reconnect and press any button.";
    manager().ShowReconnectPrompt(&popup);
    ASSERT_EQ(hud->GetChildren().size(), 1u);
    EXPECT_EQ(hud->GetChildren()[0]->GetText()->source, popup.text);

    // A null popup means that no prompt is wanted: the node leaves the HUD and the manager lets go
    // of it.
    manager().ShowReconnectPrompt(nullptr);
    EXPECT_TRUE(hud->GetChildren().empty());
    EXPECT_EQ(manager().GetReconnectPrompt(), nullptr);
}

TEST_F(GUIManagerTest, ReconnectPromptsLineStaysOnItsPlate)
{
    for (const char* text : {"Player 2- reconnect and press any button.", "Player 3 disconnected. Reconnect and press any button.", "OK"}) {
        SCOPED_TRACE(text);
        System::ReconnectPopup popup{text};
        manager().ShowReconnectPrompt(&popup);
        const auto prompt = manager().GetReconnectPrompt();
        const System::Graphics::Text& caption = *prompt->GetText();
        const float width = caption.GetWidth();
        EXPECT_GT(width, 0.0f);
        // A line too wide for the plate is shrunk until it fits, and a line that already fits is
        // not enlarged, so "OK" stays at a scale of exactly 1.
        EXPECT_LE(width, prompt->size.x);
        EXPECT_LE(caption.scale.x, 1.0f); // a short line keeps the box's own size
        if (std::string(text) == "OK") EXPECT_EQ(caption.scale, glm::vec2(1.0f));
        // Both axes shrink together, so the letters keep their proportions.
        EXPECT_EQ(caption.scale.x, caption.scale.y);
        // Drops the prompt so that the next text gets a new one and cannot inherit this line's
        // scale.
        manager().ShowReconnectPrompt(nullptr);
    }
}

} // namespace GUITest
