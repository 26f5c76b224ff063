/*
 * Exercises the registry of debug windows, which flattens slash-separated paths into one list: an
 * unnamed root entry, then each folder's name, its children and a closing ".". Most checks compare
 * that list after adding or removing paths; others open windows and run their callbacks. The
 * registry is shared by the whole process, so the fixture resets it around each test.
 */
#include "debug/DebugMenuRegistry.h"

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

class DebugMenuRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { DebugMenuRegistry::ResetForTests(); }
    void TearDown() override { DebugMenuRegistry::ResetForTests(); }
};

TEST_F(DebugMenuRegistryTest, FlattenedDepthFirst)
{
    EXPECT_TRUE(DebugMenuRegistry::Register("System/Time", nullptr));
    EXPECT_TRUE(DebugMenuRegistry::Register("System/Window", nullptr));
    EXPECT_TRUE(DebugMenuRegistry::Register("Debug/Collision Engine", nullptr));
    EXPECT_EQ(DebugMenuRegistry::Names(), (Names{"", "System", "Time", "Window", ".", "Debug", "Collision Engine", "."}));
}

TEST_F(DebugMenuRegistryTest, NestedInsertAndPrune)
{
    DebugMenuRegistry::Register("A/B/X", nullptr);
    EXPECT_EQ(DebugMenuRegistry::Names(), (Names{"", "A", "B", "X", ".", "."}));
    DebugMenuRegistry::Register("A/Y", nullptr);
    // Y lands after the "." that closes B but before the one that closes A.
    EXPECT_EQ(DebugMenuRegistry::Names(), (Names{"", "A", "B", "X", ".", "Y", "."}));
    EXPECT_TRUE(DebugMenuRegistry::Unregister("A/B/X"));
    // Removing X emptied B, which went in the same call; A stays because it still holds Y.
    EXPECT_EQ(DebugMenuRegistry::Names(), (Names{"", "A", "Y", "."}));
    EXPECT_FALSE(DebugMenuRegistry::Unregister("A/B/X"));
}

TEST_F(DebugMenuRegistryTest, EmptiedParentGoesAtTheNextUnregister)
{
    DebugMenuRegistry::Register("A/B/X", nullptr);
    DebugMenuRegistry::Register("C", nullptr);
    DebugMenuRegistry::Unregister("A/B/X");
    // One call prunes only one level: B is gone, but A, emptied by that, remains.
    EXPECT_EQ(DebugMenuRegistry::Names(), (Names{"", "A", ".", "C"}));
    // Even a path that is not registered triggers the sweep that removes the empty A.
    DebugMenuRegistry::Unregister("nothing");
    EXPECT_EQ(DebugMenuRegistry::Names(), (Names{"", "C"}));
}

TEST_F(DebugMenuRegistryTest, RefusedPathsAndDuplicates)
{
    // A segment named "." would read as the end of a folder in the flattened list; empty segments
    // are refused as well.
    for (const char* bad : {"", "A/./X", "./X", "A/.", "A//X", "/X", "X/"}) EXPECT_FALSE(DebugMenuRegistry::Register(bad, nullptr)) << bad;
    EXPECT_EQ(DebugMenuRegistry::Names(), (Names{""}));

    int first = 0, second = 0;
    DebugMenuRegistry::Register("A/X", [&] { ++first; });
    DebugMenuRegistry::Register("A/X", [&] { ++second; });
    EXPECT_EQ(DebugMenuRegistry::Names(), (Names{"", "A", "X", "X", "."}));
    // Duplicates are both kept, and this removes the earlier one, so only the second callback can
    // run below.
    DebugMenuRegistry::Unregister("A/X");
    ASSERT_TRUE(DebugMenuRegistry::SetOpen("A/X", true));
    DebugMenuRegistry::CallOpenWindows();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(DebugMenuRegistryTest, LeafAndFolderShareAName)
{
    DebugMenuRegistry::Register("A", nullptr);
    DebugMenuRegistry::Register("A/X", nullptr);
    EXPECT_EQ(DebugMenuRegistry::Names(), (Names{"", "A", "A", "X", "."}));
    // The name matches the leaf, not the folder beside it, so A/X survives.
    EXPECT_TRUE(DebugMenuRegistry::Unregister("A"));
    EXPECT_EQ(DebugMenuRegistry::Names(), (Names{"", "A", "X", "."}));
}

TEST_F(DebugMenuRegistryTest, WindowMayChangeTheRegistryWhileDrawing)
{
    int calls = 0;
    // The callback removes its own entry and then adds fifty, enough to make the list grow while
    // it is being walked.
    DebugMenuRegistry::Register("A/Self", [&] {
        ++calls;
        DebugMenuRegistry::Unregister("A/Self");
        for (int i = 0; i < 50; ++i) DebugMenuRegistry::Register("B/W" + std::to_string(i), nullptr);
    });
    DebugMenuRegistry::SetOpen("A/Self", true);
    DebugMenuRegistry::CallOpenWindows(); // ASan catches a walk over a reallocated list
    EXPECT_EQ(calls, 1);
    DebugMenuRegistry::CloseAll();
    for (const auto& e : DebugMenuRegistry::Entries()) EXPECT_FALSE(e.bOpen);
}

} // namespace
