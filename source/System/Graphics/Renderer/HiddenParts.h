#pragma once
// The planner's part that leaves hidden parts out: which opaque parts of a pass go out of place,
// what they hide, and what shows of the pieced pictures' rectangles. Shared by the plan's own files.
#include "System/Graphics/Renderer/Plan.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace Renderer {

namespace Occlusion = System::Graphics::Occlusion;

// Works out which opaque parts of a pass's sprites go out of place (Occlusion.h), nearest first,
// what they hide, and what shows of the pieced sprites' rectangles. Keeps its working memory from
// one pass to the next.
class HiddenParts {
public:
    void Plan(const std::vector<DrawItem>& items, PieceCache& cache, PassPlan& plan);

private:
    // A rectangle of a pieced sprite while the pass is planned.
    struct Rectangle {
        Occlusion::PixelBox box;   // the pixels it may cover
        Occlusion::PixelBox inner; // those it surely covers, worked out where it is drawn out of place
        Occlusion::PixelBox open;  // those that may show
        // A solid one drawn as rectangles of its own: the bands of what may show (bands_), if known.
        std::uint32_t firstBand = 0, bands = 0;
        Placing placing = Placing::InPlace;
    };
    // A sprite while the pass is planned: its first entry among `parts_` and `rectangles_`, and for a
    // whole quad drawn out of place what it surely covers.
    struct Sprite {
        std::size_t firstRectangle = 0;
        Occlusion::PixelBox inner;
        bool hidden = false; // left out, wherever it would have been drawn
    };
    // Where a shape stands in the order of drawing, when a group is kept back: the parts drawn
    // ahead, what comes before the group in its place, the group, and what comes after it.
    enum Stage : std::uint8_t { AHEAD, BEFORE_GROUP, GROUP, AFTER_GROUP };
    // Stands for a whole sprite where a rectangle's number is asked for.
    static constexpr std::size_t kWhole = ~std::size_t{0};

    void Describe(const std::vector<DrawItem>& items, PieceCache& cache, PassPlan& plan);
    void Place(const std::vector<DrawItem>& items, PassPlan& plan);
    void FindHidden(const std::vector<DrawItem>& items, PassPlan& plan, bool groupKeptBack);
    void Look(const std::vector<DrawItem>& items, PassPlan& plan, bool groupKeptBack, std::initializer_list<Stage> covering,
              std::initializer_list<Stage> seen);
    void Gather(const std::vector<DrawItem>& items, PassPlan& plan);
    void StreamPieces(std::size_t i, PassPlan& plan);
    Stage StageOf(std::size_t i, Placing placing, const PassPlan& plan, bool groupKeptBack) const;

    std::vector<Occlusion::Drawn> drawn_; // per sprite
    std::vector<Sprite> sprites_;         // per sprite
    std::vector<Occlusion::Part> parts_;  // the opaque parts that could go out of place, sprite by sprite
    std::vector<std::size_t> partRectangle_; // per part, its pieced sprite's rectangle
    std::vector<Rectangle> rectangles_;   // the pieced sprites' rectangles, sprite by sprite
    std::vector<Occlusion::Layered> shapes_;
    std::vector<std::pair<std::size_t, std::size_t>> shapeOf_; // sprite and rectangle (or kWhole) of each shape
    std::vector<std::uint8_t> shapeSeen_;                      // whether the look decides what shows of it
    Occlusion::OpenBands found_;                               // what a look found of the banded shapes
    std::vector<Occlusion::PixelBox> bands_;                              // the solid rectangles' bands, kept for the pass
};

// The instances one sprite of a pass draws through, while its calls are laid out. A whole sprite has
// one; a pieced one three: its solid rectangles go through `sprite` (its own place and sampling),
// its parts under scissor boxes through `wholePicture` (the picture as drawn before it was pieced),
// and its flat rectangles through `flatColours` (the flat colours' picture, sampled at the same
// window positions).
struct SpriteInstances {
    std::size_t sprite = 0, wholePicture = 0, flatColours = 0;
};

// The planner's working memory, kept from pass to pass.
struct Planner::Work {
    HiddenParts hiddenParts;
    std::vector<SpriteInstances> instancesOf; // per sprite of the pass
    std::vector<std::pair<std::uint8_t, Occlusion::PixelBox>> rankedBoxes; // a pieced sprite's boxes by the triangles they need
};

// The plan's instances and calls, from where its sprites go (Calls.cpp).
void PlanCalls(const std::vector<DrawItem>& items, Planner::Work& work, PassPlan& plan);

} // namespace Renderer
