// Any picture file must be read or refused, never crash, hang or read outside its bytes, and the row
// reader's promises must hold: rows in order, each once, no more than the header names, and done only
// with every row handed over. (Its texels are compared with the general decoder's by the unit tests:
// here the general decoder itself would run out of memory on some damaged streams, which it inflates
// whole whatever the header says.)
#include "FuzzCheck.h"
#include "System/Graphics/PngRows.h"

#include <cstdint>
#include <cstring>
#include <vector>

using FuzzCheck::Check;
using System::Graphics::PngRows::Read;
using System::Graphics::PngRows::Result;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An exact copy, so that a read past the input's end is a read past an allocation.
    const std::vector<std::uint8_t> bytes(data, data + size);
    int width = 0, height = 0, rows = 0;
    std::vector<std::uint8_t> texels;
    const Result result = Read(
        bytes.data(), bytes.size(),
        [&](int w, int h) {
            Check(w > 0 && h > 0, "the size is positive");
            // Big pictures cost time (each run's buffers fresh pages), not coverage.
            if (static_cast<long>(w) * h > (1 << 14)) return false;
            width = w;
            height = h;
            texels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
            return true;
        },
        [&](int y, const std::uint8_t* rgba) {
            Check(y == rows && y < height, "rows come in order, each once, no more than the header names");
            std::memcpy(texels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4, rgba,
                        static_cast<std::size_t>(width) * 4);
            ++rows;
        });
    Check(result != Result::Unsupported || rows == 0, "a picture left to the general decoder was not started");
    Check((result == Result::Done) == (rows == height && height > 0), "done is every row");
    return 0;
}
