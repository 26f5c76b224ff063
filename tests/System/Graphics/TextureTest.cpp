#include "System/Graphics/Texture.h"

#include "System/Graphics/GraphicsTestSupport.h"
#include "System/LogCapture.h"
#include "support/GLTestContext.h"

#include <algorithm>
#include <cstring>

using System::Graphics::Texture;

namespace {

// Two rows of two pixels, top row first as the file stores them: red green / blue white.
const std::vector<std::uint8_t> kTopFirst = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
// What GL must receive: the bottom row (blue white) first, columns unchanged.
const std::vector<std::uint8_t> kBottomFirst = {0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255};

} // namespace

TEST(TextureTest, UnreadableFilesLogAndGiveAnEmptyTexture)
{
    TestSupport::TempFolder folder;
    const std::string missing = folder / "missing.png";
    const std::string garbage = folder.Write("garbage.png", "not an image at all");
    for (const std::string& file : {missing, garbage}) {
        LogCapture log;
        const Texture texture(file, Texture::WRAP_CLAMP);
        EXPECT_TRUE(log.Has("Failed to open texture " + file + "!")) << log.text;
        EXPECT_EQ(texture.width, 0);
        EXPECT_EQ(texture.height, 0);
        EXPECT_EQ(texture.GetID(), 0u);
        EXPECT_TRUE(texture.path.empty());
    }
}

TEST_F(GLTest, TextureFileArrivesInGLBottomRowFirstAndCopiesShareIt)
{
    TestSupport::TempFolder folder;
    const std::string file = folder.WritePng("two.png", 2, 2, kTopFirst);
    GLuint name = 0;
    {
        const Texture texture(file, Texture::WRAP_CLAMP);
        ASSERT_NE(texture.GetID(), 0u);
        EXPECT_EQ(texture.path, file);
        EXPECT_EQ(TestSupport::ReadTexture(texture.GetID(), 2, 2), kBottomFirst);

        GLint wrap = 0, filter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
        EXPECT_EQ(filter, GL_LINEAR);

        name = texture.GetID();
        {
            const Texture copy = texture;
            EXPECT_EQ(copy.GetID(), name);
        }
        EXPECT_EQ(glIsTexture(name), GL_TRUE) << "a copy going away must not delete the shared texture";
    }
    EXPECT_EQ(glIsTexture(name), GL_FALSE) << "the last holder deletes the texture";
}

// The part of a picture that can pass the alpha test, widened by the texel linear filtering reaches.
TEST(TextureTest, OpaqueRectangleCoversWhatPassesTheAlphaTestWithOneTexelMargin)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> shown; // texels (x, y) with alpha 255 on an 8 x 4 picture
        unsigned char faint;                    // alpha of every other texel
        glm::vec4 expected;
    };
    const Case cases[] = {
        {"nothing shows", {}, 0, {0.0f, 0.0f, 1.0f, 1.0f}},
        {"one texel inside", {{3, 1}}, 0, {2.0f / 8, 0.0f / 4, 5.0f / 8, 3.0f / 4}},
        {"corners clamp to the picture", {{0, 0}, {7, 3}}, 0, {0.0f, 0.0f, 1.0f, 1.0f}},
        {"a band along the bottom", {{0, 0}, {7, 0}}, 25, {0.0f, 0.0f, 1.0f, 2.0f / 4}},
        {"alpha 26 passes the 0.1 test", {}, 26, {0.0f, 0.0f, 1.0f, 1.0f}},
        {"the widest reach in the middle rows", {{4, 0}, {2, 1}, {5, 2}, {4, 3}}, 0, {1.0f / 8, 0.0f, 7.0f / 8, 1.0f}},
        {"a later row reaching further left", {{5, 1}, {6, 1}, {2, 2}}, 0, {1.0f / 8, 0.0f, 1.0f, 1.0f}},
        {"two rows apart, nothing between", {{2, 1}, {3, 2}}, 0, {1.0f / 8, 0.0f, 5.0f / 8, 1.0f}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> rgba(8 * 4 * 4, 200);
        for (int i = 0; i < 8 * 4; ++i) rgba[i * 4 + 3] = c.faint;
        for (auto [x, y] : c.shown) rgba[(y * 8 + x) * 4 + 3] = 255;
        EXPECT_EQ(System::Graphics::Texture::MeasureOpaqueUV(rgba.data(), 8, 4), c.expected) << c.what;
    }
}

// The scans read two texels at a time: a texel alone at the end of a row or of the picture, or
// either of a pair, decides as much as any other.
TEST(TextureTest, EveryTexelCountsWhereverItFallsInTheScan)
{
    struct Case {
        int w, h;
        int marked; // the texel given alpha 254 (opaque test) or 255 on a clear picture (rectangle)
        bool opaque;
        glm::vec4 shown;
    };
    const Case cases[] = {
        {5, 3, 14, false, {3.0f / 5, 1.0f / 3, 1.0f, 1.0f}},  // the last texel, alone in its pair
        {5, 3, 9, false, {3.0f / 5, 0.0f, 1.0f, 1.0f}},       // the end of a middle row
        {5, 3, 4, false, {3.0f / 5, 0.0f, 1.0f, 2.0f / 3}},   // the end of the first row, alone before the next row's pair
        {5, 3, 5, false, {0.0f, 0.0f, 2.0f / 5, 1.0f}},       // the start of a middle row
        {4, 2, 6, false, {1.0f / 4, 0.0f, 1.0f, 1.0f}},       // the first of a pair
        {4, 2, 7, false, {2.0f / 4, 0.0f, 1.0f, 1.0f}},       // the second of a pair
        {5, 3, -1, true, {0.0f, 0.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> rgba(static_cast<std::size_t>(c.w) * c.h * 4, 255);
        if (c.marked >= 0) rgba[static_cast<std::size_t>(c.marked) * 4 + 3] = 254;
        EXPECT_EQ(Texture::EveryTexelOpaque(rgba.data(), c.w, c.h), c.opaque) << c.w << " x " << c.h << " texel " << c.marked;
        for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 0;
        if (c.marked >= 0) rgba[static_cast<std::size_t>(c.marked) * 4 + 3] = 255;
        EXPECT_EQ(Texture::MeasureOpaqueUV(rgba.data(), c.w, c.h), c.shown) << c.w << " x " << c.h << " texel " << c.marked;
    }
}

// Each tile is judged by the texels a linear sample inside it can read: its own and a one-texel
// border, clamped at the picture's edge.
TEST(TextureTest, CoverageJudgesEachTileByTheTexelsLinearFilteringReaches)
{
    using System::Graphics::TexelCoverage;
    constexpr auto E = TexelCoverage::EMPTY, M = TexelCoverage::MIXED, S = TexelCoverage::SOLID;
    struct Case {
        const char* what;
        unsigned char ground;                          // alpha of every texel of a 10 x 6 picture
        std::vector<std::pair<int, int>> marked;        // texels (x, y) given `mark`
        unsigned char mark;
        std::vector<std::uint8_t> expected;            // 4 x 2 tiles of 3 texels, bottom row first
    };
    const Case cases[] = {
        {"all opaque", 255, {}, 0, {S, S, S, S, S, S, S, S}},
        {"all clear", 0, {}, 0, {E, E, E, E, E, E, E, E}},
        {"alpha 25 never shows", 25, {}, 0, {E, E, E, E, E, E, E, E}},
        {"alpha 26 shows but blends", 26, {}, 0, {M, M, M, M, M, M, M, M}},
        // Texel (4, 1) lies in tile (1, 0); the tiles beside it reach it across their border.
        {"a hole reaches the neighbours' borders", 255, {{4, 1}}, 0, {S, M, S, S, S, S, S, S}},
        {"a hole on a tile's edge spoils both sides", 255, {{3, 1}}, 0, {M, M, S, S, S, S, S, S}},
        {"a hole on a row's edge spoils the row above", 255, {{4, 2}}, 0, {S, M, S, S, S, M, S, S}},
        {"a visible texel spoils its neighbour's emptiness", 0, {{5, 4}}, 255, {E, E, E, E, E, M, M, E}},
        // The last column holds one texel (9): it and its border (8) alone decide.
        {"the cut last column", 0, {{9, 0}}, 255, {E, E, M, M, E, E, E, E}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> rgba(10 * 6 * 4, 128);
        for (int i = 0; i < 10 * 6; ++i) rgba[i * 4 + 3] = c.ground;
        for (auto [x, y] : c.marked) rgba[(y * 10 + x) * 4 + 3] = c.mark;
        const TexelCoverage coverage = System::Graphics::Texture::MeasureCoverage(rgba.data(), 10, 6, 3);
        EXPECT_EQ(coverage.columns, 4) << c.what;
        EXPECT_EQ(coverage.rows, 2) << c.what;
        EXPECT_EQ(coverage.width, 10) << c.what;
        EXPECT_EQ(coverage.height, 6) << c.what;
        EXPECT_EQ(coverage.kinds, c.expected) << c.what;
    }
}

// A mixed tile keeps the part of itself where a linear sample can read a texel that shows: within
// a texel of one, its border's included, clamped to the tile.
TEST(TextureTest, MixedTilesKnowWhereASampleCanPass)
{
    using System::Graphics::TexelCoverage;
    using Box = TexelCoverage::TexelBox;
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> shown; // texels (x, y) of alpha 200 in a clear 12 x 6 picture
        Box first, second;                      // of tiles (0, 0) and (1, 0), 6 texels a side; empty: not mixed
    };
    const Case cases[] = {
        {"one texel inside", {{2, 3}}, {1, 2, 4, 5}, {}},
        {"at the picture's corner", {{0, 0}}, {0, 0, 2, 2}, {}},
        {"on the border: the neighbour keeps its first column", {{5, 1}}, {4, 0, 6, 3}, {6, 0, 7, 3}},
        {"two texels span the box between them", {{1, 4}, {3, 1}}, {0, 0, 5, 6}, {}},
        {"the last column is cut at the picture's edge", {{11, 5}}, {}, {10, 4, 12, 6}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> rgba(12 * 6 * 4, 0);
        for (auto [x, y] : c.shown) rgba[(y * 12 + x) * 4 + 3] = 200;
        const TexelCoverage coverage = System::Graphics::Texture::MeasureCoverage(rgba.data(), 12, 6, 6);
        ASSERT_EQ(coverage.passable.size(), 2u) << c.what;
        for (int tile = 0; tile < 2; ++tile) {
            const Box& expected = tile == 0 ? c.first : c.second;
            const bool mixed = expected.x1 > expected.x0;
            EXPECT_EQ(coverage.kinds[static_cast<std::size_t>(tile)], mixed ? TexelCoverage::MIXED : TexelCoverage::EMPTY) << c.what;
            if (!mixed) continue;
            const Box& got = coverage.passable[static_cast<std::size_t>(tile)];
            EXPECT_TRUE(got == expected) << c.what << ", tile " << tile << ": " << got.x0 << " " << got.y0 << " " << got.x1 << " " << got.y1;
        }
    }
}

// A solid tile whose readable texels (its own and the one-texel border) stay within two levels of
// one colour on every channel is flat, with the colour in the middle of each channel's range: any
// linear sample inside it is then within a level of that colour.
TEST(TextureTest, FlatTilesAreSolidOnesWithinTwoLevelsOfOneColour)
{
    using System::Graphics::TexelCoverage;
    const auto rgba = [](unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16 | 255u << 24; };
    const std::uint32_t grey = rgba(100, 100, 100);
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> marked; // texels (x, y) of a 10 x 6 grey picture given `mark`
        std::uint32_t mark;
        std::vector<std::uint32_t> expected;     // 4 x 2 tiles of 3 texels, bottom row first
    };
    const std::uint32_t g = grey, n = 0;
    const Case cases[] = {
        {"one grey", {}, 0, {g, g, g, g, g, g, g, g}},
        {"two levels up on one channel", {{4, 1}}, rgba(100, 102, 100), {g, rgba(100, 101, 100), g, g, g, g, g, g}},
        {"one level down and one up", {{4, 1}, {5, 0}}, rgba(99, 101, 100), {g, rgba(99, 100, 100), rgba(99, 100, 100), g, g, g, g, g}},
        {"a texel across the border counts", {{3, 1}}, rgba(100, 100, 97), {n, n, g, g, g, g, g, g}},
        {"three levels apart is not flat", {{4, 4}}, rgba(103, 100, 100), {g, g, g, g, g, n, g, g}},
        {"the row above's border", {{4, 2}}, rgba(100, 100, 110), {g, n, g, g, g, n, g, g}},
        {"a translucent texel is not solid", {{9, 5}}, rgba(100, 100, 100) & 0x80FFFFFFu, {g, g, g, g, g, g, n, n}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> texels(10 * 6, grey);
        for (auto [x, y] : c.marked) texels[static_cast<std::size_t>(y * 10 + x)] = c.mark;
        std::vector<unsigned char> bytes(texels.size() * 4);
        for (std::size_t i = 0; i < texels.size(); ++i)
            for (int k = 0; k < 4; ++k) bytes[i * 4 + k] = static_cast<unsigned char>(texels[i] >> (8 * k));
        const TexelCoverage coverage = Texture::MeasureCoverage(bytes.data(), 10, 6, 3);
        ASSERT_EQ(coverage.flat.size(), 8u) << c.what;
        for (std::size_t t = 0; t < 8; ++t) {
            unsigned char expected[4] = {}, got[4] = {};
            for (int k = 0; k < 4; ++k) expected[k] = static_cast<unsigned char>(c.expected[t] >> (8 * k));
            std::memcpy(got, &coverage.flat[t], 4);
            EXPECT_TRUE(std::equal(got, got + 4, expected)) << c.what << ": tile " << t << " is " << int(got[0]) << ","
                                                             << int(got[1]) << "," << int(got[2]) << "," << int(got[3]);
            EXPECT_EQ(coverage.Flat(static_cast<int>(t % 4), static_cast<int>(t / 4)), c.expected[t] != 0) << c.what << ": tile " << t;
        }
    }
}

// Only big clamped pictures read from a file are measured in tiles: the backdrops, not the icons.
TEST_F(GLTest, BigClampedPicturesFromFilesAreMeasuredInTiles)
{
    TestSupport::TempFolder folder;
    struct Case {
        int w, h, wrap;
        bool measured;
    };
    const Case cases[] = {{512, 512, Texture::WRAP_CLAMP, true},
                          {640, 512, Texture::WRAP_REPEAT, false},
                          {511, 900, Texture::WRAP_CLAMP, false},
                          {900, 511, Texture::WRAP_CLAMP, false}};
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> rgba(static_cast<std::size_t>(c.w) * c.h * 4, 255);
        const Texture texture(folder.WritePng("picture.png", c.w, c.h, rgba), c.wrap);
        ASSERT_EQ(texture.width, c.w);
        EXPECT_EQ(texture.coverage != nullptr, c.measured) << c.w << " x " << c.h << " wrap " << c.wrap;
        if (!texture.coverage) continue;
        EXPECT_EQ(texture.coverage->tile, Texture::kCoverageTile);
        EXPECT_EQ(texture.coverage->columns, (c.w + Texture::kCoverageTile - 1) / Texture::kCoverageTile);
        const Texture copy = texture;
        EXPECT_EQ(copy.coverage, texture.coverage) << "copies share the measure";
    }
    // Measured or not, a picture is opaque only when every texel is, the last one too.
    for (const Case& c : cases) {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(c.w) * c.h * 4, 255);
        EXPECT_TRUE(Texture(folder.WritePng("whole.png", c.w, c.h, rgba), c.wrap).opaque) << c.w << " x " << c.h;
        rgba.back() = 254;
        EXPECT_FALSE(Texture(folder.WritePng("holed.png", c.w, c.h, rgba), c.wrap).opaque) << c.w << " x " << c.h;
    }
    // And its greatest alpha is found wherever the texel lies.
    for (const Case& c : cases) {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(c.w) * c.h * 4, 77);
        rgba[(static_cast<std::size_t>(c.h / 3) * c.w + static_cast<std::size_t>(c.w - 1)) * 4 + 3] = 200;
        EXPECT_EQ(Texture(folder.WritePng("faint.png", c.w, c.h, rgba), c.wrap).mostAlpha, 200) << c.w << " x " << c.h;
    }
}

TEST_F(GLTest, PicturesTallerThanABandArriveWholeAndAreMeasuredAsAWhole)
{
    // A picture goes into the texture a band of rows at a time (about a megabyte each: four bands
    // and a short one here); the texture and every measure must be those of the whole picture.
    TestSupport::TempFolder folder;
    const int w = 600, h = 1800;
    std::vector<std::uint8_t> topFirst(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* t = &topFirst[(static_cast<std::size_t>(y) * w + x) * 4];
            t[0] = static_cast<std::uint8_t>(x);
            t[1] = static_cast<std::uint8_t>(y);
            t[2] = static_cast<std::uint8_t>(y >> 8);
            // Shown only inside a frame, solid in its middle, faint at its edge.
            const bool inside = x >= 37 && x < 530 && y >= 101 && y < 1650;
            t[3] = !inside ? 0 : (x < 60 || y > 1600) ? 128 : 255;
        }
    std::vector<std::uint8_t> bottomFirst(topFirst.size());
    for (int y = 0; y < h; ++y)
        std::copy_n(&topFirst[static_cast<std::size_t>(h - 1 - y) * w * 4], w * 4, &bottomFirst[static_cast<std::size_t>(y) * w * 4]);

    const Texture texture(folder.WritePng("tall.png", w, h, topFirst), Texture::WRAP_CLAMP);
    ASSERT_EQ(texture.width, w);
    ASSERT_EQ(texture.height, h);
    EXPECT_TRUE(TestSupport::ReadTexture(texture.GetID(), w, h) == bottomFirst) << "a band landed in the wrong rows";
    EXPECT_EQ(texture.opaqueUV, Texture::MeasureOpaqueUV(bottomFirst.data(), w, h));
    ASSERT_TRUE(texture.coverage);
    EXPECT_EQ(texture.coverage->kinds, Texture::MeasureCoverage(bottomFirst.data(), w, h, Texture::kCoverageTile).kinds);
    EXPECT_FALSE(texture.opaque);

    // Flat tiles too: blocks of one colour, each texel a level off here and there, with tiles
    // between blocks and at the bands' borders reading both sides.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* t = &topFirst[(static_cast<std::size_t>(y) * w + x) * 4];
            t[0] = static_cast<std::uint8_t>(x / 70 * 20 + (x * 7 + y) % 3);
            t[1] = static_cast<std::uint8_t>(y / 90 * 9 + (y % 7 == 0));
            t[2] = 40;
            t[3] = 255;
        }
    for (int y = 0; y < h; ++y)
        std::copy_n(&topFirst[static_cast<std::size_t>(h - 1 - y) * w * 4], w * 4, &bottomFirst[static_cast<std::size_t>(y) * w * 4]);
    const Texture blocks(folder.WritePng("blocks.png", w, h, topFirst), Texture::WRAP_CLAMP);
    ASSERT_TRUE(blocks.coverage);
    const std::vector<std::uint32_t>& flat = blocks.coverage->flat;
    EXPECT_EQ(flat, Texture::MeasureCoverage(bottomFirst.data(), w, h, Texture::kCoverageTile).flat);
    const auto flatTiles = std::count_if(flat.begin(), flat.end(), [](std::uint32_t c) { return c != 0; });
    EXPECT_GT(flatTiles, static_cast<long>(flat.size() / 2));
    EXPECT_LT(flatTiles, static_cast<long>(flat.size()));

    // A palette picture: the general decoder reads it whole, and it is measured the same way.
    std::vector<std::uint8_t> palette = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto chunk = [&palette](const char* type, const std::vector<std::uint8_t>& data) {
        const auto n = static_cast<std::uint32_t>(data.size());
        const std::uint8_t length[4] = {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
        palette.insert(palette.end(), length, length + 4);
        palette.insert(palette.end(), type, type + 4);
        palette.insert(palette.end(), data.begin(), data.end());
        palette.insert(palette.end(), 4, 0); // the checksum, which neither decoder reads
    };
    chunk("IHDR", {0, 0, 0, 2, 0, 0, 0, 2, 8, 3, 0, 0, 0});
    chunk("PLTE", {255, 0, 0, 0, 0, 255});
    chunk("tRNS", {255, 0});
    // Two rows of two indices, unfiltered, stored uncompressed in a zlib stream.
    const std::vector<std::uint8_t> raw = {0, 0, 1, 0, 1, 1};
    std::vector<std::uint8_t> z = {0x78, 0x01, 1, 6, 0, 0xF9, 0xFF};
    z.insert(z.end(), raw.begin(), raw.end());
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
    for (std::uint32_t v : {b >> 8, b, a >> 8, a}) z.push_back(static_cast<std::uint8_t>(v));
    chunk("IDAT", z);
    chunk("IEND", {});
    const std::string file = folder.Write("palette.png", std::string(palette.begin(), palette.end()));
    const Texture indexed(file, Texture::WRAP_CLAMP);
    ASSERT_EQ(indexed.width, 2);
    // Bottom row first: blue (clear), blue (clear) / red, blue (clear).
    EXPECT_EQ(TestSupport::ReadTexture(indexed.GetID(), 2, 2),
              (std::vector<std::uint8_t>{0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0, 255, 0, 0, 255, 0}));
    EXPECT_FALSE(indexed.opaque);
}
