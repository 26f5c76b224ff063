// Measuring, wrapping and submitting text, without GL.
#include "System/Graphics/Font.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Text.h"
#include "System/LogCapture.h"
#include "support/PackFonts.h"

#include <gtest/gtest.h>

#include <filesystem>

using System::Graphics::Font;
using System::Graphics::FontManager;
using System::Graphics::Glyph;
using System::Graphics::Text;
using System::Graphics::WordWrap;

namespace {

// Every glyph's advance in 1/64 pixel; 'i' has a fraction the measure must drop.
std::shared_ptr<Font> TableFont()
{
    auto font = std::make_shared<Font>(10u);
    Glyph wide;
    wide.advance = 10 * 64;
    // Only these letters, the space and 'i' below get metrics. The tests lean on the gaps: 'z',
    // '?' and bytes outside ASCII have no glyph in this font.
    for (char c : std::string("abcdefghABH ")) font->SetMetrics(c, wide);
    Glyph narrow;
    // 319/64 is just under 5 pixels, so rounding instead of truncating would make "Hi" 15 wide
    // rather than 14.
    narrow.advance = 4 * 64 + 63;
    font->SetMetrics('i', narrow);
    return font;
}

Text TableText(const std::string& source)
{
    // A default Text starts with the manager's BORG_72, so the pack fonts are set up before one is
    // constructed, even though its font is replaced right after.
    TestSupport::PackFonts();
    Text text;
    text.font = TableFont();
    text.SetText(source);
    return text;
}

struct SubmittedText : ::testing::Test {
    // The list is static and outlives a test, so it is emptied on both sides: the size checks must
    // count this test's lines alone.
    void SetUp() override { Renderer::textList.clear(); }
    void TearDown() override { Renderer::textList.clear(); }
};

TEST(WordWrap, CutsAtSpacesWithinTheWidth)
{
    struct Case {
        std::string text;
        std::uint64_t width;
        std::vector<std::string> lines;
    };
    // Widths count characters, inner spaces included: "aa bb" is 5 and fits in 5, but at 4 it is
    // cut and the space at the cut is dropped. The last width is the largest 64-bit value, where a
    // limit computed as width + 1 would wrap to 0.
    const Case cases[] = {
        {"aa bb cc", 5, {"aa bb", "cc"}},
        {"aa bb cc", 4, {"aa", "bb", "cc"}},
        {"abcdefgh", 3, {"", "abcdefgh"}}, // a last word that does not fit leaves the line before it, even empty
        {"aa bb cc", 100, {"aa bb cc"}},
        {"", 5, {}},
        {"aa bb ", 2, {"aa", "bb"}}, // a trailing space does not lose the last line
        {"aa bb ", 10, {"aa bb"}},
        {"abc", static_cast<std::uint64_t>(-1), {"abc"}},
    };
    for (const Case& c : cases) EXPECT_EQ(WordWrap(c.text, c.width), c.lines) << '"' << c.text << "\" width " << c.width;
}

TEST(Text, MeasuresWholePixelAdvancesTimesScale)
{
    Text text = TableText("Hi");
    EXPECT_FLOAT_EQ(text.GetWidth(), 14.0f);    // the source: 10 + 4 (4 63/64 drops its fraction)
    EXPECT_FLOAT_EQ(text.GetWidth("A"), 10.0f); // only what is asked for
    EXPECT_FLOAT_EQ(text.GetWidth("A\xC3\xA9?"), 10.0f); // characters without glyphs measure 0
    text.scale = {2.0f, 5.0f};
    // Only scale.x counts: 14 * 2 = 28, where scale.y would have given 70.
    EXPECT_FLOAT_EQ(text.GetWidth(), 28.0f);
    text.font.reset();
    EXPECT_FLOAT_EQ(text.GetWidth(), 0.0f);
}

TEST(Text, PenOriginFollowsAlignmentAndLineOffset)
{
    Text text = TableText("abc"); // 30 wide
    text.position = {100.0f, 50.0f};
    text.lineOffset = -36.0f;
    // The pen starts at the position, half the width before it, or the full width before it: 100,
    // 100 - 30 / 2 = 85, 100 - 30 = 70. The line offset is added to y: 50 - 36 = 14.
    const std::pair<int, float> cases[] = {{0, 100.0f}, {1, 85.0f}, {2, 70.0f}};
    for (const auto& [alignment, x] : cases) {
        text.alignment = alignment;
        EXPECT_EQ(text.PenOrigin(), glm::vec2(x, 14.0f)) << "alignment " << alignment;
    }
    // The drawn line, not the whole source, is what is aligned.
    text.displayText = "a";
    // "a" is 10 wide, so 100 - 10 = 90; aligning by the source would still give 70.
    text.alignment = 2;
    EXPECT_FLOAT_EQ(text.PenOrigin().x, 90.0f);
}

TEST_F(SubmittedText, WrappedLinesStepDownFromTheirOffset)
{
    Text text = TableText("aa bb cc"); // 10 units a character
    text.lineHeight = 36;
    text.SubmitWrapped(50.0f); // int(50 / 10) - 1 = 4 characters a line
    ASSERT_EQ(Renderer::textList.size(), 3u);
    const std::pair<const char*, float> expected[] = {{"aa", 36.0f}, {"bb", 0.0f}, {"cc", -36.0f}};
    // One text is changed from line to line, yet the entries differ, so each holds its own line
    // and offset beside the full source.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Renderer::textList[i].displayText, expected[i].first);
        EXPECT_FLOAT_EQ(Renderer::textList[i].lineOffset, expected[i].second);
        EXPECT_EQ(Renderer::textList[i].source, "aa bb cc");
    }
    EXPECT_EQ(text.displayText, "cc"); // the text keeps showing its last line
    EXPECT_FLOAT_EQ(text.lineOffset, -36.0f);

    Renderer::textList.clear();
    text.SubmitWrapped(1000.0f);
    ASSERT_EQ(Renderer::textList.size(), 1u);
    // A single line does not sit at 0 like the middle one of three, but a quarter of the line
    // height below: -36 / 4 = -9.
    EXPECT_FLOAT_EQ(Renderer::textList[0].lineOffset, -9.0f);
}

TEST_F(SubmittedText, NarrowOrUnmeasurableTextIsNotWrapped)
{
    Text text = TableText("aa bb");
    text.lineHeight = 12;
    // The formula above would give int(5 / 10) - 1 = -1, which as WordWrap's unsigned width is the
    // largest value there is.
    text.SubmitWrapped(5.0f); // under one average character: no wrapping at all
    ASSERT_EQ(Renderer::textList.size(), 1u);
    EXPECT_EQ(Renderer::textList[0].displayText, "aa bb");

    Renderer::textList.clear();
    Text empty = TableText("");
    empty.lineHeight = 12;
    empty.SubmitWrapped(100.0f);
    EXPECT_TRUE(Renderer::textList.empty());

    // Only characters without glyphs: the average width is 0, the text goes out on one line.
    Text unknown = TableText("zz zz zz");
    unknown.lineHeight = 12;
    // Dividing 100 by an average of 0 gives infinity, which has no defined conversion to int, so
    // this case cannot go through the characters-per-line formula.
    unknown.SubmitWrapped(100.0f);
    ASSERT_EQ(Renderer::textList.size(), 1u);
    EXPECT_EQ(Renderer::textList[0].displayText, "zz zz zz");
}

TEST(FontManager, HoldsTheSixFontsInOrder)
{
    FontManager& manager = TestSupport::PackFonts();
    const std::pair<FontManager::FontId, unsigned> sizes[] = {{FontManager::BORG_96, 96}, {FontManager::BORG_36, 36},
                                                               {FontManager::BORG_72, 72}, {FontManager::TTB_96, 96},
                                                               {FontManager::TTB_36, 36}, {FontManager::TTB_72, 72}};
    // The size check catches fonts swapped between sizes, but not a BORG swapped with the TTB of
    // the same size. The 95 is the count of printable ASCII, 32 to 126.
    for (const auto& [id, size] : sizes) {
        const auto font = manager.Get(id);
        ASSERT_TRUE(font) << id;
        EXPECT_EQ(font->PixelSize(), size);
        // Both pack fonts cover the printable characters; the atlas holds every bitmap.
        EXPECT_GE(font->GlyphCount(), 95) << id;
        ASSERT_NE(font->Find('0'), nullptr);
        EXPECT_GT(font->Find('0')->size.y, 0);
        EXPECT_GT(font->AtlasSize().x * font->AtlasSize().y, 0);
    }
    EXPECT_GT(manager.Get(FontManager::BORG_96)->Find('W')->advance, manager.Get(FontManager::BORG_36)->Find('W')->advance);
    EXPECT_EQ(Text().font, manager.Get(FontManager::BORG_72));
}

TEST(Font, AtlasHoldsEachBitmapWithItsEdgesRepeated)
{
    const auto font = TestSupport::PackFonts().Get(FontManager::BORG_36);
    const auto& atlas = font->AtlasPixels();
    const int width = font->AtlasSize().x;
    const Glyph* glyph = font->Find('M');
    ASSERT_NE(glyph, nullptr);
    // One byte a pixel, row after row.
    const auto at = [&](int x, int y) { return atlas[static_cast<std::size_t>(y) * width + x]; };
    int covered = 0;
    for (int row = 0; row < glyph->size.y; ++row) {
        const int y = glyph->atlasOrigin.y + row;
        // The columns just outside the bitmap repeat its first and last ones, so a linear sample
        // at the glyph's side blends with the same value and not with a neighbour. The rows above
        // and below are not checked here.
        EXPECT_EQ(at(glyph->atlasOrigin.x - 1, y), at(glyph->atlasOrigin.x, y));
        EXPECT_EQ(at(glyph->atlasOrigin.x + glyph->size.x, y), at(glyph->atlasOrigin.x + glyph->size.x - 1, y));
        for (int column = 0; column < glyph->size.x; ++column) covered += at(glyph->atlasOrigin.x + column, y) > 128;
    }
    // A blank atlas would pass the edge comparisons with equal zeros; this asks for real coverage
    // in over a fifth of the box.
    EXPECT_GT(covered, glyph->size.x * glyph->size.y / 5);
}

TEST(Font, MissingFileIsLoggedOnceAndMeasuresNothing)
{
    // Capture has to begin before the fonts are constructed, since that is when the failed load is
    // logged.
    LogCapture log;
    const std::string path = (std::filesystem::temp_directory_path() / "blastovar-no-such-font.ttf").string();
    Font font(36, path);
    Font larger(72, path); // another size of the same file adds no line
    EXPECT_TRUE(larger.Empty());
    EXPECT_TRUE(font.Empty());
    EXPECT_EQ(font.Find('a'), nullptr);
    EXPECT_TRUE(font.AtlasPixels().empty());
    std::size_t lines = 0;
    // This counts mentions of the path, not line ends, so a message naming the file twice would
    // count as two.
    for (std::size_t at = log.text.find(path); at != std::string::npos; at = log.text.find(path, at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << log.text;
}

} // namespace
