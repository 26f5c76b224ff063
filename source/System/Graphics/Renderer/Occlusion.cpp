#include "System/Graphics/Renderer/Occlusion.h"

#include "System/Graphics/Texture.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <climits>
#include <cmath>

namespace System::Graphics::Occlusion {

bool Overlap(const PixelBox& a, const PixelBox& b)
{
    return !a.Empty() && !b.Empty() && a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

PixelBox WholeViewport(const glm::ivec4& viewport) { return {viewport.x, viewport.y, viewport.x + viewport.z - 1, viewport.y + viewport.w - 1}; }

namespace {

// The pixels from `first` to `last` (inclusive) whose centres lie within [low, high], widened by a
// sliver (`margin` 1) or narrowed by one (`margin` -1): the rasteriser snaps vertices to a fraction
// of a pixel. Widened, two sprites whose edges meet are not taken to overlap, while a centre on an
// edge is counted on both sides; narrowed, a centre near an edge is counted on neither.
void CentresWithin(float low, float high, int first, int last, float margin, int& from, int& to)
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
    from = std::max(first, static_cast<int>(std::ceil(low - 0.5f - margin * kSliver)));
    to = std::min(last, static_cast<int>(std::floor(high - 0.5f + margin * kSliver)));
}

// A quad square to the screen with every number finite: a corner (x, y) lands at clip
// (m00 x + m30, m11 y + m31) with w 1, the very floats the whole product gives, since every other
// term is an exact zero. The planner asks this of thousands of backdrop rectangles a frame, and in
// an unoptimised build the matrix product is most of its time.
bool Square(const glm::mat4& mvp, const glm::vec4& rect)
{
    if (!Flat(mvp) || mvp[0][1] != 0.0f || mvp[1][0] != 0.0f) return false;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            if (!std::isfinite(mvp[column][row])) return false;
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.z) && std::isfinite(rect.w);
}

PixelBox CentresOf(const glm::mat4& mvp, const glm::vec4& rect, const glm::ivec4& viewport, float margin)
{
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    if (Square(mvp, rect)) {
        const auto window = [](float clip, int origin, int size) {
            return static_cast<float>(origin) + (clip + 1.0f) * 0.5f * static_cast<float>(size);
        };
        const float xa = window(mvp[0][0] * rect.x + mvp[3][0], viewport.x, viewport.z);
        const float xb = window(mvp[0][0] * rect.z + mvp[3][0], viewport.x, viewport.z);
        const float ya = window(mvp[1][1] * rect.y + mvp[3][1], viewport.y, viewport.w);
        const float yb = window(mvp[1][1] * rect.w + mvp[3][1], viewport.y, viewport.w);
        PixelBox box;
        CentresWithin(std::min(xa, xb), std::max(xa, xb), viewport.x, viewport.x + viewport.z - 1, margin, box.x0, box.x1);
        CentresWithin(std::min(ya, yb), std::max(ya, yb), viewport.y, viewport.y + viewport.w - 1, margin, box.y0, box.y1);
        return box;
    }
    for (const glm::vec2 corner : {glm::vec2(rect.x, rect.y), glm::vec2(rect.z, rect.y), glm::vec2(rect.x, rect.w), glm::vec2(rect.z, rect.w)}) {
        const glm::vec4 clip = mvp * glm::vec4(corner, 0.0f, 1.0f);
        if (!(clip.w > 0.0f)) return margin > 0.0f ? WholeViewport(viewport) : PixelBox{}; // behind the eye or degenerate
        const float x = static_cast<float>(viewport.x) + (clip.x / clip.w + 1.0f) * 0.5f * static_cast<float>(viewport.z);
        const float y = static_cast<float>(viewport.y) + (clip.y / clip.w + 1.0f) * 0.5f * static_cast<float>(viewport.w);
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    PixelBox box;
    CentresWithin(minX, maxX, viewport.x, viewport.x + viewport.z - 1, margin, box.x0, box.x1);
    CentresWithin(minY, maxY, viewport.y, viewport.y + viewport.w - 1, margin, box.y0, box.y1);
    return box;
}

} // namespace

PixelBox BoxOf(const glm::mat4& mvp, const glm::vec4& rect, const glm::ivec4& viewport) { return CentresOf(mvp, rect, viewport, 1.0f); }

PixelBox InnerBoxOf(const glm::mat4& mvp, const glm::vec4& rect, const glm::ivec4& viewport)
{
    // Turned, the quad fills only part of the box its corners span.
    if (!Flat(mvp) || mvp[0][1] != 0.0f || mvp[1][0] != 0.0f) return {};
    return CentresOf(mvp, rect, viewport, -1.0f);
}

PixelBox PixelsOf(const glm::mat4& mvp, const glm::vec4& rect, const glm::ivec4& viewport)
{
    if (!Flat(mvp) || mvp[0][1] != 0.0f || mvp[1][0] != 0.0f) return {};
    // One edge at a time, each from its own coordinate alone, so that a shared edge comes out the same.
    const auto window = [](double p, float scale, float offset, int origin, int size) {
        return origin + (scale * p + offset + 1.0) * 0.5 * size;
    };
    const auto pixels = [](double a, double b, int first, int last, int& from, int& to) {
        const double low = std::min(a, b), high = std::max(a, b);
        if (!(low <= high)) { // NaN
            from = 1, to = 0;
            return;
        }
        const double lowest = first - 1.0, highest = last + 2.0;
        from = std::max(first, static_cast<int>(std::ceil(std::clamp(low, lowest, highest) - 0.5)));
        to = std::min(last, static_cast<int>(std::ceil(std::clamp(high, lowest, highest) - 0.5)) - 1);
    };
    PixelBox box;
    pixels(window(rect.x, mvp[0][0], mvp[3][0], viewport.x, viewport.z), window(rect.z, mvp[0][0], mvp[3][0], viewport.x, viewport.z),
           viewport.x, viewport.x + viewport.z - 1, box.x0, box.x1);
    pixels(window(rect.y, mvp[1][1], mvp[3][1], viewport.y, viewport.w), window(rect.w, mvp[1][1], mvp[3][1], viewport.y, viewport.w),
           viewport.y, viewport.y + viewport.w - 1, box.y0, box.y1);
    return box;
}

bool TriangleMayReach(const glm::mat4& mvp, const glm::vec2* corners, const PixelBox& box, const glm::ivec4& viewport)
{
    if (!Flat(mvp)) return true;
    glm::vec2 t[3];
    for (int i = 0; i < 3; ++i) {
        const glm::vec4 clip = mvp * glm::vec4(corners[i], 0.0f, 1.0f);
        t[i] = {static_cast<float>(viewport.x) + (clip.x + 1.0f) * 0.5f * static_cast<float>(viewport.z),
                static_cast<float>(viewport.y) + (clip.y + 1.0f) * 0.5f * static_cast<float>(viewport.w)};
        if (!std::isfinite(t[i].x) || !std::isfinite(t[i].y)) return true; // no telling where it lies
    }
    // The box's pixel centres, widened by a pixel on every side. Separated from it along an axis of
    // the box or a side's normal, the triangle holds none of them.
    const glm::vec2 low(static_cast<float>(box.x0) - 0.5f, static_cast<float>(box.y0) - 0.5f);
    const glm::vec2 high(static_cast<float>(box.x1) + 1.5f, static_cast<float>(box.y1) + 1.5f);
    for (int axis = 0; axis < 2; ++axis) {
        if (t[0][axis] < low[axis] && t[1][axis] < low[axis] && t[2][axis] < low[axis]) return false;
        if (t[0][axis] > high[axis] && t[1][axis] > high[axis] && t[2][axis] > high[axis]) return false;
    }
    for (int i = 0; i < 3; ++i) {
        const glm::vec2 a = t[i], b = t[(i + 1) % 3], c = t[(i + 2) % 3];
        const glm::vec2 normal(a.y - b.y, b.x - a.x);
        const float inside = glm::dot(normal, c - a); // the sides' own points project to 0
        float boxLow = INFINITY, boxHigh = -INFINITY;
        for (const glm::vec2 corner : {low, high, glm::vec2(low.x, high.y), glm::vec2(high.x, low.y)}) {
            const float p = glm::dot(normal, corner - a);
            boxLow = std::min(boxLow, p), boxHigh = std::max(boxHigh, p);
        }
        if (boxHigh < std::min(inside, 0.0f) || boxLow > std::max(inside, 0.0f)) return false;
    }
    return true;
}

bool Flat(const glm::mat4& mvp)
{
    // z and w of a point (x, y, 0, 1) of the quad: z = m[0][2] x + m[1][2] y + m[3][2], w likewise.
    return mvp[0][2] == 0.0f && mvp[1][2] == 0.0f && mvp[0][3] == 0.0f && mvp[1][3] == 0.0f && mvp[3][3] == 1.0f &&
           std::isfinite(mvp[3][2]);
}

namespace {

// The sprites that draw, filed by the cells of a coarse grid over the pass's pixels that their boxes
// reach, in draw order, so that a sprite looks only at those near it, not at every sprite before it
// (a pass holds hundreds of tiles). The few big ones (the backdrop's layers) are kept in a list of
// their own instead of in nearly every cell.
class SpriteGrid {
public:
    // Empties the grid and lays it over the boxes of the sprites that draw; what it held keeps its
    // memory for the next pass.
    void Reset(const std::vector<Drawn>& drawn)
    {
        for (std::vector<std::size_t>& cell : cells_) cell.clear();
        big_.clear();
        seen_.assign(drawn.size(), 0);
        stamp_ = 0;
        columns_ = rows_ = 0;
        PixelBox all{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (const Drawn& d : drawn)
            if (d.draws && !d.box.Empty())
                all = {std::min(all.x0, d.box.x0), std::min(all.y0, d.box.y0), std::max(all.x1, d.box.x1), std::max(all.y1, d.box.y1)};
        if (all.Empty()) return;
        x0_ = all.x0, y0_ = all.y0;
        // Cells a whole number of pixels wide, at most kCells a side.
        cellW_ = static_cast<int>((static_cast<long long>(all.x1) - all.x0) / kCells + 1);
        cellH_ = static_cast<int>((static_cast<long long>(all.y1) - all.y0) / kCells + 1);
        columns_ = static_cast<int>((static_cast<long long>(all.x1) - all.x0) / cellW_ + 1);
        rows_ = static_cast<int>((static_cast<long long>(all.y1) - all.y0) / cellH_ + 1);
        if (cells_.size() < static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_))
            cells_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_));
    }
    void Add(const PixelBox& box, std::size_t sprite)
    {
        const Range r = CellsOf(box);
        if (r.c0 > r.c1 || r.r0 > r.r1) return;
        if ((r.c1 - r.c0 + 1) * (r.r1 - r.r0 + 1) > kBig) {
            big_.push_back(sprite);
            return;
        }
        for (int row = r.r0; row <= r.r1; ++row)
            for (int column = r.c0; column <= r.c1; ++column) Cell(column, row).push_back(sprite);
    }
    // Every sprite filed whose cells `box` reaches, each once, in draw order.
    const std::vector<std::size_t>& Near(const PixelBox& box)
    {
        near_.clear();
        const Range r = CellsOf(box);
        if (r.c0 > r.c1 || r.r0 > r.r1) return near_;
        ++stamp_;
        near_ = big_;
        for (int row = r.r0; row <= r.r1; ++row)
            for (int column = r.c0; column <= r.c1; ++column)
                for (const std::size_t sprite : Cell(column, row))
                    if (seen_[sprite] != stamp_) {
                        seen_[sprite] = stamp_;
                        near_.push_back(sprite);
                    }
        std::sort(near_.begin(), near_.end());
        return near_;
    }

    // The last sprite filed whose box overlaps `box`, or kAhead.
    std::size_t LastOverlapping(const PixelBox& box, const std::vector<Drawn>& drawn)
    {
        std::size_t last = kAhead;
        const auto take = [&](const std::vector<std::size_t>& filed) {
            for (auto it = filed.rbegin(); it != filed.rend() && (last == kAhead || *it > last); ++it)
                if (Overlap(drawn[*it].box, box)) {
                    last = *it;
                    return;
                }
        };
        const Range r = CellsOf(box);
        if (r.c0 > r.c1 || r.r0 > r.r1) return last;
        take(big_);
        for (int row = r.r0; row <= r.r1; ++row)
            for (int column = r.c0; column <= r.c1; ++column) take(Cell(column, row));
        return last;
    }

private:
    static constexpr int kCells = 16; // a side
    static constexpr int kBig = 16;   // cells
    struct Range {
        int c0 = 0, r0 = 0, c1 = -1, r1 = -1;
    };
    // The cells a box reaches; a box past the grid's edge reaches the cells along it.
    Range CellsOf(const PixelBox& box) const
    {
        if (box.Empty() || columns_ == 0) return {};
        const auto cell = [](int p, int origin, int size, int count) {
            if (p < origin) return 0;
            return static_cast<int>(std::min<long long>((static_cast<long long>(p) - origin) / size, count - 1));
        };
        return {cell(box.x0, x0_, cellW_, columns_), cell(box.y0, y0_, cellH_, rows_), cell(box.x1, x0_, cellW_, columns_),
                cell(box.y1, y0_, cellH_, rows_)};
    }
    std::vector<std::size_t>& Cell(int column, int row)
    {
        return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column)];
    }

    int x0_ = 0, y0_ = 0, cellW_ = 1, cellH_ = 1, columns_ = 0, rows_ = 0;
    std::vector<std::vector<std::size_t>> cells_;
    std::vector<std::size_t> big_, near_;
    std::vector<unsigned> seen_; // the query that last took each sprite
    unsigned stamp_ = 0;
};

} // namespace

std::vector<std::size_t> PlanEarliest(const std::vector<Drawn>& drawn, const std::vector<Part>& parts)
{
    constexpr std::size_t kManyPairs = 256; // rectangles times sprites in their way
    std::vector<std::size_t> earliest(parts.size(), kInPlace);
    std::vector<std::pair<PixelBox, std::size_t>> inTheWay;
    // Kept from pass to pass: the frame then asks the allocator for nothing here.
    static thread_local SpriteGrid grid, near;
    grid.Reset(drawn);
    std::size_t filed = 0; // the sprites before this one are in the grid
    for (std::size_t first = 0; first < parts.size();) {
        const std::size_t item = parts[first].item;
        std::size_t end = first;
        while (end < parts.size() && parts[end].item == item) ++end;
        for (; filed < item && filed < drawn.size(); ++filed)
            if (drawn[filed].draws) grid.Add(drawn[filed].box, filed);
        const Drawn& part = drawn[item];
        if (part.draws && part.flat) {
            inTheWay.clear();
            for (const std::size_t before : grid.Near(part.box)) {
                const Drawn& q = drawn[before];
                if (before >= item) continue;
                const bool matters = !q.flat || (q.solid ? q.depth == part.depth : q.depth <= part.depth);
                if (matters && Overlap(q.box, part.box)) inTheWay.emplace_back(q.box, before);
            }
            if (inTheWay.size() * (end - first) > kManyPairs) {
                // A picture of many rectangles under many sprites (the backdrop under the fight):
                // each rectangle looks only at the sprites near it.
                near.Reset(drawn);
                for (const auto& [box, before] : inTheWay) near.Add(box, before);
                for (std::size_t p = first; p < end; ++p) earliest[p] = near.LastOverlapping(parts[p].box, drawn);
            } else {
                for (std::size_t p = first; p < end; ++p) {
                    earliest[p] = kAhead;
                    for (auto it = inTheWay.rbegin(); it != inTheWay.rend(); ++it)
                        if (Overlap(it->first, parts[p].box)) {
                            earliest[p] = it->second;
                            break;
                        }
                }
            }
        }
        first = end;
    }
    return earliest;
}

std::vector<std::uint8_t> PlanAhead(const std::vector<Drawn>& drawn, const std::vector<Part>& parts)
{
    const std::vector<std::size_t> earliest = PlanEarliest(drawn, parts);
    std::vector<std::uint8_t> ahead(parts.size());
    for (std::size_t p = 0; p < parts.size(); ++p) ahead[p] = earliest[p] == kAhead;
    return ahead;
}

namespace {

// Which pixels of a viewport are covered, a bit each.
class CoverMask {
public:
    // Uncovers every pixel of the viewport; the mask keeps its memory from one pass to the next.
    void Reset(const glm::ivec4& viewport)
    {
        x_ = viewport.x, y_ = viewport.y, width_ = std::max(viewport.z, 0), height_ = std::max(viewport.w, 0);
        words_ = (width_ + 63) / 64;
        bits_.assign(static_cast<std::size_t>(words_) * static_cast<std::size_t>(height_), 0);
        edges_.assign(static_cast<std::size_t>(height_) + 1, 0);
    }
    // Covers the box's pixels inside the viewport.
    void Cover(const PixelBox& box)
    {
        const PixelBox b = Inside(box);
        if (b.Empty()) return;
        const int first = b.x0 / 64;
        const std::size_t words = MakeMasks(b);
        for (int y = b.y0; y <= b.y1; ++y) {
            std::uint64_t* row = Row(y) + first;
            for (std::size_t i = 0; i < words; ++i) row[i] |= masks_[i];
        }
        edges_[static_cast<std::size_t>(b.y0)] = edges_[static_cast<std::size_t>(b.y1) + 1] = 1;
    }
    // The smallest box holding the box's pixels not covered; the pixels outside the viewport count
    // as not covered. The first and last rows with an open pixel are sought from each end; the rows
    // between add only columns, and none once the box's first and last columns are open.
    PixelBox OpenWithin(const PixelBox& box)
    {
        if (box.Empty()) return {};
        const PixelBox b = Inside(box);
        if (b.x0 != box.x0 - x_ || b.y0 != box.y0 - y_ || b.x1 != box.x1 - x_ || b.y1 != box.y1 - y_) return box;
        const int first = b.x0 / 64, last = b.x1 / 64;
        const std::size_t words = MakeMasks(b);
        columns_.assign(words, 0);
        const auto addRow = [&](int y) {
            const std::uint64_t* row = Row(y) + first;
            std::uint64_t open = 0;
            for (std::size_t i = 0; i < words; ++i) {
                const std::uint64_t bits = ~row[i] & masks_[i];
                columns_[i] |= bits;
                open |= bits;
            }
            return open != 0;
        };
        int y0 = b.y0;
        while (y0 <= b.y1 && !addRow(y0)) ++y0;
        if (y0 > b.y1) return {};
        int y1 = b.y1;
        while (y1 > y0 && !addRow(y1)) --y1;
        const std::uint64_t leftmost = std::uint64_t{1} << (b.x0 % 64), rightmost = std::uint64_t{1} << (b.x1 % 64);
        for (int y = y0 + 1; y < y1; ++y) {
            if ((columns_.front() & leftmost) && (columns_.back() & rightmost)) break;
            addRow(y);
        }
        int x0 = -1, x1 = -1;
        for (int w = first; w <= last; ++w) {
            const std::uint64_t bits = columns_[static_cast<std::size_t>(w - first)];
            if (!bits) continue;
            if (x0 < 0) x0 = w * 64 + __builtin_ctzll(bits);
            x1 = w * 64 + 63 - __builtin_clzll(bits);
        }
        return {x0 + x_, y0 + y_, x1 + x_, y1 + y_};
    }

    // Appends to `out` the bands of the box's open pixels (OpenBands) and returns the box round
    // them, as OpenWithin; a box reaching out of the viewport is its own one band.
    PixelBox OpenBandsWithin(const PixelBox& box, std::vector<PixelBox>& out)
    {
        // Within the box round the open pixels; where that holds no more pixels than a band costs,
        // no two bands can cost less than it alone.
        const PixelBox open = OpenWithin(box);
        if (open.Empty()) return {};
        const PixelBox b = Inside(open);
        if (b.x0 != open.x0 - x_ || b.y0 != open.y0 - y_ || b.x1 != open.x1 - x_ || b.y1 != open.y1 - y_ ||
            static_cast<long long>(b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1) <= OpenBands::kBandCost) {
            out.push_back(open);
            return open;
        }
        // The rows as stretches alike: the same first and last open column (x0 < 0: none open). A
        // row where no covered box begins or ends is covered as the row before it.
        const int first = b.x0 / 64;
        const std::size_t words = MakeMasks(b);
        stretches_.clear();
        for (int y = b.y0; y <= b.y1; ++y) {
            if (y > b.y0 && !edges_[static_cast<std::size_t>(y)]) {
                stretches_.back().y1 = y;
                continue;
            }
            const std::uint64_t* row = Row(y) + first;
            int x0 = -1, x1 = -1;
            for (std::size_t i = 0; i < words; ++i)
                if (const std::uint64_t bits = ~row[i] & masks_[i]) {
                    const int at = (first + static_cast<int>(i)) * 64;
                    if (x0 < 0) x0 = at + __builtin_ctzll(bits);
                    x1 = at + 63 - __builtin_clzll(bits);
                }
            if (!stretches_.empty() && stretches_.back().x0 == x0 && stretches_.back().x1 == x1)
                stretches_.back().y1 = y;
            else
                stretches_.push_back({x0, y, x1, y});
        }
        // The cheapest bands, each its pixels plus kBandCost: best_[j] covers stretches [0, j), and
        // from_[j] is where its last band starts (j - 1 with no band: stretch j - 1 is all hidden).
        // A band reaches back at most kReach stretches, which bounds the work on a ragged edge.
        constexpr std::size_t kReach = 48;
        const std::size_t n = stretches_.size();
        best_.assign(n + 1, 0);
        from_.assign(n + 1, 0);
        for (std::size_t j = 1; j <= n; ++j) {
            const PixelBox& last = stretches_[j - 1];
            if (last.x0 < 0) {
                best_[j] = best_[j - 1];
                from_[j] = j - 1;
                continue;
            }
            best_[j] = -1;
            int x0 = last.x0, x1 = last.x1;
            for (std::size_t i = j; i-- > 0 && j - i <= kReach;) {
                const PixelBox& at = stretches_[i];
                if (at.x0 < 0) continue; // hidden rows inside a band still count in its area
                x0 = std::min(x0, at.x0), x1 = std::max(x1, at.x1);
                const long long cost = best_[i] + static_cast<long long>(last.y1 - at.y0 + 1) * (x1 - x0 + 1) + OpenBands::kBandCost;
                if (best_[j] < 0 || cost < best_[j]) best_[j] = cost, from_[j] = i;
            }
        }
        const std::size_t before = out.size();
        PixelBox all{};
        for (std::size_t j = n; j > 0;) {
            const std::size_t i = from_[j];
            if (stretches_[j - 1].x0 >= 0) {
                PixelBox band{INT_MAX, stretches_[i].y0, INT_MIN, stretches_[j - 1].y1};
                for (std::size_t k = i; k < j; ++k)
                    if (stretches_[k].x0 >= 0) band.x0 = std::min(band.x0, stretches_[k].x0), band.x1 = std::max(band.x1, stretches_[k].x1);
                out.push_back({band.x0 + x_, band.y0 + y_, band.x1 + x_, band.y1 + y_});
                all = all.Empty() ? out.back() : PixelBox{std::min(all.x0, out.back().x0), out.back().y0, std::max(all.x1, out.back().x1), all.y1};
            }
            j = i;
        }
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(before), out.end()); // found top to bottom, kept bottom to top
        return all;
    }

private:
    // The bits of each word of a row, from the box's first, that lie in its columns; returns how
    // many words the box spans.
    std::size_t MakeMasks(const PixelBox& b)
    {
        const int first = b.x0 / 64;
        const std::size_t words = static_cast<std::size_t>(b.x1 / 64 - first + 1);
        masks_.resize(words);
        for (std::size_t i = 0; i < words; ++i) masks_[i] = Bits(b, first + static_cast<int>(i));
        return words;
    }
    // The box in the mask's own pixels, cut to it.
    PixelBox Inside(const PixelBox& box) const
    {
        return {std::max(box.x0 - x_, 0), std::max(box.y0 - y_, 0), std::min(box.x1 - x_, width_ - 1), std::min(box.y1 - y_, height_ - 1)};
    }
    std::uint64_t* Row(int y) { return &bits_[static_cast<std::size_t>(y) * static_cast<std::size_t>(words_)]; }
    // The bits of word `w` of a row that lie in the box's columns.
    static std::uint64_t Bits(const PixelBox& b, int w)
    {
        const int from = std::max(b.x0 - w * 64, 0), to = std::min(b.x1 - w * 64, 63);
        const std::uint64_t upTo = to == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (to + 1)) - 1;
        return upTo & ~((std::uint64_t{1} << from) - 1);
    }

    int x_ = 0, y_ = 0, width_ = 0, height_ = 0, words_ = 0;
    std::vector<std::uint64_t> bits_;
    std::vector<std::uint64_t> columns_, masks_;
    std::vector<std::uint8_t> edges_; // per row, and the one past the last: whether a covered box begins or ends there
    std::vector<PixelBox> stretches_;
    std::vector<long long> best_;
    std::vector<std::size_t> from_;
};

} // namespace

std::vector<PixelBox> FindOpen(const std::vector<Layered>& shapes, const glm::ivec4& viewport, OpenBands* bands)
{
    std::vector<PixelBox> open(shapes.size());
    if (bands) {
        bands->boxes.clear();
        bands->of.assign(shapes.size(), {0, 0});
    }
    std::vector<std::size_t> order;
    order.reserve(shapes.size());
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (shapes[i].depth == shapes[i].depth) {
            order.push_back(i);
        } else {
            open[i] = shapes[i].box; // a NaN depth compares with nothing: nothing hides it
            if (bands && shapes[i].banded && !open[i].Empty()) {
                bands->of[i] = {static_cast<std::uint32_t>(bands->boxes.size()), 1};
                bands->boxes.push_back(open[i]);
            }
        }
    }
    // Nearest first, and at one depth the parts drawn ahead first: what is covered when a shape
    // comes up is covered at its depth or nearer.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return shapes[a].depth != shapes[b].depth ? shapes[a].depth < shapes[b].depth : shapes[a].ahead && !shapes[b].ahead;
    });
    // Kept from pass to pass: a screen's mask is a hundred kilobytes or so, asked for twice a frame.
    static thread_local CoverMask covered;
    covered.Reset(viewport);
    for (const std::size_t i : order) {
        const Layered& shape = shapes[i];
        if (bands && shape.banded) {
            const auto from = static_cast<std::uint32_t>(bands->boxes.size());
            open[i] = covered.OpenBandsWithin(shape.box, bands->boxes);
            bands->of[i] = {from, static_cast<std::uint32_t>(bands->boxes.size()) - from};
        } else {
            open[i] = covered.OpenWithin(shape.box);
        }
        // A part cut short still leaves its whole inner box at its depth or nearer: what it no
        // longer draws was covered already.
        if (!open[i].Empty() && shape.ahead) covered.Cover(shape.inner);
    }
    return open;
}

namespace {

struct TileRect {
    int c0, r0, c1, r1; // tiles [c0, c1) x [r0, r1)
};

// Runs of the tiles `ofKind` picks along each row, cut at `maxTiles` (0: uncut), stacked onto the run
// of the same columns in the row below while the stack stays within `maxTiles` rows.
// Only the tiles `within` are looked at.
template <class OfKind> std::vector<TileRect> Merge(OfKind ofKind, int maxTiles, const TileRect& within)
{
    std::vector<TileRect> done, open, next;
    for (int r = within.r0; r < within.r1; ++r) {
        next.clear();
        for (int column = within.c0; column < within.c1;) {
            if (!ofKind(column, r)) {
                ++column;
                continue;
            }
            int end = column;
            while (end < within.c1 && ofKind(end, r) && (maxTiles <= 0 || end - column < maxTiles)) ++end;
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

// A mixed rectangle is drawn under a scissor box, its fragments put through the alpha test: it
// keeps only the texels where a sample can pass, so that the rasteriser does not sample those that
// cannot. A side so cut lies a sliver further out than those texels, far more than the rounding of
// where a pixel samples; an uncut one keeps the edge its neighbour shares.
void CutMixed(const TexelCoverage& coverage, const std::vector<TileRect>& mixed, std::vector<glm::vec4>& rects)
{
    constexpr float kSliver = 1.0f / 64.0f;
    const bool measured = coverage.passable.size() == coverage.kinds.size();
    const float w = static_cast<float>(coverage.width), h = static_cast<float>(coverage.height);
    for (const TileRect& t : mixed) {
        glm::vec4 rect(Edge(t.c0, coverage.tile, coverage.width), Edge(t.r0, coverage.tile, coverage.height),
                       Edge(t.c1, coverage.tile, coverage.width), Edge(t.r1, coverage.tile, coverage.height));
        TexelCoverage::TexelBox in{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (int r = t.r0; measured && r < t.r1; ++r)
            for (int c = t.c0; c < t.c1; ++c) {
                const TexelCoverage::TexelBox& b = coverage.passable[static_cast<std::size_t>(r * coverage.columns + c)];
                in = {std::min(in.x0, b.x0), std::min(in.y0, b.y0), std::max(in.x1, b.x1), std::max(in.y1, b.y1)};
            }
        if (in.x0 < in.x1 && in.y0 < in.y1) { // else none measured: the rectangle whole
            if (in.x0 > t.c0 * coverage.tile) rect.x = (static_cast<float>(in.x0) - kSliver) / w;
            if (in.y0 > t.r0 * coverage.tile) rect.y = (static_cast<float>(in.y0) - kSliver) / h;
            if (in.x1 < std::min(t.c1 * coverage.tile, coverage.width)) rect.z = (static_cast<float>(in.x1) + kSliver) / w;
            if (in.y1 < std::min(t.r1 * coverage.tile, coverage.height)) rect.w = (static_cast<float>(in.y1) + kSliver) / h;
        }
        rects.push_back(rect);
    }
}

} // namespace

Rectangles SplitIntoRectangles(const TexelCoverage& coverage, int maxTiles)
{
    Rectangles out;
    if (coverage.tile <= 0 || coverage.kinds.size() != static_cast<std::size_t>(coverage.columns) * static_cast<std::size_t>(coverage.rows))
        return out;
    const auto add = [&](const std::vector<TileRect>& tiles) {
        for (const TileRect& t : tiles)
            out.rects.emplace_back(Edge(t.c0, coverage.tile, coverage.width), Edge(t.r0, coverage.tile, coverage.height),
                                   Edge(t.c1, coverage.tile, coverage.width), Edge(t.r1, coverage.tile, coverage.height));
    };
    const bool flatKnown = coverage.flat.size() == coverage.kinds.size();
    const TileRect all{0, 0, coverage.columns, coverage.rows};
    const int cap = std::max(maxTiles, 1);
    const auto solid = [&](int column, int row) { return coverage.At(column, row) == TexelCoverage::SOLID; };
    // A pixel centre on a tile's edge may be looked up on either side of it: a tile is drawn from
    // its flat colour only where every tile around it has one too.
    std::vector<std::uint8_t> flatTiles(coverage.kinds.size(), 0);
    for (int row = 0; flatKnown && row < coverage.rows; ++row)
        for (int column = 0; column < coverage.columns; ++column) {
            bool flat = solid(column, row);
            for (int r = std::max(row - 1, 0); flat && r <= std::min(row + 1, coverage.rows - 1); ++r)
                for (int c = std::max(column - 1, 0); flat && c <= std::min(column + 1, coverage.columns - 1); ++c) flat = coverage.Flat(c, r);
            flatTiles[static_cast<std::size_t>(row * coverage.columns + column)] = flat;
        }
    const auto flat = [&](int column, int row) { return flatTiles[static_cast<std::size_t>(row * coverage.columns + column)] != 0; };
    const auto other = [&](int column, int row) { return solid(column, row) && !flat(column, row); };
    // The solid tiles' rectangles: one mostly flat reaches over the others' tiles in it; in the rest,
    // each kind goes on its own.
    std::vector<TileRect> flatRects, otherRects;
    for (const TileRect& t : Merge(solid, cap, all)) {
        int flats = 0;
        for (int r = t.r0; r < t.r1; ++r)
            for (int c = t.c0; c < t.c1; ++c) flats += flat(c, r);
        const std::vector<TileRect> others = Merge(other, cap, t);
        otherRects.insert(otherRects.end(), others.begin(), others.end());
        if (2 * flats >= (t.c1 - t.c0) * (t.r1 - t.r0)) {
            flatRects.push_back(t);
        } else if (flats > 0) {
            const std::vector<TileRect> alone = Merge(flat, cap, t);
            flatRects.insert(flatRects.end(), alone.begin(), alone.end());
        }
    }
    add(flatRects);
    out.flat = out.rects.size();
    add(otherRects);
    out.solid = out.rects.size();
    const std::vector<TileRect> mixed = Merge([&](int column, int row) { return coverage.At(column, row) == TexelCoverage::MIXED; }, cap, all);
    CutMixed(coverage, mixed, out.rects);
    out.mixed = out.rects.size();
    add(Merge(flat, cap, all));
    return out;
}

} // namespace System::Graphics::Occlusion
