// The map reader against maps the Tiled editor wrote itself (tests/data/Tiled, made by
// make_fixtures.py there), and against broken files, each of which must be refused with its reason.
#include "Middleware/Tiled/Map.h"

#include "System/Graphics/GraphicsTestSupport.h"
#include "System/LogCapture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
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

std::string Base64(const std::string& bytes)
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
std::string Deflate(const std::string& raw, bool gzip)
{
    z_stream s{};
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY);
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

// n little-endian gids of 1.
std::string Gids(std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += std::string("\x01\0\0\0", 4);
    return out;
}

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

    // Image and group layers hold their place; the group's own tile layer is not read.
    ASSERT_EQ(csv.layers.size(), 5u);
    const LayerKind kinds[] = {LayerKind::Tiles, LayerKind::Image, LayerKind::Objects, LayerKind::Group, LayerKind::Tiles};
    const char* names[] = {"Ground", "Sky", "Objects", "Folder", "Back"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(csv.layers[i].kind, kinds[i]) << i;
        EXPECT_EQ(csv.layers[i].name, names[i]) << i;
    }
    EXPECT_TRUE(csv.layers[3].tiles.empty());

    const std::vector<TileRecord>& ground = csv.layers[0].tiles;
    ASSERT_EQ(ground.size(), 40u);
    const std::vector<TileRecord> row1(ground.begin() + 8, ground.begin() + 16);
    EXPECT_EQ(row1, (std::vector<TileRecord>{{0, 0}, {1, 0}, {2, 0}, {0, 0}, {0, 0}, {5, 0}, {6, 0}, {0, 0}}));
    // The mirror bits leave the gid: 0x80000002 is tile 2 mirrored left to right.
    const std::vector<TileRecord>& back = csv.layers[4].tiles;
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

// Tiled 1.9 calls an object's and a tile's type its class; `type` wins where a file has both.
TEST(TiledMapTest, ClassIsReadAsTheType)
{
    TestSupport::TempFolder folder;
    const std::string tileset = R"(<tileset firstgid="1" name="t" tilecount="4" columns="2"><tile id="3" class="spike"/></tileset>)";
    const std::string objects = R"(<objectgroup name="O"><object name="1" class="SpawnPoint" x="4" y="5"/>)"
                                R"(<object name="b" type="Bounds" class="Other" width="6" height="7"/></objectgroup>)";
    Tiled::Map map;
    ASSERT_TRUE(Tiled::Load(folder.Write("class.tmx", SmallMap(Csv("1,2,3,4"), R"(width="2" height="2")", tileset, objects)), map));
    EXPECT_EQ(map.tilesets[0].tiles, (std::vector<Tiled::TilesetTile>{{3, "spike"}}));
    ASSERT_EQ(map.layers.size(), 2u);
    ASSERT_EQ(map.layers[1].objects.size(), 2u);
    EXPECT_EQ(map.layers[1].objects[0].type, "SpawnPoint");
    EXPECT_EQ(map.layers[1].objects[1].type, "Bounds");
}

// A gid belongs to the tileset with the greatest first id not above it, as in Tiled; gaps between
// tilesets, ids past the last tileset and the untitled ids of an image collection match nothing.
TEST(TiledMapTest, GidsFindTheirTileset)
{
    Tiled::Map map;
    map.tilesets.resize(3);
    map.tilesets[0] = {1, "sheet", 8, 8, 4, 2, "", {}};
    map.tilesets[1] = {10, "collection", 8, 8, 2, 0, "", {{0, ""}, {5, ""}}};
    map.tilesets[2] = {20, "last", 8, 8, 1, 1, "", {}};
    struct Case {
        std::uint32_t gid;
        bool found;
        std::size_t tileset;
        std::uint32_t localId;
    } cases[] = {
        {0, false, 0, 0},  {1, true, 0, 0},   {4, true, 0, 3},   {5, false, 0, 0}, // past the sheet, before the next first id
        {10, true, 1, 0},  {11, false, 0, 0}, {15, true, 1, 5},  {20, true, 2, 0},
        {21, false, 0, 0}, {0x1FFFFFFF, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::size_t tileset = 99;
        std::uint32_t localId = 99;
        EXPECT_EQ(map.FindTile(c.gid, tileset, localId), c.found) << c.gid;
        if (!c.found) continue;
        EXPECT_EQ(tileset, c.tileset) << c.gid;
        EXPECT_EQ(localId, c.localId) << c.gid;
    }
}

struct Refusal {
    const char* what;
    std::string text;
    const char* reason;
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
    Refusal{"Infinite", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2" infinite="1")"), "infinite maps"},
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
    Refusal{"ObjectNotANumber", SmallMap(Csv("1,1,1,1"), R"(width="2" height="2")", kTileset, R"(<objectgroup name="O"><object x="1e999"/></objectgroup>)"),
            "object layer 'O': <object> x '1e999' is not a number"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.what); });
