// A pad drives the menus end to end: its events become menu messages in the input manager, and the
// GUI manager turns those into focus moves and presses.
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/GUI/GUIWidgets.h"
#include "System/InputTestFixture.h"

namespace {

using namespace System::Graphics::GUI;

class GUIPadNavigationTest : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        GUIManager::GetInstance().ResetForTests(); // subscribes again to the queue the input test reset
        GUIManager::SetSoundSinkForTests([](int) {});
    }
    void TearDown() override
    {
        GUIManager::GetInstance().ResetForTests();
        GUIManager::SetSoundSinkForTests(nullptr);
        InputTest::TearDown();
    }

    // Pushes the left stick and lets it go, over the frames input needs to see each.
    void Stick(int pad, int axis, int value)
    {
        SetAxis(pad, axis, value);
        Frames(3);
        SetAxis(pad, axis, 0);
        Frames(3);
    }
};

TEST_F(GUIPadNavigationTest, StickAndFaceButtonWorkTheMainMenu)
{
    std::vector<std::string> pressed;
    auto record = [&](const char* what) { return [&pressed, what](std::shared_ptr<GUINode>) { pressed.push_back(what); }; };
    auto menu = std::make_shared<GUIMainMenu>(record("play"), record("options"), record("credits"), record("quit"));
    GUIManager& gui = GUIManager::GetInstance();
    gui.AddToGUI(menu);
    gui.ShowGUI();
    ASSERT_EQ(gui.GetFocused(), menu);

    const int pad = Attach(Pad::Controller);
    input->AssignController(pad, 0);
    Frames(3);

    Stick(pad, 0, 32767);  // right: options
    Stick(pad, 1, 32767);  // down: credits
    EXPECT_FALSE(menu->bPlaySelected);
    EXPECT_EQ(menu->columnIndex, 1);
    Tap(pad, SDL_CONTROLLER_BUTTON_A);
    Stick(pad, 0, -32768); // left: play
    EXPECT_TRUE(menu->bPlaySelected);
    Tap(pad, SDL_CONTROLLER_BUTTON_A);
    Frames(2); // the release reaches the bindings two frames after the pad reports it
    EXPECT_EQ(pressed, (std::vector<std::string>{"credits", "play"}));
    Detach(pad);
    Frame();
}

} // namespace
