#include "System/Graphics/Texture.h"

#include <algorithm>

#include "System/Graphics/PngRows.h"
#include "System/Log.h"
#include "Utility/FileIO.h"
#include "Utility/Path.h"

#include <stb_image.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace System::Graphics {

namespace {

// Alpha at or below the renderer's alpha-test reference (0.1 of 255) never shows.
constexpr unsigned char kShows = 26;

// Two RGBA texels read as one aligned 8-byte word: the scans below go over every texel of every big
// picture, and in the sanitizer builds each read is a checked call (an unaligned word, a slow one),
// so a word at a time halves their cost.
using TexelPair = std::uint64_t __attribute__((may_alias));
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr int kFirstAlphaShift = 24, kSecondAlphaShift = 56;
#else
constexpr int kFirstAlphaShift = 32, kSecondAlphaShift = 0;
#endif
constexpr std::uint64_t kPairAlphas = (std::uint64_t{0xFF} << kFirstAlphaShift) | (std::uint64_t{0xFF} << kSecondAlphaShift);

std::uint64_t PairAt(const unsigned char* texel) { return *reinterpret_cast<const TexelPair*>(texel); }
unsigned char FirstAlpha(std::uint64_t pair) { return static_cast<unsigned char>(pair >> kFirstAlphaShift); }
unsigned char SecondAlpha(std::uint64_t pair) { return static_cast<unsigned char>(pair >> kSecondAlphaShift); }
// How many of `count` texels from `texel` on are taken one at a time before pairs are aligned words:
// all of them when the texels themselves are not on 4-byte boundaries.
std::size_t LeadingSingles(const unsigned char* texel, std::size_t count)
{
    const auto address = reinterpret_cast<std::uintptr_t>(texel);
    if (address % 4 != 0) return count;
    return std::min<std::size_t>(count, address % 8 == 0 ? 0 : 1);
}

// The first texel of [from, to) on a row whose alpha shows, or `to`.
int FirstShowing(const unsigned char* row, int from, int to)
{
    if (from >= to) return to;
    int x = from;
    for (const int lead = from + static_cast<int>(LeadingSingles(row + from * 4, static_cast<std::size_t>(to - from))); x < lead; ++x)
        if (row[x * 4 + 3] >= kShows) return x;
    for (; x + 2 <= to; x += 2) {
        const std::uint64_t pair = PairAt(row + x * 4);
        if (FirstAlpha(pair) >= kShows) return x;
        if (SecondAlpha(pair) >= kShows) return x + 1;
    }
    return x < to && row[x * 4 + 3] >= kShows ? x : to;
}

// The last texel of [from, to) on a row whose alpha shows, or `from` - 1.
int LastShowing(const unsigned char* row, int from, int to)
{
    if (from >= to) return from - 1;
    int x = to;
    for (std::size_t trail = LeadingSingles(row + to * 4, static_cast<std::size_t>(to - from)); trail > 0; --trail)
        if (row[--x * 4 + 3] >= kShows) return x;
    for (; x - 2 >= from; x -= 2) {
        const std::uint64_t pair = PairAt(row + (x - 2) * 4);
        if (SecondAlpha(pair) >= kShows) return x - 1;
        if (FirstAlpha(pair) >= kShows) return x - 2;
    }
    return x - 1 >= from && row[(x - 1) * 4 + 3] >= kShows ? x - 1 : from - 1;
}

// Where the texels that pass the alpha test lie: the least and greatest showing column and row.
// Rows may come in any order.
struct ShowingExtent {
    int width = 0, height = 0;
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1;

    ShowingExtent(int w, int h) : width(w), height(h), x0(w), y0(h) {}

    void Add(const unsigned char* row, int y)
    {
        // A row between two that show only widens the columns: only those outside are searched, so
        // a picture of solid texels costs its outline, not its area.
        if (y0 <= y && y <= y1) {
            x0 = FirstShowing(row, 0, x0);
            x1 = LastShowing(row, x1 + 1, width);
            return;
        }
        const int first = FirstShowing(row, 0, width);
        if (first == width) return;
        x0 = std::min(x0, first);
        x1 = std::max(x1, LastShowing(row, std::max(first, x1 + 1), width));
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }

    glm::vec4 UV() const
    {
        if (y1 < 0) return {0.0f, 0.0f, 1.0f, 1.0f};
        // A linear sample more than one texel outside the rectangle mixes only texels that fail.
        const int u0 = std::max(x0 - 1, 0), v0 = std::max(y0 - 1, 0);
        const int u1 = std::min(x1 + 2, width), v1 = std::min(y1 + 2, height);
        const float fw = static_cast<float>(width), fh = static_cast<float>(height);
        return {static_cast<float>(u0) / fw, static_cast<float>(v0) / fh, static_cast<float>(u1) / fw, static_cast<float>(v1) / fh};
    }
};

// The least and greatest of each byte over `count` RGBA texels: each channel's extremes, packed
// as the texels are.
void TexelExtremes(const unsigned char* texels, int count, std::uint32_t& least, std::uint32_t& most)
{
#if defined(__SSE2__)
    // Four texels a step: this runs over every texel of every big picture, in the unoptimised test
    // builds too, where each load is a checked call.
    __m128i lo = _mm_set1_epi8(static_cast<char>(0xFF)), hi = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + static_cast<std::size_t>(i) * 4));
        lo = _mm_min_epu8(lo, v);
        hi = _mm_max_epu8(hi, v);
    }
    for (; i < count; ++i) {
        std::int32_t one = 0;
        std::memcpy(&one, texels + static_cast<std::size_t>(i) * 4, 4);
        const __m128i v = _mm_set1_epi32(one);
        lo = _mm_min_epu8(lo, v);
        hi = _mm_max_epu8(hi, v);
    }
    lo = _mm_min_epu8(lo, _mm_shuffle_epi32(lo, 0x4E));
    lo = _mm_min_epu8(lo, _mm_shuffle_epi32(lo, 0xB1));
    hi = _mm_max_epu8(hi, _mm_shuffle_epi32(hi, 0x4E));
    hi = _mm_max_epu8(hi, _mm_shuffle_epi32(hi, 0xB1));
    const std::int32_t l = _mm_cvtsi128_si32(lo), h = _mm_cvtsi128_si32(hi);
    std::memcpy(&least, &l, 4);
    std::memcpy(&most, &h, 4);
#else
    unsigned char lo[4] = {255, 255, 255, 255}, hi[4] = {0, 0, 0, 0};
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c) {
            lo[c] = std::min(lo[c], texels[static_cast<std::size_t>(i) * 4 + c]);
            hi[c] = std::max(hi[c], texels[static_cast<std::size_t>(i) * 4 + c]);
        }
    std::memcpy(&least, lo, 4);
    std::memcpy(&most, hi, 4);
#endif
}

// Extremes packed as above, taken together.
struct ChannelRange {
    unsigned char least[4] = {255, 255, 255, 255};
    unsigned char most[4] = {0, 0, 0, 0};

    void Take(std::uint32_t lo, std::uint32_t hi)
    {
        unsigned char l[4], h[4];
        std::memcpy(l, &lo, 4);
        std::memcpy(h, &hi, 4);
        for (int c = 0; c < 4; ++c) {
            least[c] = std::min(least[c], l[c]);
            most[c] = std::max(most[c], h[c]);
        }
    }
};

// The coverage tiles of a picture, gathered a band of rows at a time, in any order. A tile is judged
// by the texels a linear sample inside it can read: the tile widened by a texel on each side.
class CoverageScan {
public:
    CoverageScan(int w, int h, int tile)
    {
        c.width = w;
        c.height = h;
        c.tile = tile;
        c.columns = (w + tile - 1) / tile;
        c.rows = (h + tile - 1) / tile;
        ranges.resize(static_cast<std::size_t>(c.columns) * static_cast<std::size_t>(c.rows));
        showing.resize(ranges.size());
    }

    void Add(const unsigned char* rows, int y, int count)
    {
        const auto cols = static_cast<std::size_t>(c.columns);
        for (int r = 0; r < count; ++r) {
            const unsigned char* row = rows + static_cast<std::size_t>(r) * static_cast<std::size_t>(c.width) * 4;
            // Row `at` is read by the tiles of rows `first` to `last`: its own and, on a tile's edge,
            // the neighbour's.
            const int at = y + r;
            const int first = std::max(0, (at - 1) / c.tile), last = std::min(c.rows - 1, (at + 1) / c.tile);
            for (int column = 0; column < c.columns; ++column) {
                const int x0 = std::max(column * c.tile - 1, 0), x1 = std::min((column + 1) * c.tile + 1, c.width);
                std::uint32_t lo = 0, hi = 0;
                TexelExtremes(row + static_cast<std::size_t>(x0) * 4, x1 - x0, lo, hi);
                // The texels that show on this stretch of the row, searched only where some does:
                // a solid stretch costs a look at each end.
                unsigned char most[4];
                std::memcpy(most, &hi, 4);
                const bool shows = most[3] >= kShows;
                const int from = shows ? FirstShowing(row, x0, x1) : 0, to = shows ? LastShowing(row, x0, x1) : 0;
                for (int tileRow = first; tileRow <= last; ++tileRow) {
                    const std::size_t tile = static_cast<std::size_t>(tileRow) * cols + static_cast<std::size_t>(column);
                    ranges[tile].Take(lo, hi);
                    if (shows) showing[tile].Take(from, to, at);
                }
            }
        }
    }

    // The greatest alpha of any texel.
    unsigned char MostAlpha() const
    {
        unsigned char most = 0;
        for (const ChannelRange& range : ranges) most = std::max(most, range.most[3]);
        return most;
    }

    TexelCoverage Finish()
    {
        c.kinds.assign(ranges.size(), TexelCoverage::MIXED);
        c.flat.assign(ranges.size(), 0);
        c.passable.assign(ranges.size(), TexelCoverage::TexelBox{});
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const ChannelRange& range = ranges[i];
            // A linear sample mixing only texels that never show stays below the reference too.
            if (range.most[3] < kShows) c.kinds[i] = TexelCoverage::EMPTY;
            if (c.kinds[i] == TexelCoverage::MIXED) c.passable[i] = Passable(i);
            if (range.least[3] != 255) continue;
            c.kinds[i] = TexelCoverage::SOLID;
            unsigned char colour[4] = {0, 0, 0, 255};
            bool flat = true;
            for (int k = 0; k < 3 && flat; ++k) {
                flat = range.most[k] - range.least[k] <= 2;
                colour[k] = static_cast<unsigned char>((range.least[k] + range.most[k]) / 2);
            }
            if (flat) std::memcpy(&c.flat[i], colour, 4);
        }
        return std::move(c);
    }

private:
    // The texels that show among those a tile's samples read (its own and the border).
    struct Showing {
        int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1; // inclusive

        void Take(int from, int to, int y)
        {
            x0 = std::min(x0, from);
            x1 = std::max(x1, to);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    };

    // A mixed tile's texels whose samples can read a texel that shows. A sample inside texel x
    // reads texels x - 1 to x + 1 at most, so those within a texel of one that shows, in the tile.
    TexelCoverage::TexelBox Passable(std::size_t i) const
    {
        const Showing& s = showing[i];
        const int column = static_cast<int>(i % static_cast<std::size_t>(c.columns)), row = static_cast<int>(i / static_cast<std::size_t>(c.columns));
        const int tx0 = column * c.tile, ty0 = row * c.tile;
        const int tx1 = std::min(tx0 + c.tile, c.width), ty1 = std::min(ty0 + c.tile, c.height);
        return {std::max(s.x0 - 1, tx0), std::max(s.y0 - 1, ty0), std::min(s.x1 + 2, tx1), std::min(s.y1 + 2, ty1)};
    }

    TexelCoverage c;
    std::vector<ChannelRange> ranges; // per tile
    std::vector<Showing> showing;     // per tile
};

// Everything a picture read from a file is measured for, a band of rows at a time.
class PictureScan {
public:
    PictureScan(int w, int h, bool clamped) : width(w), clamped(clamped), extent(w, h)
    {
        if (clamped && w >= Texture::kCoverageMinSide && h >= Texture::kCoverageMinSide) coverage.emplace(w, h, Texture::kCoverageTile);
    }

    // `count` rows from row `y` up, bottom row first.
    void Add(const unsigned char* rows, int y, int count)
    {
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
        // Clamped pictures only: with repeat, filtering at one edge reaches the texels of the other.
        if (clamped)
            for (int r = 0; r < count; ++r) extent.Add(rows + static_cast<std::size_t>(r) * rowBytes, y + r);
        if (coverage) {
            coverage->Add(rows, y, count);
            return;
        }
        // One pass answers both, row by row, until neither can change.
        for (int r = 0; r < count && (everyOpaque || mostAlpha < 255); ++r) {
            std::uint32_t least = 0, most = 0;
            TexelExtremes(rows + static_cast<std::size_t>(r) * rowBytes, width, least, most);
            ChannelRange range;
            range.Take(least, most);
            everyOpaque = everyOpaque && range.least[3] == 255;
            mostAlpha = std::max(mostAlpha, range.most[3]);
        }
    }

    void Finish(Texture& texture)
    {
        bool mayBeOpaque = true;
        if (clamped) {
            texture.opaqueUV = extent.UV();
            // A rectangle short of the whole picture already says some texel fails the alpha test.
            mayBeOpaque = texture.opaqueUV == glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
        }
        texture.mostAlpha = coverage ? coverage->MostAlpha() : mostAlpha;
        if (coverage) {
            texture.coverage = std::make_shared<const TexelCoverage>(coverage->Finish());
            // The tiles span every texel between them: all solid is every texel opaque.
            texture.opaque = mayBeOpaque && std::all_of(texture.coverage->kinds.begin(), texture.coverage->kinds.end(),
                                                        [](std::uint8_t kind) { return kind == TexelCoverage::SOLID; });
        } else {
            texture.opaque = mayBeOpaque && everyOpaque;
        }
    }

private:
    int width;
    bool clamped;
    ShowingExtent extent;
    std::optional<CoverageScan> coverage;
    bool everyOpaque = true;
    unsigned char mostAlpha = 0;
};

// The GL texture goes with the last copy of the texture that names it.
std::shared_ptr<GLuint> NewTextureName()
{
    return std::shared_ptr<GLuint>(new GLuint(0), [](GLuint* name) {
        if (*name != 0 && glDeleteTextures) glDeleteTextures(1, name);
        delete name;
    });
}

// About a megabyte of rows at a time between the decoder and the texture.
constexpr std::size_t kBandBytes = std::size_t{1} << 20;

} // namespace

Texture::Texture() : id(NewTextureName()) {}

Texture::Texture(const std::string& file, int wrapMode) : id(NewTextureName())
{
    std::string bytes, error;
    if (!Utility::ReadWholeFile(Utility::ToForwardSlashes(file), bytes, error, kMaxFileBytes) ||
        !Load(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), wrapMode)) {
        Log::Print("Error", "Failed to open texture %s!", file.c_str());
        return;
    }
    path = file;
}

bool Texture::Load(const std::uint8_t* bytes, std::size_t size, int wrapMode)
{
    const bool clamped = wrapMode == WRAP_CLAMP;
    // The common PNGs go a band of rows at a time from the decoder into the texture and the scans:
    // the picture is never whole in memory outside the texture.
    std::optional<PictureScan> scan;
    std::vector<unsigned char> band;
    int w = 0, h = 0, bandRows = 0;
    const auto header = [&](int pw, int ph) {
        // The general decoder's limit: the whole picture's bytes must fit an int.
        if (static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph) * 4 > static_cast<std::size_t>(INT_MAX)) return false;
        w = pw;
        h = ph;
        const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
        bandRows = static_cast<int>(std::clamp<std::size_t>(kBandBytes / rowBytes, 1, static_cast<std::size_t>(h)));
        band.resize(static_cast<std::size_t>(bandRows) * rowBytes);
        scan.emplace(w, h, clamped);
        Upload(id.get(), nullptr, w, h, wrapMode, FILTER_LINEAR);
        return true;
    };
    // Row `y` from the top is texture row h - 1 - y: each band is filled from its end.
    const auto row = [&](int y, const std::uint8_t* rgba) {
        const int start = y / bandRows * bandRows, count = std::min(bandRows, h - start);
        const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
        std::memcpy(band.data() + static_cast<std::size_t>(start + count - 1 - y) * rowBytes, rgba, rowBytes);
        if (y != start + count - 1) return;
        const int bottom = h - start - count;
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, bottom, w, count, GL_RGBA, GL_UNSIGNED_BYTE, band.data());
        scan->Add(band.data(), bottom, count);
    };
    if (PngRows::Read(bytes, size, header, row) != PngRows::Result::Done) {
        // Other kinds of picture, and any the row reader finds damaged, are the general decoder's.
        if (*id != 0) {
            glDeleteTextures(1, id.get());
            *id = 0;
        }
        band = {};
        int channels = 0;
        stbi_set_flip_vertically_on_load_thread(1);
        const Pixels pixels(stbi_load_from_memory(bytes, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), &w, &h,
                                                  &channels, 4));
        if (!pixels) return false;
        Upload(id.get(), pixels.get(), w, h, wrapMode, FILTER_LINEAR);
        scan.emplace(w, h, clamped);
        scan->Add(pixels.get(), 0, h);
    }
    scan->Finish(*this);
    width = w;
    height = h;
    return true;
}

Texture::~Texture() = default;

void Texture::FreePixels::operator()(unsigned char* pixels) const { stbi_image_free(pixels); }

void Texture::Upload(GLuint* name, const unsigned char* rgba, int w, int h, int wrapMode, int filterMode)
{
    GL::NotePictureDataChanged();
    glGenTextures(1, name);
    glBindTexture(GL_TEXTURE_2D, *name);
    if (wrapMode == WRAP_REPEAT || wrapMode == WRAP_CLAMP) {
        const GLint wrap = wrapMode == WRAP_REPEAT ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    }
    if (filterMode == FILTER_LINEAR || filterMode == FILTER_NEAREST) {
        const GLint filter = filterMode == FILTER_LINEAR ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    // Rows of any width are tightly packed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

glm::vec4 Texture::MeasureOpaqueUV(const unsigned char* rgba, int w, int h)
{
    if (w <= 0 || h <= 0) return {0.0f, 0.0f, 1.0f, 1.0f};
    ShowingExtent extent(w, h);
    for (int y = 0; y < h; ++y) extent.Add(rgba + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4, y);
    return extent.UV();
}

bool Texture::EveryTexelOpaque(const unsigned char* rgba, int w, int h)
{
    if (w <= 0 || h <= 0) return false;
    const std::size_t texels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::size_t i = 0;
    for (const std::size_t lead = LeadingSingles(rgba, texels); i < lead; ++i)
        if (rgba[i * 4 + 3] != 255) return false;
    for (; i + 2 <= texels; i += 2)
        if ((PairAt(rgba + i * 4) & kPairAlphas) != kPairAlphas) return false;
    return i == texels || rgba[i * 4 + 3] == 255;
}

TexelCoverage Texture::MeasureCoverage(const unsigned char* rgba, int w, int h, int tile)
{
    if (w <= 0 || h <= 0 || tile <= 0) return {};
    CoverageScan scan(w, h, tile);
    scan.Add(rgba, 0, h);
    return scan.Finish();
}

void Texture::Bind() const { glBindTexture(GL_TEXTURE_2D, GetID()); }

} // namespace System::Graphics
