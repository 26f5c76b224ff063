#include "System/Graphics/Font.h"

#include "System/FileSystem.h"
#include "System/Log.h"
#include "Utility/FileIO.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <mutex>
#include <set>

namespace System::Graphics {

namespace {

// A missing file is reported once, however many sizes of it are asked for.
bool FirstFailure(const std::string& path)
{
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(mutex);
    return reported.insert(path).second;
}

// Borrowed bitmap rows of one rendered glyph, copied out before the next glyph replaces them.
std::vector<std::uint8_t> CopyBitmap(const FT_Bitmap& bitmap)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(bitmap.width) * bitmap.rows);
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const unsigned char* source = bitmap.pitch >= 0 ? bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch
                                                        : bitmap.buffer + static_cast<std::ptrdiff_t>(bitmap.rows - 1 - row) * -bitmap.pitch;
        if (bitmap.width) std::memcpy(&pixels[static_cast<std::size_t>(row) * bitmap.width], source, bitmap.width);
    }
    return pixels;
}

// FreeType reads a font's tables only as it needs them, so a file cut short can open and even give
// every glyph; its table directory still says where each table ends.
bool FontFileCutShort(const std::string& bytes)
{
    const auto at = [&](std::size_t offset) { return static_cast<unsigned char>(bytes[offset]); };
    const auto u32 = [&](std::size_t offset) {
        return (std::uint64_t(at(offset)) << 24) | (std::uint64_t(at(offset + 1)) << 16) | (std::uint64_t(at(offset + 2)) << 8) |
               std::uint64_t(at(offset + 3));
    };
    if (bytes.size() < 12) return true;
    if (bytes.compare(0, 4, "ttcf") == 0) return false; // a collection keeps its directories elsewhere
    const unsigned tables = (unsigned(at(4)) << 8) | at(5);
    for (unsigned i = 0; i < tables; ++i) {
        const std::size_t record = 12 + std::size_t(i) * 16;
        if (record + 16 > bytes.size()) return true;
        if (u32(record + 8) + u32(record + 12) > bytes.size()) return true;
    }
    return false;
}

} // namespace

Font::Font(std::uint32_t pixelSize, const std::string& path) : pixelSize(pixelSize)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        Log::Print("Error", "FreeType could not start; the font %s has no glyphs.", path.c_str());
        return;
    }
    // Read once, whole: FreeType reads its tables from these bytes, and the check below sees them.
    std::string bytes, why;
    const bool read = Utility::ReadWholeFile(path, bytes, why, kMaxFileBytes);
    FT_Face face = nullptr;
    if (!read || FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()), 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, pixelSize) != 0) {
        // One line for the file, not one per character it would have held.
        if (FirstFailure(path)) Log::Print("Error", "Could not read font %s; text in it draws nothing.", path.c_str());
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
        return;
    }
    if (FontFileCutShort(bytes) && FirstFailure(path))
        Log::Print("Error", "Font %s is cut short; its text may draw wrongly or not at all.", path.c_str());

    std::array<std::vector<std::uint8_t>, kGlyphCount> bitmaps;
    for (int code = 0; code < kGlyphCount; ++code) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER) != 0) {
            std::printf("ERROR::FREETYTPE: Failed to load Glyph\n");
            continue;
        }
        const FT_GlyphSlot slot = face->glyph;
        Glyph& glyph = glyphs[code];
        glyph.size = {static_cast<int>(slot->bitmap.width), static_cast<int>(slot->bitmap.rows)};
        glyph.bearing = {slot->bitmap_left, slot->bitmap_top};
        glyph.advance = static_cast<std::uint32_t>(slot->advance.x);
        bitmaps[code] = CopyBitmap(slot->bitmap);
        present[code] = true;
        ++glyphCount;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    Pack(bitmaps);
}

void Font::SetMetrics(char c, const Glyph& glyph)
{
    const auto code = static_cast<unsigned char>(c);
    if (code >= kGlyphCount) return;
    glyphCount += present[code] ? 0 : 1;
    present[code] = true;
    glyphs[code] = glyph;
    glyphs[code].size = {0, 0}; // no bitmap behind it
}

Font::~Font() = default; // the atlas texture is released through ReleaseGL while its context lives

// Rows of cells, each cell a bitmap with its repeated edge around it, in character order.
void Font::Pack(const std::array<std::vector<std::uint8_t>, kGlyphCount>& bitmaps)
{
    const int border = kAtlasBorder;
    long area = 0;
    int widest = 1;
    for (int code = 0; code < kGlyphCount; ++code) {
        if (!present[code] || glyphs[code].size.x == 0 || glyphs[code].size.y == 0) continue;
        const int w = glyphs[code].size.x + 2 * border, h = glyphs[code].size.y + 2 * border;
        area += static_cast<long>(w) * h;
        widest = std::max(widest, w);
    }
    if (area == 0) return;
    int width = 64;
    while (static_cast<long>(width) * width < area * 5 / 4 && width < 4096) width *= 2;
    width = std::max(width, widest);

    // Place first, then fill, so the atlas is allocated once.
    int x = 0, y = 0, rowHeight = 0;
    for (int code = 0; code < kGlyphCount; ++code) {
        Glyph& glyph = glyphs[code];
        if (!present[code] || glyph.size.x == 0 || glyph.size.y == 0) continue;
        const int w = glyph.size.x + 2 * border, h = glyph.size.y + 2 * border;
        if (x + w > width) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        glyph.atlasOrigin = {x + border, y + border};
        x += w;
        rowHeight = std::max(rowHeight, h);
    }
    atlasSize = {width, y + rowHeight};
    atlas.assign(static_cast<std::size_t>(atlasSize.x) * atlasSize.y, 0);

    for (int code = 0; code < kGlyphCount; ++code) {
        const Glyph& glyph = glyphs[code];
        if (!present[code] || glyph.size.x == 0 || glyph.size.y == 0) continue;
        const std::vector<std::uint8_t>& bitmap = bitmaps[code];
        for (int row = -border; row < glyph.size.y + border; ++row) {
            const int sourceRow = std::clamp(row, 0, glyph.size.y - 1);
            for (int column = -border; column < glyph.size.x + border; ++column) {
                const int sourceColumn = std::clamp(column, 0, glyph.size.x - 1);
                atlas[static_cast<std::size_t>(glyph.atlasOrigin.y + row) * atlasSize.x + glyph.atlasOrigin.x + column] =
                    bitmap[static_cast<std::size_t>(sourceRow) * glyph.size.x + sourceColumn];
            }
        }
    }
}

FontManager::FontManager()
{
    const std::string root = System::ResourceRoot();
    const std::string borg = root + "fonts/Borg.ttf";
    const std::string timebomb = root + "fonts/TickingTimebombBB.ttf";
    fonts = {std::make_shared<Font>(96, borg),     std::make_shared<Font>(36, borg),     std::make_shared<Font>(72, borg),
             std::make_shared<Font>(96, timebomb), std::make_shared<Font>(36, timebomb), std::make_shared<Font>(72, timebomb)};
}

namespace {
std::atomic<bool> managerBuilt{false};
}

FontManager& FontManager::GetInstance()
{
    static FontManager manager;
    managerBuilt = true;
    return manager;
}

bool FontManager::Exists() { return managerBuilt; }

} // namespace System::Graphics
