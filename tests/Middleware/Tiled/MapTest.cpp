// The map reader against maps the Tiled editor wrote itself (tests/data/Tiled, made by
// make_fixtures.py there), and against broken files, each of which must be refused with its reason.
#include "Middleware/Tiled/Map.h"

#include "System/Graphics/GraphicsTestSupport.h"
#include "System/LogCapture.h"
#include "support/CostlyMaps.h"
#include "support/HeapPeak.h"

#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using Tiled::LayerKind;
using Tiled::TileRecord;

namespace {

const std::string kFixtures = std::string(BLASTOVAR_TEST_DATA) + "/Tiled/";

Tiled::Map LoadFixture(const std::string& name)
{
    Tiled::Map map;
    std::string reason;
    EXPECT_TRUE(Tiled::Load(kFixtures + name, map, reason)) << name << ": " << reason;
    return map;
}

using TestSupport::CostlyMaps::Base64;
using TestSupport::CostlyMaps::Deflate;
using TestSupport::CostlyMaps::Gids;

const char* kTileset = R"(<tileset firstgid="1" name="t" tilewidth="8" tileheight="8" tilecount="4" columns="2"/>)";

// A 2 x 2 map of 8-pixel tiles with one tile layer holding `data`.
std::string SmallMap(const std::string& data, const std::string& size = R"(width="2" height="2")",
                     const std::string& tileset = kTileset, const std::string& extra = "")
{
    return R"(<?xml version="1.0"?><map orientation="orthogonal" )" + size + R"( tilewidth="8" tileheight="8">)" + tileset +
           R"(<layer name="L">)" + data + "</layer>" + extra + "</map>";
}

std::string Base64Data(const std::string& bytes, const std::string& compression = "")
{
    return R"(<data encoding="base64")" + (compression.empty() ? "" : R"( compression=")" + compression + "\"") + ">" +
           Base64(bytes) + "</data>";
}

std::string Csv(const std::string& values) { return R"(<data encoding="csv">)" + values + "</data>"; }

} // namespace

// Tiled wrote the same arena in every layer encoding it has, and once with a tileset in its own file:
// all read alike, and what they read is the arena as it was drawn.
TEST(TiledMapTest, EveryEncodingTiledWritesReadsAlike)
{
    const Tiled::Map csv = LoadFixture("arena-csv.tmx");
    EXPECT_EQ(csv.width, 8u);
    EXPECT_EQ(csv.height, 5u);
    EXPECT_EQ(csv.tileWidth, 16u);
    EXPECT_EQ(csv.tileHeight, 16u);

    ASSERT_EQ(csv.tilesets.size(), 2u);
    const Tiled::Tileset& blocks = csv.tilesets[0];
    EXPECT_EQ(blocks.name, "blocks");
    EXPECT_EQ(blocks.firstGid, 1u);
    EXPECT_EQ(blocks.tileCount, 4u);
    EXPECT_EQ(blocks.columns, 2u);
    EXPECT_EQ(blocks.image, "blocks.png");
    EXPECT_EQ(blocks.tiles, (std::vector<Tiled::TilesetTile>{{0, "solid"}}));
    EXPECT_EQ(csv.tilesets[1].name, "crates");
    EXPECT_EQ(csv.tilesets[1].firstGid, 5u);
    EXPECT_EQ(csv.tilesets[1].tileCount, 2u);

    // Image and group layers hold their place; the group's own tile layer follows it.
    ASSERT_EQ(csv.layers.size(), 6u);
    const LayerKind kinds[] = {LayerKind::Tiles, LayerKind::Image, LayerKind::Objects, LayerKind::Group, LayerKind::Tiles, LayerKind::Tiles};
    const char* names[] = {"Ground", "Sky", "Objects", "Folder", "Hidden", "Back"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(csv.layers[i].kind, kinds[i]) << i;
        EXPECT_EQ(csv.layers[i].name, names[i]) << i;
    }
    EXPECT_TRUE(csv.layers[3].tiles.empty());
    const std::vector<TileRecord>& hidden = csv.layers[4].tiles;
    ASSERT_EQ(hidden.size(), 40u);
    EXPECT_EQ(std::vector<TileRecord>(hidden.begin() + 32, hidden.end()), std::vector<TileRecord>(8, TileRecord{6, 0}));
    EXPECT_EQ(std::count(hidden.begin(), hidden.end(), TileRecord{}), 32);

    const std::vector<TileRecord>& ground = csv.layers[0].tiles;
    ASSERT_EQ(ground.size(), 40u);
    const std::vector<TileRecord> row1(ground.begin() + 8, ground.begin() + 16);
    EXPECT_EQ(row1, (std::vector<TileRecord>{{0, 0}, {1, 0}, {2, 0}, {0, 0}, {0, 0}, {5, 0}, {6, 0}, {0, 0}}));
    // The mirror bits leave the gid: 0x80000002 is tile 2 mirrored left to right.
    const std::vector<TileRecord>& back = csv.layers[5].tiles;
    ASSERT_EQ(back.size(), 40u);
    const std::vector<TileRecord> flipped(back.begin(), back.begin() + 5);
    EXPECT_EQ(flipped, (std::vector<TileRecord>{{2, Tiled::FlipHorizontal},
                                                {5, Tiled::FlipVertical},
                                                {1, Tiled::FlipDiagonal},
                                                {4, Tiled::FlipHorizontal | Tiled::FlipVertical},
                                                {0, 0}}));

    const std::vector<Tiled::Object>& objects = csv.layers[2].objects;
    ASSERT_EQ(objects.size(), 5u);
    EXPECT_EQ(objects[0], (Tiled::Object{1, "Bounds", "Bounds", -32.0f, -16.0f, 192.0f, 112.0f}));
    EXPECT_EQ(objects[2], (Tiled::Object{3, "2", "SpawnPoint", 104.5f, 40.0f, 0.0f, 0.0f}));
    EXPECT_EQ(objects[3].type, "Decor");

    for (const char* name : {"arena-xml.tmx", "arena-base64.tmx", "arena-zlib.tmx", "arena-gzip.tmx", "arena-tsx.tmx"}) {
        const Tiled::Map other = LoadFixture(name);
        EXPECT_EQ(other.width, csv.width) << name;
        EXPECT_EQ(other.height, csv.height) << name;
        EXPECT_EQ(other.tileWidth, csv.tileWidth) << name;
        EXPECT_EQ(other.tilesets, csv.tilesets) << name;
        EXPECT_EQ(other.layers, csv.layers) << name;
    }
    // The external tileset's image is written relative to its own file.
    EXPECT_EQ(LoadFixture("arena-tsx.tmx").tilesets[1].image, "../crates.png");
}

// The arena again, its layers tidied into groups within groups by its designer and saved by Tiled:
// each group holds its place and its layers follow it, so the layers read are the flat arena's, in
// the same order, with the groups between them.
TEST(TiledMapTest, GroupedLayersAreReadInTheOrderTiledDrawsThem)
{
    const Tiled::Map flat = LoadFixture("arena-csv.tmx");
    const Tiled::Map grouped = LoadFixture("arena-grouped.tmx");
    EXPECT_EQ(grouped.width, flat.width);
    EXPECT_EQ(grouped.height, flat.height);
    EXPECT_EQ(grouped.tilesets, flat.tilesets);
    const std::vector<std::pair<LayerKind, std::string>> order = {
        {LayerKind::Group, "Arena"},  {LayerKind::Tiles, "Ground"}, {LayerKind::Group, "Scenery"}, {LayerKind::Image, "Sky"},
        {LayerKind::Objects, "Objects"}, {LayerKind::Group, "Folder"}, {LayerKind::Group, "Deeper"}, {LayerKind::Tiles, "Hidden"},
        {LayerKind::Tiles, "Back"}};
    ASSERT_EQ(grouped.layers.size(), order.size());
    std::vector<Tiled::Layer> withoutGroups;
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(grouped.layers[i].kind, order[i].first) << i;
        EXPECT_EQ(grouped.layers[i].name, order[i].second) << i;
        if (grouped.layers[i].kind != LayerKind::Group) withoutGroups.push_back(grouped.layers[i]);
    }
    std::vector<Tiled::Layer> flatWithoutGroups;
    for (const Tiled::Layer& layer : flat.layers)
        if (layer.kind != LayerKind::Group) flatWithoutGroups.push_back(layer);
    EXPECT_EQ(withoutGroups, flatWithoutGroups);
}

// Groups nested deeper than any stack could follow are walked all the same, as deep as what a map
// may cost lets them go (each group is a layer kept).
TEST(TiledMapTest, GroupsNestedDeepAreWalked)
{
    constexpr int kDepth = static_cast<int>(Tiled::kMaxMapCost / (2 * sizeof(Tiled::Layer)));
    std::string groups;
    for (int i = 0; i < kDepth; ++i) groups += "<group>";
    groups += R"(<layer name="Deep">)" + Csv("4,3,2,1") + "</layer>";
    for (int i = 0; i < kDepth; ++i) groups += "</group>";
    TestSupport::TempFolder folder;
    Tiled::Map map;
    std::string reason;
    ASSERT_TRUE(Tiled::Load(folder.Write("deep.tmx", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")", kTileset, groups)), map, reason))
        << reason;
    ASSERT_EQ(map.layers.size(), std::size_t{kDepth} + 2);
    EXPECT_EQ(map.layers[kDepth].kind, LayerKind::Group);
    EXPECT_EQ(map.layers.back().name, "Deep");
    EXPECT_EQ(map.layers.back().tiles, (std::vector<TileRecord>{{4, 0}, {3, 0}, {2, 0}, {1, 0}}));
}

// The arena drawn by its designer on an infinite canvas, across the origin, with one stray tile
// further down and right (Tiled wrote it in 16 x 16 chunks, in CSV and in zlib). Tiled makes such a
// map finite over its own width x height (8 x 5) from the origin, widened to every cell holding a
// tile, not to whole chunks: here from the arena's top left corner (-4, -3) to the stray tile at
// (19, 18). So the arena reads exactly as the flat one, its objects too, with the stray tile below.
TEST(TiledMapTest, InfiniteMapIsReadAsTiledMakesItFinite)
{
    const Tiled::Map flat = LoadFixture("arena-csv.tmx");
    for (const char* name : {"arena-infinite-csv.tmx", "arena-infinite-zlib.tmx"}) {
        const Tiled::Map map = LoadFixture(name);
        ASSERT_EQ(map.width, 24u) << name;
        ASSERT_EQ(map.height, 22u) << name;
        EXPECT_EQ(map.tilesets, flat.tilesets) << name;
        ASSERT_EQ(map.layers.size(), flat.layers.size()) << name;
        for (std::size_t n = 0; n < flat.layers.size(); ++n) {
            const Tiled::Layer& drawn = flat.layers[n];
            const Tiled::Layer& read = map.layers[n];
            EXPECT_EQ(read.name, drawn.name) << name;
            EXPECT_EQ(read.kind, drawn.kind) << name;
            EXPECT_EQ(read.objects, drawn.objects) << name << " " << drawn.name;
            if (drawn.kind != LayerKind::Tiles) continue;
            std::vector<TileRecord> expected(24 * 22);
            for (std::uint32_t r = 0; r < flat.height; ++r)
                for (std::uint32_t c = 0; c < flat.width; ++c) expected[r * 24 + c] = drawn.tiles[r * flat.width + c];
            if (drawn.name == "Ground") expected.back() = {3, 0}; // the stray tile
            EXPECT_EQ(read.tiles, expected) << name << " " << drawn.name;
        }
    }
}

// A map Tiled 1.8.2 itself was asked to make finite (Map Properties, Infinite unticked): 10 x 6
// tiles of its own, a run of three tiles left of the origin on row 2 and one tile at (12, 8). Tiled
// made it 16 x 9 from (-3, 0), its size's top rows kept though empty, and moved the box 48 pixels
// right; the reader reads the infinite map as that. Without a size of its own the map is only its
// tiles, and one without tiles is only its size, its layer holding no cells.
TEST(TiledMapTest, InfiniteMapReadsAsTheFiniteMapTiledMakesOfIt)
{
    const auto chunk = [](int x, int y, const std::string& csv) {
        return R"(<chunk x=")" + std::to_string(x) + R"(" y=")" + std::to_string(y) + R"(" width="16" height="16">)" + csv + "</chunk>";
    };
    const auto cells = [](std::initializer_list<std::pair<int, std::uint32_t>> placed) {
        std::vector<std::uint32_t> gids(256, 0);
        for (const auto& [at, gid] : placed) gids[static_cast<std::size_t>(at)] = gid;
        std::string csv;
        for (std::uint32_t gid : gids) csv += (csv.empty() ? "" : ",") + std::to_string(gid);
        return csv;
    };
    // Rows of 16 cells: (-3, 2) is cell 2 * 16 + 13 of the chunk at (-16, 0).
    const std::string data = R"(<data encoding="csv">)" + chunk(-16, 0, cells({{45, 1}, {46, 1}, {47, 1}})) +
                             chunk(0, 0, cells({{8 * 16 + 12, 2}})) + "</data>";
    const std::string tileset = R"(<tileset firstgid="1" name="blocks" tilewidth="16" tileheight="16" tilecount="4" columns="2"/>)";
    const std::string box = R"(<objectgroup name="O"><object id="1" name="b" type="Bounds" x="-8" y="4" width="20" height="10"/></objectgroup>)";
    const auto text = [&](const std::string& size, const std::string& layer) {
        return R"(<map orientation="orthogonal" )" + size + R"( tilewidth="16" tileheight="16" infinite="1">)" + tileset +
               R"(<layer name="Ground">)" + layer + "</layer>" + box + "</map>";
    };
    struct Case {
        const char* what;
        std::string text;
        std::uint32_t width, height;
        std::vector<std::pair<std::size_t, std::uint32_t>> tiles; // cell index and gid; none: the layer holds no cells
        glm::vec2 box;
    } cases[] = {
        {"as Tiled made it", text(R"(width="10" height="6")", data), 16, 9, {{2 * 16 + 0, 1}, {2 * 16 + 1, 1}, {2 * 16 + 2, 1}, {8 * 16 + 15, 2}}, {40, 4}},
        {"no size of its own", text("", data), 16, 7, {{0, 1}, {1, 1}, {2, 1}, {6 * 16 + 15, 2}}, {40, 4 - 2 * 16}},
        {"no tiles", text(R"(width="10" height="6")", R"(<data encoding="csv"/>)"), 10, 6, {}, {-8, 4}},
        {"only empty chunks", text(R"(width="10" height="6")", R"(<data encoding="csv">)" + chunk(-16, 0, cells({})) + "</data>"), 10, 6, {}, {-8, 4}},
    };
    for (const Case& c : cases) {
        TestSupport::TempFolder folder;
        Tiled::Map map;
        std::string reason;
        ASSERT_TRUE(Tiled::Load(folder.Write("map.tmx", c.text), map, reason)) << c.what << ": " << reason;
        EXPECT_EQ(map.width, c.width) << c.what;
        EXPECT_EQ(map.height, c.height) << c.what;
        ASSERT_EQ(map.layers.size(), 2u) << c.what;
        std::vector<TileRecord> expected;
        if (!c.tiles.empty()) expected.resize(std::size_t{c.width} * c.height);
        for (const auto& [at, gid] : c.tiles) expected[at] = {gid, 0};
        EXPECT_EQ(map.layers[0].tiles, expected) << c.what;
        ASSERT_EQ(map.layers[1].objects.size(), 1u) << c.what;
        EXPECT_EQ(map.layers[1].objects[0].x, c.box.x) << c.what;
        EXPECT_EQ(map.layers[1].objects[0].y, c.box.y) << c.what;
    }
}

// A chunk is read in any encoding a layer has; chunks lie where they say, on either side of the
// origin, and a later chunk lies over an earlier one, empty cells too, as in Tiled.
TEST(TiledMapTest, ChunksAreReadInEveryEncoding)
{
    const auto gids = [](std::initializer_list<std::uint32_t> values) {
        std::string out;
        for (std::uint32_t v : values)
            for (int k = 0; k < 4; ++k) out += static_cast<char>(v >> (8 * k) & 0xFFu);
        return out;
    };
    struct Case {
        const char* what;
        std::string data; // attributes, then chunks of 2 x 1 at (-3, -1) holding 1, 2 and at (-2, 1) holding 3, 0x80000004
    } cases[] = {
        {"csv", R"(encoding="csv"><chunk x="-3" y="-1" width="2" height="1">1,2</chunk><chunk x="-2" y="1" width="2" height="1">3,2147483652</chunk>)"},
        {"xml", R"(><chunk x="-3" y="-1" width="2" height="1"><tile gid="1"/><tile gid="2"/></chunk>)"
                R"(<chunk x="-2" y="1" width="2" height="1"><tile gid="3"/><tile gid="2147483652"/></chunk>)"},
        {"base64", R"(encoding="base64"><chunk x="-3" y="-1" width="2" height="1">)" + Base64(gids({1, 2})) +
                       R"(</chunk><chunk x="-2" y="1" width="2" height="1">)" + Base64(gids({3, 0x80000004u})) + "</chunk>"},
        {"gzip", R"(encoding="base64" compression="gzip"><chunk x="-3" y="-1" width="2" height="1">)" + Base64(Deflate(gids({1, 2}), true)) +
                     R"(</chunk><chunk x="-2" y="1" width="2" height="1">)" + Base64(Deflate(gids({3, 0x80000004u}), true)) + "</chunk>"},
    };
    const std::string objects = R"(<objectgroup name="O"><object name="1" type="SpawnPoint" x="-40" y="10.5"/></objectgroup>)";
    for (const Case& c : cases) {
        TestSupport::TempFolder folder;
        const std::string text = R"(<map tilewidth="8" tileheight="10" infinite="1">)" + std::string(kTileset) +
                                 R"(<layer name="L"><data )" + c.data + "</data></layer>" + objects + "</map>";
        Tiled::Map map;
        std::string reason;
        ASSERT_TRUE(Tiled::Load(folder.Write("map.tmx", text), map, reason)) << c.what << ": " << reason;
        EXPECT_EQ(map.width, 3u) << c.what;  // columns -3 to -1
        EXPECT_EQ(map.height, 3u) << c.what; // rows -1 to 1
        ASSERT_EQ(map.layers.size(), 2u);
        const TileRecord _{}, h4{4, Tiled::FlipHorizontal};
        EXPECT_EQ(map.layers[0].tiles, (std::vector<TileRecord>{{1, 0}, {2, 0}, _, _, _, _, _, {3, 0}, h4})) << c.what;
        ASSERT_EQ(map.layers[1].objects.size(), 1u);
        EXPECT_EQ(map.layers[1].objects[0].x, -40.0f + 3 * 8) << c.what;
        EXPECT_EQ(map.layers[1].objects[0].y, 10.5f + 1 * 10) << c.what;
    }

    TestSupport::TempFolder folder;
    const std::string overlapping = R"(<map tilewidth="8" tileheight="8" infinite="1">)" + std::string(kTileset) +
                                    R"(<layer name="L"><data encoding="csv"><chunk x="0" y="0" width="2" height="1">1,2</chunk>)"
                                    R"(<chunk x="1" y="0" width="2" height="1">0,3</chunk></data></layer></map>)";
    Tiled::Map map;
    std::string reason;
    ASSERT_TRUE(Tiled::Load(folder.Write("overlap.tmx", overlapping), map, reason)) << reason;
    EXPECT_EQ(map.layers[0].tiles, (std::vector<TileRecord>{{1, 0}, {0, 0}, {3, 0}}));
    // A tile a later chunk empties holds no place in the map either.
    const std::string emptied = R"(<map tilewidth="8" tileheight="8" infinite="1">)" + std::string(kTileset) +
                                R"(<layer name="L"><data encoding="csv"><chunk x="0" y="0" width="3" height="1">1,2,3</chunk>)"
                                R"(<chunk x="1" y="0" width="2" height="1">4,0</chunk></data></layer></map>)";
    ASSERT_TRUE(Tiled::Load(folder.Write("emptied.tmx", emptied), map, reason)) << reason;
    EXPECT_EQ(map.width, 2u);
    EXPECT_EQ(map.layers[0].tiles, (std::vector<TileRecord>{{1, 0}, {4, 0}}));
}

// Tilesets as Tiled wrote them before 0.15, without `tilecount` and `columns`: they are counted from
// the picture as Tiled counts them, its margin taken off once only. Each line was checked against
// Tiled 1.8.2's own export of the same tileset.
TEST(TiledMapTest, TilesetsWithoutCountsAreCountedAsTiledCountsThem)
{
    struct Case {
        std::uint32_t picture, margin, spacing;
        std::uint32_t columns, tileCount; // Tiled's, for a square picture of 16-pixel tiles
    } cases[] = {
        {75, 3, 2, 4, 16}, {71, 3, 2, 3, 9}, {73, 3, 2, 4, 16}, {70, 0, 0, 4, 16}, {15, 0, 0, 0, 0},  {16, 0, 0, 1, 1},
        {40, 5, 0, 2, 4},  {37, 5, 0, 2, 4}, {36, 5, 0, 1, 1},  {36, 2, 4, 1, 1},  {52, 2, 4, 2, 4},  {57, 2, 4, 2, 4},
        {20, 10, 0, 0, 0}, {26, 10, 0, 1, 1}, {25, 10, 0, 0, 0}, {31, 10, 5, 1, 1}, {3, 10, 0, 0, 0},
    };
    TestSupport::TempFolder folder;
    for (const Case& c : cases) {
        const std::string tileset = R"(<tileset firstgid="1" name="old" tilewidth="16" tileheight="16" margin=")" + std::to_string(c.margin) +
                                    R"(" spacing=")" + std::to_string(c.spacing) + R"("><image source="p.png" width=")" +
                                    std::to_string(c.picture) + R"(" height=")" + std::to_string(c.picture) + R"("/></tileset>)";
        Tiled::Map map;
        std::string reason;
        ASSERT_TRUE(Tiled::Load(folder.Write("old.tmx", SmallMap(Csv("0,0,0,0"), R"(width="2" height="2")", tileset)), map, reason))
            << reason;
        EXPECT_EQ(map.tilesets[0].columns, c.columns) << c.picture << " " << c.margin << " " << c.spacing;
        EXPECT_EQ(map.tilesets[0].tileCount, c.tileCount) << c.picture << " " << c.margin << " " << c.spacing;
    }

    // Where <image> gives no size, the picture's header does, in the formats textures are read in;
    // a count the file gives is kept, and only the missing one is worked out.
    const std::vector<std::uint8_t> pixels(40 * 24 * 4, 0x80);
    folder.WritePng("sheet.png", 40, 24, pixels);
    ASSERT_NE(stbi_write_bmp((folder / "sheet.bmp").c_str(), 40, 24, 4, pixels.data()), 0);
    struct Header {
        const char* attributes;
        const char* image;
        std::uint32_t columns, tileCount;
    } headers[] = {
        {"", "sheet.png", 5, 15},         {"", "sheet.bmp", 5, 15},         {R"(tilecount="7")", "sheet.png", 5, 7},
        {R"(columns="3")", "sheet.png", 3, 15}, {R"(margin="2" spacing="1")", "sheet.png", 4, 8},
    };
    for (const Header& h : headers) {
        const std::string tileset = R"(<tileset firstgid="1" name="old" tilewidth="8" tileheight="8" )" + std::string(h.attributes) +
                                    R"(><image source=")" + h.image + R"("/></tileset>)";
        Tiled::Map map;
        std::string reason;
        ASSERT_TRUE(Tiled::Load(folder.Write("old.tmx", SmallMap(Csv("0,0,0,0"), R"(width="2" height="2")", tileset)), map, reason))
            << h.attributes << " " << h.image << ": " << reason;
        EXPECT_EQ(map.tilesets[0].columns, h.columns) << h.attributes << " " << h.image;
        EXPECT_EQ(map.tilesets[0].tileCount, h.tileCount) << h.attributes << " " << h.image;
    }
}

// The arena as older Tiled wrote it: an inline sheet with margin and spacing, a .tsx whose picture
// gives no size (its header is read, relative to the .tsx), and an image collection, none of them
// with counts. The tiles read are the arena's.
TEST(TiledMapTest, OldStyleArenaReadsAsTheNewOne)
{
    const Tiled::Map old = LoadFixture("arena-old.tmx");
    const Tiled::Map csv = LoadFixture("arena-csv.tmx");
    ASSERT_EQ(old.tilesets.size(), 3u);
    const std::tuple<const char*, std::uint32_t, std::uint32_t, std::uint32_t> sets[] = {
        {"blocks", 1, 2, 4}, {"crates", 5, 2, 2}, {"props", 7, 0, 2}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& [name, firstGid, columns, count] = sets[i];
        EXPECT_EQ(old.tilesets[i].name, name);
        EXPECT_EQ(old.tilesets[i].firstGid, firstGid) << name;
        EXPECT_EQ(old.tilesets[i].columns, columns) << name;
        EXPECT_EQ(old.tilesets[i].tileCount, count) << name;
    }
    EXPECT_EQ(old.tilesets[2].tiles, (std::vector<Tiled::TilesetTile>{{0, ""}, {2, ""}}));
    std::size_t set = 0;
    std::uint32_t localId = 0;
    const Tiled::TileIndex index(old.tilesets);
    EXPECT_TRUE(index.Find(9, set, localId));
    EXPECT_FALSE(index.Find(8, set, localId));

    ASSERT_EQ(old.layers.size(), 4u);
    EXPECT_EQ(old.layers[0], csv.layers[0]); // Ground
    EXPECT_EQ(old.layers[2], csv.layers[2]); // Objects
    EXPECT_EQ(old.layers[3], csv.layers[5]); // Back
    EXPECT_EQ(std::vector<TileRecord>(old.layers[1].tiles.begin(), old.layers[1].tiles.begin() + 4),
              (std::vector<TileRecord>{{7, 0}, {0, 0}, {9, 0}, {7, Tiled::FlipHorizontal}}));
}

// Objects placed from a template, read as Tiled 1.8.2 reads them (each line was checked against its
// export with --detach-templates): the placed object's own attributes win, but an empty name or
// type, a size not above 0 both ways and gid 0 leave the template's; its position is always its own.
// A template's tile is in the template's tilesets: the map's own where it lists the same file, else
// the tileset joins the map after its own, at the first free gid, once however often it is used.
TEST(TiledMapTest, TemplatesGiveTheirObjectsWhatTheyLeaveOut)
{
    TestSupport::TempFolder folder;
    folder.Write("tilesets/crates.tsx", R"(<tileset name="crates" tilewidth="16" tileheight="16" tilecount="2" columns="2"/>)");
    folder.Write("tilesets/lamps.tsx", R"(<tileset name="lamps" tilewidth="16" tileheight="16" tilecount="3" columns="3"/>)");
    folder.Write("templates/spawn.tx", R"(<template><object name="1" type="SpawnPoint" x="100" y="50" width="8" height="12"/></template>)");
    folder.Write("templates/crate.tx", R"(<template><tileset firstgid="1" source="../tilesets/crates.tsx"/>)"
                                       R"(<object name="crate" type="Prop" gid="2" width="16" height="16"/></template>)");
    folder.Write("templates/lamp.tx", R"(<template><tileset firstgid="1" source="../tilesets/lamps.tsx"/>)"
                                      R"(<object name="lamp" gid="2147483651"/></template>)");
    struct Case {
        const char* placed; // the <object>'s attributes
        Tiled::Object read;
    } cases[] = {
        {R"(id="1" template="templates/spawn.tx" x="10" y="20")", {1, "1", "SpawnPoint", 10, 20, 8, 12, {}}},
        {R"(id="2" template="templates/spawn.tx" name="2" type="Other" x="30")", {2, "2", "Other", 30, 0, 8, 12, {}}},
        {R"(id="3" template="templates/spawn.tx" name="" type="" y="-5")", {3, "1", "SpawnPoint", 0, -5, 8, 12, {}}},
        {R"(id="4" template="templates/spawn.tx" width="3")", {4, "1", "SpawnPoint", 0, 0, 8, 12, {}}},
        {R"(id="5" template="templates/spawn.tx" width="3" height="5")", {5, "1", "SpawnPoint", 0, 0, 3, 5, {}}},
        {R"(id="6" template="templates/spawn.tx" width="0" height="0")", {6, "1", "SpawnPoint", 0, 0, 8, 12, {}}},
        {R"(id="7" template="templates/spawn.tx" width="-2" height="5")", {7, "1", "SpawnPoint", 0, 0, 8, 12, {}}},
        {R"(id="8" template="templates/crate.tx" x="5" y="40")", {8, "crate", "Prop", 5, 40, 16, 16, {6, 0}}},
        {R"(id="9" template="templates/crate.tx" gid="0")", {9, "crate", "Prop", 0, 0, 16, 16, {6, 0}}},
        {R"(id="10" template="./templates/../templates/crate.tx" gid="2147483649")", {10, "crate", "Prop", 0, 0, 16, 16, {1, Tiled::FlipHorizontal}}},
        {R"(id="11" template="templates/lamp.tx")", {11, "lamp", "", 0, 0, 0, 0, {9, Tiled::FlipHorizontal}}},
        {R"(id="12" template="templates/lamp.tx" name="other")", {12, "other", "", 0, 0, 0, 0, {9, Tiled::FlipHorizontal}}},
        {R"(id="13" gid="3" width="16" height="16")", {13, "", "", 0, 0, 16, 16, {3, 0}}}, // a tile object of its own
    };
    std::string objects = R"(<objectgroup name="O">)";
    for (const Case& c : cases) objects += std::string("<object ") + c.placed + "/>";
    objects += "</objectgroup>";
    const std::string tilesets = std::string(R"(<tileset firstgid="1" name="blocks" tilewidth="16" tileheight="16" tilecount="4" columns="2"/>)") +
                                 R"(<tileset firstgid="5" source="tilesets/crates.tsx"/>)";
    Tiled::Map map;
    std::string reason;
    ASSERT_TRUE(Tiled::Load(folder.Write("map.tmx", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")", tilesets, objects)), map, reason))
        << reason;
    ASSERT_EQ(map.layers.size(), 2u);
    ASSERT_EQ(map.layers[1].objects.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(map.layers[1].objects[i], cases[i].read) << cases[i].placed;
    ASSERT_EQ(map.tilesets.size(), 3u);
    EXPECT_EQ(map.tilesets[2].name, "lamps");
    EXPECT_EQ(map.tilesets[2].firstGid, 7u);
    EXPECT_EQ(map.tilesets[2].tileCount, 3u);
}

// A file a map names is read only when it is small enough to be what it claims: a template holds one
// object, a tileset its tiles. Anything larger is refused unread.
TEST(TiledMapTest, FilesTooLargeToBeATemplateOrATilesetAreRefusedUnread)
{
    TestSupport::TempFolder folder;
    const std::string huge = folder.Write("huge.xml", "<template><object name=\"x\"/></template>" + std::string(16u << 20, ' '));
    for (const auto& [what, tilesets, objects] :
         {std::tuple{"template", std::string(kTileset), std::string(R"(<objectgroup name="O"><object template="huge.xml"/></objectgroup>)")},
          std::tuple{"tileset", std::string(R"(<tileset firstgid="1" source="huge.xml"/>)"), std::string()}}) {
        Tiled::Map map;
        std::string reason;
        EXPECT_FALSE(Tiled::Load(folder.Write("map.tmx", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")", tilesets, objects)), map, reason));
        EXPECT_NE(reason.find(huge + " cannot be read: larger than"), std::string::npos) << what << ": " << reason;
    }
}

// A file of a few kilobytes must not make the reader hold gigabytes: an infinite map with two chunks
// far apart and twenty empty layers (each empty layer used to cost the whole rectangle), and a finite
// map of twenty layers of empty cells, each packed by zlib into 47 KB. Both would cost more than a map
// may, and are refused before a cell is laid; on the way the heap grows by no more than the file.
// Within the budget the same shape is read, its empty layers holding no cells at all.
TEST(TiledMapTest, AFewKilobytesCannotAskForGigabytes)
{
    const auto chunk = [](std::uint32_t x, std::uint32_t y) {
        std::string csv = "1";
        for (int i = 1; i < 256; ++i) csv += ",0";
        return R"(<chunk x=")" + std::to_string(x) + R"(" y=")" + std::to_string(y) + R"(" width="16" height="16">)" + csv + "</chunk>";
    };
    const auto farApart = [&](std::uint32_t far) {
        std::string extra;
        for (int i = 0; i < 20; ++i) extra += R"(<layer name="E"><data/></layer>)";
        return SmallMap(R"(<data encoding="csv">)" + chunk(0, 0) + chunk(far, far) + "</data>", R"(width="30" height="20" infinite="1")",
                        kTileset, extra);
    };
    std::string layers;
    const std::string empty = Base64Data(Deflate(std::string(std::size_t{3000} * 3000 * 4, '\0'), false), "zlib");
    for (int i = 0; i < 19; ++i) layers += R"(<layer name="Z">)" + empty + "</layer>";
    const std::string zlib = SmallMap(empty, R"(width="3000" height="3000")", kTileset, layers);

    TestSupport::TempFolder folder;
    struct Case {
        const char* what;
        std::string path;
        std::size_t most; // bytes the file may have
        std::string reason;
    } cases[] = {{"chunks far apart", folder.Write("far.tmx", farApart(2976)), 4096, "tile layer 'L': the 2992 x 2992 cells its chunks"},
                 {"zlib", folder.Write("zlib.tmx", zlib), 1000000, "tile layer 'L''s 3000 x 3000 cells would take the map past"}};
    for (const Case& c : cases) {
        EXPECT_LE(std::filesystem::file_size(c.path), c.most) << c.what;
        const TestSupport::HeapPeak peak;
        Tiled::Map map;
        std::string reason;
        EXPECT_FALSE(Tiled::Load(c.path, map, reason)) << c.what;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
        EXPECT_LT(peak.Growth(), 4 * c.most + (1u << 20)) << c.what;
    }

    // As far apart as the budget lets one layer be: read, the chunks' layer over the tiles' rectangle,
    // the empty layers holding nothing.
    std::uint32_t far = 16;
    while ((std::size_t{far + 1 + 16} * (far + 1 + 16) + 4096) * sizeof(TileRecord) <= Tiled::kMaxMapCost) far += 16;
    far -= 16;
    Tiled::Map map;
    std::string reason;
    ASSERT_TRUE(Tiled::Load(folder.Write("within.tmx", farApart(far)), map, reason)) << reason;
    EXPECT_EQ(map.width, far + 1);
    ASSERT_EQ(map.layers.size(), 21u);
    EXPECT_EQ(map.layers[0].tiles.size(), std::size_t{far + 1} * (far + 1));
    for (std::size_t i = 1; i < map.layers.size(); ++i) EXPECT_TRUE(map.layers[i].tiles.empty()) << i;
    EXPECT_LE(map.cost.Spent(), Tiled::kMaxMapCost);
}

// Each tile layer of an infinite map that has a chunk is laid over the whole rectangle its chunks span,
// and is charged all of it: two layers, each with a tile at the origin and one far down and right, so
// far that one layer's rectangle costs more than half of what a map may. One such layer is read; two
// are refused, the second's rectangle named. (Charging the rectangle once for all the layers let a
// thousand such layers, 150 KB of file, take 2 GB.)
TEST(TiledMapTest, EachInfiniteLayerPaysForItsWholeRectangle)
{
    const auto side = static_cast<std::uint32_t>(std::sqrt(0.75 * static_cast<double>(Tiled::kMaxMapCost) / sizeof(TileRecord)));
    ASSERT_GT(std::size_t{side} * side * sizeof(TileRecord), Tiled::kMaxMapCost / 2);
    TestSupport::TempFolder folder;
    const std::string one = TestSupport::CostlyMaps::InfiniteLayersFarApart(folder / "", 1, side - 1);
    const std::string two = TestSupport::CostlyMaps::InfiniteLayersFarApart(folder / "", 2, side - 1);
    Tiled::Map map;
    std::string reason;
    ASSERT_TRUE(Tiled::Load(one, map, reason)) << reason;
    EXPECT_EQ(map.width, side);
    EXPECT_EQ(map.layers[0].tiles.size(), std::size_t{side} * side);

    const TestSupport::HeapPeak peak;
    EXPECT_FALSE(Tiled::Load(two, map, reason));
    const std::string sides = std::to_string(side) + " x " + std::to_string(side);
    EXPECT_EQ(reason, "tile layer 'L': " + Tiled::OverBudget("the " + sides + " cells its chunks and the map's size span"));
    EXPECT_LT(peak.Growth(), Tiled::kMaxMapCost + (1u << 20));
}

// Tiled 1.9 saves the class of an object or a tile as `class`, and reads `type` only where a file
// written before it gives no class: a class that is given wins, an empty one leaves the type. A
// template's class is its objects' where they give neither.
TEST(TiledMapTest, AGivenClassWinsOverTheType)
{
    struct Case {
        const char* attributes;
        const char* type; // what is read
    } cases[] = {
        {R"(class="SpawnPoint")", "SpawnPoint"},
        {R"(type="SpawnPoint")", "SpawnPoint"},
        {R"(type="Bounds" class="Other")", "Other"},
        {R"(class="Other" type="Bounds")", "Other"},
        {R"(type="Bounds" class="")", "Bounds"},
        {R"(template="classed.tx")", "Bounds"},
        {R"(template="classed.tx" type="Other")", "Other"},
    };
    TestSupport::TempFolder folder;
    folder.Write("classed.tx", R"(<template><object class="Bounds" type="SpawnPoint"/></template>)");
    std::string objects = R"(<objectgroup name="O">)";
    std::string tiles;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        objects += std::string("<object ") + cases[i].attributes + "/>";
        if (std::string_view(cases[i].attributes).rfind("template", 0) != 0)
            tiles += R"(<tile id=")" + std::to_string(i) + "\" " + cases[i].attributes + "/>";
    }
    objects += "</objectgroup>";
    const std::string tileset = R"(<tileset firstgid="1" name="t" tilecount="8" columns="2">)" + tiles + "</tileset>";
    Tiled::Map map;
    std::string reason;
    ASSERT_TRUE(Tiled::Load(folder.Write("class.tmx", SmallMap(Csv("1,2,3,4"), R"(width="2" height="2")", tileset, objects)), map, reason))
        << reason;
    ASSERT_EQ(map.layers.size(), 2u);
    ASSERT_EQ(map.layers[1].objects.size(), std::size(cases));
    std::size_t tile = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(map.layers[1].objects[i].type, cases[i].type) << cases[i].attributes;
        if (std::string_view(cases[i].attributes).rfind("template", 0) == 0) continue;
        ASSERT_LT(tile, map.tilesets[0].tiles.size());
        EXPECT_EQ(map.tilesets[0].tiles[tile++].type, cases[i].type) << "<tile " << cases[i].attributes;
    }
}

// What a map holds that Tiled shows and the game does not read is logged, a line for each, naming the
// map, the layer or the object and what is left unread: a hidden layer, object layer or group, an
// offset on any of them, and a turned object (its own turn, or its template's). Past twenty such
// lines the rest are counted. A map with none logs nothing.
TEST(TiledMapTest, WhatTiledShowsAndTheGameDoesNotReadIsLogged)
{
    TestSupport::TempFolder folder;
    folder.Write("turned.tx", R"(<template><object name="lamp" rotation="45"/></template>)");
    const std::string layers =
        R"(<layer name="Back" visible="0">)" + Csv("1,1,1,1") + "</layer>" +
        R"(<group name="Set" offsetx="16" offsety="-8.5" visible="0"><layer name="Front" offsetx="4">)" + Csv("0,0,0,0") + "</layer></group>" +
        R"(<objectgroup name="O" offsety="2" visible="0"><object id="7" name="Bounds" rotation="30"/><object id="8" template="turned.tx"/>)"
        R"(<object id="9" template="turned.tx" rotation="0"/><object id="10" name="still" rotation="0"/></objectgroup>)";
    const std::string path = folder.Write("shown.tmx", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")", kTileset, layers));
    Tiled::Map map;
    {
        LogCapture log;
        ASSERT_TRUE(Tiled::Load(path, map));
        const std::string head = "Tiled map " + path + ": ";
        for (const std::string line : {
                 "tile layer 'Back' is hidden (visible=\"0\"), which is not read: its tiles are built as if shown",
                 "group 'Set' is hidden (visible=\"0\"), which is not read: its layers are built as if shown",
                 "group 'Set' is offset by (16, -8.5) pixels, which is not read: its layers are placed without it",
                 "tile layer 'Front' is offset by (4, 0) pixels, which is not read: its tiles are placed without it",
                 "object layer 'O' is hidden (visible=\"0\"), which is not read: its objects are built as if shown",
                 "object layer 'O' is offset by (0, 2) pixels, which is not read: its objects are placed without it",
                 "object 7 'Bounds' of object layer 'O' is turned 30 degrees, which is not read: its box is taken unturned",
                 "object 8 'lamp' of object layer 'O' is turned 45 degrees, which is not read: its box is taken unturned",
             })
            EXPECT_TRUE(log.Has(head + line)) << line << "\n" << log.text;
        EXPECT_EQ(std::count(log.text.begin(), log.text.end(), '\n'), 8) << log.text;
    }

    std::string turned = R"(<objectgroup name="O">)";
    for (int i = 0; i < 30; ++i) turned += R"(<object rotation="90"/>)";
    const std::string many = folder.Write("many.tmx", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")", kTileset, turned + "</objectgroup>"));
    {
        LogCapture log;
        ASSERT_TRUE(Tiled::Load(many, map));
        EXPECT_EQ(std::count(log.text.begin(), log.text.end(), '\n'), 21) << log.text;
        EXPECT_TRUE(log.Has("Tiled map " + many + ": 10 more hidden layers, offsets and turned objects are not read")) << log.text;
    }
    {
        LogCapture log;
        ASSERT_TRUE(Tiled::Load(kFixtures + "arena-csv.tmx", map));
        EXPECT_EQ(log.text, "");
    }
}

// The tileset a gid falls in, found the plain way: every tileset looked at, every entry of an image
// collection walked. What the game did for each cell a map placed, and what the index must agree with.
bool FindByWalking(const std::vector<Tiled::Tileset>& tilesets, std::uint32_t gid, std::size_t& tileset, std::uint32_t& localId)
{
    const Tiled::Tileset* best = nullptr;
    for (std::size_t i = 0; i < tilesets.size(); ++i) {
        if (tilesets[i].firstGid <= gid && (!best || tilesets[i].firstGid >= best->firstGid)) {
            best = &tilesets[i];
            tileset = i;
        }
    }
    if (!best) return false;
    localId = gid - best->firstGid;
    if (best->columns > 0) return localId < best->tileCount;
    return std::any_of(best->tiles.begin(), best->tiles.end(), [&](const Tiled::TilesetTile& t) { return t.id == localId; });
}

// A gid belongs to the tileset with the greatest first id not above it (the later of two with the same
// first id), as in Tiled, whatever order the file lists them in; gaps between tilesets, ids past the
// last tileset and the untitled ids of an image collection match nothing.
TEST(TiledMapTest, GidsFindTheirTileset)
{
    std::vector<Tiled::Tileset> tilesets(4);
    tilesets[0] = {20, "last", 8, 8, 1, 1, "", {}};
    tilesets[1] = {1, "sheet", 8, 8, 4, 2, "", {}};
    tilesets[2] = {10, "collection", 8, 8, 2, 0, "", {{5, ""}, {0, ""}}};
    tilesets[3] = {20, "same first id, later", 8, 8, 2, 2, "", {}};
    struct Case {
        std::uint32_t gid;
        bool found;
        std::size_t tileset;
        std::uint32_t localId;
    } cases[] = {
        {0, false, 0, 0},  {1, true, 1, 0},   {4, true, 1, 3},   {5, false, 0, 0}, // past the sheet, before the next first id
        {10, true, 2, 0},  {11, false, 0, 0}, {15, true, 2, 5},  {20, true, 3, 0},
        {21, true, 3, 1},  {22, false, 0, 0}, {0x1FFFFFFF, false, 0, 0},
    };
    const Tiled::TileIndex index(tilesets);
    for (const Case& c : cases) {
        std::size_t tileset = 99;
        std::uint32_t localId = 99;
        EXPECT_EQ(index.Find(c.gid, tileset, localId), c.found) << c.gid;
        if (!c.found) continue;
        EXPECT_EQ(tileset, c.tileset) << c.gid;
        EXPECT_EQ(localId, c.localId) << c.gid;
    }

    // Random tilesets, sheets and collections, first ids shared and in any order: the index finds
    // what the plain walk finds, for every gid up to past the last.
    std::mt19937 random(80);
    for (int round = 0; round < 50; ++round) {
        std::vector<Tiled::Tileset> sets(1 + random() % 8);
        for (Tiled::Tileset& set : sets) {
            set.firstGid = 1 + random() % 40;
            set.columns = random() % 3;
            set.tileCount = random() % 12;
            std::vector<Tiled::TilesetTile> entries;
            for (std::uint32_t n = random() % 8; n > 0; --n) entries.push_back({static_cast<std::uint32_t>(random() % 16), ""});
            set.tiles = std::move(entries);
        }
        const Tiled::TileIndex randomIndex(sets);
        for (std::uint32_t gid = 0; gid < 64; ++gid) {
            std::size_t walked = 99, indexed = 99;
            std::uint32_t walkedId = 99, indexedId = 99;
            const bool found = FindByWalking(sets, gid, walked, walkedId);
            ASSERT_EQ(randomIndex.Find(gid, indexed, indexedId), found) << "round " << round << " gid " << gid;
            if (!found) continue;
            EXPECT_EQ(indexed, walked) << "round " << round << " gid " << gid;
            EXPECT_EQ(indexedId, walkedId) << "round " << round << " gid " << gid;
        }
    }
}

std::string Oriented(const char* orientation)
{
    std::string text = SmallMap(Csv("1,1,1,1"));
    return text.replace(text.find("orthogonal"), std::string("orthogonal").size(), orientation);
}

// Rows of a 3000-wide map whose cells cost just over half of what a map may.
const std::size_t kHalfBudgetRows = Tiled::kMaxMapCost / sizeof(TileRecord) / 3000 / 2 + 1;

std::string PlacedFrom(const char* path) { return SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")", kTileset, R"(<objectgroup name="O"><object template=")" + std::string(path) + R"("/></objectgroup>)"); }

struct Refusal {
    const char* what;
    std::string text;
    std::string reason;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.what; }

class TiledRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(TiledRefusalTest, IsRefusedWithItsReasonAndLeavesNothing)
{
    const Refusal& r = GetParam();
    TestSupport::TempFolder folder;
    folder.Write("tilesets/broken.tsx", "<tileset name=\"b\" tilecount=\"4\"");
    folder.Write("tilesets/notaset.tsx", "<map/>");
    folder.Write("tilesets/nocount.tsx", "<tileset name=\"b\" columns=\"2\"/>");
    folder.Write("tilesets/picture.tsx", "<tileset name=\"p\" tilewidth=\"8\" tileheight=\"8\" columns=\"2\"><image source=\"notapicture.png\"/></tileset>");
    folder.Write("tilesets/notapicture.png", "this is text");
    folder.Write("templates/broken.tx", "<template><object");
    folder.Write("templates/notatemplate.tx", "<map/>");
    folder.Write("templates/noobject.tx", "<template/>");
    folder.Write("templates/nested.tx", R"(<template><object template="nested.tx"/></template>)");
    folder.Write("templates/lost.tx", R"(<template><tileset firstgid="4" source="../tilesets/nocount.tsx"/><object gid="3"/></template>)");
    folder.Write("templates/badset.tx", R"(<template><tileset firstgid="1" source="none.tsx"/><object gid="1"/></template>)");
    folder.Write("templates/badsize.tx", R"(<template><object width="wide"/></template>)");
    const std::string path = folder.Write("map.tmx", r.text);

    Tiled::Map map;
    map.width = 7; // anything left from before goes too
    std::string reason;
    EXPECT_FALSE(Tiled::Load(path, map, reason));
    EXPECT_NE(reason.find(r.reason), std::string::npos) << reason;
    EXPECT_EQ(map.width, 0u);
    EXPECT_TRUE(map.layers.empty());
    EXPECT_TRUE(map.tilesets.empty());

    LogCapture log;
    EXPECT_FALSE(Tiled::Load(path, map));
    EXPECT_TRUE(log.Has("Tiled map " + path + " refused: " + reason)) << log.text;
}

TEST(TiledMapFile, AFolderOrAMissingFileIsRefusedAsUnreadable)
{
    TestSupport::TempFolder folder;
    folder.Write("Maps/inner/x.tmx", "<map/>");
    for (const auto& [path, why] : {std::pair{folder / "Maps/inner", "not a file"}, std::pair{folder / "Maps/none.tmx", "no such file"}}) {
        Tiled::Map map;
        std::string reason;
        EXPECT_FALSE(Tiled::Load(path, map, reason));
        EXPECT_EQ(reason, std::string("not a readable XML file (") + why + ")") << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TiledRefusalTest, ::testing::Values(
    Refusal{"NotXml", "this is not <xml", "not a readable XML file"},
    Refusal{"Empty", "", "not a readable XML file"},
    Refusal{"NoMap", R"(<?xml version="1.0"?><tileset/>)", "holds no <map>"},
    Refusal{"InfiniteWithoutTilesOrSize", SmallMap(Csv(""), R"(infinite="1")"), "the infinite map has no tiles, and no width and height of its own"},
    Refusal{"InfiniteOver3000", SmallMap(R"(<data encoding="csv"><chunk x="-1" y="0" width="1" height="1">1</chunk></data>)",
                                         R"(width="2" height="2" infinite="1")", kTileset,
                                         R"(<layer name="M"><data encoding="csv"><chunk x="2999" y="5" width="1" height="1">1</chunk></data></layer>)"),
            "the infinite map's tiles cover 3001 x 6 tiles, over 3000 on a side"},
    Refusal{"InfiniteFarApart", SmallMap(R"(<data encoding="csv"><chunk x="-2147483648" y="0" width="1" height="1">1</chunk>)"
                                         R"(<chunk x="0" y="2147483647" width="1" height="1">1</chunk></data>)", R"(infinite="1")"),
            "tile layer 'L': " + Tiled::OverBudget("the 2147483649 x 2147483648 cells its chunks and the map's size span")},
    Refusal{"InfiniteSizeNotANumber", SmallMap(R"(<data encoding="csv"><chunk x="0" y="0" width="1" height="1">1</chunk></data>)",
                                               R"(width="x" height="2" infinite="1")"),
            "<map> width 'x' is not a whole number up to 3000"},
    Refusal{"ChunkOffTheCanvas", SmallMap(R"(<data encoding="csv"><chunk x="2147483649" y="0" width="1" height="1">1</chunk></data>)",
                                          R"(infinite="1")"),
            "tile layer 'L': <chunk> x '2147483649' is not a whole number"},
    Refusal{"ChunkWithoutY", SmallMap(R"(<data encoding="csv"><chunk x="0" width="1" height="1">1</chunk></data>)", R"(infinite="1")"),
            "<chunk> has no y"},
    Refusal{"ChunkOver3000", SmallMap(R"(<data encoding="csv"><chunk x="0" y="0" width="3001" height="1">1</chunk></data>)", R"(infinite="1")"),
            "<chunk> width '3001' is not a whole number up to 3000"},
    Refusal{"ChunkSizeZero", SmallMap(R"(<data encoding="csv"><chunk x="0" y="0" width="0" height="1"></chunk></data>)", R"(infinite="1")"),
            "a <chunk> has no tiles (size 0)"},
    Refusal{"ChunkTooFew", SmallMap(R"(<data encoding="csv"><chunk x="0" y="-2" width="2" height="2">1,1,1</chunk></data>)", R"(infinite="1")"),
            "tile layer 'L': <chunk> at 0, -2: CSV tile data holds 3 tiles, the chunk has 4"},
    Refusal{"ChunkBase64TooLong", SmallMap(R"(<data encoding="base64" compression="zlib"><chunk x="0" y="0" width="1" height="2">)" +
                                           Base64(Deflate(Gids(3), false)) + "</chunk></data>", R"(infinite="1")"),
            "inflates to more than the 8 bytes of the chunk"},
    Refusal{"TilesOutsideChunks", SmallMap(R"(<data encoding="csv">1,1<chunk x="0" y="0" width="1" height="1">1</chunk></data>)", R"(infinite="1")"),
            "tile layer 'L': an infinite map's tile data lies outside <chunk>s"},
    Refusal{"XmlTilesOutsideChunks", SmallMap(R"(<data><chunk x="0" y="0" width="1" height="1"><tile gid="1"/></chunk><tile gid="1"/></data>)",
                                              R"(infinite="1")"),
            "tile layer 'L': an infinite map's tile data holds a <tile>"},
    Refusal{"ChunksInAFiniteMap", SmallMap(R"(<data encoding="csv"><chunk x="0" y="0" width="2" height="2">1,1,1,1</chunk></data>)"),
            "tile layer 'L' holds <chunk>s, but the map is not infinite"},
    Refusal{"InfiniteLayerWithoutData", SmallMap(R"(<data encoding="csv"><chunk x="0" y="0" width="1" height="1">1</chunk></data>)",
                                                 R"(infinite="1")", kTileset, R"(<group><layer name="Bare"/></group>)"),
            "tile layer 'Bare' has no <data>"},
    Refusal{"OldTilesetPictureMissing", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")",
                                                 R"(<tileset firstgid="1" tilewidth="8" tileheight="8"><image source="none.png"/></tileset>)"),
            "<tileset> has no tilecount or columns, and its <image> has no size: "},
    Refusal{"OldTilesetNotAPicture", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")",
                                              R"(<tileset firstgid="1" source="tilesets/picture.tsx"/>)"),
            "/tilesets/notapicture.png cannot be read: unknown image type"}, // found beside the .tsx
    Refusal{"OldTilesetImageWithoutSource", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")",
                                                     R"(<tileset firstgid="1" tilewidth="8" tileheight="8"><image/></tileset>)"),
            "its <image> has no size: it names no file"},
    Refusal{"OldTilesetWithoutTileWidth", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")",
                                                   R"(<tileset firstgid="1" tileheight="8"><image source="a.png" width="32" height="32"/></tileset>)"),
            "<tileset> has no tilecount or columns, and no tilewidth to work it out with"},
    Refusal{"OldTilesetTileHeightZero", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")",
                                                 R"(<tileset firstgid="1" tilewidth="8" tileheight="0" columns="4"><image source="a.png" width="32" height="32"/></tileset>)"),
            "<tileset> has no tilecount, and its tileheight is 0"},
    Refusal{"OldTilesetBadMargin", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")",
                                            R"(<tileset firstgid="1" tilewidth="8" tileheight="8" margin="-1"><image source="a.png" width="32" height="32"/></tileset>)"),
            "<tileset> margin '-1' is not a whole number"},
    Refusal{"OldTilesetTooManyTiles", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")",
                                               R"(<tileset firstgid="1" tilewidth="1" tileheight="1"><image source="a.png" width="4000000000" height="4000000000"/></tileset>)"),
            "holds 4000000000 x 4000000000 tiles, more than gids can number"},
    Refusal{"SizeZero", SmallMap(Csv(""), R"(width="0" height="2")"), "size 0"},
    Refusal{"Over3000", SmallMap(Csv("1"), R"(width="3001" height="1")"), "width '3001' is not a whole number up to 3000"},
    Refusal{"NoHeight", SmallMap(Csv("1,1"), R"(width="2")"), "<map> has no height"},
    Refusal{"NegativeSize", SmallMap(Csv("1,1"), R"(width="-2" height="1")"), "width '-2'"},
    Refusal{"NoTileData", SmallMap(""), "tile layer 'L' has no <data>"},
    Refusal{"UnknownEncoding", SmallMap(R"(<data encoding="hex">00</data>)"), "encoding 'hex' is not supported"},
    Refusal{"Zstd", SmallMap(Base64Data(Gids(4), "zstd")), "compression 'zstd' is not supported"},
    Refusal{"CsvTooFew", SmallMap(Csv("1,1,1")), "holds 3 tiles, the map has 4"},
    Refusal{"CsvTooMany", SmallMap(Csv("1,1,1,1,1")), "more than the 4 tiles"},
    Refusal{"CsvOver32Bits", SmallMap(Csv("1,4294967296,1,1")), "CSV tile 1 is not a tile id: '4294967296'"},
    Refusal{"CsvNegative", SmallMap(Csv("1,-1,1,1")), "CSV tile 1 is not a tile id"},
    Refusal{"CsvEmptyField", SmallMap(Csv("1,,1,1")), "CSV tile 1 is not a tile id"},
    Refusal{"CsvBlank", SmallMap(Csv(" \n ")), "CSV tile data is empty"},
    Refusal{"XmlTooFew", SmallMap(R"(<data><tile gid="1"/></data>)"), "holds 1 tiles, the map has 4"},
    Refusal{"XmlBadGid", SmallMap(R"(<data><tile gid="x"/><tile/><tile/><tile/></data>)"), "tile 0 has a bad gid"},
    Refusal{"Base64Truncated", SmallMap(R"(<data encoding="base64">AQAAAAEAAAABAAAAAQAAA</data>)"), "cut short"},
    Refusal{"Base64BadCharacter", SmallMap(R"(<data encoding="base64">AQAA*AAA</data>)"), "not base64"},
    Refusal{"Base64DataAfterPadding", SmallMap(R"(<data encoding="base64">AQ==AQ==</data>)"), "not base64"},
    Refusal{"Base64WrongLength", SmallMap(Base64Data(Gids(3))), "decodes to 12 bytes, the map needs 16"},
    Refusal{"ZlibCorrupt", SmallMap(Base64Data("not a zlib stream", "zlib")), "zlib tile data is corrupt"},
    Refusal{"ZlibCutShort", SmallMap(Base64Data(Deflate(Gids(4), false).substr(0, 6), "zlib")), "zlib tile data is corrupt"},
    Refusal{"GzipCorrupt", SmallMap(Base64Data(Deflate(Gids(4), false), "gzip")), "gzip tile data is corrupt"},
    Refusal{"ZlibTooLong", SmallMap(Base64Data(Deflate(Gids(5), false), "zlib")), "inflates to more than the 16 bytes"},
    Refusal{"GzipTooLong", SmallMap(Base64Data(Deflate(std::string(1 << 20, '\0'), true), "gzip")), "inflates to more than"},
    Refusal{"GzipTooShort", SmallMap(Base64Data(Deflate(Gids(2), true), "gzip")), "decodes to 8 bytes, the map needs 16"},
    Refusal{"TsxMissing", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")", R"(<tileset firstgid="1" source="tilesets/none.tsx"/>)"),
            "tilesets/none.tsx cannot be read"},
    Refusal{"TsxBroken", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")", R"(<tileset firstgid="1" source="tilesets/broken.tsx"/>)"),
            "tilesets/broken.tsx cannot be read"},
    Refusal{"TsxAFolder", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")", R"(<tileset firstgid="1" source="/"/>)"),
            "tileset / cannot be read: not a file"},
    Refusal{"TsxADevice", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")", R"(<tileset firstgid="1" source="/dev/zero"/>)"),
            "tileset /dev/zero cannot be read: not a file"},
    Refusal{"TsxNotATileset", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")", R"(<tileset firstgid="1" source="tilesets/notaset.tsx"/>)"),
            "holds no <tileset>"},
    Refusal{"TsxWithoutCount", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")", R"(<tileset firstgid="1" source="tilesets/nocount.tsx"/>)"),
            "tilesets/nocount.tsx: <tileset> has no tilecount"},
    Refusal{"TilesetWithoutFirstGid", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")", R"(<tileset tilecount="4" columns="2"/>)"),
            "<tileset> has no firstgid"},
    Refusal{"Isometric", Oriented("isometric"), "the map's orientation is 'isometric': only orthogonal maps are read"},
    Refusal{"Staggered", Oriented("staggered"), "the map's orientation is 'staggered': only orthogonal maps are read"},
    Refusal{"Hexagonal", Oriented("hexagonal"), "the map's orientation is 'hexagonal': only orthogonal maps are read"},
    Refusal{"UnknownOrientation", Oriented("oblique"), "the map's orientation is 'oblique'"},
    Refusal{"CellsOverTheBudget", SmallMap(Csv("1"), R"(width="3000" height="3000")"),
            Tiled::OverBudget("tile layer 'L''s 3000 x 3000 cells")},
    Refusal{"LayersTogetherOverTheBudget", SmallMap(Base64Data(Deflate(std::string(std::size_t{3000} * kHalfBudgetRows * 4, '\0'), false), "zlib"),
                                                    R"(width="3000" height=")" + std::to_string(kHalfBudgetRows) + "\"", kTileset,
                                                    R"(<group><layer name="M"><data encoding="csv">1</data></layer></group>)"),
            Tiled::OverBudget("tile layer 'M''s 3000 x " + std::to_string(kHalfBudgetRows) + " cells")},
    Refusal{"ChunksOverTheLimit", SmallMap(R"(<data encoding="csv"><chunk x="0" y="0" width="3000" height="3000">1</chunk></data>)", R"(infinite="1")"),
            "tile layer 'L': " + Tiled::OverBudget("the 3000 x 3000 cells of its <chunk> at 0, 0")},
    Refusal{"EndlessTileset", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")", R"(<tileset firstgid="1" source="/proc/self/pagemap"/>)"),
            "tileset /proc/self/pagemap cannot be read: larger than " + std::to_string(Tiled::kMaxTilesetFileBytes) + " bytes"},
    Refusal{"EndlessTemplate", PlacedFrom("/proc/self/pagemap"),
            "template /proc/self/pagemap cannot be read: larger than " + std::to_string(Tiled::kMaxTemplateFileBytes) + " bytes"},
    Refusal{"TemplateMissing", PlacedFrom("templates/none.tx"), "/templates/none.tx cannot be read: no such file"},
    Refusal{"TemplateAFolder", PlacedFrom("templates"), "/templates cannot be read: not a file"},
    Refusal{"TemplateBroken", PlacedFrom("templates/broken.tx"), "/templates/broken.tx cannot be read: "},
    Refusal{"TemplateNotATemplate", PlacedFrom("templates/notatemplate.tx"), "/templates/notatemplate.tx: it holds no <template>"},
    Refusal{"TemplateWithoutObject", PlacedFrom("templates/noobject.tx"), "/templates/noobject.tx: it holds no <object>"},
    Refusal{"TemplateFromATemplate", PlacedFrom("templates/nested.tx"), "/templates/nested.tx: its object is placed from a template itself"},
    Refusal{"TemplateTileInNoTileset", PlacedFrom("templates/lost.tx"), "/templates/lost.tx: its tile 3 is in none of its tilesets"},
    Refusal{"TemplateTilesetMissing", PlacedFrom("templates/badset.tx"), "/templates/badset.tx: tileset "},
    Refusal{"TemplateSizeNotANumber", PlacedFrom("templates/badsize.tx"), "/templates/badsize.tx: <object> width 'wide' is not a number"},
    Refusal{"ObjectNotANumber", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")", kTileset, R"(<objectgroup name="O"><object x="1e999"/></objectgroup>)"),
            "object layer 'O': <object> x '1e999' is not a number"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.what); });
