// The row reader against the general decoder: the same texels from every kind of PNG it takes, every
// other kind left whole to the general decoder, and damage found without reading outside the file.
#include "System/Graphics/PngRows.h"

#include "support/SaveFaults.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Inside this file's own namespace: a file-wide using-declaration would meet the other test files'
// helpers of the same name where the build compiles several files as one.
using System::Graphics::PngRows::Read;
using System::Graphics::PngRows::Result;

using Bytes = std::vector<std::uint8_t>;

struct Decoded {
    Result result = Result::Failed;
    int width = 0, height = 0, rows = 0;
    Bytes rgba; // top row first
};

Decoded ReadRows(const Bytes& png)
{
    Decoded d;
    d.result = Read(
        png.data(), png.size(),
        [&d](int w, int h) {
            d.width = w;
            d.height = h;
            d.rgba.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
            return true;
        },
        [&d](int y, const std::uint8_t* rgba) {
            EXPECT_EQ(y, d.rows) << "rows come top first, each once";
            std::copy(rgba, rgba + static_cast<std::size_t>(d.width) * 4, d.rgba.begin() + static_cast<std::ptrdiff_t>(y) * d.width * 4);
            ++d.rows;
        });
    return d;
}

// What the general decoder makes of the same bytes, top row first; empty when it refuses them.
Bytes General(const Bytes& png, int& w, int& h)
{
    int channels = 0;
    stbi_set_flip_vertically_on_load_thread(0);
    stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4);
    if (!pixels) return {};
    Bytes out(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(pixels);
    return out;
}

void Append(void* context, void* data, int size)
{
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

Bytes Encode(int w, int h, int channels, const Bytes& texels, int filter)
{
    Bytes png;
    stbi_write_force_png_filter = filter;
    EXPECT_NE(stbi_write_png_to_func(Append, &png, w, h, channels, texels.data(), w * channels), 0);
    stbi_write_force_png_filter = -1;
    return png;
}

Bytes Noise(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes b(n);
    for (auto& v : b) v = static_cast<std::uint8_t>(random() & 0xFF);
    return b;
}

void ExpectSameAsGeneral(const Bytes& png, const std::string& what)
{
    int w = 0, h = 0;
    const Bytes expected = General(png, w, h);
    ASSERT_FALSE(expected.empty()) << what;
    const Decoded d = ReadRows(png);
    ASSERT_EQ(d.result, Result::Done) << what;
    EXPECT_EQ(d.width, w) << what;
    EXPECT_EQ(d.height, h) << what;
    EXPECT_EQ(d.rows, h) << what;
    EXPECT_TRUE(d.rgba == expected) << what;
}

} // namespace

TEST(PngRowsTest, EveryChannelCountAndFilterGivesTheGeneralDecodersTexels)
{
    // Grey, grey and alpha, RGB, RGBA; each of the five row filters forced in turn, then the encoder's
    // own choice row by row; sizes down to a single texel and odd widths.
    const std::pair<int, int> sizes[] = {{1, 1}, {3, 5}, {17, 9}, {64, 2}};
    unsigned seed = 1;
    for (int channels = 1; channels <= 4; ++channels)
        for (int filter = -1; filter <= 4; ++filter)
            for (const auto& [w, h] : sizes) {
                // Noise with runs in it, so that the filters' sums wrap and repeat.
                Bytes texels = Noise(static_cast<std::size_t>(w * h * channels), seed++);
                for (std::size_t i = 0; i < texels.size(); i += 7) texels[i] = 255;
                ExpectSameAsGeneral(Encode(w, h, channels, texels, filter),
                                    std::to_string(channels) + " channels, filter " + std::to_string(filter) + ", " + std::to_string(w) +
                                        " x " + std::to_string(h));
            }
}

TEST(PngRowsTest, ThePacksSmallerPicturesGiveTheGeneralDecodersTexels)
{
    // The backdrops are the same kind of file, only bigger: the engine tests load them through it.
    int checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/Textures")) {
        if (entry.path().extension() != ".png") continue;
        const std::string bytes = TestSupport::ReadAll(entry.path().string());
        // Up to 512 x 512 texels: the header's width and height at bytes 16 and 20.
        const auto side = [&bytes](std::size_t at) { return static_cast<unsigned char>(bytes[at + 2]) * 256 + static_cast<unsigned char>(bytes[at + 3]); };
        if (bytes.size() < 24 || bytes[16] || bytes[17] || bytes[20] || bytes[21] || side(16) * side(20) > 512 * 512) continue;
        ExpectSameAsGeneral(Bytes(bytes.begin(), bytes.end()), entry.path().filename().string());
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

TEST(PngRowsTest, OtherKindsAreLeftWholeToTheGeneralDecoder)
{
    const Bytes plain = Encode(4, 3, 4, Noise(4 * 3 * 4, 7), -1);
    // Header fields at their offsets: bit depth 24, colour type 25, interlacing 28.
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
    };
    const Case cases[] = {{"16 bits a channel", 24, 16}, {"2 bits a channel", 24, 2}, {"a palette", 25, 3}, {"interlaced", 28, 1}};
    for (const Case& c : cases) {
        Bytes png = plain;
        png[c.offset] = c.value;
        int rows = 0;
        EXPECT_EQ(Read(png.data(), png.size(), [](int, int) { return true; }, [&rows](int, const std::uint8_t*) { ++rows; }),
                  Result::Unsupported)
            << c.what;
        EXPECT_EQ(rows, 0) << c.what;
    }
    // A colour key, ahead of the rows as it must be.
    Bytes keyed(plain.begin(), plain.begin() + 33);
    const Bytes trns = {0, 0, 0, 6, 't', 'R', 'N', 'S', 0, 1, 0, 2, 0, 3, 0, 0, 0, 0};
    keyed.insert(keyed.end(), trns.begin(), trns.end());
    keyed.insert(keyed.end(), plain.begin() + 33, plain.end());
    EXPECT_EQ(Read(keyed.data(), keyed.size(), [](int, int) { return true; }, [](int, const std::uint8_t*) {}), Result::Unsupported);
    EXPECT_EQ(ReadRows(Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}).result, Result::Unsupported);
}

TEST(PngRowsTest, CutShortOrSpoiltFilesNeverFinishAndReadOnlyWhatTheyHold)
{
    const Bytes png = Encode(23, 11, 4, Noise(23 * 11 * 4, 3), -1);
    // Every length short of the whole: read from a buffer of exactly that size, so that a read past
    // its end is caught by the sanitizer build.
    for (std::size_t n = 0; n < png.size() - 12; ++n) {
        const Bytes cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(n));
        const Decoded d = ReadRows(cut);
        EXPECT_NE(d.result, Result::Done) << "cut to " << n << " bytes";
        EXPECT_LT(d.rows, 11) << "cut to " << n << " bytes";
    }
    // Bytes overwritten anywhere after the signature: whatever the reader makes of it, it stops
    // within the file and never hands over more rows than the header names.
    std::mt19937 random(5);
    for (int trial = 0; trial < 400; ++trial) {
        Bytes spoilt = png;
        for (int k = 0; k < 3; ++k) spoilt[8 + random() % (spoilt.size() - 8)] = static_cast<std::uint8_t>(random());
        int height = 0, rows = 0;
        Read(spoilt.data(), spoilt.size(), [&height](int, int h) { height = h; return h <= 4096; },
             [&rows](int, const std::uint8_t*) { ++rows; });
        EXPECT_LE(rows, height);
    }
    // The stream's checksum follows the last row: spoilt, the picture is still whole, and reads as the
    // general decoder (which does not check it) reads it.
    Bytes spoiltSum = png;
    const std::size_t idat = static_cast<std::size_t>(std::search(png.begin(), png.end(), std::begin("IDAT"), std::end("IDAT") - 1) - png.begin());
    const std::size_t length = (std::size_t{png[idat - 4]} << 24) | (std::size_t{png[idat - 3]} << 16) | (std::size_t{png[idat - 2]} << 8) | png[idat - 1];
    spoiltSum[idat + 4 + length - 1] ^= 0x5A;
    ExpectSameAsGeneral(spoiltSum, "spoilt checksum");
    // A refused size stops before any row.
    int rows = 0;
    EXPECT_EQ(Read(png.data(), png.size(), [](int, int) { return false; }, [&rows](int, const std::uint8_t*) { ++rows; }), Result::Failed);
    EXPECT_EQ(rows, 0);
}
