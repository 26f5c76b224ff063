#pragma once
#include <glm/vec2.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace System::Graphics {

// One rasterised character: its bitmap's size and bearing in pixels, its advance in 1/64 pixel,
// and where the bitmap lies in the font's atlas.
struct Glyph {
    glm::ivec2 size{0, 0};    // bitmap width, rows
    glm::ivec2 bearing{0, 0}; // left, top
    std::uint32_t advance = 0;
    glm::ivec2 atlasOrigin{0, 0}; // the bitmap's first row and column in the atlas
};

// The characters 0 to 127 of a TrueType face at one pixel size. Every glyph bitmap lives in one
// single-channel atlas, so a whole string draws with one texture. Rasterising needs no GL context;
// the atlas reaches GL on the first draw, on the thread that draws.
class Font {
public:
    static constexpr int kGlyphCount = 128;
    // The largest font file read: the pack's are 110 KB, and a font of every script is a few tens of
    // megabytes; a larger file is refused as unreadable.
    static constexpr std::size_t kMaxFileBytes = std::size_t{32} << 20;
    // Around each bitmap the atlas repeats its edge texels once, so linear filtering at a glyph's
    // border sees what clamping a texture of that glyph alone would show.
    static constexpr int kAtlasBorder = 1;

    // A face that cannot be opened is logged once on "Error" and leaves the table empty; a glyph
    // FreeType cannot load is skipped with its line on standard output.
    Font(std::uint32_t pixelSize, const std::string& path);
    // A font of metrics only, without bitmaps: measuring and wrapping work, drawing shows nothing.
    explicit Font(std::uint32_t pixelSize) : pixelSize(pixelSize) {}
    void SetMetrics(char c, const Glyph& glyph);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The glyph of a character, or null (codes outside 0 to 127, glyphs that failed to load).
    const Glyph* Find(char c) const
    {
        const auto code = static_cast<unsigned char>(c);
        return code < kGlyphCount && present[code] ? &glyphs[code] : nullptr;
    }
    bool Empty() const { return glyphCount == 0; }
    int GlyphCount() const { return glyphCount; }
    std::uint32_t PixelSize() const { return pixelSize; }

    // The atlas: one coverage byte per texel, top row first (as FreeType writes glyph rows).
    glm::ivec2 AtlasSize() const { return atlasSize; }
    const std::vector<std::uint8_t>& AtlasPixels() const { return atlas; }

    // The atlas texture on the current context, uploaded on first use; 0 for an empty font.
    std::uint32_t Texture();
    // Deletes the atlas texture; call with the context it was made on still current.
    void ReleaseGL();

private:
    void Pack(const std::array<std::vector<std::uint8_t>, kGlyphCount>& bitmaps);

    std::uint32_t pixelSize;
    std::array<Glyph, kGlyphCount> glyphs{};
    std::array<bool, kGlyphCount> present{};
    int glyphCount = 0;
    glm::ivec2 atlasSize{0, 0};
    std::vector<std::uint8_t> atlas;
    std::uint32_t texture = 0;
};

// The program's six fonts, made on first use: Borg at 96, 36 and 72 pixels, then
// TickingTimebombBB at 96, 36 and 72, from the resource root's "fonts/" folder.
class FontManager {
public:
    enum FontId : int { BORG_96 = 0, BORG_36, BORG_72, TTB_96, TTB_36, TTB_72, FONT_COUNT };

    static FontManager& GetInstance();
    // True once GetInstance has built the manager (shutdown must not build it just to release it).
    static bool Exists();

    std::shared_ptr<Font> Get(FontId id) const { return fonts[id]; }
    // The atlas textures of every font; call before the GL context ends.
    void ReleaseGL();

    std::array<std::shared_ptr<Font>, FONT_COUNT> fonts;

private:
    FontManager();
};

} // namespace System::Graphics
