#pragma once
// Small map files that ask the reader for far more than their size: a template's long name copied
// into every object placed from it, one large tileset named on many lines, a layer of a huge image
// collection's last tile, a file that never ends named as a tileset, a template or the map itself,
// infinite layers each spanning a wide rectangle, and one-tile layers by the hundred thousand. Each
// writes its files into a folder and returns the map's path; the tests load them through the level's
// own path, and the map benchmark measures what they cost.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace TestSupport::CostlyMaps {

inline std::string WriteFile(const std::string& folder, const std::string& name, const std::string& text)
{
    const std::filesystem::path file = std::filesystem::path(folder) / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
}

inline std::string Base64(const std::string& bytes)
{
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? digits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// zlib's own stream, or gzip's wrapping of it.
inline std::string Deflate(const std::string& raw, bool gzip)
{
    z_stream s{};
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&s, raw.size()) + 32, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    s.avail_in = static_cast<uInt>(raw.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// `count` little-endian copies of one gid.
inline std::string Gids(std::size_t count, std::uint32_t gid = 1)
{
    std::string out;
    out.reserve(count * 4);
    for (std::size_t i = 0; i < count; ++i)
        for (int k = 0; k < 4; ++k) out += static_cast<char>(gid >> (8 * k) & 0xFFu);
    return out;
}

inline const char* kHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" renderorder="right-down" )";

// An image collection of `tiles` entries, ids 0 up, as Tiled writes one (columns 0, no sheet).
inline std::string Collection(std::size_t tiles)
{
    std::string text = R"(<tileset version="1.8" name="props" tilewidth="8" tileheight="8" tilecount=")" + std::to_string(tiles) +
                       R"(" columns="0">)" + "\n";
    for (std::size_t i = 0; i < tiles; ++i) text += R"( <tile id=")" + std::to_string(i) + R"("/>)" + "\n";
    return text + "</tileset>\n";
}

// 100 objects placed from one template whose name is just under the size a template may have.
inline std::string TemplateWithALongName(const std::string& folder, std::size_t nameBytes = (1u << 20) - 64)
{
    WriteFile(folder, "t.tx", R"(<template><object name=")" + std::string(nameBytes, 'n') + R"("/></template>)");
    std::string text = std::string(kHead) + R"(width="2" height="2" tilewidth="8" tileheight="8" infinite="0">
 <tileset firstgid="1" name="t" tilewidth="8" tileheight="8" tilecount="4" columns="2"/>
 <layer id="1" name="L" width="2" height="2"><data encoding="csv">1,1,1,1</data></layer>
 <objectgroup id="2" name="O">
)";
    for (int i = 0; i < 100; ++i) text += R"(<object template="t.tx"/>)";
    return WriteFile(folder, "template-name.tmx", text + " </objectgroup>\n</map>\n");
}

// `lines` tileset lines naming one image collection of `tiles` entries.
inline std::string OneTilesetManyTimes(const std::string& folder, std::size_t tiles, std::size_t lines)
{
    WriteFile(folder, "set-" + std::to_string(tiles) + ".tsx", Collection(tiles));
    std::string text = std::string(kHead) + R"(width="1" height="1" tilewidth="8" tileheight="8" infinite="0">)" + "\n";
    for (std::size_t i = 0; i < lines; ++i)
        text += R"( <tileset firstgid=")" + std::to_string(1 + i * tiles) + R"(" source="set-)" + std::to_string(tiles) + R"(.tsx"/>)" + "\n";
    return WriteFile(folder, "tilesets-" + std::to_string(tiles) + "-" + std::to_string(lines) + ".tmx",
                     text + R"( <layer id="1" name="L"><data encoding="csv">1</data></layer>)" + "\n</map>\n");
}

// Ten tileset lines naming one image collection of 4 MiB (205,000 entries).
inline std::string OneLargeTilesetTenTimes(const std::string& folder) { return OneTilesetManyTimes(folder, 205000, 10); }

// 512 x 512 cells (`side` x `side`), every one the last tile of a collection of 226,591 (`tiles`),
// packed by zlib.
inline std::string CollectionsLastTileEverywhere(const std::string& folder, std::size_t side = 512, std::size_t tiles = 226591)
{
    const std::string set = "collection-" + std::to_string(tiles) + ".tsx";
    WriteFile(folder, set, Collection(tiles));
    const std::string data = Base64(Deflate(Gids(side * side, static_cast<std::uint32_t>(tiles)), false));
    return WriteFile(folder, "collection-" + std::to_string(side) + "-" + std::to_string(tiles) + ".tmx",
                     std::string(kHead) + "width=\"" + std::to_string(side) + "\" height=\"" + std::to_string(side) +
                         R"(" tilewidth="8" tileheight="8" infinite="0">
 <tileset firstgid="1" source=")" + set + R"("/>
 <layer id="1" name="L"><data encoding="base64" compression="zlib">)" +
                         data + "</data></layer>\n</map>\n");
}

// A file whose reads never end (each of the process's pages, eight bytes apiece: 256 GiB), named as
// a tileset, as a template, or standing in the map folder as the map itself.
inline const char* kEndless = "/proc/self/pagemap";

inline std::string EndlessTileset(const std::string& folder)
{
    return WriteFile(folder, "endless-tileset.tmx", std::string(kHead) + R"(width="1" height="1" tilewidth="8" tileheight="8">
 <tileset firstgid="1" source=")" + kEndless + R"("/>
</map>
)");
}

inline std::string EndlessTemplate(const std::string& folder)
{
    return WriteFile(folder, "endless-template.tmx", std::string(kHead) + R"(width="1" height="1" tilewidth="8" tileheight="8">
 <objectgroup name="O"><object id="1" template=")" + kEndless + R"("/></objectgroup>
</map>
)");
}

inline std::string EndlessMap(const std::string& folder)
{
    const std::filesystem::path link = std::filesystem::path(folder) / "Maps" / "Endless.tmx";
    std::filesystem::create_directories(link.parent_path());
    std::error_code error;
    std::filesystem::remove(link, error);
    std::filesystem::create_symlink(kEndless, link);
    return link.string();
}

// `layers` tile layers of an infinite map, each with a one-tile chunk at (0, 0) and one at (far, far).
inline std::string InfiniteLayersFarApart(const std::string& folder, std::size_t layers, std::uint32_t far = 400)
{
    const auto chunk = [](std::uint32_t at) {
        return R"(<chunk x=")" + std::to_string(at) + R"(" y=")" + std::to_string(at) + R"(" width="1" height="1">1</chunk>)";
    };
    const std::string layer = R"(<layer name="L"><data encoding="csv">)" + chunk(0) + chunk(far) + "</data></layer>\n";
    std::string text = std::string(kHead) + R"(tilewidth="8" tileheight="8" infinite="1">
 <tileset firstgid="1" name="t" tilewidth="8" tileheight="8" tilecount="4" columns="2"/>
)";
    for (std::size_t i = 0; i < layers; ++i) text += layer;
    return WriteFile(folder, "infinite-" + std::to_string(layers) + ".tmx", text + "</map>\n");
}

// A 1 x 1 map of `layers` tile layers of one tile each: every layer its own floor.
inline std::string OneTileLayers(const std::string& folder, std::size_t layers)
{
    std::string text = std::string(kHead) + R"(width="1" height="1" tilewidth="8" tileheight="8">
 <tileset firstgid="1" name="t" tilewidth="8" tileheight="8" tilecount="4" columns="2"/>
)";
    text.reserve(text.size() + layers * 48);
    for (std::size_t i = 0; i < layers; ++i) text += R"(<layer name="L"><data encoding="csv">1</data></layer>)";
    return WriteFile(folder, "one-tile-layers-" + std::to_string(layers) + ".tmx", text + "\n</map>\n");
}

// A `side` x `side` map whose one layer places a tile on every other cell, like the squares of one
// colour on a chessboard: every tile its own floor.
inline std::string Checkerboard(const std::string& folder, std::size_t side)
{
    std::string cells;
    for (std::size_t row = 0; row < side; ++row)
        for (std::size_t column = 0; column < side; ++column) cells += std::string(cells.empty() ? "" : ",") + ((row + column) % 2 ? "0" : "1");
    return WriteFile(folder, "checkerboard-" + std::to_string(side) + ".tmx",
                     std::string(kHead) + "width=\"" + std::to_string(side) + "\" height=\"" + std::to_string(side) +
                         R"(" tilewidth="8" tileheight="8">
 <tileset firstgid="1" name="t" tilewidth="8" tileheight="8" tilecount="4" columns="2"/>
 <layer name="L"><data encoding="csv">)" + cells + "</data></layer>\n</map>\n");
}

// A 1 x 1 map of `bytes`, most of them `element` repeated between `open` and `close`.
inline std::string Filled(const std::string& folder, const std::string& name, const std::string& open, const std::string& element,
                          const std::string& close, std::size_t bytes)
{
    const std::string head = std::string(kHead) + R"(width="1" height="1" tilewidth="8" tileheight="8">)" + open;
    const std::string tail = close + "</map>\n";
    std::string text = head;
    text.reserve(bytes);
    while (text.size() + element.size() + tail.size() <= bytes) text += element;
    return WriteFile(folder, name, text + tail);
}

} // namespace TestSupport::CostlyMaps
