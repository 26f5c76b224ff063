/*
 * Holds the square grid of 2-D vectors behind a vector field and paints it through interchangeable
 * cell functions. Apply spreads a function outward from a start cell with a falling weight, while
 * ApplyAll runs it on the whole grid at one weight. The patterns and operations change only the
 * cell they are given, mostly by blending it towards a target vector. Loops over the cells are
 * bounded by Side, since GridSize and Grids are public and can disagree. DebugDraw turns the same
 * cells into debug shapes.
 */
#include "System/Graphics/Particles/VectorField.h"

#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Particles/RandomPick.h"
#include "Utility/Registration.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace System::Graphics {

namespace {

// Weight 0 leaves the cell as it is and weight 1 replaces it; the weight is not clamped.
void Blend(glm::vec2& cell, const glm::vec2& target, float weight) { cell = (1.0f - weight) * cell + weight * target; }

// The unit vector along v; false for a vector without a direction.
bool Direction(const glm::vec2& v, glm::vec2& out)
{
    const float length = glm::length(v);
    // Written as a negated comparison so that a NaN length is refused along with zero; `out` is
    // then left untouched.
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    out = v / length;
    return true;
}

struct FillStep {
    long row;
    long column;
    bool box; // judged by the box distance (only the start cell of a box fill)
};

} // namespace

VectorField::VectorField(std::uint32_t n)
    : GridSize(n), Grids(n, std::vector<glm::vec2>(n, glm::vec2(0.0f))), visited(static_cast<std::size_t>(n) * n, 0)
{
}

// Side() reads GridSize and Grids, so both must stay declared before visited in the class.
VectorField::VectorField(const VectorField& other) : GridSize(other.GridSize), Grids(other.Grids), visited(Side() * Side(), 0) {}

VectorField& VectorField::operator=(const VectorField& other)
{
    if (this == &other) return *this;
    // With sides 5 and 3, only the top-left 3 x 3 cells are overwritten; the others keep their
    // values.
    const std::size_t m = std::min(Side(), other.Side());
    for (std::size_t row = 0; row < m; ++row) {
        for (std::size_t column = 0; column < m; ++column) Grids[row][column] = other.Grids[row][column];
    }
    return *this;
}

std::size_t VectorField::Side() const
{
    std::size_t side = std::min<std::size_t>(GridSize, Grids.size());
    // The bound shrinks as rows are scanned, so rows past the result are not looked at. GridSize 5
    // with four rows of lengths 5, 5, 3, 5 gives 4, then 3 at the third row.
    for (std::size_t row = 0; row < side; ++row) side = std::min(side, Grids[row].size());
    return side;
}

const glm::vec2* VectorField::Cell(std::size_t row, std::size_t column) const
{
    const std::size_t side = Side();
    return row < side && column < side ? &Grids[row][column] : nullptr;
}

void VectorField::Apply(CellFunction f, glm::vec2 modifier, glm::vec2 centre, glm::vec2 start, float weight, unsigned radius)
{
    const std::size_t n = Side();
    // Sized afresh on each call, because the grid may have changed since the last fill.
    visited.assign(n * n, 0);
    if (!f || n == 0) return;
    const float side = static_cast<float>(n);
    // The negated test also turns away NaN, before the casts to long below.
    if (!(start.x >= 0.0f && start.x < side && start.y >= 0.0f && start.y < side)) return;

    // The fill visits cells depth first, each neighbour in the order (row + 1), (column + 1),
    // (row - 1), (column - 1); an explicit stack keeps that order (the order of the random
    // pattern's draws) without recursing once per cell.
    std::vector<FillStep> pending;
    pending.push_back({static_cast<long>(start.x), static_cast<long>(start.y), floodShape == Box});
    const float r = static_cast<float>(radius);
    while (!pending.empty()) {
        const FillStep step = pending.back();
        pending.pop_back();
        // Neighbours are pushed unchecked, so this must come before the mark index is worked out.
        if (step.row < 0 || step.column < 0 || step.row > static_cast<long>(n) - 1 || step.column > static_cast<long>(n) - 1) continue;
        const float dx = static_cast<float>(step.row) - centre.x;
        const float dy = static_cast<float>(step.column) - centre.y;
        // The centre cell counts as distance 1, so radius 4 and weight 1 give it 0.75, a cell 2
        // away 0.5 and one 4 away 0. Radius 0 therefore accepts no cell, and the division by r is
        // not reached.
        float dist = 1.0f;
        if (dx != 0.0f || dy != 0.0f) dist = step.box ? std::max(std::fabs(dx), std::fabs(dy)) : std::sqrt(dx * dx + dy * dy);
        const std::size_t mark = static_cast<std::size_t>(step.row) * n + static_cast<std::size_t>(step.column);
        // A cell can be pending several times before its first visit, so the mark is tested here,
        // when it is popped. A refused cell pushes no neighbours: a start outside the radius
        // changes nothing.
        if (visited[mark] || !(dist <= r)) continue;
        f(Grids[static_cast<std::size_t>(step.row)][static_cast<std::size_t>(step.column)],
          glm::vec2(static_cast<float>(step.row), static_cast<float>(step.column)), centre, modifier, (1.0f - dist / r) * weight);
        visited[mark] = 1;
        // Pushed in reverse, since the last one pushed is popped first.
        pending.push_back({step.row, step.column - 1, false});
        pending.push_back({step.row - 1, step.column, false});
        pending.push_back({step.row, step.column + 1, false});
        pending.push_back({step.row + 1, step.column, false});
    }
}

void VectorField::ApplyAll(CellFunction f, glm::vec2 modifier, glm::vec2 centre, float weight)
{
    if (!f) return;
    const std::size_t n = Side();
    for (std::size_t row = 0; row < n; ++row) {
        for (std::size_t column = 0; column < n; ++column)
            f(Grids[row][column], glm::vec2(static_cast<float>(row), static_cast<float>(column)), centre, modifier, weight);
    }
}

void VectorField::DebugDraw(glm::vec2 halfSize, glm::vec2 worldCentre) const
{
    const std::size_t n = Side();
    const glm::vec4 white(1.0f), yellow(1.0f, 1.0f, 0.0f, 1.0f), red(1.0f, 0.0f, 0.0f, 1.0f);
    auto& shapes = Renderer::debugShapeList;
    shapes.push_back({worldCentre, 2.0f * halfSize, white, 0.0f, DEBUG_SHAPE_OUTLINE});
    if (n == 0) return;
    // For a half size of 125 and 5 cells a side, each cell is 50 wide; the return above keeps n
    // from being 0 here.
    const glm::vec2 cell = 2.0f * halfSize / static_cast<float>(n);
    const glm::vec2 topLeft(worldCentre.x - halfSize.x, worldCentre.y + halfSize.y);
    const float quarterTurn = 1.5707964f;
    for (std::size_t k = 1; k < n; ++k) {
        const float x = topLeft.x + static_cast<float>(k) * cell.x;
        const float y = topLeft.y - static_cast<float>(k) * cell.y;
        // A vertical line is a box as long as the region is high, given a quarter turn.
        shapes.push_back({glm::vec2(x, worldCentre.y), glm::vec2(2.0f * halfSize.y, 1.0f), white, quarterTurn, DEBUG_SHAPE_BOX});
        shapes.push_back({glm::vec2(worldCentre.x, y), glm::vec2(2.0f * halfSize.x, 1.0f), white, 0.0f, DEBUG_SHAPE_BOX});
    }
    for (std::size_t row = 0; row < n; ++row) {
        for (std::size_t column = 0; column < n; ++column) {
            const glm::vec2 v = Grids[row][column];
            // The cell's middle: columns run right and rows run down, so y falls as the row grows.
            const glm::vec2 from(topLeft.x + (static_cast<float>(column) + 0.5f) * cell.x, topLeft.y - (static_cast<float>(row) + 0.5f) * cell.y);
            const bool zero = v.x == 0.0f && v.y == 0.0f;
            // The box is placed by its middle, so half the vector is added to make the line begin
            // at the cell's middle.
            shapes.push_back({from + 0.5f * v, glm::vec2(glm::length(v), 1.0f), zero ? red : yellow, std::atan2(v.y, v.x), DEBUG_SHAPE_BOX});
        }
    }
}

void VectorField::Random(glm::vec2& cell, glm::vec2, glm::vec2, glm::vec2 modifier, float weight)
{
    // Separate statements fix the draw order, x before y; as arguments of one call their order
    // would be unspecified.
    const float x = RandomIn(-modifier.x, modifier.x);
    const float y = RandomIn(-modifier.y, modifier.y);
    Blend(cell, glm::vec2(x, y), weight);
}

void VectorField::Vortex(glm::vec2& cell, glm::vec2 cellPos, glm::vec2 centre, glm::vec2 modifier, float weight)
{
    if (cellPos == centre) return;
    const glm::vec2 d = cellPos - centre;
    // The modifier's direction sets the turn and its absolute components scale the result.
    // Modifier (3, 4) turns offset (1, 0) into (0.6, 0.8), giving the target (1.8, 3.2).
    const float a = std::atan2(modifier.y, modifier.x);
    const glm::vec2 turned(d.x * std::cos(a) - d.y * std::sin(a), d.x * std::sin(a) + d.y * std::cos(a));
    glm::vec2 n;
    if (!Direction(turned, n)) return;
    Blend(cell, glm::vec2(std::fabs(modifier.x) * n.x, std::fabs(modifier.y) * n.y), weight);
}

void VectorField::Pull(glm::vec2& cell, glm::vec2 cellPos, glm::vec2 centre, glm::vec2 modifier, float weight)
{
    glm::vec2 n;
    if (cellPos == centre || !Direction(centre - cellPos, n)) return;
    Blend(cell, n * modifier, weight);
}

void VectorField::Repel(glm::vec2& cell, glm::vec2 cellPos, glm::vec2 centre, glm::vec2 modifier, float weight)
{
    glm::vec2 n;
    if (cellPos == centre || !Direction(cellPos - centre, n)) return;
    Blend(cell, n * modifier, weight);
}

void VectorField::Wind(glm::vec2& cell, glm::vec2 cellPos, glm::vec2, glm::vec2 modifier, float weight)
{
    glm::vec2 n;
    // The modifier is used as a (row, column) point to aim at, not as a strength; a cell exactly
    // there is left alone.
    if (!Direction(modifier - cellPos, n)) return;
    Blend(cell, n * 50.0f, weight);
}

// Not a blend: the old value is kept whole, so repeated calls accumulate.
void VectorField::Add(glm::vec2& cell, glm::vec2, glm::vec2, glm::vec2 modifier, float weight) { cell = cell + weight * modifier; }

void VectorField::Multiply(glm::vec2& cell, glm::vec2, glm::vec2, glm::vec2 modifier, float weight)
{
    // The net factor per axis is 1 + weight * (modifier - 1): modifier 3 at weight 0.5 doubles the
    // cell.
    Blend(cell, cell * modifier, weight);
}

void VectorField::Assign(glm::vec2& cell, glm::vec2, glm::vec2, glm::vec2 modifier, float weight) { Blend(cell, modifier, weight); }

} // namespace System::Graphics

// GridSize and Grids are separate properties, so a load can set them to sizes that disagree; the
// fill marks and flood shape are not registered.
BLASTOVAR_REGISTRATION
{
    using namespace rttr;
    using namespace System::Graphics;
    registration::class_<VectorField>("Vector Field")
        .constructor<>()
        .property("GridSize", &VectorField::GridSize)
        .property("Grids", &VectorField::Grids);
}
