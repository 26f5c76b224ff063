#include "Game/GameState.h"
#include "System/StateChange.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using StateChange::DoorFrame;
using StateChange::DoorPlan;

constexpr float kStep = 16666.0f / 1000000.0f; // the start-up fixed step
constexpr float kFrame = 1.0f / 60.0f;

// Plays the sequence frame by frame the way the engine carries its fields from one frame to the
// next. `voiceEndsAfter` frames after the voice line started, its end arrives (-1: never).
struct Walk {
    DoorFrame frame;
    bool voicePlays = true;
    int voiceEndsAfter = -1;
    float elapsed = kFrame;

    int voiceStarts = 0;
    int framesWithVoice = 0;
    std::vector<DoorPlan> plans;

    // Frames until the swap, counting the swap's own frame; -1 when none came within `limit`.
    int UntilSwap(int limit = 2000)
    {
        for (int n = 1; n <= limit; ++n) {
            const DoorPlan plan = Step();
            if (plan.swap) return n;
        }
        return -1;
    }
    // Frames until the doors are open again after a swap.
    int UntilOpen(int limit = 2000)
    {
        frame.requested = GAME_STATE_NONE;
        for (int n = 1; n <= limit; ++n) {
            Step();
            if (frame.progress == 0.0f) return n;
        }
        return -1;
    }
    DoorPlan Step()
    {
        if (voiceStarts > 0 && ++framesWithVoice > voiceEndsAfter && voiceEndsAfter >= 0 &&
            frame.requested == GAME_STATE_QUIT && frame.progress < 0.0f)
            frame.progress = 1.0f; // what the voice line's end callback does between frames
        const DoorPlan plan = StateChange::PlanDoors(frame, kStep, elapsed, [this] {
            ++voiceStarts;
            return voicePlays;
        });
        frame.progress = plan.progress;
        frame.quitWaited = plan.quitWaited;
        frame.doorsEnabled = frame.doorsEnabled || plan.enableDoors;
        plans.push_back(plan);
        return plan;
    }
};

DoorFrame Request(int id, float progress = 0.0f, bool fromSplash = false)
{
    DoorFrame f;
    f.requested = id;
    f.progress = progress;
    f.fromSplash = fromSplash;
    f.doorsEnabled = true;
    return f;
}

TEST(DoorSequence, FramesToSwapAndToOpen)
{
    struct Case {
        const char* name;
        DoorFrame start;
        bool voicePlays;
        int voiceEndsAfter;
        int framesToSwap;
        float progressAfterSwap;
        int voiceStarts;
    };
    const Case cases[] = {
        {"a normal change closes over 61 frames", Request(GAME_STATE_DEMO), true, -1, 61, 1.0f, 0},
        {"the main menu from any other state closes too", Request(GAME_STATE_MAIN_MENU), true, -1, 61, 1.0f, 0},
        {"into the splash screen at once", Request(GAME_STATE_SPLASH_SCREEN), true, -1, 1, 0.0f, 0},
        {"splash screen to main menu at once", Request(GAME_STATE_MAIN_MENU, 0.0f, true), true, -1, 1, 0.0f, 0},
        {"quit without a voice line swaps in its own frame", Request(GAME_STATE_QUIT), false, -1, 1, 1.0f, 1},
        {"quit swaps in the frame after the voice line ends", Request(GAME_STATE_QUIT), true, 3, 5, 1.0f, 1},
        {"quit asked while closing finishes closing", Request(GAME_STATE_QUIT, 0.5f), true, -1, 31, 1.0f, 0},
        {"a request during opening closes again from there", Request(GAME_STATE_DEMO, 0.25f), true, -1, 46, 1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walk walk{c.start, c.voicePlays, c.voiceEndsAfter};
        EXPECT_EQ(walk.UntilSwap(), c.framesToSwap);
        EXPECT_FLOAT_EQ(walk.frame.progress, c.progressAfterSwap);
        EXPECT_EQ(walk.voiceStarts, c.voiceStarts);
        // The doors only ever move between the voice-line position and closed.
        for (const DoorPlan& plan : walk.plans) {
            EXPECT_GE(plan.progress, StateChange::kQuitVoiceProgress);
            EXPECT_LE(plan.progress, 1.0f);
        }
        if (c.progressAfterSwap > 0.0f) EXPECT_EQ(walk.UntilOpen(), 61);
    }
}

TEST(DoorSequence, QuitWaitsForTheVoiceLineThenGivesUp)
{
    Walk walk{Request(GAME_STATE_QUIT)};
    walk.elapsed = 10.0f; // a frame that held a long load
    const DoorPlan first = walk.Step();
    walk.elapsed = kFrame;
    EXPECT_TRUE(first.startedQuit);
    EXPECT_FLOAT_EQ(first.progress, StateChange::kQuitVoiceProgress);
    EXPECT_FALSE(first.swap);
    EXPECT_FLOAT_EQ(first.quitWaited, 0.0f); // however long the frame that started it was
    // The doors hold beyond the screen edges while the line plays...
    const int framesInTimeout = static_cast<int>(StateChange::kQuitVoiceTimeout / kFrame);
    for (int n = 2; n < framesInTimeout - 1; ++n) {
        const DoorPlan plan = walk.Step();
        ASSERT_FALSE(plan.swap) << n;
        ASSERT_FLOAT_EQ(plan.progress, StateChange::kQuitVoiceProgress);
    }
    // ...and a line that never reports its end does not keep the program alive.
    const int more = walk.UntilSwap(10);
    ASSERT_GT(more, 0);
    EXPECT_TRUE(walk.plans.back().quitTimedOut);
    EXPECT_EQ(walk.voiceStarts, 1);
}

TEST(DoorSequence, ReplacedRequestsStillArrive)
{
    // Another state asked for while closing: the doors keep closing towards the new target.
    Walk walk{Request(GAME_STATE_DEMO)};
    for (int n = 0; n < 20; ++n) walk.Step();
    walk.frame.requested = GAME_STATE_GAME;
    EXPECT_EQ(walk.UntilSwap(), 41);

    // A quit that waits for its voice line, replaced by a menu request: the menu is reached, and the
    // late end of the voice line is not mistaken for the new change's doors.
    Walk quit{Request(GAME_STATE_QUIT)};
    quit.Step();
    quit.frame.requested = GAME_STATE_LEVEL_SELECT;
    const int frames = quit.UntilSwap();
    EXPECT_GT(frames, 61);
    EXPECT_LT(frames, 80);

    // A quit asked for while the doors open after a swap.
    Walk opening{Request(GAME_STATE_DEMO)};
    ASSERT_EQ(opening.UntilSwap(), 61);
    opening.frame.requested = GAME_STATE_NONE;
    for (int n = 0; n < 30; ++n) opening.Step();
    opening.frame.requested = GAME_STATE_QUIT;
    EXPECT_EQ(opening.UntilSwap(), 30);
    EXPECT_EQ(opening.voiceStarts, 0);
}

TEST(DoorSequence, SwapWaitsForTheStateToBeLeftAndDoorsShowWhenEnabled)
{
    DoorFrame f = Request(GAME_STATE_SPLASH_SCREEN);
    f.stateLeft = false;
    f.doorsEnabled = false;
    DoorPlan plan = StateChange::PlanDoors(f, kStep, kFrame, {});
    EXPECT_FALSE(plan.swap);
    EXPECT_FLOAT_EQ(plan.progress, 1.0f);
    EXPECT_FALSE(plan.drawDoors); // closing doors stay hidden until the first menu

    f.progress = plan.progress;
    f.stateLeft = true;
    plan = StateChange::PlanDoors(f, kStep, kFrame, {});
    EXPECT_TRUE(plan.swap);

    // Nothing pending and doors open: nothing to do or draw; opening doors are drawn regardless.
    plan = StateChange::PlanDoors(DoorFrame{}, kStep, kFrame, {});
    EXPECT_FALSE(plan.swap || plan.drawDoors || plan.startedQuit);
    DoorFrame opening;
    opening.progress = 0.5f;
    EXPECT_TRUE(StateChange::PlanDoors(opening, kStep, kFrame, {}).drawDoors);

    // Leaving the splash screen switches the closing doors on for every later change.
    plan = StateChange::PlanDoors(Request(GAME_STATE_MAIN_MENU, 0.0f, true), kStep, kFrame, {});
    EXPECT_TRUE(plan.enableDoors);
}

TEST(DoorSequence, PlacementStaysOnScreenWhateverTheCamera)
{
    struct Case {
        float progress, zoom;
        glm::vec2 camera;
        glm::vec2 size, top, bottom;
    };
    const Case cases[] = {
        {1.0f, 1.0f, {0, 0}, {1280, 720}, {0, 0}, {0, 0}},
        {0.0f, 1.0f, {0, 0}, {1280, 720}, {0, 360}, {0, -360}},
        {0.5f, 2.0f, {10, -5}, {2560, 1440}, {20, 350}, {20, -370}},
        {StateChange::kQuitVoiceProgress, 1.0f, {0, 0}, {1280, 720}, {0, 432}, {0, -432}},
    };
    for (const Case& c : cases) {
        const StateChange::DoorPlacement d = StateChange::PlaceDoors(c.progress, c.zoom, c.camera);
        EXPECT_EQ(d.size, c.size);
        EXPECT_FLOAT_EQ(d.topOffset.x, c.top.x);
        EXPECT_FLOAT_EQ(d.topOffset.y, c.top.y);
        EXPECT_FLOAT_EQ(d.bottomOffset.x, c.bottom.x);
        EXPECT_FLOAT_EQ(d.bottomOffset.y, c.bottom.y);
    }
}

TEST(LoadingScreen, CaptionCyclesEveryTwentyPasses)
{
    std::promise<void> done;
    std::future<void> task = done.get_future();
    std::vector<std::string> captions;
    StateChange::ShowLoadingScreen(task, [&](const std::string& caption) {
        captions.push_back(caption);
        if (captions.size() == 26) done.set_value();
    });
    ASSERT_EQ(captions.size(), 26u);
    const struct {
        int pass;
        const char* caption;
    } expected[] = {{1, "Loading"}, {5, "Loading"}, {6, "Loading."}, {11, "Loading.."}, {16, "Loading..."},
                    {20, "Loading..."}, {21, "Loading"}, {26, "Loading."}};
    for (const auto& e : expected) EXPECT_EQ(captions[e.pass - 1], e.caption) << e.pass;

    // A task already finished still shows one pass; what it threw comes out of the screen.
    std::promise<void> failed;
    failed.set_exception(std::make_exception_ptr(std::runtime_error("bad map")));
    std::future<void> failedTask = failed.get_future();
    int passes = 0;
    EXPECT_THROW(StateChange::ShowLoadingScreen(failedTask, [&](const std::string&) { ++passes; }), std::runtime_error);
    EXPECT_EQ(passes, 1);
}

// Records where and with what it was entered; throws when asked to.
class ProbeState : public Game::GameState {
public:
    explicit ProbeState(bool fail = false) : fail(fail) {}
    void OnEnter(Types::StateData data) override
    {
        thread = std::this_thread::get_id();
        received = std::move(data);
        if (fail) throw std::runtime_error("enter broke");
    }
    bool fail;
    std::thread::id thread;
    Types::StateData received;
};

TEST(LoadingWorker, EnterRunsOffTheMainThreadAndReleasesItsContextEvenWhenItThrows)
{
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "enter throws" : "enter finishes");
        ProbeState state(fail);
        std::thread::id began, ended;
        int passes = 0;
        StateChange::LoadingHooks hooks;
        hooks.workerBegin = [&] { began = std::this_thread::get_id(); };
        hooks.workerEnd = [&] { ended = std::this_thread::get_id(); };
        hooks.drawPass = [&](const std::string&) { ++passes; };

        const std::exception_ptr error = StateChange::EnterOnWorker(&state, Types::StateData(42), hooks);
        EXPECT_NE(state.thread, std::this_thread::get_id());
        EXPECT_EQ(began, state.thread);
        EXPECT_EQ(ended, state.thread);
        EXPECT_GE(passes, 1);
        ASSERT_NE(std::any_cast<int>(&state.received), nullptr);
        EXPECT_EQ(std::any_cast<int>(state.received), 42);
        EXPECT_EQ(error != nullptr, fail);
        if (fail) EXPECT_EQ(StateChange::Describe(error), "enter broke");
    }
}

} // namespace
