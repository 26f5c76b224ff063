// How many frames a player waits: from the frame in which SDL delivers a pad's press to the frame
// whose draw first shows what it does, in a real four-player match; and how many frames the change
// from the main menu to the level select takes, doors included. Counts frames, never time.
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "ObjectComponent/Brawler.h"
#include "ObjectComponent/Physics.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/InputManager.h"
#include "System/Time.h"
#include "support/EngineFrameSupport.h"
#include "support/EngineMatch.h"
#include "support/PackResources.h"

#include <SDL.h>

#include <string>

namespace {

class MatchFrameCountTest : public TestSupport::EngineStateFixture {
protected:
    void SetUp() override
    {
        EngineStateFixture::SetUp();
        auto fs = std::make_shared<System::FileSystem>();
        fs->basePath = "./";
        fs->resourcePath = TestSupport::kPackRoot;
        savedFs = System::FileSystem::instance;
        System::FileSystem::instance = fs;
        GameStateManager::SetStateFactory(&TestSupport::MatchStateFactory);
    }
    void TearDown() override
    {
        Renderer::onDraw = nullptr;
        pads.Detach();
        EngineStateFixture::TearDown();
        GameStateManager::SetStateFactory(nullptr);
        System::FileSystem::instance = savedFs;
    }

    // Frames after the one whose event loop delivers the press until the first frame whose draw
    // shows what `shown` looks for (0: that same frame); -1 if none does within a second.
    template <typename Shown, typename AfterFrame = void (*)(int)>
    int FramesUntilShown(int axis, Shown shown, AfterFrame afterFrame = [](int) {})
    {
        bool seen = false;
        Renderer::onDraw = [&] { seen = seen || shown(); };
        // Delivered when SDL's event queue holds the trigger's motion at the frame's poll.
        pads.Trigger(0, axis, true);
        int frames = -1;
        for (int n = 1; n <= 60 && frames < 0; ++n) {
            Engine::Update();
            afterFrame(n - 1);
            if (seen) frames = n - 1;
        }
        Renderer::onDraw = nullptr;
        pads.Trigger(0, axis, false);
        return frames;
    }

    std::shared_ptr<System::FileSystem> savedFs;
    TestSupport::MatchPads pads;
};

bool RocketOfPlayerOneDrawn()
{
    for (const auto* list : {&Renderer::spriteList, &Renderer::blendedSpriteList})
        for (const auto& sprite : *list)
            if (auto owner = sprite.GetOwner(); owner && owner->name == "Rocket1") return true;
    return false;
}

TEST_F(MatchFrameCountTest, AShotAndTheTakeOffPoseShowTwoFramesAfterThePressTheRiseThree)
{
    INIT_ENGINE(GAME_STATE_EMPTY);
    Time::SetFPSCap(0.0f);
    TestSupport::SmallWindow(320, 180);
    std::string error;
    ASSERT_TRUE(TestSupport::EnterMatch(pads, error)) << error;
    auto one = GameObjectManager::GetPlayer(1);
    ASSERT_NE(one, nullptr);
    auto* physics = one->Get<ObjectComponent::Physics>();
    ASSERT_NE(physics, nullptr);
    // Standing, aiming right.
    pads.Axis(0, TestSupport::MatchPads::kAimX, 32767);
    ASSERT_GT(TestSupport::UpdateUntil([&] { return physics->GroundedState; }, 600), 0);
    for (int n = 0; n < 30; ++n) Engine::Update();

    EXPECT_EQ(FramesUntilShown(TestSupport::MatchPads::kShoot, RocketOfPlayerOneDrawn), 2);

    // Back on the ground with the shot over, then the jump.
    ASSERT_GT(TestSupport::UpdateUntil([&] { return physics->GroundedState; }, 600), 0);
    for (int n = 0; n < 60; ++n) Engine::Update();
    ASSERT_TRUE(physics->GroundedState);
    const float ground = one->Transform()->Position.y;
    // The jump message enters the jump state in the object update of the second frame: that frame's
    // draw shows the take-off pose. The state sets the take-off speed there, and the body moves in
    // the next frame's fixed step, which the frame order runs before the object update; so the
    // rise itself shows one frame after the pose.
    auto* brawler = one->Get<ObjectComponent::Brawler>();
    ASSERT_NE(brawler, nullptr);
    int pose = -1;
    bool posed = false;
    const int lift = FramesUntilShown(TestSupport::MatchPads::kJump, [&] {
        posed = posed || brawler->CurrentStateId() == ObjectComponent::BRAWLER_JUMP ||
                brawler->CurrentStateId() == ObjectComponent::BRAWLER_RISE;
        return one->Transform()->Position.y > ground + 0.5f;
    }, [&](int frame) {
        if (posed && pose < 0) pose = frame;
    });
    EXPECT_EQ(pose, 2);
    EXPECT_EQ(lift, 3);
}

TEST_F(MatchFrameCountTest, MainMenuToLevelSelectTakes122Frames)
{
    INIT_ENGINE(GAME_STATE_MAIN_MENU);
    Time::SetFPSCap(0.0f);
    TestSupport::SmallWindow(320, 180);
    TestSupport::StepsAFrame();
    ASSERT_TRUE(TestSupport::SettleStateChange());
    ASSERT_EQ(GameStateManager::CurrentId(), GAME_STATE_MAIN_MENU);
    Engine::RequestState(GAME_STATE_LEVEL_SELECT);
    EXPECT_EQ(TestSupport::UpdateUntil([] {
                  return GameStateManager::CurrentId() == GAME_STATE_LEVEL_SELECT && Engine::stateMachine->current &&
                         Engine::stateMachine->doorProgress <= 0.0f;
              }),
              122);
}

} // namespace
