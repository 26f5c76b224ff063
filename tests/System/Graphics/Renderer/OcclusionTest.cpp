// Which opaque parts of a pass may be drawn ahead, nearest first: the rules on plain values.
#include "System/Graphics/Renderer/Occlusion.h"

#include "System/Graphics/Mesh.h"
#include "System/Graphics/Texture.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

// Batched compiling puts this file beside others: its names stay in a namespace of their own.
namespace OcclusionTests {

using namespace System::Graphics::Occlusion;
using System::Graphics::TexelCoverage;

namespace {

// A 100 x 50 pixel viewport over world units 0..100 x 0..50, a unit a pixel.
const glm::ivec4 kViewport{0, 0, 100, 50};
glm::mat4 QuadAt(glm::vec2 centre, glm::vec2 size, float z = -10.0f, float angle = 0.0f)
{
    glm::mat4 m = glm::ortho(0.0f, 100.0f, 0.0f, 50.0f, 0.1f, 100.0f);
    m = glm::translate(m, glm::vec3(centre, z));
    m = glm::rotate(m, angle, glm::vec3(0.0f, 0.0f, 1.0f));
    return glm::scale(m, glm::vec3(size, 1.0f));
}
const glm::vec4 kWhole{-0.5f, -0.5f, 0.5f, 0.5f};

std::string Text(const PixelBox& b)
{
    return "(" + std::to_string(b.x0) + ", " + std::to_string(b.y0) + ") - (" + std::to_string(b.x1) + ", " + std::to_string(b.y1) + ")";
}

// A shape (its matrix and the part of the unit quad drawn) and the pixel box it should give.
struct BoxCase {
    const char* what;
    glm::mat4 mvp;
    glm::vec4 rect;
    PixelBox expected;
};

template <std::size_t N, class Measure> void ExpectBoxes(const BoxCase (&cases)[N], Measure measure)
{
    for (const BoxCase& c : cases) {
        const PixelBox got = measure(c.mvp, c.rect, kViewport);
        EXPECT_TRUE(got.x0 == c.expected.x0 && got.y0 == c.expected.y0 && got.x1 == c.expected.x1 && got.y1 == c.expected.y1)
            << c.what << ": " << Text(got);
    }
}

} // namespace

// A pixel belongs to a box when its centre may fall inside: edges on pixel borders keep neighbours
// apart, an edge through a row of centres counts them on both sides.
TEST(OcclusionTest, BoxesHoldThePixelsWhoseCentresTheShapeMayCover)
{
    const BoxCase cases[] = {
        {"on pixel borders", QuadAt({15, 10}, {10, 4}), kWhole, {10, 8, 19, 11}},
        {"through pixel centres", QuadAt({15.5f, 10}, {10, 4}), kWhole, {10, 8, 20, 11}},
        {"a part of the quad", QuadAt({50, 25}, {40, 20}), {0.0f, -0.5f, 0.5f, 0.0f}, {50, 15, 69, 24}},
        {"mirrored", QuadAt({15, 10}, {-10, 4}), kWhole, {10, 8, 19, 11}},
        {"turned a quarter", QuadAt({15, 10}, {10, 4}, -10.0f, 1.5707964f), kWhole, {13, 5, 16, 14}},
        {"cut by the viewport", QuadAt({95, 45}, {20, 20}), kWhole, {85, 35, 99, 49}},
        {"too thin for a centre", QuadAt({15.2f, 10}, {0.3f, 4}), kWhole, {15, 8, 14, 11}},
    };
    ExpectBoxes(cases, BoxOf);
    EXPECT_TRUE(BoxOf(QuadAt({150, 25}, {20, 20}), kWhole, kViewport).Empty()) << "outside the viewport";
    glm::mat4 broken = QuadAt({15, 10}, {10, 4});
    broken[3][0] = NAN;
    EXPECT_TRUE(BoxOf(broken, kWhole, kViewport).Empty()) << "a shape nowhere covers nothing";
}

// The pixels a shape surely covers: those whose centres lie inside it by more than the sliver, so
// an edge through a row of centres counts them on neither side; a turned quad covers no box surely.
TEST(OcclusionTest, InnerBoxesHoldThePixelsWhoseCentresTheShapeSurelyCovers)
{
    const BoxCase cases[] = {
        {"on pixel borders", QuadAt({15, 10}, {10, 4}), kWhole, {10, 8, 19, 11}},
        {"through pixel centres", QuadAt({15.5f, 10}, {10, 4}), kWhole, {11, 8, 19, 11}},
        {"a little past pixel centres", QuadAt({15.5f + 1.0f / 32.0f, 10}, {10, 4}), kWhole, {11, 8, 20, 11}},
        {"a part of the quad", QuadAt({50, 25}, {40, 20}), {0.0f, -0.5f, 0.5f, 0.0f}, {50, 15, 69, 24}},
        {"mirrored", QuadAt({15, 10}, {-10, 4}), kWhole, {10, 8, 19, 11}},
        {"cut by the viewport", QuadAt({95, 45}, {20, 20}), kWhole, {85, 35, 99, 49}},
    };
    ExpectBoxes(cases, InnerBoxOf);
    EXPECT_TRUE(InnerBoxOf(QuadAt({15, 10}, {10, 4}, -10.0f, 0.3f), kWhole, kViewport).Empty()) << "turned";
    EXPECT_TRUE(InnerBoxOf(QuadAt({15.2f, 10}, {0.3f, 4}), kWhole, kViewport).Empty()) << "too thin for a centre";
    glm::mat4 tilted = QuadAt({15, 10}, {10, 4});
    tilted = glm::rotate(tilted, 0.2f, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(InnerBoxOf(tilted, kWhole, kViewport).Empty()) << "tilted";
}

// Quads square to the screen take a shorter road than turned ones; both must land where the matrix
// product puts the corners: a box pixel's centre lies within the corners' span widened by the sliver
// (narrowed, for the inner box), and the pixels on either side of the box do not.
TEST(OcclusionTest, SquareQuadsLandWhereTheMatrixPutsTheirCorners)
{
    constexpr float kSliver = 1.0f / 64.0f;
    // Fractions of a pixel chosen to put edges on centres, on borders and in between.
    const float centres[] = {15.0f, 15.5f, 15.3f, 40.0f + 1.0f / 3.0f, 72.75f};
    const float sizes[] = {10.0f, -7.25f, 0.3f, 33.0f / 7.0f};
    const glm::vec4 rects[] = {kWhole, {0.0f, -0.5f, 0.5f, 0.0f}, {-0.25f, 0.1f, 1.0f / 3.0f, 0.5f}};
    for (const float cx : centres)
        for (const float w : sizes)
            for (const glm::vec4& rect : rects) {
                const glm::mat4 m = QuadAt({cx, cx / 3.0f}, {w, -w * 0.75f});
                float lowX = INFINITY, highX = -INFINITY, lowY = INFINITY, highY = -INFINITY;
                for (const glm::vec2 corner : {glm::vec2(rect.x, rect.y), glm::vec2(rect.z, rect.w)}) {
                    const glm::vec4 clip = m * glm::vec4(corner, 0.0f, 1.0f);
                    const float x = (clip.x / clip.w + 1.0f) * 0.5f * 100.0f, y = (clip.y / clip.w + 1.0f) * 0.5f * 50.0f;
                    lowX = std::min(lowX, x), highX = std::max(highX, x), lowY = std::min(lowY, y), highY = std::max(highY, y);
                }
                for (const float margin : {kSliver, -kSliver}) {
                    const PixelBox box = margin > 0.0f ? BoxOf(m, rect, kViewport) : InnerBoxOf(m, rect, kViewport);
                    const auto inside = [&](int x, int y) {
                        const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                        return px >= lowX - margin && px <= highX + margin && py >= lowY - margin && py <= highY + margin;
                    };
                    SCOPED_TRACE("centre " + std::to_string(cx) + " size " + std::to_string(w) + " margin " + std::to_string(margin) + ": " + Text(box));
                    if (box.Empty()) {
                        EXPECT_FALSE(inside(static_cast<int>(std::floor((lowX + highX) / 2.0f)), static_cast<int>(std::floor((lowY + highY) / 2.0f))));
                        continue;
                    }
                    EXPECT_TRUE(inside(box.x0, box.y0) && inside(box.x1, box.y1));
                    EXPECT_FALSE(inside(box.x0 - 1, box.y0) || inside(box.x1 + 1, box.y1) || inside(box.x0, box.y0 - 1) || inside(box.x1, box.y1 + 1));
                }
            }
}

// The pixels a rectangle owns: those whose centres fall in it taken half-open, so that two
// rectangles sharing an edge share out the pixels along it, wherever the edge falls, mirrored or
// not.
TEST(OcclusionTest, RectanglesSharingAnEdgeShareOutItsPixels)
{
    const PixelBox plain = PixelsOf(QuadAt({15.25f, 10.25f}, {10, 4}), kWhole, kViewport);
    EXPECT_TRUE(plain.x0 == 10 && plain.y0 == 8 && plain.x1 == 19 && plain.y1 == 11) << Text(plain);
    const PixelBox cut = PixelsOf(QuadAt({95, 45}, {20, 20}), kWhole, kViewport);
    EXPECT_TRUE(cut.x0 == 85 && cut.y0 == 35 && cut.x1 == 99 && cut.y1 == 49) << "cut by the viewport: " << Text(cut);
    EXPECT_TRUE(PixelsOf(QuadAt({15, 10}, {10, 4}, -10.0f, 0.3f), kWhole, kViewport).Empty()) << "turned";
    EXPECT_TRUE(PixelsOf(QuadAt({15.2f, 10}, {0.3f, 4}), kWhole, kViewport).Empty()) << "too thin for a centre";
    // Split edges on pixel borders, through pixel centres and in between, both ways round. On a
    // viewport of 128 pixels over 128 units the arithmetic is exact, and an edge can pass exactly
    // through a row of centres.
    const glm::ivec4 exact{0, 0, 128, 64};
    for (const float centre : {15.0f, 15.5f, 16.5f, 15.3f, 15.7f, 16.0f + 1.0f / 128.0f})
        for (const float width : {9.0f, -9.0f, 10.0f, -7.3f})
            for (const float at : {-0.25f, 0.0f, 1.0f / 18.0f, 0.3f}) {
                glm::mat4 m = glm::ortho(0.0f, 128.0f, 0.0f, 64.0f, 0.1f, 100.0f);
                m = glm::scale(glm::translate(m, glm::vec3(centre, 10.0f, -10.0f)), glm::vec3(width, 4.0f, 1.0f));
                const PixelBox whole = PixelsOf(m, kWhole, exact), a = PixelsOf(m, {-0.5f, -0.5f, at, 0.5f}, exact),
                               b = PixelsOf(m, {at, -0.5f, 0.5f, 0.5f}, exact);
                const PixelBox& left = width > 0.0f ? a : b;
                const PixelBox& right = width > 0.0f ? b : a;
                EXPECT_TRUE(left.x0 == whole.x0 && left.x1 + 1 == right.x0 && right.x1 == whole.x1 && a.y0 == whole.y0 && b.y1 == whole.y1)
                    << "centre " << centre << " width " << width << " split at " << at << ": " << Text(left) << " and " << Text(right);
            }
}

// The standard quad's first triangle lies below its diagonal from the top-left corner to the
// bottom-right, the second above: a box clear of one by a pixel or more is not reached by it.
TEST(OcclusionTest, ATriangleReachesABoxUnlessAPixelSeparatesThem)
{
    const glm::vec2* first = &System::Graphics::kQuadPositions[0];
    const glm::vec2* second = &System::Graphics::kQuadPositions[3];
    const glm::mat4 square = QuadAt({50, 25}, {40, 40}); // pixels 30..70 x 5..45, diagonal x + y = 75
    const glm::mat4 mirrored = QuadAt({50, 25}, {-40, 40});
    const glm::mat4 perspective = glm::perspective(1.0f, 2.0f, 0.1f, 100.0f) * glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -5));
    const struct {
        const char* what;
        glm::mat4 mvp;
        PixelBox box;
        bool first, second;
    } cases[] = {
        {"below the diagonal", square, PixelBox{32, 7, 40, 15}, true, false},
        {"above it", square, PixelBox{60, 35, 68, 43}, false, true},
        {"across it", square, PixelBox{45, 20, 55, 35}, true, true},
        {"less than a pixel below it", square, PixelBox{40, 20, 44, 29}, true, true},
        {"less than a pixel above it", square, PixelBox{45, 30, 50, 40}, true, true},
        {"beside the quad", square, PixelBox{80, 10, 90, 20}, false, false},
        {"mirrored: the first triangle on the right", mirrored, PixelBox{60, 7, 68, 15}, true, false},
        {"not drawn flat", perspective, PixelBox{0, 0, 1, 1}, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TriangleMayReach(c.mvp, first, c.box, kViewport), c.first) << c.what;
        EXPECT_EQ(TriangleMayReach(c.mvp, second, c.box, kViewport), c.second) << c.what;
    }
}

// Turned and scaled triangles against boxes all about them: one said not to reach a box holds none
// of its pixel centres, counted one by one.
TEST(OcclusionTest, ATriangleSaidNotToReachABoxHoldsNoneOfItsPixels)
{
    std::uint32_t seed = 3;
    const auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    int apart = 0;
    for (int n = 0; n < 3000; ++n) {
        const glm::mat4 mvp = QuadAt({10 + next(80), 5 + next(40)}, {static_cast<float>(next(81) - 40), static_cast<float>(next(81) - 40)},
                                     -10.0f, 0.01f * static_cast<float>(next(629)));
        const glm::vec2* corners = &System::Graphics::kQuadPositions[3 * next(2)];
        const int x = next(100), y = next(50);
        const PixelBox box{x, y, std::min(x + next(20), 99), std::min(y + next(20), 49)};
        if (TriangleMayReach(mvp, corners, box, kViewport)) continue;
        ++apart;
        glm::dvec2 t[3];
        for (int i = 0; i < 3; ++i) {
            const glm::dvec4 clip = glm::dmat4(mvp) * glm::dvec4(corners[i], 0.0, 1.0);
            t[i] = {(clip.x + 1.0) * 50.0, (clip.y + 1.0) * 25.0};
        }
        const auto side = [&](int i, glm::dvec2 p) {
            const glm::dvec2 a = t[i], b = t[(i + 1) % 3];
            return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        };
        for (int py = box.y0; py <= box.y1; ++py)
            for (int px = box.x0; px <= box.x1; ++px) {
                const glm::dvec2 centre(px + 0.5, py + 0.5);
                const double s0 = side(0, centre), s1 = side(1, centre), s2 = side(2, centre);
                // A triangle of no area covers no pixel.
                const bool inside = side(0, t[2]) != 0.0 && ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0));
                ASSERT_FALSE(inside) << "case " << n << ": pixel (" << px << ", " << py << ") of " << Text(box);
            }
    }
    EXPECT_GT(apart, 1000); // most boxes lie clear of a given triangle
}

TEST(OcclusionTest, OnlyAnUntiltedOrthographicQuadLiesAtOneDepth)
{
    EXPECT_TRUE(Flat(QuadAt({15, 10}, {10, 4}, -30.0f, 0.7f)));
    glm::mat4 tilted = QuadAt({15, 10}, {10, 4});
    tilted = glm::rotate(tilted, 0.2f, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_FALSE(Flat(tilted));
    const glm::mat4 perspective = glm::perspective(1.0f, 2.0f, 0.1f, 100.0f) * glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -5));
    EXPECT_FALSE(Flat(perspective));
}

namespace {

PixelBox Box(int x0, int y0, int x1, int y1) { return {x0, y0, x1, y1}; }

struct Sprite {
    PixelBox box;
    float depth;
    bool solid = true;
    bool draws = true;
    bool flat = true;
};

struct PlanCase {
    const char* what;
    std::vector<Sprite> sprites;                         // in draw order
    std::vector<std::pair<std::size_t, PixelBox>> parts; // the opaque parts that could go ahead
    std::vector<std::uint8_t> expected;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.what; }

class PlanAheadTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanAheadTest, APartGoesAheadUnlessASpriteBeforeItWouldShowDifferently)
{
    const PlanCase& c = GetParam();
    std::vector<Drawn> drawn;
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

// Random passes of sprites and parts against the rule taken sprite by sprite: a part may go no
// earlier than straight after the last sprite before its own that would show differently with the
// part under it and whose box meets both the part's sprite and the part.
TEST(OcclusionTest, TheEarliestPlaceIsTheLastSpriteInTheWay)
{
    std::uint32_t seed = 45;
    const auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    const auto randomBox = [&] {
        if (next(15) == 0) return PixelBox{}; // no pixel
        const int x = next(300) - 20, y = next(200) - 20;
        return Box(x, y, x + next(next(4) == 0 ? 300 : 40), y + next(next(4) == 0 ? 200 : 30));
    };
    for (int pass = 0; pass < 300; ++pass) {
        std::vector<Drawn> drawn;
        std::vector<Part> parts;
        // Now and then a picture of many rectangles late in a long pass, as the backdrop under a fight.
        for (int n = 1 + next(next(4) == 0 ? 150 : 60), i = 0; i < n; ++i) {
            const Drawn d{randomBox(), 0.1f * static_cast<float>(next(4)), next(10) != 0, next(8) != 0, next(3) != 0};
            drawn.push_back(d);
            for (int k = next(3) == 0 ? next(next(3) == 0 ? 60 : 6) : 0; k > 0; --k) parts.push_back({static_cast<std::size_t>(i), randomBox()});
        }
        const std::vector<std::size_t> got = PlanEarliest(drawn, parts);
        ASSERT_EQ(got.size(), parts.size());
        for (std::size_t p = 0; p < parts.size(); ++p) {
            const Drawn& own = drawn[parts[p].item];
            std::size_t expected = kInPlace;
            if (own.draws && own.flat) {
                expected = kAhead;
                for (std::size_t before = 0; before < parts[p].item; ++before) {
                    const Drawn& q = drawn[before];
                    const bool showsDifferently = !q.flat || (q.solid ? q.depth == own.depth : q.depth <= own.depth);
                    if (q.draws && showsDifferently && Overlap(q.box, own.box) && Overlap(q.box, parts[p].box)) expected = before;
                }
            }
            EXPECT_EQ(got[p], expected) << "pass " << pass << ", part " << p;
        }
        if (HasFailure()) break;
    }
}

struct OpenCase {
    const char* what;
    std::vector<Layered> shapes; // in the order the pass lists them
    std::vector<PixelBox> expected;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.what; }

class FindOpenTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(FindOpenTest, AShapeIsCutToWhatThePartsAheadLeaveOpen)
{
    const OpenCase& c = GetParam();
    const std::vector<PixelBox> got = FindOpen(c.shapes, kViewport);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const PixelBox& e = c.expected[i];
        if (e.Empty())
            EXPECT_TRUE(got[i].Empty()) << "shape " << i << ": " << Text(got[i]);
        else
            EXPECT_TRUE(got[i].x0 == e.x0 && got[i].y0 == e.y0 && got[i].x1 == e.x1 && got[i].y1 == e.y1) << "shape " << i << ": " << Text(got[i]);
    }
}

// A part drawn ahead: it may cover `box` and surely covers `inner`.
Layered Ahead(PixelBox box, PixelBox inner, float depth) { return {box, inner, depth, true}; }
Layered Ahead(PixelBox box, float depth) { return {box, box, depth, true}; }
// A sprite or rectangle drawn in its place later.
Layered Later(PixelBox box, float depth) { return {box, {}, depth, false}; }
const PixelBox kNone{};

INSTANTIATE_TEST_SUITE_P(Table, FindOpenTest, ::testing::Values(
    OpenCase{"nothing ahead", {Later(Box(10, 10, 20, 20), 0.5f)}, {Box(10, 10, 20, 20)}},
    OpenCase{"behind a part ahead", {Ahead(Box(10, 10, 29, 29), 0.5f), Later(Box(12, 12, 20, 20), 0.6f)},
             {Box(10, 10, 29, 29), kNone}},
    OpenCase{"at the same depth", {Ahead(Box(10, 10, 29, 29), 0.5f), Later(Box(12, 12, 20, 20), 0.5f)}, {Box(10, 10, 29, 29), kNone}},
    OpenCase{"in front of it", {Ahead(Box(10, 10, 29, 29), 0.5f), Later(Box(12, 12, 20, 20), 0.4f)},
             {Box(10, 10, 29, 29), Box(12, 12, 20, 20)}},
    OpenCase{"reaching past its side: cut to what sticks out", {Ahead(Box(10, 10, 29, 29), 0.5f), Later(Box(12, 12, 35, 20), 0.6f)},
             {Box(10, 10, 29, 29), Box(30, 12, 35, 20)}},
    OpenCase{"reaching past a corner: cut to the box round what sticks out",
             {Ahead(Box(10, 10, 29, 29), 0.5f), Later(Box(20, 20, 35, 35), 0.6f)}, {Box(10, 10, 29, 29), Box(20, 20, 35, 35)}},
    OpenCase{"a hole in what lies ahead", {Ahead(Box(0, 0, 99, 19), 0.5f), Ahead(Box(0, 21, 99, 49), 0.5f), Later(Box(10, 10, 30, 30), 0.6f)},
             {Box(0, 0, 99, 19), Box(0, 21, 99, 49), Box(10, 20, 30, 20)}},
    OpenCase{"parts meeting edge to edge hide together",
             {Ahead(Box(10, 10, 19, 29), 0.5f), Ahead(Box(20, 10, 29, 29), 0.5f), Later(Box(12, 12, 25, 20), 0.6f)},
             {Box(10, 10, 19, 29), Box(20, 10, 29, 29), kNone}},
    OpenCase{"a part ahead behind a nearer one", {Ahead(Box(0, 0, 99, 49), 0.5f), Ahead(Box(10, 10, 20, 20), 0.7f)},
             {Box(0, 0, 99, 49), kNone}},
    OpenCase{"the order they are listed in does not count", {Later(Box(12, 12, 20, 20), 0.6f), Ahead(Box(10, 10, 29, 29), 0.5f)},
             {kNone, Box(10, 10, 29, 29)}},
    OpenCase{"only the pixels surely covered hide", {Ahead(Box(10, 10, 29, 29), Box(11, 11, 28, 28), 0.5f), Later(Box(10, 12, 20, 20), 0.6f)},
             {Box(10, 10, 29, 29), Box(10, 12, 10, 20)}},
    OpenCase{"what is drawn in its place hides nothing", {Later(Box(0, 0, 99, 49), 0.3f), Later(Box(12, 12, 20, 20), 0.6f)},
             {Box(0, 0, 99, 49), Box(12, 12, 20, 20)}},
    OpenCase{"across the words of a row of pixels", {Ahead(Box(0, 0, 62, 49), 0.5f), Ahead(Box(66, 0, 99, 49), 0.5f), Later(Box(1, 5, 98, 9), 0.6f)},
             {Box(0, 0, 62, 49), Box(66, 0, 99, 49), Box(63, 5, 65, 9)}},
    OpenCase{"a shape with no pixel draws nothing", {Later(kNone, 0.6f)}, {kNone}},
    OpenCase{"a depth that is no number is never hidden", {Ahead(Box(0, 0, 99, 49), 0.5f), Later(Box(10, 10, 20, 20), NAN)},
             {Box(0, 0, 99, 49), Box(10, 10, 20, 20)}}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return "Row" + std::to_string(info.index); });

// Random stacks of parts ahead and shapes drawn later, against the rule worked out pixel by pixel:
// the box round the pixels of each shape that no part ahead at its depth or nearer surely covers.
TEST(OcclusionTest, WhatIsLeftOpenIsFoundPixelByPixel)
{
    const glm::ivec4 viewport{5, 3, 190, 70}; // rows of three words, the last one part used
    std::uint32_t seed = 17;
    const auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    // Mostly inside the viewport, now and then reaching out of it or holding no pixel.
    const auto randomBox = [&] {
        if (next(12) == 0) {
            const int x = next(220) - 10, y = next(90) - 10;
            return Box(x, y, x + next(60) - 1, y + next(40) - 1);
        }
        const int x = 5 + next(190), y = 3 + next(70);
        return Box(x, y, std::min(x + next(next(3) == 0 ? 190 : 50), 194), std::min(y + next(next(3) == 0 ? 70 : 25), 72));
    };
    for (int scene = 0; scene < 400; ++scene) {
        std::vector<Layered> shapes;
        for (int n = 1 + next(30); n > 0; --n) {
            const PixelBox box = randomBox();
            PixelBox inner{box.x0 + next(3), box.y0 + next(3), box.x1 - next(3), box.y1 - next(3)};
            if (next(8) == 0) inner = box;
            shapes.push_back({box, inner, 0.1f * static_cast<float>(next(5)), next(2) == 0, next(2) == 0});
        }
        if (next(10) == 0) shapes.push_back({Box(5, 3, 194, 72), Box(5, 3, 194, 72), 0.0f, true}); // the whole viewport
        OpenBands bands;
        const std::vector<PixelBox> got = FindOpen(shapes, viewport, &bands);
        ASSERT_EQ(bands.of.size(), shapes.size());
        // The same answer as without bands.
        const std::vector<PixelBox> plain = FindOpen(shapes, viewport);
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i].x0 == plain[i].x0 && got[i].y0 == plain[i].y0 && got[i].x1 == plain[i].x1 && got[i].y1 == plain[i].y1)
                << "scene " << scene << ", shape " << i;

        std::vector<std::size_t> order(shapes.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return shapes[a].depth != shapes[b].depth ? shapes[a].depth < shapes[b].depth : shapes[a].ahead && !shapes[b].ahead;
        });
        std::vector<std::uint8_t> covered(static_cast<std::size_t>(viewport.z * viewport.w), 0);
        const auto in = [&](int x, int y) { return x >= viewport.x && y >= viewport.y && x < viewport.x + viewport.z && y < viewport.y + viewport.w; };
        const auto at = [&](int x, int y) -> std::uint8_t& {
            return covered[static_cast<std::size_t>((y - viewport.y) * viewport.z + (x - viewport.x))];
        };
        for (const std::size_t i : order) {
            const Layered& shape = shapes[i];
            PixelBox open{};
            if (!shape.box.Empty() && !(in(shape.box.x0, shape.box.y0) && in(shape.box.x1, shape.box.y1))) {
                open = shape.box; // reaching out of the viewport: not cut
            } else {
                open = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
                for (int y = shape.box.y0; y <= shape.box.y1; ++y)
                    for (int x = shape.box.x0; x <= shape.box.x1; ++x)
                        if (!at(x, y)) open = {std::min(open.x0, x), std::min(open.y0, y), std::max(open.x1, x), std::max(open.y1, y)};
            }
            // Banded: the bands lie in the shape's box one above another without sharing a row, each
            // has an open pixel in its first and last row and in its first and last column, and
            // every open pixel lies in one of them. A shape reaching out of the viewport is its
            // own band.
            const auto [firstBand, bandCount] = bands.of[i];
            if (!shape.banded || open.Empty()) {
                EXPECT_EQ(bandCount, 0u) << "scene " << scene << ", shape " << i;
            } else if (!(in(shape.box.x0, shape.box.y0) && in(shape.box.x1, shape.box.y1))) {
                ASSERT_EQ(bandCount, 1u) << "scene " << scene << ", shape " << i;
                const PixelBox& b = bands.boxes[firstBand];
                EXPECT_TRUE(b.x0 == shape.box.x0 && b.y0 == shape.box.y0 && b.x1 == shape.box.x1 && b.y1 == shape.box.y1);
            } else {
                ASSERT_GE(bandCount, 1u) << "scene " << scene << ", shape " << i;
                int below = INT_MIN;
                const auto opened = [&](int x, int y) { return !at(x, y); };
                for (std::uint32_t k = firstBand; k < firstBand + bandCount; ++k) {
                    const PixelBox& b = bands.boxes[k];
                    EXPECT_TRUE(b.x0 >= shape.box.x0 && b.y0 > below && b.x1 <= shape.box.x1 && b.y1 <= shape.box.y1 && !b.Empty())
                        << "scene " << scene << ", shape " << i << ", band " << Text(b);
                    below = b.y1;
                    bool top = false, bottom = false, left = false, right = false;
                    for (int x = b.x0; x <= b.x1; ++x) top = top || opened(x, b.y0), bottom = bottom || opened(x, b.y1);
                    for (int y = b.y0; y <= b.y1; ++y) left = left || opened(b.x0, y), right = right || opened(b.x1, y);
                    EXPECT_TRUE(top && bottom && left && right) << "scene " << scene << ", shape " << i << ", band " << Text(b) << " is not tight";
                }
                for (int y = shape.box.y0; y <= shape.box.y1; ++y)
                    for (int x = shape.box.x0; x <= shape.box.x1; ++x) {
                        if (!opened(x, y)) continue;
                        bool held = false;
                        for (std::uint32_t k = firstBand; k < firstBand + bandCount && !held; ++k) {
                            const PixelBox& b = bands.boxes[k];
                            held = x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;
                        }
                        EXPECT_TRUE(held) << "scene " << scene << ", shape " << i << ": open pixel " << x << ", " << y << " in no band";
                    }
            }
            if (open.Empty()) {
                EXPECT_TRUE(got[i].Empty()) << "scene " << scene << ", shape " << i << ": " << Text(got[i]);
            } else {
                EXPECT_TRUE(got[i].x0 == open.x0 && got[i].y0 == open.y0 && got[i].x1 == open.x1 && got[i].y1 == open.y1)
                    << "scene " << scene << ", shape " << i << ": " << Text(got[i]) << ", not " << Text(open);
            }
            if (open.Empty() || !shape.ahead) continue;
            for (int y = shape.inner.y0; y <= shape.inner.y1; ++y)
                for (int x = shape.inner.x0; x <= shape.inner.x1; ++x)
                    if (in(x, y)) at(x, y) = 1;
        }
        if (HasFailure()) break;
    }
}

// The bands leave hidden pixels out only where those outweigh what a rectangle of its own costs.
TEST(OcclusionTest, OpenPixelsGoInBandsWhereTheyNarrowOrWidenEnough)
{
    const glm::ivec4 viewport{0, 0, 200, 100};
    constexpr int kCost = OpenBands::kBandCost;
    static_assert(kCost > 20 && kCost < 1500, "the cases below are worked out for a cost in this range");
    struct Case {
        const char* what;
        std::vector<Layered> shapes; // the last one is asked for its bands
        std::vector<PixelBox> expected;
    };
    const Case cases[] = {
        {"nothing ahead: one band, the box", {{Box(10, 10, 109, 59), {}, 0.5f, false, true}}, {Box(10, 10, 109, 59)}},
        {"a part ahead hides the right of the upper rows: a wide band and a narrow one",
         {{Box(60, 30, 150, 80), Box(60, 30, 150, 80), 0.2f, true}, {Box(10, 10, 109, 59), {}, 0.5f, false, true}},
         {Box(10, 10, 109, 29), Box(10, 30, 59, 59)}},
        {"a notch too small to pay for a band of its own",
         {{Box(100, 58, 150, 80), Box(100, 58, 150, 80), 0.2f, true}, {Box(10, 10, 109, 59), {}, 0.5f, false, true}},
         {Box(10, 10, 109, 59)}},
        {"hidden rows between two open stretches: a band each",
         {{Box(0, 25, 199, 44), Box(0, 25, 199, 44), 0.2f, true}, {Box(10, 10, 109, 59), {}, 0.5f, false, true}},
         {Box(10, 10, 109, 24), Box(10, 45, 109, 59)}},
        {"wholly hidden: no band",
         {{Box(0, 0, 199, 99), Box(0, 0, 199, 99), 0.2f, true}, {Box(10, 10, 109, 59), {}, 0.5f, false, true}}, {}},
        {"reaching out of the viewport: its box", {{Box(0, 0, 199, 99), Box(0, 0, 199, 99), 0.2f, true}, {Box(150, 10, 260, 59), {}, 0.5f, false, true}},
         {Box(150, 10, 260, 59)}},
    };
    for (const Case& c : cases) {
        OpenBands bands;
        FindOpen(c.shapes, viewport, &bands);
        const auto [first, count] = bands.of.back();
        ASSERT_EQ(count, c.expected.size()) << c.what;
        for (std::size_t k = 0; k < count; ++k) {
            const PixelBox& got = bands.boxes[first + k];
            const PixelBox& e = c.expected[k];
            EXPECT_TRUE(got.x0 == e.x0 && got.y0 == e.y0 && got.x1 == e.x1 && got.y1 == e.y1) << c.what << ", band " << k << ": " << Text(got);
        }
    }
}

struct SplitCase {
    const char* what;
    int columns, rows, width, height; // tiles of 4 texels over a picture of width x height texels
    std::vector<std::uint8_t> kinds;  // bottom row first
    int maxTiles;
    std::vector<glm::vec4> expected;  // texture coordinates: flat, other solid, mixed, flat again
    std::size_t solid;
    std::vector<std::uint32_t> flat = {}; // per tile, its flat colour or 0 (none measured: empty)
    std::size_t flatRects = 0;
    std::vector<TexelCoverage::TexelBox> passable = {}; // per tile (none measured: empty)
    std::size_t flatAgain = 0;                          // the last rectangles: the flat tiles reaching over nothing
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
    coverage.flat = c.flat;
    coverage.passable = c.passable;
    const Rectangles got = SplitIntoRectangles(coverage, c.maxTiles);
    EXPECT_EQ(got.rects, c.expected);
    EXPECT_EQ(got.solid, c.solid);
    EXPECT_EQ(got.flat, c.flatRects);
    EXPECT_EQ(got.mixed, c.expected.size() - c.flatAgain);
}

constexpr std::uint8_t E = TexelCoverage::EMPTY, M = TexelCoverage::MIXED, S = TexelCoverage::SOLID;

INSTANTIATE_TEST_SUITE_P(Table, SplitTest, ::testing::Values(
    SplitCase{"all solid, one rectangle", 2, 2, 8, 8, {S, S, S, S}, 8, {{0, 0, 1, 1}}, 1},
    SplitCase{"solid rectangles stay within the cap", 3, 1, 12, 4, {S, S, S}, 2, {{0, 0, 8.0f / 12, 1}, {8.0f / 12, 0, 1, 1}}, 2},
    SplitCase{"mixed ones too", 3, 1, 12, 4, {M, M, M}, 2, {{0, 0, 8.0f / 12, 1}, {8.0f / 12, 0, 1, 1}}, 0},
    SplitCase{"the cap holds upwards too", 1, 3, 4, 12, {S, S, S}, 2, {{0, 0, 1, 8.0f / 12}, {0, 8.0f / 12, 1, 1}}, 2},
    SplitCase{"empty tiles are left out, mixed ones come last", 3, 1, 12, 4, {M, E, S}, 8, {{8.0f / 12, 0, 1, 1}, {0, 0, 4.0f / 12, 1}}, 1},
    SplitCase{"runs of the same columns stack", 2, 3, 8, 12, {M, M, M, M, S, M}, 8,
              {{0, 8.0f / 12, 0.5f, 1}, {0, 0, 1, 8.0f / 12}, {0.5f, 8.0f / 12, 1, 1}}, 1},
    SplitCase{"the last tile is cut at the picture's edge", 2, 1, 6, 4, {E, S}, 8, {{4.0f / 6, 0, 1, 1}}, 1},
    SplitCase{"nothing shows", 2, 2, 8, 8, {E, E, E, E}, 8, {}, 0},
    SplitCase{"flat tiles of different colours share a rectangle", 2, 1, 8, 4, {S, S}, 8, {{0, 0, 1, 1}, {0, 0, 1, 1}}, 1,
              {0xFF000001u, 0xFF0000FFu}, 1, {}, 1},
    // The flat rectangle, mostly flat, reaches over the two tiles drawn from the picture.
    SplitCase{"a flat tile beside one that is not is drawn from the picture", 4, 1, 16, 4, {S, S, S, S}, 8,
              {{0, 0, 1, 1}, {0.5f, 0, 1, 1}, {0, 0, 0.5f, 1}}, 2, {0xFF102030u, 0xFF102030u, 0xFF102030u, 0}, 1, {}, 1},
    SplitCase{"diagonal neighbours count too", 3, 3, 12, 12, {S, S, S, S, S, S, S, S, S}, 8,
              {{0, 0, 1, 1}, {4.0f / 12, 4.0f / 12, 1, 1}, {0, 0, 1, 4.0f / 12}, {0, 4.0f / 12, 4.0f / 12, 1}}, 2,
              {1, 1, 1, 1, 1, 1, 1, 1, 0}, 1, {}, 2},
    SplitCase{"a rectangle mostly of other tiles keeps its flat ones apart", 6, 1, 24, 4, {S, S, S, S, S, S}, 8,
              {{0, 0, 2.0f / 6, 1}, {2.0f / 6, 0, 1, 1}, {0, 0, 2.0f / 6, 1}}, 2, {1, 1, 1, 0, 0, 0}, 1, {}, 1},
    SplitCase{"a flat rectangle reaches over solid tiles only", 5, 1, 20, 4, {S, S, M, S, S}, 8,
              {{0, 0, 0.4f, 1}, {0.6f, 0, 1, 1}, {0.2f, 0, 0.4f, 1}, {0.6f, 0, 0.8f, 1}, {0.4f, 0, 0.6f, 1}, {0, 0, 0.2f, 1}, {0.8f, 0, 1, 1}}, 4,
              {1, 1, 0, 1, 1}, 2, {}, 2},
    // Texels 1 to 5 across and 0 to 2 up can be sampled to pass: the sides cut lie a sixty-fourth of
    // a texel beyond them, the bottom one stays on the tiles' edge.
    SplitCase{"a mixed rectangle keeps the texels where a sample can pass", 2, 1, 8, 4, {M, M}, 8,
              {{(1 - 1.0f / 64) / 8, 0, (6 + 1.0f / 64) / 8, (3 + 1.0f / 64) / 4}}, 0, {}, 0, {{1, 1, 4, 3}, {4, 0, 6, 2}}},
    SplitCase{"one that can pass anywhere keeps its edges", 2, 1, 8, 4, {M, S}, 8, {{0.5f, 0, 1, 1}, {0, 0, 0.5f, 1}}, 1, {}, 0,
              {{0, 0, 4, 4}, {}}},
    SplitCase{"each rectangle is cut to its own tiles' texels", 3, 1, 12, 4, {M, M, M}, 2,
              {{0, 0, 8.0f / 12, 1}, {(9 - 1.0f / 64) / 12, (1 - 1.0f / 64) / 4, (10 + 1.0f / 64) / 12, (2 + 1.0f / 64) / 4}}, 0, {}, 0,
              {{0, 0, 4, 4}, {4, 2, 8, 4}, {9, 1, 10, 2}}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return "Row" + std::to_string(info.index); });

} // namespace

} // namespace OcclusionTests
