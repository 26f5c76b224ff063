#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

namespace System::Graphics::PngRows {

enum class Result {
    Done,        // every row was handed over
    Unsupported, // a kind of PNG this reader leaves to the general decoder; no row was handed over
    Failed,      // damaged or cut short; some rows may have been handed over
};

// Reads a PNG one row at a time, top row first, as 8-bit RGBA: the common kinds (8 bits a channel,
// not interlaced, grey, grey and alpha, RGB or RGBA, no transparent colour key). A backdrop decoded
// whole is tens of megabytes written once and copied again into the texture; a row at a time, the
// caller keeps only a band of rows. `header(width, height)` comes first and may refuse the size;
// `row(y, rgba)` then comes for y = 0 .. height - 1, `rgba` holding width * 4 bytes until it returns.
Result Read(const std::uint8_t* bytes, std::size_t size, const std::function<bool(int width, int height)>& header,
            const std::function<void(int y, const std::uint8_t* rgba)>& row);

} // namespace System::Graphics::PngRows
