/*
 * Runs a table of relative paths through Utility::ResolveInside, which joins each to a root folder
 * or refuses it.
 */
#include "Utility/Path.h"

#include <gtest/gtest.h>

TEST(PathTest, DataPathsResolveInsideTheirFolderOrAreRefused)
{
    struct Case {
        const char* relative;
        const char* expected; // null: refused
    };
    // Both slashes separate segments. Two dots count only as a whole segment, so "a..b" passes,
    // while "UI/.." is refused although it climbs no higher than the root.
    const Case cases[] = {
        {"UI/vaultTop.png", "root/Textures/UI/vaultTop.png"},
        {"UI\\Buttons\\a.png", "root/Textures/UI/Buttons/a.png"},
        {"a..b/c.png", "root/Textures/a..b/c.png"},
        {"", nullptr},
        {"/etc/passwd", nullptr},
        {"\\\\server\\share\\a.png", nullptr},
        {"C:\\Art\\a.png", nullptr},
        {"../Maps/level.tmx", nullptr},
        {"UI/../../outside.png", nullptr},
        {"UI\\..\\..\\outside.png", nullptr},
        {"UI/..", nullptr},
    };
    for (const Case& c : cases) {
        // A marker, to show that a refusal leaves the output alone.
        std::string out = "untouched";
        const bool ok = Utility::ResolveInside("root/Textures/", c.relative, out);
        EXPECT_EQ(ok, c.expected != nullptr) << c.relative;
        EXPECT_EQ(out, c.expected ? c.expected : "untouched") << c.relative;
    }
}
