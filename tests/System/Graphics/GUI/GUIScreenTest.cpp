// A screen built from every widget, drawn by the real renderer into an off-screen target and read
// back, then navigated with menu messages. BLASTOVAR_GUI_SHOTS=<folder> also writes the frames as
// PNG files for a person to look at.
#include "System/FileSystem.h"
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/GUI/GUIWidgets.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Text.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/GraphicsTestSupport.h"
#include "System/MessageQueue.h"
#include "System/ResourceManager.h"
#include "support/GLTestContext.h"
#include "support/PackFonts.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace System::Graphics::GUI;

// The target has the size of the logical screen, so one logical unit is one pixel. Brightness
// relies on this and turns positions into pixels by adding 640 and 360 alone.
constexpr int kWidth = 1280, kHeight = 720;

// Brings up what real drawing needs, each part after those it depends on: the file system pointed
// at the source tree's resources, then fonts and textures, the renderer, and last the GUI and the
// off-screen target. TearDown goes back in roughly the reverse order and restores the file system
// that was installed before.
class GUIScreenTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // A skip or fatal failure in the base SetUp ends only that function, so it has to be
        // checked here before anything uses the GL context.
        if (IsSkipped() || HasFatalFailure()) return;
        savedFs = System::FileSystem::instance;
        auto fs = std::make_shared<System::FileSystem>();
        fs->resourcePath = std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/";
        System::FileSystem::instance = fs;
        TestSupport::PackFonts();
        System::ResourceManager::Init();
        System::ResourceManager::LoadTextureAliases();
        Renderer::Init();
        // The queue is reset before the manager because the manager's reset subscribes to it
        // again. The other way round, that subscription would be lost and menu messages would
        // reach nobody.
        MessageQueue::GetInstance()->ResetForTests();
        GUIManager::GetInstance().ResetForTests();
        GUIManager::SetSoundSinkForTests([](int) {});
        SDL_SetWindowSize(gl.window, kWidth, kHeight);
        target = std::make_unique<TestSupport::SceneTarget>(kWidth, kHeight);
        ready = true;
    }
    void TearDown() override
    {
        if (!ready) return;
        GUIManager::GetInstance().ResetForTests();
        GUIManager::SetSoundSinkForTests(nullptr);
        MessageQueue::GetInstance()->ResetForTests();
        target.reset();
        System::Graphics::ReleaseTextGL();
        Renderer::Shutdown();
        System::ResourceManager::Shutdown();
        System::FileSystem::instance = savedFs;
    }

    // One frame of the GUI as the engine draws it; bottom row first.
    std::vector<std::uint8_t> Frame(const std::string& shotName)
    {
        target->Bind();
        glClearColor(0.05f, 0.05f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // A fixed time step keeps the picture independent of how fast the machine runs.
        GUIManager::GetInstance().Update(0.016f);
        Renderer::DrawWithGUICamera([] { GUIManager::GetInstance().Draw(); });
        std::vector<std::uint8_t> pixels = target->Read();
        if (const char* folder = std::getenv("BLASTOVAR_GUI_SHOTS")) {
            // The target is read bottom row first and a PNG starts at the top, so row 0 of the
            // file comes from row 719. Only this copy is flipped; the caller gets the rows as they
            // were read.
            std::vector<std::uint8_t> flipped(pixels.size());
            for (int y = 0; y < kHeight; ++y)
                std::copy_n(&pixels[(kHeight - 1 - y) * kWidth * 4], kWidth * 4, &flipped[y * kWidth * 4]);
            stbi_write_png((std::string(folder) + "/" + shotName + ".png").c_str(), kWidth, kHeight, 4, flipped.data(), kWidth * 4);
        }
        return pixels;
    }

    // Mean brightness (0 to 765) of a node's box, a few pixels in from its edges.
    static double Brightness(const std::vector<std::uint8_t>& pixels, const GUINode& node)
    {
        // A position is the centre of the box, measured from the screen's centre with y up, and
        // the rows also run upwards, so y needs no flip. Taking 0.4 of the size to each side
        // covers the middle 80 percent: a node 100 wide at x 0 is sampled from 600 to 680. Indexes
        // are not clamped, so the box must lie on the screen.
        const int x0 = int(node.position.x - node.size.x * 0.4f + 640), x1 = int(node.position.x + node.size.x * 0.4f + 640);
        const int y0 = int(node.position.y - node.size.y * 0.4f + 360), y1 = int(node.position.y + node.size.y * 0.4f + 360);
        double sum = 0;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++n) {
                // Four bytes a pixel; alpha is left out, so white counts 3 * 255 = 765.
                const std::uint8_t* p = &pixels[(y * kWidth + x) * 4];
                sum += p[0] + p[1] + p[2];
            }
        // A box too small to hold a pixel gives 0 instead of a division by zero.
        return n ? sum / n : 0.0;
    }

    // Dispatches at once, so the focus has already moved when the next Frame is drawn.
    static void Send(int id)
    {
        MessageQueue::GetInstance()->Send(id);
        MessageQueue::GetInstance()->Dispatch();
    }

    std::shared_ptr<System::FileSystem> savedFs;
    std::unique_ptr<TestSupport::SceneTarget> target;
    // Set last in SetUp. It stays false after a skip or failure, so TearDown does not shut down
    // parts that were never started.
    bool ready = false;
};

TEST_F(GUIScreenTest, EveryWidgetDrawsAndTheFocusShowsWhereItGoes)
{
    GUIManager& gui = GUIManager::GetInstance();
    auto place = [](const std::shared_ptr<GUINode>& n, glm::vec2 anchor, glm::vec2 size) {
        n->anchor = anchor;
        n->relativeSize = size;
    };

    auto background = std::make_shared<GUIPicture>(System::ResourceManager::GetTexture("MainMenuBackground"));
    auto menu = std::make_shared<GUIMainMenu>(nullptr, nullptr, nullptr, nullptr);
    place(menu, {0.1f, 0.1f}, {0.9f, 0.9f});
    auto column = std::make_shared<GUIVerticalBox>();
    column->bInteractive = true;
    place(column, {-0.84f, 0.3f}, {0.15f, 0.4f});
    std::vector<std::shared_ptr<GUIButton>> entries;
    for (const char* caption : {"Start", "Back"}) {
        auto b = std::make_shared<GUIButton>();
        b->SetText(caption);
        entries.push_back(b);
    }
    // These are shares of the column, which is 192 x 288. Each button is 115.2 high and centred 72
    // above or below the column's middle, which leaves a gap of 28.8 between them.
    place(entries[0], {0, 0.5f}, {1, 0.4f});
    place(entries[1], {0, -0.5f}, {1, 0.4f});
    auto selector = std::make_shared<GUILeftRight>();
    selector->SetText("Mode");
    selector->spacing = 3.0f;
    place(selector, {-0.9f, -0.5f}, {0.04f, 0.08f});
    selector->GetSprite()->layer = 4; // in front of the backdrop, as the options page places its selectors
    selector->GetSprite()->zOffset = 19.0f;
    auto label = std::make_shared<GUILabel>();
    label->SetText("Blastovar test screen: every widget on one page");
    place(label, {0, -0.9f}, {0.3f, 0.1f});
    auto dial = std::make_shared<GUIDial_Widget>();
    dial->angle = 45.0f;
    place(dial, {0.9f, 0.82f}, {0.08f, 0.14f});

    // The order here is also the order of navigation. The menu is the first child able to take the
    // focus, so ShowGUI starts there, and left then moves forward to the column and on to the
    // selector.
    for (const auto& n : std::vector<std::shared_ptr<GUINode>>{background, menu, column, selector, label, dial}) gui.AddToGUI(n);
    // The column already has its box by now, so each button is laid out correctly as it is added.
    column->AddChild(entries[0]);
    column->AddChild(entries[1]);
    gui.ShowGUI();
    ASSERT_EQ(gui.GetFocused(), menu);

    const auto first = Frame("gui-1-play");
    EXPECT_GT(Brightness(first, *background), 30.0); // the backdrop is drawn
    // Each button is later compared with itself in another frame, not with its neighbour, because
    // different pictures and captions have different brightness even when neither is lit.
    const double optionsDim = Brightness(first, *menu->optionsButton);
    const double playLit = Brightness(first, *menu->playButton);

    Send(MESSAGE_MENU_RIGHT);
    const auto second = Frame("gui-2-options");
    // Options must gain a clear margin, 20 of a possible 765, while play only has to become darker
    // than it was with the focus.
    EXPECT_GT(Brightness(second, *menu->optionsButton), optionsDim + 20.0);
    EXPECT_LT(Brightness(second, *menu->playButton), playLit);

    // Left from the column's top returns to play; left again leaves the menu for the next child,
    // the column, whose first button takes the focus on the way down.
    Send(MESSAGE_MENU_LEFT);
    // Measured between the two lefts, while the menu still has the focus, so this is the unlit
    // brightness of Start.
    const double startDim = Brightness(Frame("gui-3-play-again"), *entries[0]);
    Send(MESSAGE_MENU_LEFT);
    Send(MESSAGE_MENU_DOWN);
    // The manager names the column and not the button inside it, so the pixels are what show that
    // Start itself is lit.
    ASSERT_EQ(gui.GetFocused(), column);
    const auto third = Frame("gui-4-start");
    EXPECT_GT(Brightness(third, *entries[0]), startDim + 20.0);

    // Left moves on to the selector, whose own left and right move between its arrows.
    Send(MESSAGE_MENU_LEFT);
    EXPECT_EQ(gui.GetFocused(), selector);
    Send(MESSAGE_MENU_RIGHT);
    EXPECT_FALSE(selector->bLeftSelected);
    // The pixels are not checked here. The call still draws the selector's new state and writes
    // its picture when a folder is set.
    Frame("gui-5-selector");

}

} // namespace
