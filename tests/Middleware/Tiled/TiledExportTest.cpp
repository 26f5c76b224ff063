// The map reader against the Tiled editor's own reading of the same files: Tiled exports each fixture
// map and each of the pack's arenas to JSON (tiled --export-map), and the reader must agree with it on
// the map's size, every tileset's first id and tile count, the layers in their order, every cell of
// every tile layer (gid and mirror bits) and every object, templates' objects as Tiled detaches them.
// An infinite map is compared over the rectangle Tiled makes it finite over (its own width x height
// from the origin, widened to every cell holding a tile), with the objects moved to it.
//
// Tiled is the Debian package `tiled` (./test.sh installs it); without it these tests are skipped.
#include "Middleware/Tiled/Map.h"

#include "System/Graphics/GraphicsTestSupport.h"
#include "support/RequiredByTheRun.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using rapidjson::Value;

struct MapFile {
    std::string name; // the test's name
    std::string path;
};

void PrintTo(const MapFile& m, std::ostream* os) { *os << m.path; }

// Every .tmx of the reader's fixtures and of the pack, found when the tests are listed.
std::vector<MapFile> MapFiles()
{
    std::vector<MapFile> out;
    const std::pair<const char*, std::string> folders[] = {{"Fixture_", std::string(BLASTOVAR_TEST_DATA) + "/Tiled"},
                                                           {"Pack_", std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/Maps"}};
    for (const auto& [prefix, folder] : folders) {
        std::vector<MapFile> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (entry.path().extension() != ".tmx") continue;
            std::string name = prefix + entry.path().stem().string();
            for (char& c : name)
                if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
            found.push_back({name, entry.path().string()});
        }
        std::sort(found.begin(), found.end(), [](const MapFile& a, const MapFile& b) { return a.name < b.name; });
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

std::string FindOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::string Quoted(const std::string& s)
{
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string DecodeBase64(const std::string& text)
{
    std::string out;
    std::uint32_t bits = 0;
    int held = 0;
    for (char c : text) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = c ? std::strchr(digits, c) : nullptr;
        if (!at) continue;
        bits = bits << 6 | static_cast<std::uint32_t>(at - digits);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>(bits >> held & 0xFFu);
        }
    }
    return out;
}

// zlib or gzip, told apart by their headers.
std::string Inflate(const std::string& packed, std::size_t size)
{
    std::string out(size, '\0');
    z_stream s{};
    inflateInit2(&s, 15 + 32);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    s.avail_in = static_cast<uInt>(packed.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&s, Z_FINISH);
    EXPECT_EQ(status, Z_STREAM_END) << "Tiled's own export does not inflate";
    out.resize(s.total_out);
    inflateEnd(&s);
    return out;
}

// The stored gids of a layer's or a chunk's "data": a list of numbers, or base64 of little-endian
// 32-bit gids, packed as the layer says.
std::vector<std::uint32_t> StoredGids(const Value& layer, const Value& holder, std::size_t count)
{
    std::vector<std::uint32_t> out;
    const Value& data = holder["data"];
    if (data.IsArray()) {
        for (const Value& gid : data.GetArray()) out.push_back(gid.GetUint());
        return out;
    }
    std::string bytes = DecodeBase64(data.GetString());
    const std::string compression = layer.HasMember("compression") ? layer["compression"].GetString() : "";
    if (!compression.empty()) bytes = Inflate(bytes, count * 4);
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + i);
        out.push_back(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
    }
    return out;
}

// A group, then its own layers, before the next: the order the reader lists them in.
void Flatten(const Value& layers, std::vector<const Value*>& out)
{
    for (const Value& layer : layers.GetArray()) {
        out.push_back(&layer);
        if (std::string(layer["type"].GetString()) == "group" && layer.HasMember("layers")) Flatten(layer["layers"], out);
    }
}

Tiled::LayerKind KindOf(const Value& layer)
{
    const std::string type = layer["type"].GetString();
    if (type == "tilelayer") return Tiled::LayerKind::Tiles;
    if (type == "objectgroup") return Tiled::LayerKind::Objects;
    if (type == "imagelayer") return Tiled::LayerKind::Image;
    EXPECT_EQ(type, "group");
    return Tiled::LayerKind::Group;
}

std::string StringOf(const Value& object, const char* key)
{
    return object.HasMember(key) && object[key].IsString() ? object[key].GetString() : "";
}

// Where Tiled's cells lie in the reader's map.
struct Origin {
    long long left = 0, top = 0;
    long long width = 0, height = 0;
};

// The rectangle Tiled 1.8.2 makes an infinite map finite over when Infinite is unticked in its map
// properties (seen done by Tiled itself): the map's own width x height from the origin, widened to
// every cell that holds a tile in any tile layer.
Origin FiniteRectangle(const Value& map, const std::vector<const Value*>& layers)
{
    long long left = 0, top = 0, right = map["width"].GetInt64(), bottom = map["height"].GetInt64();
    for (const Value* layer : layers) {
        if (KindOf(*layer) != Tiled::LayerKind::Tiles || !layer->HasMember("chunks")) continue;
        for (const Value& chunk : (*layer)["chunks"].GetArray()) {
            const long long x = chunk["x"].GetInt64(), y = chunk["y"].GetInt64(), w = chunk["width"].GetInt64();
            const std::vector<std::uint32_t> gids = StoredGids(*layer, chunk, static_cast<std::size_t>(w * chunk["height"].GetInt64()));
            for (std::size_t i = 0; i < gids.size(); ++i) {
                if (gids[i] == 0) continue;
                const long long column = x + static_cast<long long>(i) % w, row = y + static_cast<long long>(i) / w;
                left = std::min(left, column);
                top = std::min(top, row);
                right = std::max(right, column + 1);
                bottom = std::max(bottom, row + 1);
            }
        }
    }
    return {left, top, right - left, bottom - top};
}

// Tiled's cells of one tile layer over the reader's rectangle.
std::vector<std::uint32_t> TiledCells(const Value& layer, bool infinite, const Origin& origin)
{
    const std::size_t cells = static_cast<std::size_t>(origin.width * origin.height);
    if (!infinite) {
        std::vector<std::uint32_t> gids = StoredGids(layer, layer, cells);
        EXPECT_EQ(gids.size(), cells) << "Tiled's layer " << layer["name"].GetString();
        gids.resize(cells);
        return gids;
    }
    std::vector<std::uint32_t> out(cells, 0);
    for (const Value& chunk : layer["chunks"].GetArray()) {
        const long long x = chunk["x"].GetInt64(), y = chunk["y"].GetInt64();
        const long long w = chunk["width"].GetInt64(), h = chunk["height"].GetInt64();
        const std::vector<std::uint32_t> gids = StoredGids(layer, chunk, static_cast<std::size_t>(w * h));
        EXPECT_EQ(gids.size(), static_cast<std::size_t>(w * h));
        for (long long i = 0; i < static_cast<long long>(gids.size()); ++i) {
            const long long column = x + i % w - origin.left, row = y + i / w - origin.top;
            if (column < 0 || row < 0 || column >= origin.width || row >= origin.height) {
                if (gids[static_cast<std::size_t>(i)] != 0) ADD_FAILURE() << "a tile lies outside the map's rectangle";
                continue;
            }
            out[static_cast<std::size_t>(row * origin.width + column)] = gids[static_cast<std::size_t>(i)];
        }
    }
    return out;
}

// Tiled's own reading of a map, exported to JSON with the tilesets in it and templates detached.
bool ExportWithTiled(const std::string& path, rapidjson::Document& exported)
{
    const std::string tiled = FindOnPath("tiled");
    TestSupport::TempFolder folder;
    const std::string json = folder / "map.json", errors = folder / "tiled.log";
    // Tiled keeps its settings under the home folder; a test leaves the user's own alone.
    const std::string command = "XDG_CONFIG_HOME=" + Quoted(folder / "config") + " XDG_CACHE_HOME=" + Quoted(folder / "cache") +
                                " XDG_DATA_HOME=" + Quoted(folder / "data") + " XDG_RUNTIME_DIR=" + Quoted(folder.path.string()) +
                                " QT_QPA_PLATFORM=offscreen " + Quoted(tiled) +
                                " --export-map --embed-tilesets --detach-templates --minimize json " + Quoted(path) + " " + Quoted(json) +
                                " >" + Quoted(errors) + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command << "\n" << ReadText(errors);
    exported.Parse(ReadText(json).c_str());
    EXPECT_FALSE(exported.HasParseError()) << "Tiled wrote no JSON for " << path << ":\n" << ReadText(errors);
    return !exported.HasParseError() && exported.IsObject();
}

// The reader's map against Tiled's reading of a map: the same file's, or the arena a copy was made of.
void ExpectAsTiledReadsIt(const Tiled::Map& map, const rapidjson::Document& exported)
{
    EXPECT_EQ(map.tileWidth, exported["tilewidth"].GetUint());
    EXPECT_EQ(map.tileHeight, exported["tileheight"].GetUint());

    const Value& tilesets = exported["tilesets"];
    ASSERT_EQ(map.tilesets.size(), tilesets.Size());
    for (rapidjson::SizeType i = 0; i < tilesets.Size(); ++i) {
        const Tiled::Tileset& ours = map.tilesets[i];
        EXPECT_EQ(ours.name, tilesets[i]["name"].GetString()) << i;
        EXPECT_EQ(ours.firstGid, tilesets[i]["firstgid"].GetUint()) << ours.name;
        EXPECT_EQ(ours.tileCount, tilesets[i]["tilecount"].GetUint()) << ours.name;
        EXPECT_EQ(ours.columns, tilesets[i]["columns"].GetUint()) << ours.name;
    }

    std::vector<const Value*> layers;
    Flatten(exported["layers"], layers);
    const bool infinite = exported["infinite"].GetBool();
    Origin origin{0, 0, exported["width"].GetInt64(), exported["height"].GetInt64()};
    if (infinite) origin = FiniteRectangle(exported, layers);
    ASSERT_EQ(static_cast<long long>(map.width), origin.width);
    ASSERT_EQ(static_cast<long long>(map.height), origin.height);

    ASSERT_EQ(map.layers.size(), layers.size());
    for (std::size_t n = 0; n < layers.size(); ++n) {
        const Value& theirs = *layers[n];
        const Tiled::Layer& ours = map.layers[n];
        const std::string name = theirs["name"].GetString();
        ASSERT_EQ(ours.name, name) << "layer " << n;
        ASSERT_EQ(ours.kind, KindOf(theirs)) << name;
        if (ours.kind == Tiled::LayerKind::Tiles) {
            const std::vector<std::uint32_t> cells = TiledCells(theirs, infinite, origin);
            // A layer without a tile keeps no cells.
            if (ours.tiles.empty()) {
                EXPECT_EQ(std::count(cells.begin(), cells.end(), 0u), static_cast<std::ptrdiff_t>(cells.size())) << name << " holds tiles";
                continue;
            }
            ASSERT_EQ(ours.tiles.size(), cells.size()) << name;
            int wrong = 0;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const Tiled::TileRecord expected{cells[i] & 0x1FFFFFFFu, static_cast<std::uint8_t>(cells[i] >> 28 & 0xEu)};
                if (ours.tiles[i] == expected) continue;
                if (++wrong <= 5)
                    ADD_FAILURE() << name << " cell " << i % map.width << "," << i / map.width << ": read gid " << ours.tiles[i].gid
                                  << " flips " << int{ours.tiles[i].flipFlags} << ", Tiled reads " << cells[i];
            }
            EXPECT_EQ(wrong, 0) << name << ": cells that differ";
        } else if (ours.kind == Tiled::LayerKind::Objects) {
            const Value& objects = theirs["objects"];
            ASSERT_EQ(ours.objects.size(), objects.Size()) << name;
            for (rapidjson::SizeType i = 0; i < objects.Size(); ++i) {
                const Value& o = objects[i];
                const Tiled::Object& mine = ours.objects[i];
                EXPECT_EQ(mine.id, o["id"].GetUint()) << name << " " << i;
                EXPECT_EQ(mine.name, StringOf(o, "name")) << name << " " << i;
                EXPECT_EQ(mine.type, o.HasMember("type") ? StringOf(o, "type") : StringOf(o, "class")) << name << " " << i;
                EXPECT_FLOAT_EQ(mine.x, static_cast<float>(o["x"].GetDouble() - origin.left * static_cast<double>(map.tileWidth))) << name << " " << i;
                EXPECT_FLOAT_EQ(mine.y, static_cast<float>(o["y"].GetDouble() - origin.top * static_cast<double>(map.tileHeight))) << name << " " << i;
                EXPECT_FLOAT_EQ(mine.width, static_cast<float>(o["width"].GetDouble())) << name << " " << i;
                EXPECT_FLOAT_EQ(mine.height, static_cast<float>(o["height"].GetDouble())) << name << " " << i;
                const std::uint32_t gid = o.HasMember("gid") ? static_cast<std::uint32_t>(o["gid"].GetUint64()) : 0u;
                EXPECT_EQ(mine.tile, (Tiled::TileRecord{gid & 0x1FFFFFFFu, static_cast<std::uint8_t>(gid >> 28 & 0xEu)})) << name << " " << i;
            }
        }
    }
}

bool HaveTiled() { return !FindOnPath("tiled").empty(); }

class TiledExportTest : public ::testing::TestWithParam<MapFile> {};

TEST_P(TiledExportTest, ReadsAsTiledReadsIt)
{
    if (!HaveTiled()) GTEST_SKIP() << "the Tiled editor (Debian package tiled) is not installed: nothing to compare with";

    const MapFile& file = GetParam();
    rapidjson::Document exported;
    ASSERT_TRUE(ExportWithTiled(file.path, exported));
    Tiled::Map map;
    std::string reason;
    ASSERT_TRUE(Tiled::Load(file.path, map, reason)) << reason;
    ExpectAsTiledReadsIt(map, exported);
}

// Pack arenas ticked infinite in Tiled (tests/data/Tiled, their cells where they were) read as Tiled
// reads the arenas themselves: the same size, every cell, and every object, the bounds box and the
// spawn points, where the arena has them.
TEST(TiledExportCopies, InfiniteCopiesOfArenasReadAsTiledReadsTheArenas)
{
    if (!HaveTiled()) GTEST_SKIP() << "the Tiled editor (Debian package tiled) is not installed: nothing to compare with";
    for (const char* name : {"Foundry", "Skybridge"}) {
        std::string copy = name;
        copy[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(copy[0])));
        copy = std::string(BLASTOVAR_TEST_DATA) + "/Tiled/" + copy + "-infinite.tmx";
        rapidjson::Document arena;
        ASSERT_TRUE(ExportWithTiled(std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/Maps/" + name + ".tmx", arena));
        Tiled::Map map;
        std::string reason;
        ASSERT_TRUE(Tiled::Load(copy, map, reason)) << reason;
        SCOPED_TRACE(copy);
        ExpectAsTiledReadsIt(map, arena);
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, TiledExportTest, ::testing::ValuesIn(MapFiles()),
                         [](const ::testing::TestParamInfo<MapFile>& info) { return info.param.name; });

// The comparison covers what Tiled writes that older readers refused: the list above must hold them.
TEST(TiledExportSet, HoldsEveryKindOfMap)
{
    std::vector<std::string> names;
    for (const MapFile& m : MapFiles()) names.push_back(m.name);
    for (const char* name : {"Fixture_arena_old", "Fixture_arena_grouped", "Fixture_arena_infinite_csv", "Fixture_arena_infinite_zlib",
                             "Fixture_arena_templates", "Fixture_foundry_grouped", "Fixture_foundry_infinite", "Fixture_skybridge_infinite",
                             "Fixture_arena_csv", "Pack_Foundry", "Pack_Korvex",
                             "Pack_RegistrationLevel", "Pack_Skybridge"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

} // namespace

// Without the editor the comparisons above skip. A run that requires it (./test.sh sets
// BLASTOVAR_REQUIRE_TILED=1) fails here instead, so that they never skip unseen there.
TEST(TiledEditor, IsInstalledWhereTheRunRequiresIt)
{
    if (!TestSupport::RequiredByTheRun("BLASTOVAR_REQUIRE_TILED")) GTEST_SKIP() << "the run does not require the Tiled editor";
    EXPECT_FALSE(FindOnPath("tiled").empty()) << "the Tiled editor (Debian package tiled) is not installed: the comparisons with it skip";
}
