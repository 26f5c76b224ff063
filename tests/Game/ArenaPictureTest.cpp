// The four-player match on each of the pack's arenas, its frames drawn again with the hidden parts
// of the sprites skipped and with every sprite drawn whole in its place: the same picture within a
// colour level, from the fight's first frames to its effects and ultimates, in three matches each
// (the recording played from other places, the effects drawn from other seeds).
// Set BLASTOVAR_SHOT_DIR to keep the pictures for a look.
#include "Game/GameObjectManager.h"
#include "Game/GameStateLevelSelect.h"
#include "ObjectComponent/Brawler.h"
#include "System/Graphics/GraphicsTestSupport.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/ResourceManager.h"
#include "System/Time.h"
#include "support/DriverQuirks.h"
#include "support/EngineFrameSupport.h"
#include "support/EngineMatch.h"
#include "support/PackResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// One match: an arena, and where the recording starts and which seed the effects draw from.
struct Match {
    std::string arena;
    int phase = 0; // frames of the recording skipped at the start
    std::uint64_t seed = 45;
    std::vector<int> looks; // the frames compared
};

class ArenaPictureTest : public TestSupport::EngineStateFixture, public ::testing::WithParamInterface<Match> {
protected:
    void SetUp() override
    {
        EngineStateFixture::SetUp();
        TestSupport::MatchArena() = GetParam().arena;
        GameStateManager::SetStateFactory(&TestSupport::MatchStateFactory);
    }
    void TearDown() override
    {
        Renderer::onDraw = nullptr;
        Renderer::SetHiddenPartsSkipped(true);
        Renderer::SetScissorBoxesPerDraw(1 << 20);
        Time::UseSystemClock();
        pads.Detach();
        EngineStateFixture::TearDown();
        GameStateManager::SetStateFactory(nullptr);
        TestSupport::MatchArena() = "Korvex";
    }

    // The frame's passes drawn again onto `target`, one way; the samples that passed with it.
    std::vector<std::uint8_t> Draw(TestSupport::SceneTarget& target, const std::vector<TestSupport::DrawLists>& passes, bool skipHidden,
                                   int boxesPerDraw, std::uint64_t& samples)
    {
        Renderer::SetHiddenPartsSkipped(skipHidden);
        Renderer::SetScissorBoxesPerDraw(boxesPerDraw);
        target.Bind();
        Renderer::BeginFrame();
        samples = TestSupport::CountDuring(GL_SAMPLES_PASSED, [&] { TestSupport::DrawAgain(passes); });
        Renderer::SetHiddenPartsSkipped(true);
        Renderer::SetScissorBoxesPerDraw(1 << 20);
        return target.Read();
    }

    TestSupport::PackResourceRoot pack;
    TestSupport::MatchPads pads;
};

// Pixels of a frame that may stand more than a level apart when a call's scissor boxes are picked by
// its vertex program (see below), while the driver's quirk shows (DriverQuirkTest): twice the most
// seen in a frame (two when it was first seen; one in the 56 frames looked at since the calls were
// laid out by the plan).
constexpr int kBoxedAllowance = 4;

// Per pixel, the largest difference of a colour channel; how many pixels differ by more than
// `levels`, and the largest difference.
struct Difference {
    int pixels = 0, largest = 0, apart = 0;
};
Difference Compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int levels)
{
    Difference d;
    for (std::size_t i = 0; i + 3 < a.size(); i += 4) {
        int most = 0;
        for (std::size_t c = 0; c < 3; ++c) most = std::max(most, std::abs(int(a[i + c]) - int(b[i + c])));
        d.largest = std::max(d.largest, most);
        d.apart += most > 0;
        d.pixels += most > levels;
    }
    return d;
}

TEST_P(ArenaPictureTest, TheMatchLooksTheSameWhenHiddenPartsAreSkipped)
{
    const Match& match = GetParam();
    // The allowance below holds only while the driver's quirk shows.
    const TestSupport::QuirkDifference quirk = TestSupport::ViewportIndexQuirkApart(System::ResourceManager::ShaderFolder());
    const int allowed = quirk.pixels > 0 ? kBoxedAllowance : 0;
    INIT_ENGINE(GAME_STATE_EMPTY);
    Time::SetFPSCap(0.0f);
    // The frames compared are drawn again onto a target of the full screen's size: the window itself
    // only has to play the match, and a small one spares the rasteriser nearly all of its fill.
    TestSupport::SmallWindow(320, 180);
    std::string error;
    ASSERT_TRUE(TestSupport::EnterMatch(pads, error, match.seed)) << error;
    std::vector<TestSupport::DrawLists> passes;
    bool capturing = false;
    Renderer::onDraw = [&] {
        if (capturing) passes.push_back(TestSupport::DrawLists::Capture());
    };
    TestSupport::SceneTarget target(1280, 720);
    for (int f = 0; f <= match.looks.back(); ++f) {
        const int t = f + match.phase; // the recording's frame
        pads.Play(t);
        // Each ultimate is charged as its button comes round in the recording, as the match
        // benchmark does.
        for (int p = 1; p <= 4; ++p)
            if ((t + 37 * (p - 1)) % 300 == 298)
                if (auto object = GameObjectManager::GetPlayer(p))
                    if (auto* brawler = object->Get<ObjectComponent::Brawler>()) brawler->AddUltimateCharge(1e6f);
        passes.clear();
        capturing = std::find(match.looks.begin(), match.looks.end(), f) != match.looks.end();
        Engine::Update();
        if (!capturing) continue;
        capturing = false;
        ASSERT_EQ(passes.size(), 2u) << "the world's pass and the GUI's, frame " << f;
        std::uint64_t skippedSamples = 0, wholeSamples = 0, unused = 0;
        const auto skipped = Draw(target, passes, true, 1 << 20, skippedSamples);
        const auto whole = Draw(target, passes, false, 1 << 20, wholeSamples);
        const auto boxAlone = Draw(target, passes, true, 1, unused);
        const std::string name = "arena-" + match.arena + "-" + std::to_string(match.seed) + "-" + std::to_string(f);
        TestSupport::SaveShotIfAsked(name + "-skipped", target.width, target.height, skipped);
        TestSupport::SaveShotIfAsked(name + "-whole", target.width, target.height, whole);
        // Drawn in pieces, a picture's solid tiles take their texture coordinates from the pixel's
        // window position and its flat tiles their colours from one texel a tile: each within a
        // colour level of the linear sample the whole picture takes there.
        const Difference alone = Compare(boxAlone, whole, 1);
        EXPECT_EQ(alone.pixels, 0) << "frame " << f << ": " << alone.apart << " pixels apart, up to " << alone.largest << " levels";
        // Where the parts of a picture that show between others go out several scissor boxes to a
        // call, a few single pixels come out more than a level apart from the same boxes drawn one
        // a call. The cause lies in llvmpipe: the program placing each box's instance under a
        // viewport of its own has some of those boxes drawn a hair apart, as a reduced program shows
        // (DriverQuirkTest). Where a pixel's filter weight then crosses one of its 1/256 steps its
        // colour moves a level or two, and where a translucent edge's filtered alpha stands at the
        // alpha test's reference it passes one way and not the other. The same boxes drawn one a
        // call are within a level of the whole picture (above), so a pixel further off here is one
        // that program moved.
        const Difference boxed = Compare(skipped, whole, 1);
        EXPECT_LE(boxed.pixels, allowed) << "frame " << f << ": " << boxed.apart << " pixels apart, up to " << boxed.largest << " levels";
        // The backdrop hides behind the arena and its own nearer layers: fewer fragments are written.
        if (wholeSamples > 0) EXPECT_LT(skippedSamples, wholeSamples) << "frame " << f;
    }
    ASSERT_NE(TestSupport::RunningMatch(), nullptr);
}

// Every arena the level select offers, and the registration room's own, each in three matches: the
// recording from its start with the match benchmark's seed (the first shots, the spread of the
// fight, then the ultimates of players 4, 3 and 2 in turn), and twice from elsewhere.
std::vector<Match> Matches()
{
    std::vector<std::string> arenas = Game::ListMaps(TestSupport::kPackRoot + "Maps/");
    arenas.push_back("RegistrationLevel");
    std::vector<Match> matches;
    for (const std::string& arena : arenas) {
        matches.push_back({arena, 0, 45, {40, 110, 200, 235, 270}});
        matches.push_back({arena, 151, 7, {60, 125, 190, 255, 320}});
        matches.push_back({arena, 263, 2026, {75, 150, 225, 300}});
    }
    return matches;
}

INSTANTIATE_TEST_SUITE_P(Pack, ArenaPictureTest, ::testing::ValuesIn(Matches()), [](const ::testing::TestParamInfo<Match>& info) {
    return info.param.arena + "_" + std::to_string(info.param.seed);
});

} // namespace
