// The four-player match on each of the pack's arenas, its frames drawn again with the hidden parts
// of the sprites skipped and with every sprite drawn whole in its place: the same picture within a
// colour level (two at a rare pixel), from the fight's first frames to its effects and ultimates.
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
    std::string error;
    ASSERT_TRUE(TestSupport::EnterMatch(pads, error)) << error;
    // Every frame a sixtieth of a second, as the match benchmark plays it.
    Time::SetClock([clock = std::int64_t{0}]() mutable { return clock += 16666667; }, [](std::uint32_t) {});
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
        // coordinate at a pixel centre may differ in its last bits, and on a sharp texel edge the
        // rasteriser's 8-bit filter weights then round a level or, at a rare pixel, two apart.
        int largest = 0, apart = 0, twoApart = 0;
        for (std::size_t i = 0; i < whole.size(); i += 4) {
            int most = 0;
            for (std::size_t c = 0; c < 3; ++c) most = std::max(most, std::abs(int(skipped[i + c]) - int(whole[i + c])));
            largest = std::max(largest, most);
            apart += most > 0;
            twoApart += most > 1;
        }
        EXPECT_LE(largest, 2) << "frame " << f << ": " << apart << " pixels apart";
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
