#include "System/Log.h"
#include "System/Time.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <vector>

namespace {

// A clock that moves only when the test (or the limiter's sleep) moves it.
class TimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Time::SetClock([this] { return now; },
                       [this](std::uint32_t ms) {
                           sleeps.push_back(ms);
                           now += static_cast<std::int64_t>(ms) * 1000000;
                       });
        Time::Init();
    }
    void TearDown() override { Time::UseSystemClock(); }

    void Advance(double seconds) { now += static_cast<std::int64_t>(seconds * 1e9); }

    std::int64_t now = 5'000'000'000;
    std::vector<std::uint32_t> sleeps;
};

TEST_F(TimeTest, StartValues)
{
    EXPECT_FLOAT_EQ(Time::frameCap, 0.016666f);
    EXPECT_FLOAT_EQ(Time::incrementDt, 0.016666f);
    EXPECT_EQ(Time::SleepMarginMs(), 2);
}

TEST_F(TimeTest, LimiterSleepsOnlyWhenTwoMillisecondsAreMissing)
{
    struct Row { double frame; bool sleeps; };
    for (Row row : {Row{0.020, false}, Row{0.0152, false}, Row{0.010, true}}) {
        sleeps.clear();
        Advance(row.frame);
        Time::Step();
        EXPECT_EQ(!sleeps.empty(), row.sleeps) << row.frame;
        EXPECT_EQ(Time::WaitedForCap(), row.sleeps) << row.frame;
        if (row.sleeps) {
            EXPECT_EQ(sleeps[0], 6u); // trunc((0.016666 - 0.010) * 1000)
            EXPECT_NEAR(Time::dt, 0.016, 1e-6);
        } else {
            EXPECT_NEAR(Time::dt, row.frame, 1e-6);
        }
    }
}

TEST_F(TimeTest, NoCapGivesRawFrameTime)
{
    Time::SetFPSCap(0);
    EXPECT_EQ(Time::SleepMarginMs(), 0);
    Advance(0.001);
    Time::Step();
    EXPECT_TRUE(sleeps.empty());
    EXPECT_FALSE(Time::WaitedForCap());
    EXPECT_NEAR(Time::dt, 0.001, 1e-6);
}

TEST_F(TimeTest, FixedStepAccounting)
{
    Time::SetFPSCap(0);
    Advance(3.5 * 0.016666);
    Time::Step();
    EXPECT_EQ(Time::incrementFrames, 3);
    EXPECT_NEAR(Time::Accumulator(), 0.5 * 0.016666, 1e-5);

    // A long frame counts the whole debt; the frame loop runs at most four of the steps.
    Advance(0.1);
    Time::Step();
    EXPECT_EQ(Time::incrementFrames, 6);
}

TEST_F(TimeTest, UptimeAndFirstStepIncludeTheInitialLoad)
{
    Time::SetFPSCap(0);
    Advance(2.0);
    Time::Step();
    EXPECT_NEAR(Time::dt, 2.0, 1e-6);
    EXPECT_NEAR(Time::uptime, 2.0, 1e-9);
}

// The game counts a frame for no more than the fixed steps it can run; the frame's own time stays as
// measured.
TEST_F(TimeTest, GameTimeOfAFrameIsBoundedByItsSteps)
{
    Time::SetFPSCap(0);
    const double bound = Time::kMaxFixedSteps * static_cast<double>(Time::incrementDt);
    struct Row {
        double frame, game;
    };
    for (Row row : {Row{0.001, 0.001}, Row{0.022, 0.022}, Row{0.06, 0.06}, Row{0.1, bound}, Row{12.0, bound}}) {
        Advance(row.frame);
        Time::Step();
        EXPECT_NEAR(Time::dt, row.frame, 1e-5) << row.frame;
        EXPECT_NEAR(Time::GameDt(), row.game, 1e-6) << row.frame;
    }
    // Without a step length there is nothing to bound by.
    Time::incrementDt = 0.0f;
    EXPECT_NEAR(Time::GameDt(), 12.0, 1e-5);
}

TEST_F(TimeTest, AStallCountsInTheAverageAsTheGameCountsIt)
{
    Time::SetFPSCap(0);
    for (int i = 0; i < Time::kAverageSamples; ++i) {
        Advance(i == 10 ? 5.0 : 0.02);
        Time::Step();
    }
    const double bound = Time::kMaxFixedSteps * static_cast<double>(Time::incrementDt);
    EXPECT_NEAR(Time::averageDt, (119 * 0.02 + bound) / 120, 1e-6);
}

TEST_F(TimeTest, AverageOverOneHundredTwentyFrames)
{
    Time::SetFPSCap(0);
    for (int i = 0; i < Time::kAverageSamples; ++i) {
        Advance(0.02);
        Time::Step();
    }
    EXPECT_NEAR(Time::averageDt, 0.02, 1e-6);
    Time::ToggleAverageDt();
    EXPECT_FALSE(Time::IsAveraging());
    Advance(0.5);
    Time::Step();
    EXPECT_NEAR(Time::averageDt, 0.02, 1e-6); // kept while averaging is off
}

TEST_F(TimeTest, NonPositiveStepRateIsRefused)
{
    Time::SetIncrementFPS(30);
    EXPECT_FLOAT_EQ(Time::incrementDt, 0.033333f);
    Time::SetIncrementFPS(0);
    Time::SetIncrementFPS(-5);
    EXPECT_FLOAT_EQ(Time::incrementDt, 0.033333f);
    Time::SetFPSCap(0);
    Advance(0.1);
    Time::Step();
    EXPECT_EQ(Time::incrementFrames, 3);
}


// A clock put in mid-run (a benchmark's or a test's own, counting from zero) is read from the change
// on: its first frame is what it advanced since, not the gap to the old clock's last reading, which
// left the fixed steps owing hours and the match standing still.
TEST_F(TimeTest, AClockPutInMidRunCountsFromTheChange)
{
    Time::SetFPSCap(0);
    Advance(0.05);
    Time::Step();
    const double uptime = Time::uptime;
    for (const std::int64_t start : {std::int64_t{0}, std::int64_t{9'000'000'000'000}}) {
        Time::SetClock([clock = start]() mutable { return clock += 20'000'000; }, [](std::uint32_t) {});
        Time::Step();
        EXPECT_NEAR(Time::dt, 0.020, 1e-6) << "from " << start;
        EXPECT_EQ(Time::incrementFrames, 1) << "from " << start;
    }
    EXPECT_NEAR(Time::uptime, uptime + 0.040, 1e-6) << "the uptime goes on";

    // A clock that goes back gives a frame of no time.
    Time::SetClock([clock = std::int64_t{1'000'000'000}]() mutable { return clock -= 20'000'000; }, [](std::uint32_t) {});
    Time::Step();
    EXPECT_EQ(Time::dt, 0.0f);
    EXPECT_EQ(Time::incrementFrames, 0);
    EXPECT_GE(Time::Accumulator(), 0.0f);
}

} // namespace
