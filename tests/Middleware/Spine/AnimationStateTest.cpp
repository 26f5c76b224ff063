#include <gtest/gtest.h>

#include <sstream>

#include "Middleware/Spine/AnimationState.h"
#include "Middleware/Spine/SpineTestSupport.h"

using namespace Spine;
using SpineTest::Fighter;

namespace {

const char* kTypeNames[] = {"start", "interrupt", "end", "complete", "dispose", "event"};

// Plays the fighter's animations and writes every listener call down as "type animation[ detail]".
class AnimationStateTest : public ::testing::Test {
protected:
    Fighter fighter;
    std::shared_ptr<AnimationStateData> stateData;
    std::unique_ptr<AnimationState> state;
    std::vector<std::string> calls;

    void SetUp() override
    {
        ASSERT_TRUE(fighter.skeleton);
        stateData = std::make_shared<AnimationStateData>(fighter.data, 0.25f);
        state = std::make_unique<AnimationState>(stateData);
        state->listener = [this](AnimationState&, EventType type, TrackEntry& entry, const Spine::Event* event) {
            std::ostringstream line;
            line << kTypeNames[type] << ' ' << entry.animation->name;
            if (event)
                line << ' ' << event->data->name << '=' << event->intValue;
            if (type == SP_ANIMATION_EVENT || type == SP_ANIMATION_COMPLETE)
                line << " @" << entry.trackTime;
            calls.push_back(line.str());
        };
    }

    const Animation* Anim(const char* name) { return fighter.data->findAnimation(name); }
    Bone& BoneNamed(const char* name) { return *fighter.skeleton->findBone(name); }
    void Step(float dt)
    {
        state->update(dt);
        state->apply(*fighter.skeleton);
    }
    std::vector<std::string> Take()
    {
        auto out = std::move(calls);
        calls.clear();
        return out;
    }
};

using Calls = std::vector<std::string>;

TEST_F(AnimationStateTest, SetCrossfadesThenEndsTheOldEntry)
{
    state->setAnimation(0, Anim("idle"), true);
    EXPECT_EQ(Take(), Calls{"start idle"});
    Step(0.25f);
    EXPECT_NEAR(BoneNamed("hip").rotation, 5.f, 1e-4f);

    TrackEntry* run = state->setAnimation(0, Anim("Run"), true);
    EXPECT_EQ(Take(), (Calls{"interrupt idle", "start Run"}));
    EXPECT_FLOAT_EQ(run->mixDuration, 0.25f); // the state data's default mix

    // Halfway: the rotation only idle keys fades to the setup pose, Run's translation fades in.
    Step(0.125f);
    EXPECT_NEAR(BoneNamed("hip").rotation, 3.75f, 1e-4f); // idle at 0.375 s: 7.5 degrees, half of it
    EXPECT_NEAR(BoneNamed("hip").x, 1.25f, 1e-4f);        // Run at 0.125 s: 2.5, half of it
    EXPECT_EQ(Take(), Calls{"event Run footstep=2 @0.125"});

    Step(0.125f);
    EXPECT_NEAR(BoneNamed("hip").rotation, 0.f, 1e-4f); // back to the setup pose, not stuck
    EXPECT_NEAR(BoneNamed("hip").x, 5.f, 1e-4f);
    EXPECT_EQ(Take(), (Calls{"end idle", "dispose idle"}));
    EXPECT_EQ(state->getCurrent(0), run);
    EXPECT_EQ(run->mixingFrom, nullptr);
}

TEST_F(AnimationStateTest, AddQueuesAfterTheCurrentEntryOrStartsAtOnce)
{
    stateData->setMix(Anim("arm shoot"), Anim("flail"), 0);
    TrackEntry* shoot = state->addAnimation(1, Anim("arm shoot"), false, 0); // empty track: at once
    EXPECT_EQ(Take(), Calls{"start arm shoot"});
    EXPECT_EQ(state->getCurrent(1), shoot);
    TrackEntry* flail = state->addAnimation(1, Anim("flail"), false, 0);
    EXPECT_FLOAT_EQ(flail->delay, 0.3f);
    EXPECT_EQ(shoot->next, flail);
    EXPECT_TRUE(Take().empty());

    Step(0.25f);
    EXPECT_EQ(state->getCurrent(1), shoot);
    Step(0.125f);
    EXPECT_EQ(state->getCurrent(1), flail);
    EXPECT_NEAR(flail->trackTime, 0.075f, 1e-5f); // the time past the hand-over carries on
    EXPECT_EQ(Take(), (Calls{"interrupt arm shoot", "start flail", "complete arm shoot @0.375", "end arm shoot",
                             "dispose arm shoot"}));

    // Queued behind a looping entry: it starts when the loop that is playing ends, early by its mix.
    state->setAnimation(0, Anim("idle"), true);
    Step(1.5f);
    TrackEntry* run = state->addAnimation(0, Anim("Run"), true, 0);
    EXPECT_FLOAT_EQ(run->delay, 2.f - 0.25f);
}

TEST_F(AnimationStateTest, SettingDropsWhatWasQueued)
{
    state->setAnimation(0, Anim("idle"), true);
    Step(0.1f);
    state->addAnimation(0, Anim("flail"), false, 0);
    Take();
    state->setAnimation(0, Anim("Run"), true);
    EXPECT_EQ(Take(), (Calls{"dispose flail", "interrupt idle", "start Run"}));

    // An entry replaced before it was ever shown ends at once; the fade starts from what was shown.
    TrackEntry* flail = state->setAnimation(0, Anim("flail"), false);
    EXPECT_EQ(Take(), (Calls{"interrupt Run", "end Run", "dispose Run", "start flail"}));
    ASSERT_TRUE(flail->mixingFrom);
    EXPECT_EQ(flail->mixingFrom->animation->name, "idle");
}

TEST_F(AnimationStateTest, CompleteAtEachLoopEndAndEventsAsTheyAreCrossed)
{
    state->setAnimation(0, Anim("Run"), true);
    Take();
    state->apply(*fighter.skeleton);
    for (int i = 0; i < 8; ++i)
        Step(0.125f);
    EXPECT_EQ(Take(), (Calls{"event Run footstep=2 @0.125", "event Run footstep=1 @0.375", "complete Run @0.5",
                             "event Run footstep=2 @0.625", "event Run footstep=1 @0.875", "complete Run @1"}));

    // One long frame over two loops still reports everything, in time order.
    state->setAnimation(0, Anim("Run"), true)->mixDuration = 0;
    Take();
    Step(1.f);
    // The new entry first, then the one fading out (which only completes) as it goes.
    EXPECT_EQ(Take(), (Calls{"event Run footstep=2 @1", "event Run footstep=1 @1", "complete Run @1",
                             "event Run footstep=2 @1", "event Run footstep=1 @1", "complete Run @1",
                             "complete Run @2", "complete Run @2", "end Run", "dispose Run"}));
}

TEST_F(AnimationStateTest, OneShotCompletesOnceAndHoldsItsLastPose)
{
    state->setAnimation(1, Anim("arm shoot"), false);
    Take();
    Step(0.125f);
    EXPECT_NEAR(BoneNamed("far shoulder").rotation, 260.f, 1e-3f); // stepped: the first key holds
    EXPECT_EQ(fighter.skeleton->findSlot("head")->attachment, nullptr); // keyed empty at 0.1
    Step(0.125f);
    EXPECT_TRUE(Take().empty());
    Step(0.125f);
    EXPECT_EQ(Take(), (Calls{"event arm shoot shot=0 @0.375", "complete arm shoot @0.375"}));
    for (int i = 0; i < 5; ++i)
        Step(0.25f);
    EXPECT_TRUE(Take().empty());
    EXPECT_NEAR(BoneNamed("far shoulder").rotation, -80.f, 1e-3f);
    const Slot& head = *fighter.skeleton->findSlot("head");
    EXPECT_EQ(head.attachment->name, "head2");
    EXPECT_NEAR(head.color.a, 0.f, 1e-5f);
}

TEST_F(AnimationStateTest, UpperTrackBlendsByAlphaTheShortWayRound)
{
    state->setAnimation(0, Anim("idle"), true);
    TrackEntry* shoot = state->setAnimation(1, Anim("arm shoot"), false);
    shoot->alpha = 0.5f;
    Step(0.25f);
    // Track 0 leaves the shoulder at 190 degrees, track 1 keys -80: halfway the short way is 235.
    EXPECT_NEAR(BoneNamed("far shoulder").rotation, 235.f, 1e-3f);
}

TEST_F(AnimationStateTest, BezierAndPausedTime)
{
    state->setAnimation(0, Anim("flail"), false);
    Step(0.5f);
    EXPECT_NEAR(BoneNamed("near foot").scaleX, 2.f, 1e-3f); // a symmetric ease passes the middle
    EXPECT_NEAR(BoneNamed("near foot").scaleY, 1.5f, 1e-3f);
    EXPECT_NEAR(BoneNamed("far shoulder").rotation, 270.f, 1e-3f); // 170 to -170 passes through 180
    state->setAnimation(0, Anim("flail"), false)->mixDuration = 0;
    Step(0.25f);
    EXPECT_GT(BoneNamed("near foot").scaleX, 1.f);
    EXPECT_LT(BoneNamed("near foot").scaleX, 1.4f); // slow start: well below the straight line's 1.5

    state->timeScale = 0;
    const float before = state->getCurrent(0)->trackTime;
    Step(1.f);
    EXPECT_FLOAT_EQ(state->getCurrent(0)->trackTime, before);
}

TEST_F(AnimationStateTest, ClearTracksHoldsTheCallsBackUntilEveryTrackIsEmpty)
{
    state->setAnimation(0, Anim("idle"), true);
    Step(0.1f);
    state->setAnimation(0, Anim("Run"), true);
    state->addAnimation(0, Anim("flail"), false, 0);
    state->setAnimation(1, Anim("arm shoot"), false);
    Step(0.05f);
    Take();
    std::vector<int> trackCounts;
    state->listener = [&, old = state->listener](AnimationState& s, EventType type, TrackEntry& e, const Spine::Event* ev) {
        trackCounts.push_back(s.getTrackCount());
        old(s, type, e, ev);
    };
    state->clearTracks();
    EXPECT_EQ(state->getTrackCount(), 0);
    EXPECT_EQ(Take(), (Calls{"end Run", "dispose Run", "end idle", "dispose idle", "dispose flail", "end arm shoot",
                             "dispose arm shoot"}));
    EXPECT_EQ(trackCounts, std::vector<int>(7, 0));
    EXPECT_FALSE(state->apply(*fighter.skeleton));
}

TEST_F(AnimationStateTest, NoCallReachesAnEntryAfterItsDisposal)
{
    // The shot-end pattern: on completion the listener changes the animations from inside the call.
    std::vector<std::string> entryCalls;
    TrackEntry* shoot = state->setAnimation(1, Anim("arm shoot"), false);
    shoot->listener = [&](AnimationState& s, EventType type, TrackEntry&, const Spine::Event*) {
        entryCalls.push_back(kTypeNames[type]);
        if (type == SP_ANIMATION_COMPLETE) {
            s.clearTracks();
            s.setAnimation(0, Anim("idle"), true);
        }
    };
    Step(0.5f);
    Step(0.5f);
    EXPECT_EQ(entryCalls, (std::vector<std::string>{"event", "complete", "end", "dispose"}));
    EXPECT_EQ(state->getCurrent(1), nullptr);
    ASSERT_TRUE(state->getCurrent(0));
    EXPECT_EQ(state->getCurrent(0)->animation->name, "idle");
}

TEST_F(AnimationStateTest, BadRequestsAreRefused)
{
    EXPECT_EQ(state->setAnimation(-1, Anim("idle"), true), nullptr);
    EXPECT_EQ(state->setAnimation(AnimationState::kMaxTracks, Anim("idle"), true), nullptr);
    EXPECT_EQ(state->setAnimation(0, nullptr, true), nullptr);
    EXPECT_EQ(state->setAnimationByName(0, "moonwalk", true), nullptr);
    EXPECT_EQ(state->addAnimationByName(0, "moonwalk", true, 0), nullptr);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(state->getTrackCount(), 0);
}

} // namespace
