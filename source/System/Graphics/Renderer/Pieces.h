#pragma once
// Big measured pictures drawn as the rectangles of their tiles that show, and the arithmetic that
// puts each rectangle on exactly the pixels it should cover. Plain values; no GL.
#include "System/Graphics/Renderer/Occlusion.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

namespace System::Graphics {
class Texture;
struct TexelCoverage;
} // namespace System::Graphics

namespace Renderer {

// A big measured picture as its tiles' rectangles (Occlusion::SplitIntoRectangles), in texture
// coordinates (the quad's own space is these less 0.5), in the ranges that split gives them: the
// flat ones, the other solid ones, the mixed ones and the flat ones again, reaching over nothing.
// Made once per picture.
struct Pieces {
    // The picture's measure. The flat tiles' colours (TexelCoverage::flat), drawn as a picture of one
    // texel per tile sampled nearest, are the drawing's to upload (Draw.h): a flat rectangle drawn
    // from it reads one texel a pixel from a small picture instead of four from a big one, and shows
    // each pixel within a level of the linear sample.
    std::weak_ptr<const System::Graphics::TexelCoverage> coverage;
    std::vector<glm::vec4> rects;
    std::size_t flat = 0, solid = 0, mixed = 0;
    // The flat colours' texture coordinates are the picture's times this (the last tiles may be cut
    // short).
    glm::vec2 flatScale{1.0f};
};

// The pieces of the pictures met so far, by their measure. Each entry goes once its picture's
// measure is gone; a plan holding its pieces keeps them.
class PieceCache {
public:
    // The pieces of a measured picture (one with a coverage).
    std::shared_ptr<const Pieces> Of(const System::Graphics::Texture& texture);

private:
    std::unordered_map<const System::Graphics::TexelCoverage*, std::shared_ptr<const Pieces>> cache_;
};

// The rectangles of a pieced picture span at most this many tiles a side. Smaller ones fit closer
// round what shows and what a sprite in the way keeps back, but each costs the rasteriser a set-up
// and its partly covered blocks; 32 tiles of 16 texels did best on the pack's backdrops.
constexpr int kMaxRectangleTiles = 32;

// Rectangle `r` of a pieced picture in the quad's own space.
inline glm::vec4 RectangleIn(const Pieces& pieces, std::size_t r) { return pieces.rects[r] - glm::vec4(0.5f); }

// The pixels rectangle `rect` of the quad owns (Occlusion::PixelsOf): neighbouring rectangles share
// out the pixels between them. Along the picture's own border the quad's edges decide.
System::Graphics::Occlusion::PixelBox PixelsOfRectangle(const glm::mat4& mvp, glm::vec4 rect, const glm::ivec4& viewport);

// Rectangle `rect` of the quad's own space, which may cover the pixels `reach` (Occlusion::BoxOf),
// as drawn over the pixels `box` (of those it owns): its sides go to the borders between pixels,
// where no pixel centre lies, so that it covers exactly `box`. Only a side on the picture's own
// border that `box` does not move in keeps the quad's edge, so that the picture ends where it ended
// drawn whole: `reach` takes in a pixel whose centre lies on the edge or a sliver outside it, and a
// side moved to that pixel's far border would draw a line of pixels the whole picture leaves to
// what lies behind it.
glm::vec4 GeometryOf(const glm::mat4& mvp, const glm::vec4& rect, const System::Graphics::Occlusion::PixelBox& reach,
                     const System::Graphics::Occlusion::PixelBox& box, const glm::ivec4& viewport);

} // namespace Renderer
