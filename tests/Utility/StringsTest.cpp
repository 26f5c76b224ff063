/*
 * Checks Utility::Trim against a table of texts, from empty and all-blank ones to blanks that must
 * stay inside.
 */
#include "Utility/Strings.h"

#include <gtest/gtest.h>

TEST(StringsTest, TrimTakesBlanksTabsAndLineEndsFromBothEndsOnly)
{
    struct Case {
        const char* text;
        const char* trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"size: 64, 32", "size: 64, 32"},
        {"  format: RGBA8888\r", "format: RGBA8888"},
        {"\n\t 12 \t\n", "12"},
        {"a  b", "a  b"},    // blanks inside stay
        {"\v7\f", "\v7\f"}, // only blanks, tabs and line ends are trimmed
        {"x", "x"},
    };
    // The quotes make blanks at either end visible in a failure message.
    for (const Case& c : cases) EXPECT_EQ(Utility::Trim(c.text), c.trimmed) << '"' << c.text << '"';
}
