#include "System/Graphics/Occlusion.h"

#include <algorithm>
#include <cmath>

namespace System::Graphics::Occlusion {

bool Overlap(const PixelBox& a, const PixelBox& b)
{
    return !a.Empty() && !b.Empty() && a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

PixelBox WholeViewport(const glm::ivec4& viewport) { return {viewport.x, viewport.y, viewport.x + viewport.z - 1, viewport.y + viewport.w - 1}; }

namespace {

// The pixels from `first` to `last` (inclusive) whose centres lie within [low, high], widened by a
// sliver: the rasteriser snaps vertices to a fraction of a pixel, and two sprites whose edges meet
// must not be taken to overlap, while a centre on an edge is covered by one of them.
void CentresWithin(float low, float high, int first, int last, int& from, int& to)
{
    constexpr float kSliver = 1.0f / 64.0f;
    if (!(low <= high)) { // NaN as well
        from = 1;
        to = 0;
        return;
    }
    const float lowest = static_cast<float>(first) - 1.0f, highest = static_cast<float>(last) + 2.0f;
    low = std::clamp(low, lowest, highest);
    high = std::clamp(high, lowest, highest);
    from = std::max(first, static_cast<int>(std::ceil(low - 0.5f - kSliver)));
    to = std::min(last, static_cast<int>(std::floor(high - 0.5f + kSliver)));
}

} // namespace

PixelBox BoxOf(const glm::mat4& mvp, const glm::vec4& rect, const glm::ivec4& viewport)
{
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const glm::vec2 corner : {glm::vec2(rect.x, rect.y), glm::vec2(rect.z, rect.y), glm::vec2(rect.x, rect.w), glm::vec2(rect.z, rect.w)}) {
        const glm::vec4 clip = mvp * glm::vec4(corner, 0.0f, 1.0f);
        if (!(clip.w > 0.0f)) return WholeViewport(viewport); // behind the eye or degenerate: anywhere
        const float x = static_cast<float>(viewport.x) + (clip.x / clip.w + 1.0f) * 0.5f * static_cast<float>(viewport.z);
        const float y = static_cast<float>(viewport.y) + (clip.y / clip.w + 1.0f) * 0.5f * static_cast<float>(viewport.w);
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    PixelBox box;
    CentresWithin(minX, maxX, viewport.x, viewport.x + viewport.z - 1, box.x0, box.x1);
    CentresWithin(minY, maxY, viewport.y, viewport.y + viewport.w - 1, box.y0, box.y1);
    return box;
}

bool Flat(const glm::mat4& mvp)
{
    // z and w of a point (x, y, 0, 1) of the quad: z = m[0][2] x + m[1][2] y + m[3][2], w likewise.
    return mvp[0][2] == 0.0f && mvp[1][2] == 0.0f && mvp[0][3] == 0.0f && mvp[1][3] == 0.0f && mvp[3][3] == 1.0f &&
           std::isfinite(mvp[3][2]);
}

std::vector<std::uint8_t> PlanAhead(const std::vector<Drawn>& drawn, const std::vector<Part>& parts)
{
    std::vector<std::uint8_t> ahead(parts.size(), 0);
    std::vector<PixelBox> inTheWay;
    for (std::size_t first = 0; first < parts.size();) {
        const std::size_t item = parts[first].item;
        std::size_t end = first;
        while (end < parts.size() && parts[end].item == item) ++end;
        const Drawn& part = drawn[item];
        if (part.draws && part.flat) {
            inTheWay.clear();
            for (std::size_t before = 0; before < item; ++before) {
                const Drawn& q = drawn[before];
                if (!q.draws) continue;
                const bool matters = !q.flat || (q.solid ? q.depth == part.depth : q.depth <= part.depth);
                if (matters && Overlap(q.box, part.box)) inTheWay.push_back(q.box);
            }
            for (std::size_t p = first; p < end; ++p)
                ahead[p] = std::none_of(inTheWay.begin(), inTheWay.end(), [&](const PixelBox& box) { return Overlap(box, parts[p].box); });
        }
        first = end;
    }
    return ahead;
}

namespace {

struct TileRect {
    int c0, r0, c1, r1; // tiles [c0, c1) x [r0, r1)
};

// Runs of `kind` along each row, cut at `maxTiles` (0: uncut), stacked onto the run of the same
// columns in the row below while the stack stays within `maxTiles` rows.
std::vector<TileRect> Merge(const TexelCoverage& c, TexelCoverage::Kind kind, int maxTiles)
{
    std::vector<TileRect> done, open, next;
    for (int r = 0; r < c.rows; ++r) {
        next.clear();
        for (int column = 0; column < c.columns;) {
            if (c.At(column, r) != kind) {
                ++column;
                continue;
            }
            int end = column;
            while (end < c.columns && c.At(end, r) == kind && (maxTiles <= 0 || end - column < maxTiles)) ++end;
            const auto below = std::find_if(open.begin(), open.end(), [&](const TileRect& o) {
                return o.c0 == column && o.c1 == end && (maxTiles <= 0 || o.r1 - o.r0 < maxTiles);
            });
            if (below != open.end()) {
                TileRect grown = *below;
                grown.r1 = r + 1;
                open.erase(below);
                next.push_back(grown);
            } else {
                next.push_back({column, r, end, r + 1});
            }
            column = end;
        }
        done.insert(done.end(), open.begin(), open.end());
        open.swap(next);
    }
    done.insert(done.end(), open.begin(), open.end());
    std::sort(done.begin(), done.end(), [](const TileRect& a, const TileRect& b) { return a.r0 != b.r0 ? a.r0 < b.r0 : a.c0 < b.c0; });
    return done;
}

// The texture coordinate of tile edge `n`: every rectangle that shares the edge gets the same value.
float Edge(int n, int tile, int texels) { return n * tile >= texels ? 1.0f : static_cast<float>(n * tile) / static_cast<float>(texels); }

} // namespace

Rectangles SplitIntoRectangles(const TexelCoverage& coverage, int maxSolidTiles)
{
    Rectangles out;
    if (coverage.tile <= 0 || coverage.kinds.size() != static_cast<std::size_t>(coverage.columns) * static_cast<std::size_t>(coverage.rows))
        return out;
    const auto add = [&](const std::vector<TileRect>& tiles) {
        for (const TileRect& t : tiles)
            out.rects.emplace_back(Edge(t.c0, coverage.tile, coverage.width), Edge(t.r0, coverage.tile, coverage.height),
                                   Edge(t.c1, coverage.tile, coverage.width), Edge(t.r1, coverage.tile, coverage.height));
    };
    add(Merge(coverage, TexelCoverage::SOLID, std::max(maxSolidTiles, 1)));
    out.solid = out.rects.size();
    add(Merge(coverage, TexelCoverage::MIXED, 0));
    return out;
}

} // namespace System::Graphics::Occlusion
