/*
 * Checks the exact text the logger writes to its per-ID buffers and to its console sink. The
 * fixture restarts the logger for each test, fixes the uptime behind the time stamps and gathers
 * sink output in one string, so that tests can compare whole lines. Buffer and console are checked
 * apart because an INFO line reaches the first but not the second.
 */
#include "System/Log.h"
#include "System/Time.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log::ResetForTests();
        Log::SetConsoleSink([this](std::string_view line) { console += line; });
        Log::Start();
        Log::RegisterCallID("GSM", Log::INFO);
        // 75.3 seconds prints as 00:01:15, with the fraction dropped.
        Time::uptime = 75.3;
        // Start leaves "Log started at ..." open; finish that line so each test sees its own lines.
        Log::Print("Default", "x");
        console.clear();
    }
    void TearDown() override
    {
        Log::Stop();
        // The sink captures this fixture, so it has to be gone before the fixture is destroyed.
        Log::SetConsoleSink(nullptr);
        Log::ResetForTests();
        Time::uptime = 0;
    }
    std::string console;
};

TEST_F(LogTest, LineFormatByteForByte)
{
    Log::Print("GSM", "Game State Changing to %s!", "GAME_STATE_MAIN_MENU");
    EXPECT_EQ(Log::GetBufferText("GSM"), "[00:01:15] GSM       ] Game State Changing to GAME_STATE_MAIN_MENU!\n");
    EXPECT_EQ(console, ""); // INFO stays off standard output

    Log::Print("GSM", Log::WARNING, "careful");
    EXPECT_EQ(console, "[00:01:15] GSM       ] WARNING: careful\n");

    Time::uptime = 3 * 3600 + 2 * 60 + 1;
    Log::Print("GSM", Log::CRITICAL, "down");
    // The console still holds the earlier warning; the last '[' marks where the newest line
    // begins.
    EXPECT_EQ(console.substr(console.rfind('[')), "[03:02:01] GSM       ] CRITICAL: down\n");
}

TEST_F(LogTest, SplitsAtLineBreaksAndDropsEmptyPieces)
{
    Log::Print("GSM", "a\n\nb");
    EXPECT_EQ(Log::GetBufferText("GSM"), "[00:01:15] GSM       ] a\n[00:01:15] GSM       ] b\n");
}

TEST_F(LogTest, BareTextWithoutNameAndTime)
{
    Log::GetSettings().showLogName = false;
    Log::GetSettings().showTimeCodes = false;
    Log::Print("GSM", "plain");
    EXPECT_EQ(Log::GetBufferText("GSM"), "plain\n");
}

TEST_F(LogTest, LongCallIdPrintedWhole)
{
    Log::RegisterCallID("GameObjectManager", Log::INFO);
    Log::Print("GameObjectManager", "hi");
    // Shorter IDs are padded to ten characters, as in "GSM" plus seven spaces; this one has
    // seventeen and gets no padding.
    EXPECT_EQ(Log::GetBufferText("GameObjectManager"), "[00:01:15] GameObjectManager] hi\n");
}

TEST_F(LogTest, UnknownCallIdAndDuplicates)
{
    Log::Print("Nope", "lost?");
    EXPECT_NE(console.find("Error     ] Attempted to set log to invalid Call ID!\n"), std::string::npos);
    EXPECT_NE(Log::GetBufferText("Default").find("Default   ] lost?\n"), std::string::npos);

    console.clear();
    Log::RegisterCallID("Twice", Log::WARNING);
    EXPECT_FALSE(Log::RegisterCallID("Twice", Log::INFO));
    EXPECT_NE(console.find("Attempted to register duplicate Call ID!"), std::string::npos);
    console.clear();
    // Had the refused registration replaced WARNING with INFO, this line would not reach the
    // console.
    Log::Print("Twice", "still warning");
    EXPECT_NE(console.find("WARNING: still warning"), std::string::npos);
}

TEST_F(LogTest, NothingBeforeStartAndStartLineCompletedByNextMessage)
{
    Log::Stop();
    Log::ResetForTests();
    Log::Print("Default", "dropped");
    EXPECT_EQ(Log::GetBufferText("Default"), "");

    Log::Start();
    Log::Print("Default", "next");
    const std::string text = Log::GetBufferText("Default");
    // A result of 0 from rfind with position 0 means the text starts with this prefix.
    EXPECT_EQ(text.rfind("[00:01:15] Default   ] Log started at ", 0), 0u);
    EXPECT_NE(text.find("\n[00:01:15] Default   ] next\n"), std::string::npos);
    EXPECT_EQ(Log::GetSettings().minimumConsoleSeverity, Log::ATTENTION);
}

TEST_F(LogTest, BuffersKeepOnlyTheNewestLines)
{
    for (std::size_t i = 0; i < Log::kMaxBufferLines + 5; ++i) Log::Print("GSM", "line %zu", i);
    const std::string text = Log::GetBufferText("GSM");
    EXPECT_EQ(text.find("line 4\n"), std::string::npos);
    EXPECT_NE(text.find("line 5\n"), std::string::npos);
    EXPECT_NE(text.find("line 10004\n"), std::string::npos);
}

} // namespace
