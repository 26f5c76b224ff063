#include "Utility/JsonNumbers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct Case {
    const char* json;
    std::optional<std::size_t> at;
};

TEST(JsonNumbers, ExponentsTooLongForTheParserAreFoundOutsideStringsAndComments)
{
    const Case cases[] = {
        {R"({"x": 1.5e-12})", std::nullopt},
        {R"({"x": 1e-99999999})", std::nullopt},          // eight digits: the parser copes
        {R"({"x": 1.2147e-214748363})", 12},              // nine digits overflow it
        {R"({"x": 3E+123456789})", 7},
        {R"({"x": 2.e123456789})", 8},
        {R"({"e-123456789": "1e-123456789"})", std::nullopt},
        {R"({"s": "a \" 1e-123456789"})", std::nullopt},  // an escaped quote does not end the string
        {"{\"x\": 1 // 1e-123456789\n}", std::nullopt},
        {"{\"x\": 1 /* 1e-123456789 */}", std::nullopt},
        {"{\"x\": 1 /* \" */, \"y\": 1e-123456789}", 23}, // a quote inside a comment opens no string
        {R"({"x": true, "y": 1e-123456789)", 18},         // unfinished text is still looked at
    };
    for (const Case& c : cases) EXPECT_EQ(Utility::FindHugeExponent(c.json), c.at) << c.json;
}

} // namespace
