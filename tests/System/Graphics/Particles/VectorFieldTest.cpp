/*
 * Checks a square grid of vectors: how one grid is assigned to another, how a brush function
 * spreads over the cells, and what the debug drawing queues. Apply takes a cell function, its
 * modifier, the centre that distances are measured from, the cell the fill starts at, a strength
 * and a radius. The cell functions are also called directly, with a weight given by hand, so that
 * their arithmetic is tested apart from the fill. Positions are (row, column) while the stored
 * vectors are (x, y).
 */
#include "System/Graphics/Particles/VectorField.h"

#include "System/Graphics/Renderer/Renderer.h"
#include "System/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

using System::Graphics::VectorField;

namespace {

// Every cell set to its (row, column) so copies can be told apart.
VectorField Numbered(std::uint32_t n)
{
    VectorField f(n);
    for (std::uint32_t r = 0; r < n; ++r)
        for (std::uint32_t c = 0; c < n; ++c) f.Grids[r][c] = glm::vec2(static_cast<float>(r), static_cast<float>(c));
    return f;
}

TEST(VectorField, AssigningKeepsTheSizeAndCopiesTheSharedSquare)
{
    VectorField five(5);
    // The target's size wins: the 7 x 7 source is cut to the first five rows and columns.
    five = Numbered(7);
    EXPECT_EQ(five.GridSize, 5u);
    ASSERT_EQ(five.Grids.size(), 5u);
    EXPECT_EQ(five.Grids[4][4], glm::vec2(4.0f, 4.0f));

    VectorField other(5);
    other.Grids[4][4] = glm::vec2(9.0f);
    other = Numbered(3);
    EXPECT_EQ(other.Grids[2][2], glm::vec2(2.0f, 2.0f));
    // Column 3 lies outside the 3 x 3 source, so the zero from construction stays, as does the 9
    // in the far corner.
    EXPECT_EQ(other.Grids[2][3], glm::vec2(0.0f));
    EXPECT_EQ(other.Grids[4][4], glm::vec2(9.0f));
}

// "GridSize" and "Grids" are separate keys of a file: a grid that claims 5 but lists fewer cells
// gives only the cells it has.
TEST(VectorField, AssigningFromAGridShortOfItsSizeCopiesOnlyTheCellsPresent)
{
    VectorField target = Numbered(5);
    VectorField claims(5);
    // GridSize still says 5 here, but there is no row left to copy from.
    claims.Grids.clear();
    target = claims;
    EXPECT_EQ(target.Grids[1][2], glm::vec2(1.0f, 2.0f));

    VectorField ragged = Numbered(5);
    // Row 1 now has two cells and limits the copied width for the other rows too: the source does
    // hold (102, 102) at [2][2], yet the target keeps its (2, 2).
    ragged.Grids[1].resize(2);
    for (auto& row : ragged.Grids)
        for (auto& cell : row) cell += glm::vec2(100.0f);
    target = ragged;
    EXPECT_EQ(target.Grids[1][1], glm::vec2(101.0f, 101.0f));
    EXPECT_EQ(target.Grids[2][2], glm::vec2(2.0f, 2.0f)) << "beyond the shortest row";
    // Cell has to go by the cells present; judged by GridSize alone, (0, 0) would count as inside.
    EXPECT_EQ(VectorField(claims).Cell(0, 0), nullptr);
}

TEST(VectorField, ApplyWithRadiusOneChangesNothing)
{
    VectorField f(5);
    // The centre counts as distance 1, so with radius 1 its weight is 1 - 1 / 1 = 0 and the
    // assignment moves nothing.
    f.Apply(&VectorField::Assign, glm::vec2(1.0f), glm::vec2(2.0f), glm::vec2(2.0f), 1.0f, 1);
    for (const auto& row : f.Grids)
        for (const auto& cell : row) EXPECT_EQ(cell, glm::vec2(0.0f));
}

// Radius 2 from the centre: the centre (counted as distance 1) and its four neighbours at half
// weight, the diagonals at 1 - sqrt(2) / 2, the cells two steps away reached at weight 0.
TEST(VectorField, ApplyFallsOffWithDistanceFromTheCentre)
{
    // The fill starts at its own centre here, where the three shapes give the same weights.
    for (const auto shape : {VectorField::Diamond, VectorField::Circle, VectorField::Box}) {
        VectorField f(5);
        f.floodShape = shape;
        f.Apply(&VectorField::Assign, glm::vec2(1.0f), glm::vec2(2.0f), glm::vec2(2.0f), 1.0f, 2);
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 5; ++c) {
                const float d = std::sqrt(static_cast<float>((r - 2) * (r - 2) + (c - 2) * (c - 2)));
                // Distances up to 1 share the weight 1 - 1 / 2 = 0.5; a diagonal at 1.414 gets
                // 0.293, and from 2 outwards the weight is 0.
                const float weight = d <= 1.0f ? 0.5f : (d <= 2.0f ? 1.0f - d / 2.0f : 0.0f);
                EXPECT_NEAR(f.Grids[r][c].x, weight, 1e-6f) << shape << ": " << r << ", " << c;
            }
        }
    }
}

// A box fill judges only its start cell by the box distance, then fills the disc.
TEST(VectorField, BoxFillJudgesItsStartCellByTheBoxDistance)
{
    VectorField disc(5), box(5);
    box.floodShape = VectorField::Box;
    disc.Apply(&VectorField::Assign, glm::vec2(1.0f), glm::vec2(2.0f), glm::vec2(1.0f, 1.0f), 1.0f, 2);
    box.Apply(&VectorField::Assign, glm::vec2(1.0f), glm::vec2(2.0f), glm::vec2(1.0f, 1.0f), 1.0f, 2);
    // Seen from the centre (2, 2), the start cell (1, 1) is 1.414 away on the disc but 1 by the
    // larger of its two offsets, hence 0.293 against 0.5.
    EXPECT_NEAR(disc.Grids[1][1].x, 1.0f - std::sqrt(2.0f) / 2.0f, 1e-6f);
    EXPECT_NEAR(box.Grids[1][1].x, 0.5f, 1e-6f);
    EXPECT_EQ(box.Grids[2][2], disc.Grids[2][2]);
    EXPECT_EQ(box.Grids[3][3], disc.Grids[3][3]);
}

TEST(VectorField, ApplyFromOutsideTheGridOrOnABigGridIsSafe)
{
    VectorField f(5);
    f.Apply(&VectorField::Assign, glm::vec2(1.0f), glm::vec2(2.0f), glm::vec2(-1.0f, 9.0f), 1.0f, 3);
    // NaN compares false with everything, so a range check that only looks for values too small or
    // too large would let it through.
    f.Apply(&VectorField::Assign, glm::vec2(1.0f), glm::vec2(2.0f), glm::vec2(NAN, 0.0f), 1.0f, 3);
    for (const auto& row : f.Grids)
        for (const auto& cell : row) EXPECT_EQ(cell, glm::vec2(0.0f));
    VectorField big(400); // a fill reaching 160,000 cells, far deeper than the stack would allow
    big.Apply(&VectorField::Assign, glm::vec2(1.0f), glm::vec2(200.0f), glm::vec2(200.0f), 1.0f, 1000);
    // The corner is about 283 cells from the centre, which leaves a weight near 0.72 at radius
    // 1000, so the fill must have got that far.
    EXPECT_GT(big.Grids[0][0].x, 0.0f);
}

struct CellCase {
    const char* name;
    VectorField::CellFunction f;
    glm::vec2 cell, cellPos, centre, modifier;
    float weight;
    glm::vec2 expected;
};
void PrintTo(const CellCase& c, std::ostream* os) { *os << c.name; }

class CellFunction : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellFunction, BlendsTheCellTowardsItsTarget)
{
    const CellCase& c = GetParam();
    glm::vec2 cell = c.cell;
    // The functions change the cell in place, moving it from its old value to the target by the
    // weight. Assigning (0, 8) to (4, 4) at 0.25 gives 4 - 1 = 3 and 4 + 1 = 5.
    c.f(cell, c.cellPos, c.centre, c.modifier, c.weight);
    EXPECT_NEAR(cell.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(cell.y, c.expected.y, 1e-5f);
}

// Sine and cosine of 45 degrees: the vortex turns the offset (0, 1) into (-0.707, 0.707) and the
// modifier 2 scales that to (-1.414, 1.414).
const float kHalfRoot2 = std::sqrt(2.0f) / 2.0f;

INSTANTIATE_TEST_SUITE_P(
    Table, CellFunction,
    ::testing::Values(
        // computed on (row, column) and stored as (x, y): the cell right of the centre pulls to (0, -m.y)
        CellCase{"PullRightOfCentre", &VectorField::Pull, {0, 0}, {2, 3}, {2, 2}, {3, 5}, 1.0f, {0, -5}},
        CellCase{"PullAtTheCentreKeepsTheCell", &VectorField::Pull, {1, 1}, {2, 2}, {2, 2}, {3, 5}, 1.0f, {1, 1}},
        CellCase{"RepelHalfWeight", &VectorField::Repel, {2, 2}, {2, 3}, {2, 2}, {3, 4}, 0.5f, {1, 3}},
        CellCase{"VortexTurnsTheOffset", &VectorField::Vortex, {0, 0}, {2, 3}, {2, 2}, {2, 2}, 1.0f, {-2 * kHalfRoot2, 2 * kHalfRoot2}},
        CellCase{"VortexAtTheCentreKeepsTheCell", &VectorField::Vortex, {1, 1}, {2, 2}, {2, 2}, {2, 2}, 1.0f, {1, 1}},
        CellCase{"WindTowardsTheModifierCell", &VectorField::Wind, {0, 0}, {2, 0}, {0, 0}, {2, 2}, 1.0f, {0, 50}},
        CellCase{"WindOnItsOwnCellKeepsIt", &VectorField::Wind, {1, 1}, {2, 2}, {0, 0}, {2, 2}, 1.0f, {1, 1}},
        CellCase{"AddScalesTheModifier", &VectorField::Add, {1, 1}, {0, 0}, {0, 0}, {2, 4}, 0.5f, {2, 3}},
        CellCase{"MultiplyTowardsTheProduct", &VectorField::Multiply, {2, 3}, {0, 0}, {0, 0}, {2, 0}, 0.5f, {3, 1.5f}},
        CellCase{"AssignTowardsTheModifier", &VectorField::Assign, {4, 4}, {0, 0}, {0, 0}, {0, 8}, 0.25f, {3, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VectorField, RandomDrawsWithinTheModifierXFirst)
{
    Random::Seed(3);
    const float xr[2] = {-2.0f, 2.0f}, yr[2] = {-10.0f, 10.0f};
    // Separate declarators are evaluated left to right, so x takes the first draw after the seed.
    // Seeding again with 3 lets the cell function repeat the same two draws.
    const float x = Random::Float(xr), y = Random::Float(yr);
    Random::Seed(3);
    glm::vec2 cell(0.0f);
    VectorField::Random(cell, glm::vec2(0.0f), glm::vec2(0.0f), glm::vec2(2.0f, 10.0f), 1.0f);
    EXPECT_EQ(cell, glm::vec2(x, y));
}

TEST(VectorField, ApplyAllReachesEveryCellAtFullWeight)
{
    VectorField f(5);
    f.ApplyAll(&VectorField::Assign, glm::vec2(1.0f, 2.0f), glm::vec2(0.0f), 1.0f);
    for (const auto& row : f.Grids)
        for (const auto& cell : row) EXPECT_EQ(cell, glm::vec2(1.0f, 2.0f));
}

TEST(VectorField, DebugDrawQueuesOutlineGridAndOneLinePerCell)
{
    // The list is shared by the whole process, so it is emptied before counting and again at the
    // end.
    Renderer::debugShapeList.clear();
    VectorField f(5);
    f.Grids[0][4] = glm::vec2(0.0f, 20.0f);
    f.DebugDraw(glm::vec2(125.0f), glm::vec2(100.0f, 0.0f));
    ASSERT_EQ(Renderer::debugShapeList.size(), 1u + 2u * 4u + 25u);
    const DebugShape& outline = Renderer::debugShapeList[0];
    EXPECT_EQ(outline.position, glm::vec2(100.0f, 0.0f));
    EXPECT_EQ(outline.size, glm::vec2(250.0f));
    // Only the lines are solid: a filled region would hide the effect and the brush under it.
    EXPECT_EQ(outline.kind, DEBUG_SHAPE_OUTLINE);
    for (std::size_t i = 1; i < Renderer::debugShapeList.size(); ++i) EXPECT_EQ(Renderer::debugShapeList[i].kind, DEBUG_SHAPE_BOX) << i;
    // One outline and eight grid lines come first, then the cells row by row, so [0][4] is entry
    // 13. The field spans 250 around (100, 0) in cells of 50, which puts this cell's centre at
    // (200, 100); the line's middle lies half its length of 20 further up.
    const DebugShape& topRight = Renderer::debugShapeList[1 + 8 + 4];
    EXPECT_EQ(topRight.colour, glm::vec4(1.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(topRight.position, glm::vec2(100.0f + 100.0f, 100.0f + 10.0f)) << "from the cell's centre along its vector";
    EXPECT_FLOAT_EQ(topRight.size.x, 20.0f);
    EXPECT_FLOAT_EQ(topRight.angle, std::atan2(20.0f, 0.0f));
    EXPECT_EQ(Renderer::debugShapeList[1 + 8].colour, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f)) << "a zero vector is red";
    Renderer::debugShapeList.clear();
}

} // namespace
