#pragma once
// Which parts of a pass's sprites can be drawn first, nearest first, so that the depth test throws
// away what lies behind them before it is shaded: the rules, as functions of plain values. The
// renderer plans a pass by them (Plan.h).
//
// A software rasteriser shades every fragment a sprite covers, hidden or not, unless the depth
// buffer already holds something nearer there: then it skips the fragments before shading them.
// The arena's backdrop is a stack of screen-sized pictures drawn back to front, so nearly all of
// it is shaded several times over. Drawing the opaque parts front to back first, and the rest in
// the order it was submitted, gives the same pixels when no part moved ahead of a sprite that
// would have shown differently under it.
//
// Skipping is not free: the rasteriser still walks every fragment of a hidden shape and tests its
// depth, at about the cost of shading it. So what the parts drawn ahead surely cover is tracked too,
// and the shapes drawn after them are cut to what they leave open, or left out.
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace System::Graphics {
struct TexelCoverage;
}

namespace System::Graphics::Occlusion {

// The pixels a shape may cover, as inclusive ranges of pixel indices (column x0 to x1, row y0 to
// y1); none when x0 > x1 or y0 > y1.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool Empty() const { return x0 > x1 || y0 > y1; }
};
// Whether some pixel lies in both.
bool Overlap(const PixelBox& a, const PixelBox& b);
// Every pixel of the viewport (x, y, width, height).
PixelBox WholeViewport(const glm::ivec4& viewport);
// The pixels whose centres may fall inside the rectangle (x0, y0, x1, y1) of a quad's own space,
// drawn through `mvp` into `viewport`, widened by a sliver so that a centre lying on an edge counts.
PixelBox BoxOf(const glm::mat4& mvp, const glm::vec4& rect, const glm::ivec4& viewport);
// The pixels whose centres surely fall inside the same rectangle, narrowed by the same sliver: what
// the shape covers whatever the rasteriser's rounding. None for a turned or tilted quad.
PixelBox InnerBoxOf(const glm::mat4& mvp, const glm::vec4& rect, const glm::ivec4& viewport);
// The pixels whose centres fall in the rectangle taken half-open ([left, right) by [bottom, top) in
// window coordinates, however the quad is mirrored), for an unturned quad: rectangles that share an
// edge, worked out through the same matrix, share out the pixels along it with neither overlap nor
// gap. None for a turned or tilted quad.
PixelBox PixelsOf(const glm::mat4& mvp, const glm::vec4& rect, const glm::ivec4& viewport);
// Whether the triangle `corners`, drawn flat through `mvp` into `viewport`, can own a pixel of `box`:
// false only where a pixel's width or more separates them, far beyond the rasteriser's rounding.
// True for a triangle not drawn flat.
bool TriangleMayReach(const glm::mat4& mvp, const glm::vec2* corners, const PixelBox& box, const glm::ivec4& viewport);
// Whether every point of a quad drawn through `mvp` lies at one depth: no tilt and no perspective,
// as the renderer's orthographic sprites are.
bool Flat(const glm::mat4& mvp);

// One sprite of a pass as the plan sees it, in draw order.
struct Drawn {
    PixelBox box;        // everything it may cover
    float depth = 0.0f;  // its one depth (normalised device z, smaller is nearer)
    bool flat = true;    // false: its depth varies, so it counts as nearer and farther than anything
    bool draws = false;  // writes fragments with the depth test on (not a background sprite, not cut whole)
    bool solid = false;  // every fragment it writes fully replaces the pixel under it
};

// An opaque part of sprite `item` that could be drawn ahead: the whole sprite or one of its tiles'
// rectangles, covering `box` at the sprite's depth. Parts are listed in the order of their sprites.
struct Part {
    std::size_t item = 0;
    PixelBox box;
};

// For each part, whether it may be drawn before everything else in a pass with the depth test on,
// without blending, nearest first. A part may go ahead unless some sprite drawn before its own
// would have shown differently with the part already under it: one at the same depth (the depth
// test lets the first of two equals stand), a nearer one that does not replace every pixel it
// draws (it would blend over the part instead of over what lay there before), or one whose depth
// varies. Sprites farther than the part fail the depth test against it, as the part would have
// covered them.
std::vector<std::uint8_t> PlanAhead(const std::vector<Drawn>& drawn, const std::vector<Part>& parts);

// The same rule, for each part the earliest it may be drawn: ahead of everything (kAhead), straight
// after the sprite of that number in draw order (the last before its own that would have shown
// differently with the part under it; anywhere from there to its own place does as well), or only in
// its own place (kInPlace: its own depth varies, or it draws nothing).
constexpr std::size_t kAhead = ~std::size_t{0};
constexpr std::size_t kInPlace = kAhead - 1;
std::vector<std::size_t> PlanEarliest(const std::vector<Drawn>& drawn, const std::vector<Part>& parts);

// A shape of a pass as the depth test sees it, at one depth: a part drawn ahead (it leaves every
// pixel of `inner` at its depth or nearer) or a sprite or rectangle drawn later with the depth test on.
struct Layered {
    PixelBox box;   // every pixel it may cover
    PixelBox inner; // the pixels it surely covers; only a part drawn ahead uses it
    float depth = 0.0f;
    bool ahead = false;
    bool banded = false; // what may show of it is wanted as bands of rows too (OpenBands)
};

// What may show of the shapes FindOpen was asked to band: for each, boxes over runs of its rows,
// each as wide as the open pixels of its rows, that together hold every open pixel of the shape.
// The bands are the fewest pixels for their number, each band counted as `kBandCost` pixels more:
// each is drawn as a rectangle of its own, whose set-up costs the rasteriser about what a thousand
// fragments that the depth test throws away would.
struct OpenBands {
    static constexpr int kBandCost = 1024;
    std::vector<PixelBox> boxes;
    // per shape: its first box and how many; (0, 0) for a shape not banded or with nothing open
    std::vector<std::pair<std::uint32_t, std::uint32_t>> of;
};

// For each shape, the smallest box holding every pixel of its box that parts drawn ahead at its
// depth or nearer do not surely cover (the depth test passes only nearer fragments, so equal depths
// hide too). Every fragment of the shape outside that box would fail the depth test: the shape can
// be cut to it, or left out where it is empty, without a pixel changing. A software rasteriser
// would still walk and depth-test those fragments.
// Given `bands`, it also fills them in for the shapes marked `banded`; a shape that reaches out of
// the viewport gets its whole box as its one band, as it is not cut.
std::vector<PixelBox> FindOpen(const std::vector<Layered>& shapes, const glm::ivec4& viewport, OpenBands* bands = nullptr);

// A picture's tiles merged into rectangles, in texture coordinates (u0, v0, u1, v1; 0 to 1, the
// edges of neighbouring rectangles computed alike), each at most `maxTiles` tiles on a side so that a
// sprite in the way keeps only a little of the picture from going ahead and a rectangle cut to what
// shows of it stays close to that. Empty tiles are left out. In order:
//   [0, flat)       solid tiles drawn from one colour each (TexelCoverage::flat), the tiles whose
//                   neighbours all have one. Such a rectangle may reach over solid tiles that have
//                   none: they lie in rectangles of [flat, solid) wholly inside it, which must be drawn
//                   before it at the same depth, so that the depth test keeps their pixels. A starry
//                   sky then goes as a few rectangles over its stars, not hundreds between them.
//   [flat, solid)   the other solid tiles.
//   [solid, mixed)  the mixed tiles.
//   [mixed, size)   the tiles of [0, flat) again, in rectangles that reach over nothing: for drawing
//                   where reaching over would not pay (from the picture itself, the same cost a
//                   pixel as the rest) or would not hold (without the depth test).
struct Rectangles {
    std::vector<glm::vec4> rects;
    std::size_t flat = 0, solid = 0, mixed = 0;
};
Rectangles SplitIntoRectangles(const TexelCoverage& coverage, int maxTiles);

} // namespace System::Graphics::Occlusion
