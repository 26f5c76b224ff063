// Where a line of text goes so that it shows whole and clear of the HUD panels, on plain boxes.
#include "Game/PromptPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Game::Box;
using Game::LinePlacement;
using Game::PlaceLine;

// A view like the room's (2560 x 1440 world units around the origin), a line's ink 1000 wide and 60
// high about its position (the pen at the bottom left of its centre, descenders below), and a panel
// in the top-left corner.
const Box kView{{-1280.0f, -720.0f}, {1280.0f, 720.0f}};
const Box kInk{{-500.0f, -15.0f}, {500.0f, 45.0f}};
const Box kTopLeftPanel{{-1250.0f, 380.0f}, {-810.0f, 700.0f}};
const Box kTopRightPanel{{810.0f, 380.0f}, {1250.0f, 700.0f}};

bool ClearAt(glm::vec2 at, const Box& ink, const Box& view, const std::vector<Box>& keepClear)
{
    const Box placed = ink.MovedBy(at);
    if (!placed.Inside(view)) return false;
    for (const Box& box : keepClear)
        if (placed.Overlaps(box)) return false;
    return true;
}

// The plain search PlaceLine must agree with: every position of a grid around the wanted one, the
// nearest that is clear. Its answer is at most one grid step nearer than PlaceLine's.
float NearestClearDistance(glm::vec2 wanted, const Box& ink, const Box& view, const std::vector<Box>& keepClear)
{
    constexpr float kStep = 5.0f, kReach = 800.0f;
    float nearest = INFINITY;
    for (float dx = -kReach; dx <= kReach; dx += kStep)
        for (float dy = -kReach; dy <= kReach; dy += kStep)
            if (ClearAt(wanted + glm::vec2(dx, dy), ink, view, keepClear)) nearest = std::fmin(nearest, std::hypot(dx, dy));
    return nearest;
}

TEST(PromptPlacementTest, ALineMovesInOrDownJustAsFarAsItMust)
{
    struct Case {
        const char* what;
        glm::vec2 wanted;
        Box ink;
        std::vector<Box> keepClear;
        bool fits;
        glm::vec2 expected;
    };
    const Case cases[] = {
        {"whole and clear: stays", {0.0f, 0.0f}, kInk, {kTopLeftPanel, kTopRightPanel}, true, {0.0f, 0.0f}},
        {"touching a panel's edge is clear", {-310.0f, 335.0f}, kInk, {kTopLeftPanel}, true, {-310.0f, 335.0f}},
        {"over the left edge: in to it", {-1000.0f, 0.0f}, kInk, {}, true, {-780.0f, 0.0f}},
        {"over the right edge: in to it", {1000.0f, -100.0f}, kInk, {}, true, {780.0f, -100.0f}},
        {"over the top: down to it", {0.0f, 700.0f}, kInk, {}, true, {0.0f, 675.0f}},
        {"over the bottom: up to it", {200.0f, -710.0f}, kInk, {}, true, {200.0f, -705.0f}},
        // Its right end reaches 30 into the panel's lower left, its top 60: 30 to the left beats 60 down.
        {"at a panel's corner: the shorter way out", {340.0f, 395.0f}, kInk, {kTopRightPanel}, true, {310.0f, 395.0f}},
        // Its first 290 under the top-left panel: 65 down beats 290 across.
        {"under a panel: down below it", {-600.0f, 400.0f}, kInk, {kTopLeftPanel}, true, {-600.0f, 335.0f}},
        // Over the left edge and under the panel: in, and then down below the panel.
        {"over the edge and under a panel", {-1000.0f, 500.0f}, kInk, {kTopLeftPanel}, true, {-780.0f, 335.0f}},
        // Between two panels with no room between them for its length: below both.
        {"between two panels", {0.0f, 500.0f}, {{-1100.0f, -15.0f}, {1100.0f, 45.0f}}, {kTopLeftPanel, kTopRightPanel}, true,
         {0.0f, 335.0f}},
        // Out of one box straight into the next: round the corner of both (down before up, as far).
        {"out of one box into the next", {0.0f, 0.0f}, {{-50.0f, -10.0f}, {50.0f, 10.0f}},
         {{{-60.0f, -20.0f}, {40.0f, 20.0f}}, {{40.0f, -200.0f}, {200.0f, 200.0f}}}, true, {-10.0f, -30.0f}},
        // Wider than the view: nowhere; centred across, its height kept inside.
        {"wider than the view", {-750.0f, 700.0f}, {{-1500.0f, -15.0f}, {1500.0f, 45.0f}}, {}, false, {0.0f, 675.0f}},
        // The boxes fill the view: nowhere; kept inside the view as near as its size allows.
        {"no room anywhere", {-1000.0f, 0.0f}, kInk, {kView}, false, {-780.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LinePlacement placed = PlaceLine(c.wanted, c.ink, kView, c.keepClear);
        EXPECT_EQ(placed.fits, c.fits);
        EXPECT_NEAR(placed.position.x, c.expected.x, 0.01f);
        EXPECT_NEAR(placed.position.y, c.expected.y, 0.01f);
        if (!c.fits) continue;
        EXPECT_TRUE(ClearAt(placed.position, c.ink.Grown(-0.01f), kView, c.keepClear));
        const float moved = std::hypot(placed.position.x - c.wanted.x, placed.position.y - c.wanted.y);
        EXPECT_LE(moved, NearestClearDistance(c.wanted, c.ink, kView, c.keepClear) + 0.01f) << "a nearer clear place exists";
    }
}

} // namespace
