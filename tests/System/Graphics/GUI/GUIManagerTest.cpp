#include "GUIFixture.h"

namespace GUITest {

using GUIManagerTest = GUIFixture;

namespace {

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
    EXPECT_EQ(a->ShownTexture(), "buttonFocused");
    EXPECT_EQ(b->ShownTexture(), "button");

    manager().bIgnoreLeftRight = true;
    Send({MESSAGE_MENU_LEFT, MESSAGE_MENU_RIGHT});
    EXPECT_EQ(FocusedName(), "A");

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
    manager().SetFocus(b);
    manager().ShowGUI();
    EXPECT_EQ(FocusedName(), "B");

    manager().RemoveFromGUI(b);
    EXPECT_EQ(manager().GetFocused(), nullptr);
    EXPECT_EQ(b->ShownTexture(), "button");
    Send({MESSAGE_MENU_DOWN});
    EXPECT_EQ(FocusedName(), "A");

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
    manager().bGUIActive = true;

    Send({MESSAGE_MENU_DOWN});
    EXPECT_EQ(column->GetFocusedChild(), top);
    Send({MESSAGE_MENU_DOWN, MESSAGE_MENU_DOWN});
    EXPECT_EQ(column->GetFocusedChild(), bottom);
    EXPECT_EQ(FocusedName(), "column");

    Send({MESSAGE_MENU_RIGHT});
    EXPECT_EQ(FocusedName(), "side");
    EXPECT_EQ(row->GetFocusedChild(), side);
}

TEST_F(GUIManagerTest, CallbackThatRebuildsTheGUIRunsClean)
{
    // Each rebuild frees the tree holding the button whose release is still running.
    int rebuilds = 0;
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
    for (int i = 0; i < 3; ++i) Send({MESSAGE_MENU_SELECT_PRESS, MESSAGE_MENU_SELECT_RELEASE});
    EXPECT_EQ(rebuilds, 3);
    EXPECT_EQ(manager().GetGUIRoot()->GetChildren().size(), 2u);

    // The main menu's play button rebuilds too. The column keeps up and down to itself; left leaves it.
    Send({MESSAGE_MENU_DOWN, MESSAGE_MENU_LEFT});
    auto menu = std::dynamic_pointer_cast<GUIMainMenu>(manager().GetFocused());
    ASSERT_NE(menu, nullptr);
    Send({MESSAGE_MENU_SELECT_PRESS, MESSAGE_MENU_SELECT_RELEASE});
    EXPECT_NE(manager().GetGUIRoot()->GetChildren().back(), menu);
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
    gui->relativeSize = hud->relativeSize = {0.1f, 0.1f};
    manager().OnRelayout(nullptr);

    struct Case {
        bool active, overlay, guiHovered, hudHovered;
    };
    const Case cases[] = {{false, false, false, true}, {true, false, true, false}, {true, true, true, true}, {false, true, true, true}};
    for (const Case& c : cases) {
        gui->bMouseOverWidget = hud->bMouseOverWidget = false;
        manager().bGUIActive = c.active;
        manager().bOverlay = c.overlay;
        manager().Update(0.016f);
        EXPECT_EQ(gui->bMouseOverWidget, c.guiHovered) << c.active << c.overlay;
        EXPECT_EQ(hud->bMouseOverWidget, c.hudHovered) << c.active << c.overlay;
    }
}

} // namespace GUITest
