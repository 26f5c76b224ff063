/*
 * Splits a measured picture into rectangles once and then works out, per placement, where each one
 * lands. Callers get a picture's shared rectangles from the cache, ask which pixels one owns under
 * a given matrix, and turn the pixels still wanted back into quad coordinates. Only the cache
 * holds state; the two placement functions depend on their arguments alone.
 */
#include "System/Graphics/Renderer/Pieces.h"

#include "System/Graphics/Texture.h"

#include <algorithm>

using System::Graphics::TexelCoverage;
namespace Occlusion = System::Graphics::Occlusion;
using Occlusion::PixelBox;

namespace Renderer {

std::shared_ptr<const Pieces> PieceCache::Of(const System::Graphics::Texture& texture)
{
    const TexelCoverage* key = texture.coverage.get();
    // The key is a bare address, which a new measure may reuse once the old one is freed, so a hit
    // counts only while the entry's weak pointer still holds.
    if (auto it = cache_.find(key); it != cache_.end() && !it->second->coverage.expired()) return it->second;
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->second->coverage.expired())
            it = cache_.erase(it);
        else
            ++it;
    }
    auto pieces = std::make_shared<Pieces>();
    pieces->coverage = texture.coverage;
    const TexelCoverage& coverage = *texture.coverage;
    Occlusion::Rectangles split = Occlusion::SplitIntoRectangles(coverage, kMaxRectangleTiles);
    pieces->rects = std::move(split.rects);
    pieces->flat = split.flat;
    pieces->solid = split.solid;
    pieces->mixed = split.mixed;
    // The last column or row may be partial: 63 columns of 16 texels over a width of 1000 give
    // 1000 / 1008.
    if (pieces->flat > 0)
        pieces->flatScale = {static_cast<float>(coverage.width) / static_cast<float>(coverage.tile * coverage.columns),
                             static_cast<float>(coverage.height) / static_cast<float>(coverage.tile * coverage.rows)};
    cache_[key] = pieces;
    return pieces;
}

PixelBox PixelsOfRectangle(const glm::mat4& mvp, glm::vec4 rect, const glm::ivec4& viewport)
{
    // Sides on the quad's border move half a quad outwards, so the half-open rule cannot drop a
    // centre lying on that edge; the result may reach past the quad.
    if (rect.x <= -0.5f) rect.x = -1.0f;
    if (rect.y <= -0.5f) rect.y = -1.0f;
    if (rect.z >= 0.5f) rect.z = 1.0f;
    if (rect.w >= 0.5f) rect.w = 1.0f;
    return Occlusion::PixelsOf(mvp, rect, viewport);
}

glm::vec4 GeometryOf(const glm::mat4& mvp, const glm::vec4& rect, const PixelBox& reach, const PixelBox& box, const glm::ivec4& viewport)
{
    // Along one axis a point q of the quad lands at window coordinate origin + (scale q + offset + 1) size / 2.
    const auto axis = [](float scale, float offset, int origin, int size, float low, float high, int reachFirst, int reachLast, int first,
                         int last, float& outLow, float& outHigh) {
        // Inverts the mapping above, so `scale` and `size` must not be zero: with origin 0, size
        // 1280, scale 2 and offset 0, window 320 gives -0.25.
        const auto quad = [&](int window) {
            return static_cast<float>(((window - origin) / (0.5 * size) - 1.0 - offset) / scale);
        };
        const auto border = [](float q) { return q <= -0.5f || q >= 0.5f; };
        // The side towards lower window coordinates, and the other.
        float lowSide = scale > 0.0f ? low : high, highSide = scale > 0.0f ? high : low;
        if (!(border(lowSide) && first <= reachFirst)) lowSide = quad(first);
        // `last` is inclusive, so its far border is one further: pixels 10 to 19 end at 20.
        if (!(border(highSide) && last >= reachLast)) highSide = quad(last + 1);
        // A mirrored axis swaps the sides; this puts them back in quad order.
        outLow = std::min(lowSide, highSide);
        outHigh = std::max(lowSide, highSide);
    };
    glm::vec4 out;
    axis(mvp[0][0], mvp[3][0], viewport.x, viewport.z, rect.x, rect.z, reach.x0, reach.x1, box.x0, box.x1, out.x, out.z);
    axis(mvp[1][1], mvp[3][1], viewport.y, viewport.w, rect.y, rect.w, reach.y0, reach.y1, box.y0, box.y1, out.y, out.w);
    return out;
}

} // namespace Renderer
