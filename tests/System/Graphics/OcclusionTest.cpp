// Which opaque parts of a pass may be drawn ahead, nearest first: the rules on plain values.
#include "System/Graphics/Occlusion.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace System::Graphics::Occlusion;
using System::Graphics::TexelCoverage;

namespace {

// A 100 x 50 pixel viewport over world units 0..100 x 0..50, a unit a pixel.
const glm::ivec4 kViewport{0, 0, 100, 50};
// Places a unit quad: it is scaled first, then turned about z, moved to the centre and projected.
// Since the projection spans 100 x 50 units, world x 15 lands on the border between pixels 14 and
// 15.
glm::mat4 QuadAt(glm::vec2 centre, glm::vec2 size, float z = -10.0f, float angle = 0.0f)
{
    glm::mat4 m = glm::ortho(0.0f, 100.0f, 0.0f, 50.0f, 0.1f, 100.0f);
    m = glm::translate(m, glm::vec3(centre, z));
    m = glm::rotate(m, angle, glm::vec3(0.0f, 0.0f, 1.0f));
    return glm::scale(m, glm::vec3(size, 1.0f));
}
// Left, bottom, right and top in the quad's own space, before scaling, where its centre is the
// origin.
const glm::vec4 kWhole{-0.5f, -0.5f, 0.5f, 0.5f};

std::string Text(const PixelBox& b)
{
    return "(" + std::to_string(b.x0) + ", " + std::to_string(b.y0) + ") - (" + std::to_string(b.x1) + ", " + std::to_string(b.y1) + ")";
}

} // namespace

// A pixel belongs to a box when its centre may fall inside: edges on pixel borders keep neighbours
// apart, an edge through a row of centres counts them on both sides.
TEST(OcclusionTest, BoxesHoldThePixelsWhoseCentresTheShapeMayCover)
{
    // Expected boxes include their last pixel. Width 10 around x 15 spans 10 to 20, which holds
    // the centres 10.5 to 19.5, so pixels 10 to 19. Moved by half a pixel it spans 10.5 to 20.5
    // and gains pixel 20. The thin quad spans 15.05 to 15.35, between the centres 14.5 and 15.5,
    // so its first pixel, 15, lies past its last, 14: an empty box.
    struct Case {
        const char* what;
        glm::mat4 mvp;
        glm::vec4 rect;
        PixelBox expected;
    };
    const Case cases[] = {
        {"on pixel borders", QuadAt({15, 10}, {10, 4}), kWhole, {10, 8, 19, 11}},
        {"through pixel centres", QuadAt({15.5f, 10}, {10, 4}), kWhole, {10, 8, 20, 11}},
        {"a part of the quad", QuadAt({50, 25}, {40, 20}), {0.0f, -0.5f, 0.5f, 0.0f}, {50, 15, 69, 24}},
        {"mirrored", QuadAt({15, 10}, {-10, 4}), kWhole, {10, 8, 19, 11}},
        {"turned a quarter", QuadAt({15, 10}, {10, 4}, -10.0f, 1.5707964f), kWhole, {13, 5, 16, 14}},
        {"cut by the viewport", QuadAt({95, 45}, {20, 20}), kWhole, {85, 35, 99, 49}},
        {"too thin for a centre", QuadAt({15.2f, 10}, {0.3f, 4}), kWhole, {15, 8, 14, 11}},
    };
    for (const Case& c : cases) {
        const PixelBox got = BoxOf(c.mvp, c.rect, kViewport);
        EXPECT_TRUE(got.x0 == c.expected.x0 && got.y0 == c.expected.y0 && got.x1 == c.expected.x1 && got.y1 == c.expected.y1)
            << c.what << ": " << Text(got);
    }
    EXPECT_TRUE(BoxOf(QuadAt({150, 25}, {20, 20}), kWhole, kViewport).Empty()) << "outside the viewport";
    glm::mat4 broken = QuadAt({15, 10}, {10, 4});
    // This is the x translation, so the x of every corner becomes NaN.
    broken[3][0] = NAN;
    EXPECT_TRUE(BoxOf(broken, kWhole, kViewport).Empty()) << "a shape nowhere covers nothing";
}

TEST(OcclusionTest, OnlyAnUntiltedOrthographicQuadLiesAtOneDepth)
{
    // A turn about z moves points within the quad's plane, so their depth stays the same whatever
    // the angle.
    EXPECT_TRUE(Flat(QuadAt({15, 10}, {10, 4}, -30.0f, 0.7f)));
    glm::mat4 tilted = QuadAt({15, 10}, {10, 4});
    tilted = glm::rotate(tilted, 0.2f, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_FALSE(Flat(tilted));
    // This quad faces the camera squarely at z -5, and the perspective matrix must still be
    // refused.
    const glm::mat4 perspective = glm::perspective(1.0f, 2.0f, 0.1f, 100.0f) * glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -5));
    EXPECT_FALSE(Flat(perspective));
}

namespace {

// Both corners are inclusive, so Box(10, 10, 19, 19) is 10 pixels wide and meets a box starting at
// 20 without sharing a pixel.
PixelBox Box(int x0, int y0, int x1, int y1) { return {x0, y0, x1, y1}; }

// The defaults describe an ordinary opaque sprite, so a row spells out flags only where it departs
// from that. Flags are positional: reaching flat means giving solid and draws first.
struct Sprite {
    PixelBox box;
    float depth;
    bool solid = true;
    bool draws = true;
    bool flat = true;
};

// The first member of a part is an index into sprites, and several parts may name the same sprite.
// The expected list has one entry per part, in the same order, with 1 for a part that may go
// ahead.
struct PlanCase {
    const char* what;
    std::vector<Sprite> sprites;                         // in draw order
    std::vector<std::pair<std::size_t, PixelBox>> parts; // the opaque parts that could go ahead
    std::vector<std::uint8_t> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's description on a
// failure; the test names themselves carry only the row's index.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.what; }

class PlanAheadTest : public ::testing::TestWithParam<PlanCase> {};

// A part is held back when an earlier sprite that draws shares pixels with it and the swap could
// show: a nearer translucent one, one at the same depth, or one whose depth varies. With a
// translucent sprite over pixels 12 to 14, the part over columns 10 to 19 stays back, while those
// over 0 to 9 and 20 to 29 go ahead.
TEST_P(PlanAheadTest, APartGoesAheadUnlessASpriteBeforeItWouldShowDifferently)
{
    const PlanCase& c = GetParam();
    std::vector<Drawn> drawn;
    // The flags go over in another order than Sprite declares them. All three are bools, so a
    // mix-up would still compile.
    for (const Sprite& s : c.sprites) drawn.push_back({s.box, s.depth, s.flat, s.draws, s.solid});
    std::vector<Part> parts;
    for (const auto& [item, box] : c.parts) parts.push_back({item, box});
    EXPECT_EQ(PlanAhead(drawn, parts), c.expected);
}

const PixelBox kScreen = Box(0, 0, 99, 49);

// Depths are normalised device z: smaller is nearer.
INSTANTIATE_TEST_SUITE_P(Table, PlanAheadTest, ::testing::Values(
    PlanCase{"alone", {{kScreen, 0.5f}}, {{0, kScreen}}, {1}},
    PlanCase{"back to front, as the backdrop's layers", {{kScreen, 0.9f}, {kScreen, 0.8f}, {kScreen, 0.7f}},
             {{0, kScreen}, {1, kScreen}, {2, kScreen}}, {1, 1, 1}},
    PlanCase{"a nearer opaque sprite before it", {{Box(10, 10, 20, 20), 0.2f}, {kScreen, 0.9f}}, {{1, kScreen}}, {1}},
    PlanCase{"a nearer translucent sprite before it, in the way",
             {{Box(10, 10, 20, 20), 0.2f, false}, {kScreen, 0.9f}}, {{1, kScreen}}, {0}},
    PlanCase{"a nearer translucent sprite before it, elsewhere",
             {{Box(10, 10, 20, 20), 0.2f, false}, {Box(30, 10, 40, 20), 0.9f}}, {{1, Box(30, 10, 40, 20)}}, {1}},
    PlanCase{"a farther translucent sprite before it", {{kScreen, 0.95f, false}, {kScreen, 0.9f}}, {{1, kScreen}}, {1}},
    PlanCase{"an opaque sprite at the same depth before it, in the way",
             {{Box(10, 10, 20, 20), 0.5f}, {Box(15, 15, 30, 30), 0.5f}}, {{0, Box(10, 10, 20, 20)}, {1, Box(15, 15, 30, 30)}}, {1, 0}},
    PlanCase{"tiles at one depth meeting edge to edge",
             {{Box(10, 10, 19, 19), 0.5f}, {Box(20, 10, 29, 19), 0.5f}}, {{0, Box(10, 10, 19, 19)}, {1, Box(20, 10, 29, 19)}}, {1, 1}},
    PlanCase{"a sprite whose depth varies before it", {{Box(10, 10, 20, 20), 0.99f, true, true, false}, {kScreen, 0.5f}},
             {{1, kScreen}}, {0}},
    PlanCase{"a part whose own depth varies", {{kScreen, 0.5f, true, true, false}}, {{0, kScreen}}, {0}},
    PlanCase{"what draws nothing before it", {{kScreen, 0.1f, false, false}, {kScreen, 0.5f}}, {{1, kScreen}}, {1}},
    PlanCase{"a nearer translucent sprite after it", {{kScreen, 0.9f}, {Box(10, 10, 20, 20), 0.1f, false}}, {{0, kScreen}}, {1}},
    PlanCase{"only the rectangles under a sprite in the way stay back",
             {{Box(12, 12, 14, 14), 0.1f, false}, {kScreen, 0.9f, false}},
             {{1, Box(0, 0, 9, 49)}, {1, Box(10, 0, 19, 49)}, {1, Box(20, 0, 29, 49)}, {1, Box(15, 15, 30, 30)}}, {1, 0, 1, 1}},
    PlanCase{"a nearer layer drawn before a farther one keeps back what it covers",
             {{Box(0, 0, 9, 9), 0.5f, false}, {Box(0, 0, 19, 9), 0.9f, false}},
             {{0, Box(0, 0, 9, 9)}, {1, Box(0, 0, 9, 9)}, {1, Box(10, 0, 19, 9)}}, {1, 0, 1}}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return "Row" + std::to_string(info.index); });

// The kinds run left to right within a row of tiles. The solid member counts the leading
// rectangles of the expected list that are wholly solid; the rest are mixed.
struct SplitCase {
    const char* what;
    int columns, rows, width, height; // tiles of 4 texels over a picture of width x height texels
    std::vector<std::uint8_t> kinds;  // bottom row first
    int maxSolidTiles;
    std::vector<glm::vec4> expected;  // texture coordinates, solid rectangles first
    std::size_t solid;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.what; }

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, TilesMergeIntoRectanglesOfOneKind)
{
    const SplitCase& c = GetParam();
    TexelCoverage coverage;
    coverage.width = c.width;
    coverage.height = c.height;
    coverage.tile = 4;
    coverage.columns = c.columns;
    coverage.rows = c.rows;
    coverage.kinds = c.kinds;
    const Rectangles got = SplitIntoRectangles(coverage, c.maxSolidTiles);
    // The comparison is exact, so the rows write their edges as float divisions of texels by
    // picture size, such as 8.0f / 12, and not as rounded decimals.
    EXPECT_EQ(got.rects, c.expected);
    EXPECT_EQ(got.solid, c.solid);
}

constexpr std::uint8_t E = TexelCoverage::EMPTY, M = TexelCoverage::MIXED, S = TexelCoverage::SOLID;

// With a cap of 2, three solid tiles of 4 texels split after 8 of 12 texels. In the stacking row
// the two lower rows are mixed across both columns and merge into one rectangle up to 8 / 12; the
// solid tile above them comes first in the list and the mixed one beside it last. In a picture 6
// texels wide the second tile runs from 4 / 6 to 1, not beyond.
INSTANTIATE_TEST_SUITE_P(Table, SplitTest, ::testing::Values(
    SplitCase{"all solid, one rectangle", 2, 2, 8, 8, {S, S, S, S}, 8, {{0, 0, 1, 1}}, 1},
    SplitCase{"solid rectangles stay within the cap", 3, 1, 12, 4, {S, S, S}, 2, {{0, 0, 8.0f / 12, 1}, {8.0f / 12, 0, 1, 1}}, 2},
    SplitCase{"the cap holds upwards too", 1, 3, 4, 12, {S, S, S}, 2, {{0, 0, 1, 8.0f / 12}, {0, 8.0f / 12, 1, 1}}, 2},
    SplitCase{"empty tiles are left out, mixed ones come last", 3, 1, 12, 4, {M, E, S}, 8, {{8.0f / 12, 0, 1, 1}, {0, 0, 4.0f / 12, 1}}, 1},
    SplitCase{"runs of the same columns stack", 2, 3, 8, 12, {M, M, M, M, S, M}, 8,
              {{0, 8.0f / 12, 0.5f, 1}, {0, 0, 1, 8.0f / 12}, {0.5f, 8.0f / 12, 1, 1}}, 1},
    SplitCase{"the last tile is cut at the picture's edge", 2, 1, 6, 4, {E, S}, 8, {{4.0f / 6, 0, 1, 1}}, 1},
    SplitCase{"nothing shows", 2, 2, 8, 8, {E, E, E, E}, 8, {}, 0}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return "Row" + std::to_string(info.index); });

} // namespace
