#pragma once
#include <glm/vec2.hpp>
#include <rttr/type>

#include <cstdint>
#include <vector>

namespace System::Graphics {

// A square grid of 2-D vectors that a vector-field module lays over a region of the world,
// Grids[row][column] with row 0 at the top and column 0 at the left. The editor paints it with
// cell functions, on one cell and its surroundings (a flood fill) or on every cell.
class VectorField {
public:
    enum FloodShape : int { Diamond = 0, Box = 1, Circle = 2 };

    // What a pattern or an operation does to one cell. cellPos and centre are (row, column).
    using CellFunction = void (*)(glm::vec2& cell, glm::vec2 cellPos, glm::vec2 centre, glm::vec2 modifier, float weight);

    explicit VectorField(std::uint32_t n = 5);
    // Copies the grid; the flood-fill marks start clear and the flood shape at Diamond.
    VectorField(const VectorField& other);
    // Copies the cells the two grids share (the top-left square of the smaller one) and keeps this
    // grid's size. A grid read from a file may list fewer cells than its "GridSize" says: only the
    // cells present are copied.
    VectorField& operator=(const VectorField& other);

    // Flood-fills from `start` (row, column) by floodShape: each cell within `radius` of `centre`
    // gets f with the weight falling from `weight` at the centre to 0 at the radius.
    void Apply(CellFunction f, glm::vec2 modifier, glm::vec2 centre, glm::vec2 start, float weight, unsigned radius);
    // f on every cell, row by row, at full weight.
    void ApplyAll(CellFunction f, glm::vec2 modifier, glm::vec2 centre, float weight);
    // The grid's picture, into the renderer's debug-shape list: the region's outline, the inner
    // grid lines and one line per cell along its vector (yellow, red for a zero vector). Only the
    // lines are solid, so the effect under the region stays in view while the field is painted.
    void DebugDraw(glm::vec2 halfSize, glm::vec2 worldCentre) const;

    // The cell at (row, column), or null outside the cells present.
    const glm::vec2* Cell(std::size_t row, std::size_t column) const;

    // Patterns.
    static void Random(glm::vec2& cell, glm::vec2 cellPos, glm::vec2 centre, glm::vec2 modifier, float weight);
    static void Vortex(glm::vec2& cell, glm::vec2 cellPos, glm::vec2 centre, glm::vec2 modifier, float weight);
    static void Pull(glm::vec2& cell, glm::vec2 cellPos, glm::vec2 centre, glm::vec2 modifier, float weight);
    static void Repel(glm::vec2& cell, glm::vec2 cellPos, glm::vec2 centre, glm::vec2 modifier, float weight);
    static void Wind(glm::vec2& cell, glm::vec2 cellPos, glm::vec2 centre, glm::vec2 modifier, float weight);
    // Operations.
    static void Add(glm::vec2& cell, glm::vec2 cellPos, glm::vec2 centre, glm::vec2 modifier, float weight);
    static void Multiply(glm::vec2& cell, glm::vec2 cellPos, glm::vec2 centre, glm::vec2 modifier, float weight);
    static void Assign(glm::vec2& cell, glm::vec2 cellPos, glm::vec2 centre, glm::vec2 modifier, float weight);

    std::uint32_t GridSize = 5;
    std::vector<std::vector<glm::vec2>> Grids;
    std::vector<char> visited; // flood-fill marks, GridSize x GridSize
    FloodShape floodShape = Diamond;

private:
    // Rows and columns that are really there (a file may say otherwise in GridSize).
    std::size_t Side() const;
};

} // namespace System::Graphics
