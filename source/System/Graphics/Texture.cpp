#include "System/Graphics/Texture.h"

#include <algorithm>

#include "System/Log.h"
#include "Utility/Path.h"

#include <stb_image.h>

#include <cstdint>
#include <cstdio>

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

// The GL texture goes with the last copy of the texture that names it.
std::shared_ptr<GLuint> NewTextureName()
{
    return std::shared_ptr<GLuint>(new GLuint(0), [](GLuint* name) {
        if (*name != 0 && glDeleteTextures) glDeleteTextures(1, name);
        delete name;
    });
}

} // namespace

Texture::Texture() : id(NewTextureName()) {}

Texture::Texture(const std::string& file, int wrapMode) : id(NewTextureName())
{
    int w = 0, h = 0;
    const Pixels pixels = Decode(file, w, h);
    if (!pixels) {
        Log::Print("Error", "Failed to open texture %s!", file.c_str());
        return;
    }
    Upload(id.get(), pixels.get(), w, h, wrapMode, FILTER_LINEAR);
    // Clamped pictures only: with repeat, filtering at one edge reaches the texels of the other.
    bool mayBeOpaque = true;
    if (wrapMode == WRAP_CLAMP) {
        opaqueUV = MeasureOpaqueUV(pixels.get(), w, h);
        // A rectangle short of the whole picture already says some texel fails the alpha test.
        mayBeOpaque = opaqueUV == glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
    }
    if (wrapMode == WRAP_CLAMP && w >= kCoverageMinSide && h >= kCoverageMinSide)
        coverage = std::make_shared<const TexelCoverage>(MeasureCoverage(pixels.get(), w, h, kCoverageTile));
    // The tiles span every texel between them: all solid is every texel opaque, without a second scan.
    if (mayBeOpaque && coverage)
        opaque = std::all_of(coverage->kinds.begin(), coverage->kinds.end(), [](std::uint8_t kind) { return kind == TexelCoverage::SOLID; });
    else
        opaque = mayBeOpaque && EveryTexelOpaque(pixels.get(), w, h);
    width = w;
    height = h;
    path = file;
}

Texture::~Texture() = default;

void Texture::FreePixels::operator()(unsigned char* pixels) const { stbi_image_free(pixels); }

Texture::Pixels Texture::Decode(const std::string& file, int& width, int& height)
{
    std::FILE* f = std::fopen(Utility::ToForwardSlashes(file).c_str(), "rb");
    if (!f) return nullptr;
    // The flag is per thread: the loading worker decodes while the main thread may do the same.
    stbi_set_flip_vertically_on_load_thread(1);
    int w = 0, h = 0, channels = 0;
    Pixels pixels(stbi_load_from_file(f, &w, &h, &channels, 4));
    std::fclose(f);
    if (!pixels) return nullptr;
    width = w;
    height = h;
    return pixels;
}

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
    const auto row = [rgba, w](int y) { return rgba + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4; };
    const auto rowShows = [&](int y) { return FirstShowing(row(y), 0, w) < w; };
    // The backdrops are screens of solid texels: the rows are searched from each end only until one
    // shows, and the rows between only outside the columns already known to show, so a solid
    // picture costs its outline, not its area.
    int y0 = 0;
    while (y0 < h && !rowShows(y0)) ++y0;
    if (y0 == h) return {0.0f, 0.0f, 1.0f, 1.0f};
    int y1 = h - 1;
    while (y1 > y0 && !rowShows(y1)) --y1;
    int x0 = w, x1 = -1;
    for (int y = y0; y <= y1; ++y) {
        x0 = FirstShowing(row(y), 0, x0);
        x1 = LastShowing(row(y), x1 + 1, w);
    }
    // A linear sample more than one texel outside the rectangle mixes only texels that fail.
    x0 = std::max(x0 - 1, 0);
    y0 = std::max(y0 - 1, 0);
    x1 = std::min(x1 + 2, w);
    y1 = std::min(y1 + 2, h);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    return {static_cast<float>(x0) / fw, static_cast<float>(y0) / fh, static_cast<float>(x1) / fw, static_cast<float>(y1) / fh};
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
    // A linear sample mixing only texels that never show stays below the reference too.
    TexelCoverage c;
    if (w <= 0 || h <= 0 || tile <= 0) return c;
    c.width = w;
    c.height = h;
    c.tile = tile;
    c.columns = (w + tile - 1) / tile;
    c.rows = (h + tile - 1) / tile;
    const auto cols = static_cast<std::size_t>(c.columns);
    // The least and greatest alpha of each texel row over each tile column's widened span.
    std::vector<unsigned char> rowLeast(static_cast<std::size_t>(h) * cols), rowMost(rowLeast.size());
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = rgba + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4;
        for (int column = 0; column < c.columns; ++column) {
            const int x0 = std::max(column * tile - 1, 0), x1 = std::min((column + 1) * tile + 1, w);
            unsigned char least = 255, most = 0;
            // Plain comparisons: this runs over every texel of every big picture, in the
            // unoptimised test builds too.
            const auto take = [&least, &most](unsigned char a) {
                if (a < least) least = a;
                if (a > most) most = a;
            };
            int x = x0;
            for (const int lead = x0 + static_cast<int>(LeadingSingles(row + x0 * 4, static_cast<std::size_t>(x1 - x0))); x < lead; ++x)
                take(row[x * 4 + 3]);
            for (; x + 2 <= x1; x += 2) {
                const std::uint64_t pair = PairAt(row + x * 4);
                const unsigned char a = FirstAlpha(pair), b = SecondAlpha(pair);
                if (a < least) least = a;
                if (a > most) most = a;
                if (b < least) least = b;
                if (b > most) most = b;
            }
            if (x < x1) take(row[x * 4 + 3]);
            rowLeast[static_cast<std::size_t>(y) * cols + static_cast<std::size_t>(column)] = least;
            rowMost[static_cast<std::size_t>(y) * cols + static_cast<std::size_t>(column)] = most;
        }
    }
    c.kinds.assign(cols * static_cast<std::size_t>(c.rows), TexelCoverage::MIXED);
    for (int r = 0; r < c.rows; ++r) {
        const int y0 = std::max(r * tile - 1, 0), y1 = std::min((r + 1) * tile + 1, h);
        for (int column = 0; column < c.columns; ++column) {
            unsigned char least = 255, most = 0;
            for (int y = y0; y < y1; ++y) {
                least = std::min(least, rowLeast[static_cast<std::size_t>(y) * cols + static_cast<std::size_t>(column)]);
                most = std::max(most, rowMost[static_cast<std::size_t>(y) * cols + static_cast<std::size_t>(column)]);
            }
            auto& kind = c.kinds[static_cast<std::size_t>(r) * cols + static_cast<std::size_t>(column)];
            if (least == 255)
                kind = TexelCoverage::SOLID;
            else if (most < kShows)
                kind = TexelCoverage::EMPTY;
        }
    }
    return c;
}

void Texture::Bind() const { glBindTexture(GL_TEXTURE_2D, GetID()); }

} // namespace System::Graphics
