// The four-player match on each of the pack's arenas, its frames drawn again with the hidden parts
// of the sprites skipped and with every sprite drawn whole in its place: the same picture within a
// colour level (two at a rare pixel, or the texel beside it along a line of pixel centres a texel
// edge falls on), from the fight's first frames to its effects and ultimates.
// Set BLASTOVAR_SHOT_DIR to keep the pictures for a look.
#include "Game/GameObjectManager.h"
#include "Game/GameStateLevelSelect.h"
#include "ObjectComponent/Brawler.h"
#include "System/Graphics/GraphicsTestSupport.h"
#include "System/Graphics/Renderer.h"
#include "System/Time.h"
#include "support/EngineFrameSupport.h"
#include "support/EngineMatch.h"
#include "support/PackResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class ArenaPictureTest : public TestSupport::EngineStateFixture, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        EngineStateFixture::SetUp();
        TestSupport::MatchArena() = GetParam();
        GameStateManager::SetStateFactory(&TestSupport::MatchStateFactory);
    }
    void TearDown() override
    {
        Renderer::onDraw = nullptr;
        Renderer::SetHiddenPartsSkipped(true);
        Time::UseSystemClock();
        pads.Detach();
        EngineStateFixture::TearDown();
        GameStateManager::SetStateFactory(nullptr);
        TestSupport::MatchArena() = "Korvex";
    }

    // The frame's passes drawn again onto `target`, one way; the samples that passed with it.
    std::vector<std::uint8_t> Draw(TestSupport::SceneTarget& target, const std::vector<TestSupport::DrawLists>& passes, bool skipHidden,
                                   std::uint64_t& samples)
    {
        Renderer::SetHiddenPartsSkipped(skipHidden);
        target.Bind();
        Renderer::BeginFrame();
        samples = TestSupport::CountDuring(GL_SAMPLES_PASSED, [&] { TestSupport::DrawAgain(passes); });
        Renderer::SetHiddenPartsSkipped(true);
        return target.Read();
    }

    TestSupport::PackResourceRoot pack;
    TestSupport::MatchPads pads;
};

TEST_P(ArenaPictureTest, TheMatchLooksTheSameWhenHiddenPartsAreSkipped)
{
    INIT_ENGINE(GAME_STATE_EMPTY);
    Time::SetFPSCap(0.0f);
    // The frames compared are drawn again onto a target of the full screen's size: the window itself
    // only has to play the match, and a small one spares the rasteriser nearly all of its fill.
    TestSupport::SmallWindow(320, 180);
    std::string error;
    ASSERT_TRUE(TestSupport::EnterMatch(pads, error)) << error;
    std::vector<TestSupport::DrawLists> passes;
    bool capturing = false;
    Renderer::onDraw = [&] {
        if (capturing) passes.push_back(TestSupport::DrawLists::Capture());
    };
    TestSupport::SceneTarget target(1280, 720);
    // The first shots, the spread of the fight, then the ultimates of players 4, 3 and 2 in turn
    // (each charged as its button comes round in the recording, as the match benchmark does).
    const std::vector<int> looks = {40, 110, 200, 235, 270};
    for (int f = 0; f <= looks.back(); ++f) {
        pads.Play(f);
        for (int p = 1; p <= 4; ++p)
            if ((f + 37 * (p - 1)) % 300 == 298)
                if (auto object = GameObjectManager::GetPlayer(p))
                    if (auto* brawler = object->Get<ObjectComponent::Brawler>()) brawler->AddUltimateCharge(1e6f);
        passes.clear();
        capturing = std::find(looks.begin(), looks.end(), f) != looks.end();
        Engine::Update();
        if (!capturing) continue;
        capturing = false;
        ASSERT_EQ(passes.size(), 2u) << "the world's pass and the GUI's, frame " << f;
        std::uint64_t skippedSamples = 0, wholeSamples = 0;
        const auto skipped = Draw(target, passes, true, skippedSamples);
        const auto whole = Draw(target, passes, false, wholeSamples);
        const std::string name = "arena-" + GetParam() + "-" + std::to_string(f);
        TestSupport::SaveShotIfAsked(name + "-skipped", target.width, target.height, skipped);
        TestSupport::SaveShotIfAsked(name + "-whole", target.width, target.height, whole);
        // A picture drawn in pieces is sampled from a plane set up on other corners: the texture
        // coordinate at a pixel centre may differ in its last bits. On a sharp texel edge the
        // rasteriser's 8-bit filter weights then round a level or, at a rare pixel, two apart; and
        // where the moving camera puts a texel edge right on a row or column of pixel centres, the
        // pieces may sample the texel on its other side all along it: a seam line whose pixels
        // show, mostly, what the pixel beside them shows in the whole picture (not all: an effect
        // blended over the line changes from one pixel to the next). Anything else is a part
        // wrongly skipped or drawn.
        const int w = target.width, h = target.height;
        auto at = [w](int x, int y) { return (std::size_t(y) * w + x) * 4; };
        auto apartBy = [&](std::size_t i, std::size_t j) {
            int most = 0;
            for (std::size_t c = 0; c < 3; ++c) most = std::max(most, std::abs(int(skipped[i + c]) - int(whole[j + c])));
            return most;
        };
        std::vector<int> offInRow(h), besideInRow(h), offInColumn(w), besideInColumn(w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = at(x, y);
                if (apartBy(i, i) <= 2) continue;
                const bool beside = (x > 0 && apartBy(i, at(x - 1, y)) <= 8) || (x + 1 < w && apartBy(i, at(x + 1, y)) <= 8) ||
                                    (y > 0 && apartBy(i, at(x, y - 1)) <= 8) || (y + 1 < h && apartBy(i, at(x, y + 1)) <= 8);
                ++offInRow[y];
                ++offInColumn[x];
                besideInRow[y] += beside;
                besideInColumn[x] += beside;
            }
        auto seam = [](int off, int beside) { return beside >= 32 && beside * 5 >= off * 4; };
        int largest = 0, apart = 0, twoApart = 0, onSeams = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int most = apartBy(at(x, y), at(x, y));
                apart += most > 0;
                if (most > 2 && (seam(offInRow[y], besideInRow[y]) || seam(offInColumn[x], besideInColumn[x]))) {
                    ++onSeams;
                    continue;
                }
                largest = std::max(largest, most);
                twoApart += most > 1;
            }
        EXPECT_LE(largest, 2) << "frame " << f << ": " << apart << " pixels apart, " << onSeams << " on seam lines";
        EXPECT_LE(twoApart, 64) << "frame " << f << ": " << apart << " pixels apart, " << twoApart << " by two levels";
        // The backdrop hides behind the arena and its own nearer layers: fewer fragments are written.
        if (wholeSamples > 0) EXPECT_LT(skippedSamples, wholeSamples) << "frame " << f;
    }
    ASSERT_NE(TestSupport::RunningMatch(), nullptr);
}

// Every arena the level select offers, and the registration room's own.
std::vector<std::string> Arenas()
{
    std::vector<std::string> arenas = Game::ListMaps(TestSupport::kPackRoot + "Maps/");
    arenas.push_back("RegistrationLevel");
    return arenas;
}

INSTANTIATE_TEST_SUITE_P(Pack, ArenaPictureTest, ::testing::ValuesIn(Arenas()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
