#include "System/Graphics/PngRows.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace System::Graphics::PngRows {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The general decoder's own limit on a side.
constexpr std::uint32_t kMaxSide = 1u << 24;

std::uint32_t Be32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

bool Is(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

int Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Undoes a row's filter in place; `prior` is the row above, all zeros for the first.
bool Unfilter(int filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t length, int bpp)
{
    const auto n = static_cast<std::size_t>(bpp);
    switch (filter) {
    case 0:
        return true;
    case 1:
        for (std::size_t i = n; i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - n]);
        return true;
    case 2:
        for (std::size_t i = 0; i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < length; ++i) {
            const int left = i >= n ? row[i - n] : 0;
            row[i] = static_cast<std::uint8_t>(row[i] + ((left + prior[i]) >> 1));
        }
        return true;
    case 4:
        for (std::size_t i = 0; i < length; ++i) {
            const int left = i >= n ? row[i - n] : 0, upperLeft = i >= n ? prior[i - n] : 0;
            row[i] = static_cast<std::uint8_t>(row[i] + Paeth(left, prior[i], upperLeft));
        }
        return true;
    default:
        return false;
    }
}

void ToRgba(const std::uint8_t* from, std::uint8_t* to, int width, int channels)
{
    const auto w = static_cast<std::size_t>(width);
    switch (channels) {
    case 1:
        for (std::size_t x = 0; x < w; ++x) to[x * 4] = to[x * 4 + 1] = to[x * 4 + 2] = from[x], to[x * 4 + 3] = 255;
        break;
    case 2:
        for (std::size_t x = 0; x < w; ++x) to[x * 4] = to[x * 4 + 1] = to[x * 4 + 2] = from[x * 2], to[x * 4 + 3] = from[x * 2 + 1];
        break;
    case 3:
        for (std::size_t x = 0; x < w; ++x) {
            to[x * 4] = from[x * 3];
            to[x * 4 + 1] = from[x * 3 + 1];
            to[x * 4 + 2] = from[x * 3 + 2];
            to[x * 4 + 3] = 255;
        }
        break;
    default:
        std::memcpy(to, from, w * 4);
        break;
    }
}

struct Inflater {
    z_stream z{};
    bool open = false;
    ~Inflater()
    {
        if (open) inflateEnd(&z);
    }
};

} // namespace

Result Read(const std::uint8_t* bytes, std::size_t size, const std::function<bool(int width, int height)>& header,
            const std::function<void(int y, const std::uint8_t* rgba)>& row)
{
    if (size < 8 + 25 || std::memcmp(bytes, kSignature, 8) != 0) return Result::Unsupported;
    std::size_t at = 8;
    // The header must come first, whole.
    if (Be32(bytes + at) != 13 || !Is(bytes + at + 4, "IHDR")) return Result::Unsupported;
    const std::uint8_t* ihdr = bytes + at + 8;
    const std::uint32_t w = Be32(ihdr), h = Be32(ihdr + 4);
    const int depth = ihdr[8], colour = ihdr[9], compression = ihdr[10], filterMethod = ihdr[11], interlace = ihdr[12];
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || compression != 0 || filterMethod != 0) return Result::Unsupported;
    int channels = 0;
    switch (colour) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return Result::Unsupported; // palettes
    }
    if (depth != 8 || interlace != 0) return Result::Unsupported;
    at += 8 + 13 + 4;

    const std::size_t stride = static_cast<std::size_t>(w) * static_cast<std::size_t>(channels);
    // Sized only once the caller has accepted the header's size.
    std::vector<std::uint8_t> lines, rgba;
    std::uint8_t* current = nullptr;
    std::uint8_t* prior = nullptr;
    std::size_t filled = 0; // bytes of the current filtered line (filter byte included)
    std::uint32_t y = 0;
    bool started = false;
    Inflater inflater;

    while (y < h) {
        if (at + 8 > size) return started ? Result::Failed : Result::Unsupported;
        const std::uint32_t length = Be32(bytes + at);
        const std::uint8_t* type = bytes + at + 4;
        if (length > size - at - 8 || size - at - 8 - length < 4) return started ? Result::Failed : Result::Unsupported;
        const std::uint8_t* data = bytes + at + 8;
        at += 8 + std::size_t{length} + 4;

        if (Is(type, "IDAT")) {
            if (!started) {
                if (!header(static_cast<int>(w), static_cast<int>(h))) return Result::Failed;
                if (inflateInit(&inflater.z) != Z_OK) return Result::Failed;
                inflater.open = true;
                lines.assign(2 * (stride + 1), 0);
                current = lines.data();
                prior = lines.data() + stride + 1;
                rgba.resize(static_cast<std::size_t>(w) * 4);
                started = true;
            }
            inflater.z.next_in = const_cast<Bytef*>(data);
            inflater.z.avail_in = length;
            while (inflater.z.avail_in > 0 && y < h) {
                inflater.z.next_out = current + filled;
                inflater.z.avail_out = static_cast<uInt>(stride + 1 - filled);
                const int status = inflate(&inflater.z, Z_NO_FLUSH);
                filled = stride + 1 - inflater.z.avail_out;
                if (filled == stride + 1) {
                    if (!Unfilter(current[0], current + 1, prior + 1, stride, channels)) return Result::Failed;
                    ToRgba(current + 1, rgba.data(), static_cast<int>(w), channels);
                    row(static_cast<int>(y), rgba.data());
                    ++y;
                    std::swap(current, prior);
                    filled = 0;
                }
                // Once every row is in, what follows does not matter (the stream's checksum included,
                // which the general decoder does not read either).
                if (y == h) break;
                if (status == Z_STREAM_END) return Result::Failed; // fewer rows than the header says
                if (status != Z_OK && status != Z_BUF_ERROR) return Result::Failed;
                if (status == Z_BUF_ERROR && inflater.z.avail_in > 0 && inflater.z.avail_out > 0) return Result::Failed;
            }
        } else if (Is(type, "IEND") || Is(type, "tRNS") || ((type[0] & 0x20) == 0 && !Is(type, "PLTE"))) {
            // The end before the last row is damage. A colour key, a second header and any essential
            // chunk this reader does not know are the general decoder's to judge, unless rows have
            // been handed over already: then the picture is damaged (the general decoder refuses
            // them there too). Other chunks are skipped wherever they are.
            return started ? Result::Failed : Result::Unsupported;
        }
    }
    return Result::Done;
}

} // namespace System::Graphics::PngRows
