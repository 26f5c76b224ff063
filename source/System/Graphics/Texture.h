#pragma once
#include <glm/vec4.hpp>
#include "System/Graphics/GL.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace System::Graphics {

// What the alpha test and blending make of each tile of a clamped picture drawn at full alpha with
// the usual blend function: tiles of `tile` x `tile` texels, row by row from the bottom row of the
// picture (the first in memory), the last row and column cut to the picture's edge. A tile is
// judged by every texel that a linear sample inside it can read, so by the tile widened by one
// texel on each side.
struct TexelCoverage {
    enum Kind : std::uint8_t {
        EMPTY = 0, // every such texel fails the alpha test: nothing of the tile is ever drawn
        MIXED = 1,
        SOLID = 2, // every such texel fully opaque: the tile replaces what lies under it
    };
    int width = 0, height = 0; // the picture, in texels
    int tile = 0;
    int columns = 0, rows = 0;
    std::vector<std::uint8_t> kinds; // columns x rows
    // Per tile, in the same order: for a solid tile whose readable texels all lie within two levels
    // of one colour on each channel, that colour (RGBA bytes as in the picture, alpha 255). Any
    // linear sample inside the tile then lies within one level of it. 0 for every other tile; empty
    // when not measured.
    std::vector<std::uint32_t> flat;
    // Per tile, in the same order: for a mixed tile, the part of it (in the picture's texels,
    // half-open) outside which every texel a linear sample reads lies below the alpha test's
    // reference, so that no fragment sampled there passes the test. Empty when not measured.
    struct TexelBox {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool operator==(const TexelBox& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
    };
    std::vector<TexelBox> passable;

    Kind At(int column, int row) const { return static_cast<Kind>(kinds[static_cast<std::size_t>(row * columns + column)]); }
    bool Flat(int column, int row) const { return !flat.empty() && flat[static_cast<std::size_t>(row * columns + column)] != 0; }
};

// An RGBA image uploaded as a 2-D texture. Copies share the GL texture; the last one deletes it.
class Texture {
public:
    enum WrapMode : int { WRAP_REPEAT = 0, WRAP_CLAMP = 1 };
    enum FilterMode : int { FILTER_LINEAR = 0, FILTER_NEAREST = 1 };

    // The largest picture file read: a 2048 x 2048 picture that does not compress at all is 16 MB,
    // and the pack's largest is a few hundred kilobytes. A larger file is refused as unreadable.
    static constexpr std::size_t kMaxFileBytes = std::size_t{32} << 20;

    // Nothing uploaded: 0 x 0, id 0. The resource manager fills its built-in textures through Upload.
    Texture();
    // Reads and uploads an image file (linear filtering). A file that cannot be read or decoded
    // logs "Failed to open texture <path>!" on "Error" and leaves a 0 x 0 texture with id 0 and no
    // path; the caller decides what to do with it.
    Texture(const std::string& path, int wrapMode);
    ~Texture();
    Texture(const Texture&) = default;
    Texture& operator=(const Texture&) = default;

    // Makes a GL texture from 8-bit RGBA pixels, bottom row first (null: room for them, filled later).
    // The texture stays bound to the current unit. A wrap or filter mode other than those above
    // leaves GL's default.
    static void Upload(GLuint* id, const unsigned char* rgba, int width, int height, int wrapMode, int filterMode);

    // Decoded pixels stay in the decoder's own buffer: a backdrop is tens of megabytes.
    struct FreePixels {
        void operator()(unsigned char* pixels) const;
    };
    using Pixels = std::unique_ptr<unsigned char[], FreePixels>;

    GLuint GetID() const { return id ? *id : 0; }
    void Bind() const;

    int width = 0;
    int height = 0;
    // The part of a clamped picture outside which every texel fails the alpha test, widened by the
    // one texel linear filtering reaches: u0, v0, u1, v1. The whole texture unless it was measured.
    glm::vec4 opaqueUV{0.0f, 0.0f, 1.0f, 1.0f};
    // The rectangle of `rgba` (w x h) holding every texel whose alpha passes the alpha test, with
    // that one-texel margin, in texture coordinates; the whole texture when nothing passes.
    static glm::vec4 MeasureOpaqueUV(const unsigned char* rgba, int w, int h);
    // Every texel fully opaque (alpha 255): drawn at full alpha, the picture replaces what lies
    // under it, so blending it gives the same pixels as writing it. Measured on pictures read from files.
    bool opaque = false;
    static bool EveryTexelOpaque(const unsigned char* rgba, int w, int h);
    // The greatest alpha of any texel: drawn with an alpha of its own whose product with this (over
    // 255) is at or below the alpha test's reference, the picture shows nothing. Measured on
    // pictures read from files; 255 for the others.
    unsigned char mostAlpha = 255;
    // The tiles of a picture read from a file, clamped and at least kCoverageMinSide texels on each
    // side (smaller ones cost more in draw calls than their hidden parts do); null otherwise.
    // Copies share it.
    std::shared_ptr<const TexelCoverage> coverage;
    static constexpr int kCoverageTile = 16;
    static constexpr int kCoverageMinSide = 512;
    static TexelCoverage MeasureCoverage(const unsigned char* rgba, int w, int h, int tile);
    std::string path;
    std::shared_ptr<GLuint> id;

private:
    // Decodes a picture file's bytes into this texture and measures it; false when it cannot.
    bool Load(const std::uint8_t* bytes, std::size_t size, int wrapMode);
};

} // namespace System::Graphics
