// The screens around the match (splash, main menu, level select, winners' circle, the pause menu
// over the match) draw full-screen pictures through the renderer's pieced path, under many GUI nodes
// at one depth. Each is drawn again from one of its frames with the hidden parts skipped and with
// every sprite whole in its place; and the engine's own frame is drawn onto the screen and into the
// post-processor's target, both ways. Set BLASTOVAR_SHOT_DIR to keep the pictures for a look.
#include "Game/GameStateGame.h"
#include "Game/Level.h"
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/GraphicsTestSupport.h"
#include "System/Graphics/PostProcessor.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/MessageQueue.h"
#include "System/Time.h"
#include "support/EngineFrameSupport.h"
#include "support/DriverQuirks.h"
#include "support/EngineMatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The largest difference of a colour channel between two frames, and how many pixels differ by
// more than `levels`.
std::pair<int, int> Apart(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int levels = 0)
{
    int largest = 0, pixels = 0;
    for (std::size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4) {
        int most = 0;
        for (std::size_t c = 0; c < 3; ++c) most = std::max(most, std::abs(int(a[i + c]) - int(b[i + c])));
        largest = std::max(largest, most);
        pixels += most > levels;
    }
    return {largest, pixels};
}

// How many pixels are lit (not near black): the picture shows something (the splash is dark but
// for its logo).
std::size_t Lit(const std::vector<std::uint8_t>& pixels)
{
    std::size_t lit = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 60;
    return lit;
}

struct Screen {
    const char* name;
    int state;
};

// The frame's passes drawn again as TestSupport::DrawAgain draws them; how many calls drew a big
// picture in pieces (its rectangles, or its parts under boxes) in the two.
int DrawAgainCountingPieces(const std::vector<TestSupport::DrawLists>& passes)
{
    int pieced = 0;
    if (!passes.empty()) {
        passes[0].Restore();
        Renderer::Draw();
        pieced += Renderer::LastFrameStats().piecedCalls;
    }
    Renderer::DrawWithGUICamera([&] {
        if (passes.size() > 1) passes[1].Restore();
    });
    return pieced + Renderer::LastFrameStats().piecedCalls;
}

class ScreenPictureTest : public TestSupport::EngineStateFixture, public ::testing::WithParamInterface<Screen> {
protected:
    void SetUp() override
    {
        EngineStateFixture::SetUp();
        GameStateManager::SetStateFactory(&TestSupport::MatchStateFactory);
    }
    void TearDown() override
    {
        Renderer::onDraw = nullptr;
        Renderer::SetHiddenPartsSkipped(true);
        PostProcessor::keepSceneInTarget = false;
        pads.Detach();
        EngineStateFixture::TearDown();
        GameStateManager::SetStateFactory(nullptr);
    }

    // The screen entered and settled, its doors open; false with the reason.
    bool Enter(const Screen& screen, std::string& error)
    {
        if (screen.state != GAME_STATE_GAME) {
            Engine::RequestState(screen.state);
            if (!TestSupport::SettleStateChange() || !TestSupport::IsCurrentState(screen.state)) {
                error = std::string("the ") + screen.name + " never stood";
                return false;
            }
            return true;
        }
        // The pause menu over the match, opened as a pad's Start opens it.
        if (!TestSupport::EnterMatch(pads, error)) return false;
        for (int f = 0; f < 90; ++f) {
            pads.Play(f);
            Engine::Update();
        }
        Game::Level* level = TestSupport::RunningMatch()->level;
        level->bPaused = 1;
        System::Graphics::GUI::GUIManager::GetInstance().ShowGUI();
        MessageQueue::GetInstance()->Send(MESSAGE_PAUSE_GAMEPLAY);
        level->ShowPauseMenu(nullptr);
        return true;
    }

    // The passes of the next frame, the frame run as the engine runs it.
    std::vector<TestSupport::DrawLists> CaptureFrame()
    {
        std::vector<TestSupport::DrawLists> passes;
        Renderer::onDraw = [&] { passes.push_back(TestSupport::DrawLists::Capture()); };
        Engine::Update();
        Renderer::onDraw = nullptr;
        return passes;
    }

    TestSupport::PackResourceRoot pack;
    TestSupport::MatchPads pads;
};

// One frame of the screen drawn again onto a target of the screen's size, both ways: the same
// pixels, or within a level where a picture's flat tiles are drawn from their colours (a picture not
// drawn a texel to a pixel, as the level select's previews).
TEST_P(ScreenPictureTest, TheScreenLooksTheSameWhenHiddenPartsAreSkipped)
{
    const Screen screen = GetParam();
    INIT_ENGINE(GAME_STATE_EMPTY);
    Time::SetFPSCap(0.0f);
    TestSupport::SmallWindow(320, 180); // the frames compared are drawn again at the full size
    std::string error;
    ASSERT_TRUE(Enter(screen, error)) << error;
    for (int f = 0; f < 20; ++f) Engine::Update();
    const std::vector<TestSupport::DrawLists> passes = CaptureFrame();
    ASSERT_EQ(passes.size(), 2u) << "the world's pass and the GUI's";
    TestSupport::SceneTarget target(1280, 720);
    const auto draw = [&](bool skipHidden, std::uint64_t& samples) {
        Renderer::SetHiddenPartsSkipped(skipHidden);
        target.Bind();
        Renderer::BeginFrame();
        int pieced = 0;
        samples = TestSupport::CountDuring(GL_SAMPLES_PASSED, [&] { pieced = DrawAgainCountingPieces(passes); });
        Renderer::SetHiddenPartsSkipped(true);
        // Every screen shows a big picture: skipping hidden parts, it is drawn in pieces.
        if (skipHidden) EXPECT_GT(pieced, 0) << "no picture was drawn in pieces";
        return target.Read();
    };
    std::uint64_t skippedSamples = 0, wholeSamples = 0;
    const auto skipped = draw(true, skippedSamples);
    const auto whole = draw(false, wholeSamples);
    TestSupport::SaveShotIfAsked(std::string("screen-") + screen.name + "-skipped", 1280, 720, skipped);
    TestSupport::SaveShotIfAsked(std::string("screen-") + screen.name + "-whole", 1280, 720, whole);
    const auto [largest, pixels] = Apart(skipped, whole);
    EXPECT_LE(largest, 1) << pixels << " pixels apart";
    EXPECT_GT(Lit(whole), whole.size() / 4 / 100) << "the screen shows its pictures";
    // Never more fragments written with hidden parts skipped (a screen of one full-screen picture
    // hides nothing).
    if (wholeSamples > 0) EXPECT_LE(skippedSamples, wholeSamples);
}

// How many pixels of a frame drawn into the target may stand apart from the same frame on the
// screen, by any level and by more than two, while the driver's quirk shows: about twice what was
// seen. Seen: up to 95 pixels of a frame on the menus and 568 on the pause menu over a match, whose
// smoke and sparks are turned, scaled and blended over each other, none more than 2 levels apart
// but for a confetti's edge pixel once.
struct Allowance {
    int apart = 0, beyondTwo = 0;
};
constexpr Allowance kScreenRowsAllowance{1136, 2};

// One frame of the screen drawn again through the engine's own start and end of a scene: onto the
// screen, and into the post-processor's target as when an effect is on or the window's size differs
// from the targets'; each after the other has drawn with the same programs, with hidden parts
// skipped and not. (Sampled by the pixel's window position, the pictures once came out upside down
// in a framebuffer of our own after the screen had drawn with the same program.)
TEST_P(ScreenPictureTest, TheFrameIsTheSameOnTheScreenAndInTheTarget)
{
    const Screen screen = GetParam();
    // The allowance below holds only while the driver's quirk shows (DriverQuirkTest).
    const TestSupport::QuirkDifference quirk = TestSupport::ScreenRowsQuirkApart();
    ASSERT_TRUE(quirk.ran) << quirk.reason;
    const Allowance allowed = quirk.pixels > 0 ? kScreenRowsAllowance : Allowance{};
    INIT_ENGINE(GAME_STATE_EMPTY);
    Time::SetFPSCap(0.0f);
    TestSupport::SmallWindow(1280, 720); // the targets' size: with nothing to apply the scene goes onto the screen
    std::string error;
    ASSERT_TRUE(Enter(screen, error)) << error;
    for (int f = 0; f < 20; ++f) Engine::Update();
    const std::vector<TestSupport::DrawLists> passes = CaptureFrame();
    ASSERT_EQ(passes.size(), 2u) << "the world's pass and the GUI's";
    const auto read = [](GLuint framebuffer, GLenum buffer) {
        std::vector<std::uint8_t> pixels(1280u * 720u * 4u);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glReadBuffer(buffer);
        glReadPixels(0, 0, 1280, 720, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        return pixels;
    };
    struct Way {
        const char* name;
        bool target, skipHidden;
    };
    const Way ways[] = {{"screen", false, true},        {"target", true, true},         {"screen again", false, true},
                        {"screen, whole", false, false}, {"target, whole", true, false}, {"target again", true, true}};
    // Per surface (screen, target): the first frame drawn there; per way of drawing (whole, skipped):
    // the last frame drawn that way on the screen.
    std::vector<std::uint8_t> firstOn[2], onScreen[2];
    for (const Way& way : ways) {
        PostProcessor::keepSceneInTarget = way.target;
        Renderer::SetHiddenPartsSkipped(way.skipHidden);
        Engine::BeginScene();
        ASSERT_EQ(PostProcessor::SceneOnScreen(), !way.target) << way.name;
        const int pieced = DrawAgainCountingPieces(passes);
        Engine::PresentScene();
        if (way.skipHidden) EXPECT_GT(pieced, 0) << way.name << ": no picture was drawn in pieces";
        // The screen is read before its swap, which would leave its back buffer undefined.
        const std::vector<std::uint8_t> pixels = way.target ? read(PostProcessor::SceneFramebuffer(), GL_COLOR_ATTACHMENT0) : read(0, GL_BACK);
        if (way.target) EXPECT_EQ(Apart(read(0, GL_BACK), pixels).second, 0) << way.name << ": the target copied onto the screen";
        TestSupport::SaveShotIfAsked(std::string("frame-") + screen.name + "-" + way.name, 1280, 720, pixels);
        // Both ways on one surface: within the level the flat colours may move a pixel.
        std::vector<std::uint8_t>& first = firstOn[way.target];
        if (first.empty()) {
            first = pixels;
            EXPECT_GT(Lit(first), first.size() / 4 / 100) << "the screen shows its pictures";
        } else {
            const auto [largest, count] = Apart(pixels, first);
            EXPECT_LE(largest, 1) << way.name << ": " << count << " pixels apart from the frame first drawn on the same surface";
        }
        if (!way.target) {
            onScreen[way.skipHidden] = pixels;
            continue;
        }
        // The target against the screen drawn the same way: the same but for a few pixels.
        // llvmpipe keeps the window's rows top down and turns the screen's viewport upside down for
        // it, so texture coordinates are interpolated with other rounding on the screen than in a
        // framebuffer of ours (DriverQuirkTest shows it on a reduced program). Where a pixel's filter
        // weight then crosses one of its 1/256 steps its colour moves a level, two where the steps
        // across and up (or its alpha, blended) cross together, and a filtered alpha standing at the
        // alpha test's reference may pass on one and not the other. Only pictures not drawn a texel
        // to a pixel are touched, most of all turned ones (confetti, the menu's title); a picture
        // upside down or out of place moves hundreds of thousands.
        const std::vector<std::uint8_t>& same = onScreen[way.skipHidden];
        ASSERT_FALSE(same.empty()) << way.name;
        const auto [largest, count] = Apart(pixels, same);
        const int beyondTwo = Apart(pixels, same, 2).second;
        EXPECT_LE(count, allowed.apart) << way.name << ": apart from the screen drawn the same way, by up to " << largest << " levels";
        EXPECT_LE(beyondTwo, allowed.beyondTwo) << way.name << ": more than 2 levels apart from the screen drawn the same way";
    }
}

// Every screen around the match; "pause" is the pause menu over the match.
const Screen kScreens[] = {{"splash", GAME_STATE_SPLASH_SCREEN},
                           {"menu", GAME_STATE_MAIN_MENU},
                           {"levelselect", GAME_STATE_LEVEL_SELECT},
                           {"winners", GAME_STATE_WINNERS_CIRCLE},
                           {"pause", GAME_STATE_GAME}};

INSTANTIATE_TEST_SUITE_P(Pack, ScreenPictureTest, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

} // namespace
