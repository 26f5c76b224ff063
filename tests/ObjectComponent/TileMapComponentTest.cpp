// The tile map over small maps written here and over the pack's arenas: floors from the greedy scan,
// world placement of tiles, floors, spawn points and bounds, drawing, refused maps, memory, and the
// arenas drawn with their floor boxes outlined.
#include "ObjectComponent/TileMapComponent.h"

#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/SpawnSystem.h"
#include "ObjectComponent/Collider.h"
#include "ObjectComponent/Physics.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Graphics/GraphicsTestSupport.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/LogCapture.h"
#include "System/ResourceManager.h"
#include "support/GLTestContext.h"
#include "support/CostlyMaps.h"
#include "support/HeapBytes.h"
#include "support/HeapPeak.h"
#include "support/ObjectTestSupport.h"
#include "support/PackResources.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

using ObjectComponent::BoxCollider;
using ObjectComponent::TileMapComponent;

namespace {

using TestSupport::kPackRoot;
const char* kPackMaps[] = {"Foundry", "Korvex", "RegistrationLevel", "Skybridge"};

// One 2 x 2 sheet: gids 1 to 4.
const char* kSheet = R"(<tileset firstgid="1" name="sheet" tilewidth="100" tileheight="100" tilecount="4" columns="2"/>)";

// '#' is gid 1, '2' to '4' those gids, 'x' gid 9 (in no tileset), '.' empty.
std::string Csv(const std::vector<std::string>& rows)
{
    std::string out;
    for (const std::string& row : rows)
        for (char c : row) out += std::string(out.empty() ? "" : ",") + (c == '#' ? "1" : c == 'x' ? "9" : c == '.' ? "0" : std::string(1, c));
    return out;
}

// A W x H map of 100-pixel tiles with one tile layer per CSV text.
std::string MapCsv(std::size_t W, std::size_t H, const std::vector<std::string>& layers, const std::string& tilesets = kSheet,
                   const std::string& objects = "")
{
    std::ostringstream out;
    out << R"(<?xml version="1.0"?><map orientation="orthogonal" width=")" << W << R"(" height=")" << H
        << R"(" tilewidth="100" tileheight="100">)" << tilesets;
    for (const auto& csv : layers) out << R"(<layer name="L"><data encoding="csv">)" << csv << "</data></layer>";
    out << objects << "</map>";
    return out.str();
}

// The same, as wide and tall as the first layer's rows.
std::string MapText(const std::vector<std::vector<std::string>>& layers, const std::string& tilesets = kSheet,
                    const std::string& objects = "")
{
    std::vector<std::string> csv;
    for (const auto& rows : layers) csv.push_back(Csv(rows));
    return MapCsv(layers[0][0].size(), layers[0].size(), csv, tilesets, objects);
}

struct Rect {
    int x, y, w, h;
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
std::ostream& operator<<(std::ostream& os, const Rect& r) { return os << "{" << r.x << "," << r.y << " " << r.w << "x" << r.h << "}"; }

struct Floor {
    std::string name;
    glm::vec2 position, offset, size;
    int group;
    bool isStatic;
};

// The floors the object manager holds, in the order they were added.
std::vector<Floor> Floors()
{
    std::vector<Floor> out;
    for (const auto& object : GameObjectManager::objectList) {
        if (!object || object->name.rfind("floor", 0) != 0) continue;
        const auto* box = object->Get<BoxCollider>();
        const auto* physics = object->Get<ObjectComponent::Physics>();
        if (!box || !physics) {
            ADD_FAILURE() << object->name << " lacks its collider or body";
            continue;
        }
        out.push_back({object->name, glm::vec2(object->Transform()->Position), box->Offset, box->BoxSize, box->group,
                       physics->StaticState && !physics->AffectedByGravity});
    }
    return out;
}

// The tiles a floor covers, from where it stands on a W x H map of tw x th tiles.
Rect TilesUnder(const Floor& f, float W, float H, float tw, float th)
{
    const glm::vec2 firstTile = f.position;
    const int x = static_cast<int>(std::lround((firstTile.x + tw * W * 0.5f + 2.5f * tw) / tw));
    const int y = static_cast<int>(std::lround((th * H * 0.5f - firstTile.y) / th));
    return {x, y, static_cast<int>(std::lround(f.size.x / tw)), static_cast<int>(std::lround(f.size.y / th))};
}

class TileMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSupport::ResetObjectManager();
        Renderer::ClearLists();
    }
    void TearDown() override
    {
        object.reset();
        TestSupport::ResetObjectManager();
        Renderer::ClearLists();
    }

    std::shared_ptr<TileMapComponent> Build(const std::string& path, const std::vector<std::string>& textures = {"tileset"})
    {
        object = std::make_shared<Game::GameObject>("TileMap");
        auto map = std::make_shared<TileMapComponent>(path, textures, object, nullptr, nullptr);
        object->AddComponent(map);
        return map;
    }
    std::shared_ptr<TileMapComponent> BuildText(const std::string& text, const std::vector<std::string>& textures = {"tileset"})
    {
        return Build(folder.Write("map.tmx", text), textures);
    }

    TestSupport::TempFolder folder;
    std::shared_ptr<Game::GameObject> object;
};

struct FloorCase {
    const char* what;
    std::vector<std::vector<std::string>> layers;
    std::vector<std::vector<Rect>> floors; // per layer, in the order they are named
};
void PrintTo(const FloorCase& c, std::ostream* os) { *os << c.what; }

class TileMapFloorTest : public TileMapTest, public ::testing::WithParamInterface<FloorCase> {};

// Each floor is one static box of group 5 over its tiles: it stands where its first (top-left) tile
// would, and its collider's offset moves the box to the middle of the run.
TEST_P(TileMapFloorTest, MergesTilesIntoBoxes)
{
    const FloorCase& c = GetParam();
    const float W = static_cast<float>(c.layers[0][0].size()), H = static_cast<float>(c.layers[0].size());
    Build(folder.Write("map.tmx", MapText(c.layers)));
    const std::vector<Floor> floors = Floors();
    std::size_t next = 0;
    for (std::size_t layer = 0; layer < c.floors.size(); ++layer) {
        for (std::size_t n = 0; n < c.floors[layer].size(); ++n, ++next) {
            ASSERT_LT(next, floors.size());
            const Rect& r = c.floors[layer][n];
            const Floor& f = floors[next];
            EXPECT_EQ(f.name, "floor" + std::to_string(n + 1)) << r;
            EXPECT_EQ(f.position, glm::vec2(100.0f * r.x - 50.0f * W - 250.0f, -(100.0f * r.y - 50.0f * H))) << r;
            EXPECT_EQ(f.offset, glm::vec2(50.0f * (r.w - 1), -50.0f * (r.h - 1))) << r;
            EXPECT_EQ(f.size, glm::vec2(100.0f * r.w, 100.0f * r.h)) << r;
            EXPECT_EQ(f.group, Game::CollisionGroup_Floor);
            EXPECT_TRUE(f.isStatic);
        }
    }
    EXPECT_EQ(floors.size(), next);
}

INSTANTIATE_TEST_SUITE_P(Table, TileMapFloorTest, ::testing::Values(
    FloorCase{"NOverN", {{"....", "####", "####"}}, {{{0, 1, 4, 2}}}},
    FloorCase{"ThreeRowsDeep", {{"##.", "##.", "##."}}, {{{0, 0, 2, 3}}}},
    FloorCase{"FiveUnderThree", {{"###..", "#####"}}, {{{0, 0, 3, 2}, {3, 1, 2, 1}}}},
    FloorCase{"ThreeUnderFive", {{"#####", "###.."}}, {{{0, 0, 5, 1}, {0, 1, 3, 1}}}},
    FloorCase{"OneOverThree", {{"#..", "###"}}, {{{0, 0, 1, 2}, {1, 1, 2, 1}}}},
    FloorCase{"TwoRunsOnARow", {{"##.###", "......"}}, {{{0, 0, 2, 1}, {3, 0, 3, 1}}}},
    FloorCase{"GapBreaksColumns", {{"#.#", "#.#"}}, {{{0, 0, 1, 2}, {2, 0, 1, 2}}}},
    FloorCase{"RunsEndAtTheRowsEnd", {{"..##", "##.."}}, {{{2, 0, 2, 1}, {0, 1, 2, 1}}}},
    FloorCase{"EveryGidOfTheSheet", {{"#234"}}, {{{0, 0, 4, 1}}}},
    FloorCase{"UnmatchedGidMakesNoFloor", {{"#x#", "..."}}, {{{0, 0, 1, 1}, {2, 0, 1, 1}}}},
    FloorCase{"SecondLayerCountsAgain", {{"##..", "...."}, {"....", "..##"}}, {{{0, 0, 2, 1}}, {{2, 1, 2, 1}}}}),
    [](const ::testing::TestParamInfo<FloorCase>& info) { return std::string(info.param.what); });

// The greedy scan as the arenas were always built, written the plain way: every tile looks through
// the whole list of runs. The component finds the run above at once instead; on random layers, runs
// that grow, merge, and grow again after a merge included, both must make the same floors.
struct ReferenceFloor {
    int column, row;
    float offsetX = 0.0f, offsetY = 0.0f; // in tiles
    int width = 1, height = 1;
};

std::vector<ReferenceFloor> ReferenceScan(const std::vector<std::string>& rows)
{
    struct Run {
        int x, y, width, height;
        std::size_t floor;
    };
    std::vector<ReferenceFloor> floors;
    std::vector<Run> runs;
    Run current{};
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        for (int c = 0; c < static_cast<int>(rows[0].size()); ++c) {
            if (rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] != '#') continue;
            if (runs.empty()) {
                floors.push_back({c, r});
                current = {c, r, 1, 1, 0};
                runs.push_back(current);
                continue;
            }
            std::size_t candidate = 0;
            int start = c, w = 1;
            const bool extends = current.x == c - current.width && current.y == r;
            if (extends) {
                candidate = current.floor;
                start = current.x;
                w = current.width + 1;
                floors[candidate].offsetX += 0.5f;
                floors[candidate].width = w;
                floors[candidate].height = 1;
            } else {
                floors.push_back({c, r});
                candidate = floors.size() - 1;
            }
            std::size_t above = runs.size();
            for (std::size_t i = 0; i < runs.size() && above == runs.size(); ++i)
                if (runs[i].x == start && runs[i].y == r - runs[i].height && runs[i].width == w) above = i;
            if (above < runs.size()) {
                if (runs.back().floor == candidate) runs.pop_back();
                Run& p = runs[above];
                floors[p.floor].offsetY -= 0.5f;
                p.height += 1;
                floors[p.floor].width = w;
                floors[p.floor].height = p.height;
                current = p;
                continue;
            }
            current = {start, r, w, 1, candidate};
            if (!extends) {
                runs.push_back(current);
                continue;
            }
            for (Run& run : runs) {
                if (run.floor != candidate) continue;
                run.width = w;
                run.height = 1;
            }
        }
    }
    std::vector<ReferenceFloor> out;
    for (const Run& run : runs) out.push_back(floors[run.floor]);
    return out;
}

TEST_F(TileMapTest, FloorsAreThoseOfThePlainScan)
{
    std::mt19937 random(7);
    for (int n = 0; n < 300; ++n) {
        const int columns = 3 + static_cast<int>(random() % 10), rowCount = 2 + static_cast<int>(random() % 7);
        const unsigned density = 30 + random() % 65;
        std::vector<std::string> rows(static_cast<std::size_t>(rowCount), std::string(static_cast<std::size_t>(columns), '.'));
        for (std::string& row : rows) {
            // Runs that start together and end together, as arenas' platforms do, besides scattered tiles.
            const int from = static_cast<int>(random() % 3), to = columns - static_cast<int>(random() % 3);
            for (int c = 0; c < columns; ++c)
                if (random() % 100 < density || (n % 2 == 0 && c >= from && c < to)) row[static_cast<std::size_t>(c)] = '#';
        }
        TestSupport::ResetObjectManager();
        Build(folder.Write("map.tmx", MapText({rows})));
        const std::vector<ReferenceFloor> expected = ReferenceScan(rows);
        const std::vector<Floor> floors = Floors();
        std::string drawn;
        for (const std::string& row : rows) drawn += row + "\n";
        ASSERT_EQ(floors.size(), expected.size()) << drawn;
        const float W = static_cast<float>(columns), H = static_cast<float>(rowCount);
        for (std::size_t i = 0; i < floors.size(); ++i) {
            const ReferenceFloor& e = expected[i];
            EXPECT_EQ(floors[i].name, "floor" + std::to_string(i + 1));
            EXPECT_EQ(floors[i].position, glm::vec2(100.0f * e.column - 50.0f * W - 250.0f, -(100.0f * e.row - 50.0f * H))) << drawn << i;
            EXPECT_EQ(floors[i].offset, glm::vec2(100.0f * e.offsetX, 100.0f * e.offsetY)) << drawn << i;
            EXPECT_EQ(floors[i].size, glm::vec2(100.0f * e.width, 100.0f * e.height)) << drawn << i;
        }
        if (HasFailure()) return;
    }
}

// The grid holds every tile of every tile layer, unmatched ones too, and only those.
TEST_F(TileMapTest, GridHoldsEachLayersTiles)
{
    const std::string objects = R"(<objectgroup name="O"/>)";
    auto map = BuildText(MapText({{"#x.", ".4."}}, kSheet, objects + R"(<layer name="Top"><data encoding="csv">0,0,0,0,0,2</data></layer>)"));
    ASSERT_TRUE(map->IsLoaded());
    EXPECT_EQ(map->MapWidth(), 3u);
    EXPECT_EQ(map->MapHeight(), 2u);
    EXPECT_EQ(map->TileSize(), glm::vec2(100.0f, 100.0f));
    ASSERT_EQ(map->layers.size(), 2u);
    EXPECT_EQ(map->layers[0]->id, 0);
    EXPECT_EQ(map->layers[1]->id, 2); // the object layer counts
    const TileMapComponent::MapLayer& ground = *map->layers[0];
    EXPECT_EQ(ground.width, 3u);
    EXPECT_EQ(ground.height, 2u);
    EXPECT_EQ(ground.tiles.size(), 3u); // the tiles placed, not the cells

    struct Cell {
        unsigned c, r;
        int tileset, localId;
        std::uint32_t gid;
    } filled[] = {{0, 0, 0, 0, 1}, {1, 0, -1, -1, 9}, {1, 1, 0, 3, 4}};
    int held = 0;
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned r = 0; r < 2; ++r) held += ground.At(c, r) != nullptr;
    EXPECT_EQ(held, 3);
    for (const Cell& cell : filled) {
        const auto& tile = ground.At(cell.c, cell.r);
        ASSERT_NE(tile, nullptr) << cell.c << "," << cell.r;
        EXPECT_EQ(tile->x, static_cast<int>(cell.c));
        EXPECT_EQ(tile->y, static_cast<int>(cell.r));
        EXPECT_EQ(tile->id, static_cast<int>(cell.r * 3 + cell.c));
        EXPECT_EQ(tile->tilesetIndex, cell.tileset);
        EXPECT_EQ(tile->localId, cell.localId);
        EXPECT_EQ(tile->tile.gid, cell.gid);
        EXPECT_EQ(tile->position, glm::vec2(100.0f * cell.c, 100.0f * cell.r));
    }
    ASSERT_NE(map->layers[1]->At(2, 1), nullptr);
    EXPECT_EQ(map->layers[1]->At(2, 1)->localId, 1);
    EXPECT_EQ(map->Clone(object), nullptr);
}

// Spawn points and bounds keep the arenas' arithmetic (see TileMapComponent.h): on a W x H map of
// 100-pixel tiles a spawn point at Tiled (px, py) lands at (px - (W + 2) 50 - 100, (H + 1) 50 - py).
TEST_F(TileMapTest, SpawnPointsAndBoundsLandWhereTheArenasExpect)
{
    const std::string objects = R"(<objectgroup name="O">)"
                                R"(<object name="3" type="SpawnPoint" x="730" y="120"/>)"
                                R"(<object name="3" type="SpawnPoint" x="0" y="0"/>)" // the first of a type wins
                                R"(<object name=" 4th" type="SpawnPoint" x="10" y="20"/>)" // leading digits, as always
                                R"(<object name="Bounds" type="Bounds" x="0" y="0" width="10" height="10"/>)"
                                R"(<object name="late" type="Bounds" x="-200" y="-100" width="1400" height="900"/>)"
                                R"(<object name="x" type="Decor" x="5" y="5"/>)"
                                R"(</objectgroup><objectgroup name="More">)"
                                R"(<object name="two" class="SpawnPoint" x="300" y="400"/>)"
                                R"(<object name="99999999999" type="SpawnPoint" x="1" y="2"/>)" // out of range: 0 too, and later
                                R"(</objectgroup>)";
    auto map = BuildText(MapText({{"..........", "..........", "..........", "..........", ".........."}}, kSheet, objects));
    const float W = 10, H = 5;
    const auto& points = map->spawnSystem->points;
    ASSERT_EQ(points.size(), 3u);
    const auto three = map->spawnSystem->FindPoint(Game::SpawnPointType::Player3);
    ASSERT_NE(three, points.end());
    EXPECT_EQ(three->location, glm::vec2(730.0f - (W + 2) * 50.0f - 100.0f, (H + 1) * 50.0f - 120.0f));
    const auto four = map->spawnSystem->FindPoint(Game::SpawnPointType::Player4);
    ASSERT_NE(four, points.end());
    EXPECT_EQ(four->location, glm::vec2(10.0f - 700.0f, 300.0f - 20.0f));
    const auto none = map->spawnSystem->FindPoint(Game::SpawnPointType::Default);
    ASSERT_NE(none, points.end());
    EXPECT_EQ(none->location, glm::vec2(300.0f - 700.0f, 300.0f - 400.0f));

    // The later box: centre (w/2 + x - W tw/2 - tw, h/2 + y - (H + 1) th/2), its y not mirrored.
    EXPECT_EQ(map->bounds.centre, glm::vec2(700.0f - 200.0f - 500.0f - 100.0f, 450.0f - 100.0f - 300.0f));
    EXPECT_EQ(map->bounds.size, glm::vec2(1400.0f, 900.0f));
}

// With the level's offset (-W, 1) a tile is drawn at (tw (c - W/2) - W, th (H/2 - r) + 1), as the
// sheet's cell of its local id; only the first tile layer is drawn, and unmatched tiles never are.
TEST_F(TileMapTest, DrawsTheFirstTileLayer)
{
    auto map = BuildText(MapText({{"#x..", "..43"}, {"####", "...."}}));
    map->offset = glm::vec3(-4.0f, 1.0f, 0.0f);
    object->Update(0.016f);
    const auto& drawn = Renderer::blendedSpriteList;
    ASSERT_EQ(drawn.size(), 3u);
    struct Expect {
        int c, r;
        std::uint32_t frame;
    } expected[] = {{0, 0, 0}, {2, 1, 3}, {3, 1, 2}}; // column by column
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& e = expected[i];
        EXPECT_EQ(drawn[i].offsetPos, glm::vec2(100.0f * (e.c - 2.0f) - 4.0f, 100.0f * (1.0f - e.r) + 1.0f)) << i;
        EXPECT_EQ(drawn[i].size, glm::vec2(100.0f, 100.0f));
        EXPECT_EQ(drawn[i].layer, 1);
        EXPECT_EQ(drawn[i].spriteSheet.frame, e.frame) << i;
        EXPECT_EQ(drawn[i].GetOwner(), nullptr);
    }
    EXPECT_TRUE(Renderer::spriteList.empty()); // the component's own sprite never is

    Renderer::ClearLists();
    map->layerRoles = {-1, -1, -1};
    object->Update(0.016f);
    ASSERT_EQ(drawn.size(), 7u);
    EXPECT_EQ(drawn[0].offsetPos.y, 101.0f); // the last layer first
    EXPECT_EQ(drawn[6].offsetPos.y, 1.0f);
}


// Tilesets without a sheet to draw with still collide: one past the texture names, and an image
// collection (Tiled writes 0 columns for it, which divided by zero). Extra names are ignored.
TEST_F(TileMapTest, TilesetsWithoutASheetCollideButAreNotDrawn)
{
    const std::string tilesets = std::string(kSheet) +
                                 R"(<tileset firstgid="5" name="pictures" tilecount="2" columns="0"><tile id="0"/><tile id="7"/></tileset>)"
                                 R"(<tileset firstgid="13" name="unnamed" tilecount="4" columns="2"/>)";
    // gids 5 and 12 are the collection's tiles 0 and 7; 6 is none of its tiles; 13 is the last set's first.
    const std::string csv = "1,5,12,6,13";
    struct Case {
        std::vector<std::string> textures;
        std::vector<const char*> lines;
        std::size_t sprites, drawn;
    } cases[] = {
        {{"tileset", "b"}, {"tileset 'pictures' is not a sheet of whole rows", "tileset 'unnamed' has no texture"}, 2, 1},
        {{"tileset", "b", "c", "d", "e"}, {"5 texture names for 3 tilesets; the extra names are ignored"}, 3, 2},
    };
    for (const Case& c : cases) {
        TestSupport::ResetObjectManager();
        Renderer::ClearLists();
        LogCapture log;
        auto map = Build(folder.Write("map.tmx", MapCsv(5, 1, {csv}, tilesets)), c.textures);
        for (const char* line : c.lines) EXPECT_TRUE(log.Has(line)) << line << "\n" << log.text;
        ASSERT_EQ(map->tilesetSprites.size(), c.sprites);
        EXPECT_EQ(map->tilesetSprites[1], nullptr);

        const std::vector<Floor> floors = Floors();
        ASSERT_EQ(floors.size(), 2u);
        EXPECT_EQ(TilesUnder(floors[0], 5, 1, 100, 100), (Rect{0, 0, 3, 1}));
        EXPECT_EQ(TilesUnder(floors[1], 5, 1, 100, 100), (Rect{4, 0, 1, 1}));
        EXPECT_EQ(map->layers[0]->At(3, 0)->tilesetIndex, -1);

        object->Update(0.016f);
        EXPECT_EQ(Renderer::blendedSpriteList.size(), c.drawn);
    }
}

// A map the reader refuses builds nothing, however much of it was read before the fault.
TEST_F(TileMapTest, RefusedMapBuildsNothing)
{
    const std::string objects = R"(<objectgroup name="O"><object name="1" type="SpawnPoint" x="1" y="1"/>)"
                                R"(<object type="Bounds" width="50" height="50"/></objectgroup>)";
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"no file", ""},
        {"a later layer is cut short", MapCsv(2, 2, {"1,1,1,1", "1,1"}, kSheet, objects)},
        {"columns over the limit", MapCsv(3001, 1, {"1"})},
        {"not a map", "<tileset/>"},
        // Read whole, but its layers' floors would cost more than a map may: the objects before and
        // after them are not read either.
        {"floors over the budget", MapCsv(1, 1, std::vector<std::string>(Tiled::kMaxMapCost / TileMapComponent::kFloorCost + 1, "1"),
                                          kSheet, objects)},
    };
    for (const Case& c : cases) {
        TestSupport::ResetObjectManager();
        Renderer::ClearLists();
        LogCapture log;
        const std::string path = *c.text.c_str() ? folder.Write("map.tmx", c.text) : folder / "missing.tmx";
        auto map = Build(path);
        EXPECT_TRUE(log.Has("TileMap::ctor")) << c.what;
        EXPECT_TRUE(log.Has("Couldnt open map")) << c.what;
        EXPECT_TRUE(log.Has("Tiled map " + path + " refused: ")) << c.what << "\n" << log.text;
        EXPECT_FALSE(map->IsLoaded()) << c.what;
        EXPECT_EQ(map->MapWidth(), 0u);
        EXPECT_TRUE(map->layers.empty()) << c.what;
        EXPECT_TRUE(map->tilesetSprites.empty()) << c.what;
        EXPECT_TRUE(map->spawnSystem->points.empty()) << c.what;
        EXPECT_EQ(map->bounds.centre, glm::vec2(0.0f));
        EXPECT_EQ(map->bounds.size, glm::vec2(1.0f));
        EXPECT_TRUE(Floors().empty()) << c.what;
        object->Update(0.016f);
        EXPECT_TRUE(Renderer::blendedSpriteList.empty());
    }
}

// The pack's arenas: every solid tile under exactly one floor box, the boxes' edges on the drawn
// tiles' (with the level's offset; 1 unit lower, as always), and a spawn point for each player.
TEST_F(TileMapTest, PackArenasAreCoveredByTheirFloors)
{
    const std::map<std::string, std::size_t> floorCounts = {{"Foundry", 6}, {"Korvex", 7}, {"RegistrationLevel", 4}, {"Skybridge", 7}};
    for (const char* name : kPackMaps) {
        TestSupport::ResetObjectManager();
        auto map = Build(kPackRoot + "Maps/" + name + ".tmx");
        ASSERT_TRUE(map->IsLoaded()) << name;
        const float W = static_cast<float>(map->MapWidth()), H = static_cast<float>(map->MapHeight());
        const glm::vec2 t = map->TileSize();
        ASSERT_EQ(W, 2.5f * t.x) << name;
        ASSERT_EQ(map->layers.size(), 1u);
        const TileMapComponent::MapLayer& layer = *map->layers[0];

        const std::vector<Floor> floors = Floors();
        EXPECT_EQ(floors.size(), floorCounts.at(name)) << name;
        std::set<std::pair<int, int>> covered;
        for (const Floor& f : floors) {
            const Rect r = TilesUnder(f, W, H, t.x, t.y);
            for (int c = r.x; c < r.x + r.w; ++c) {
                for (int row = r.y; row < r.y + r.h; ++row) {
                    ASSERT_TRUE(c >= 0 && c < W && row >= 0 && row < H) << name << " " << r;
                    const auto& tile = layer.At(static_cast<unsigned>(c), static_cast<unsigned>(row));
                    EXPECT_TRUE(tile && tile->tilesetIndex >= 0) << name << ": " << f.name << " over an empty cell " << c << "," << row;
                    EXPECT_TRUE(covered.insert({c, row}).second) << name << ": cell " << c << "," << row << " under two floors";
                }
            }
            // The first tile drawn with the offset (-W, 1) has its top-left corner here.
            const glm::vec2 drawnCorner(t.x * (r.x - W * 0.5f) - W - t.x * 0.5f, t.y * (H * 0.5f - r.y) + 1.0f + t.y * 0.5f);
            const glm::vec2 centre = f.position + f.offset;
            EXPECT_FLOAT_EQ(centre.x - f.size.x * 0.5f, drawnCorner.x) << name << " " << f.name;
            EXPECT_FLOAT_EQ(centre.y + f.size.y * 0.5f, drawnCorner.y - 1.0f) << name << " " << f.name;
        }
        std::size_t solid = 0;
        for (const auto& tile : layer.tiles) solid += tile && tile->tilesetIndex >= 0;
        EXPECT_EQ(covered.size(), solid) << name;

        for (int player = 1; player <= 4; ++player) {
            const auto point = map->spawnSystem->FindPoint(static_cast<Game::SpawnPointType>(player));
            ASSERT_NE(point, map->spawnSystem->points.end()) << name << " player " << player;
            const glm::vec2 offset = glm::abs(point->location - map->bounds.centre);
            EXPECT_TRUE(offset.x < map->bounds.size.x * 0.5f && offset.y < map->bounds.size.y * 0.5f) << name << " player " << player;
        }
    }
}

// Pack arenas as their designer might keep them, each copy saved by Tiled (tests/data/Tiled): Foundry
// with its layers tidied into groups, and Foundry and Skybridge ticked infinite, their cells where they
// were. Each copy builds its arena: every floor, spawn point, drawn tile and the bounds box where the
// arena has them. The infinite copies are read as Tiled makes them finite again, over their own 80 x 45
// tiles: read over whole 16-row chunks, 48 rows, everything would stand 48 units higher while the
// bounds box, taken with its y not mirrored, dropped 48, the knock-out box 96 units lower against the
// floors; read over the cells with tiles only, Skybridge's box would sit 192 units lower.
TEST_F(TileMapTest, GroupedAndInfiniteCopiesOfAnArenaBuildIt)
{
    struct Built {
        unsigned width = 0, height = 0;
        int layerId = -1;
        std::vector<Floor> floors;
        std::vector<Game::SpawnPoint> spawns;
        TileMapComponent::Bounds bounds;
        std::vector<glm::vec2> drawn;
    };
    const auto build = [&](const std::string& path) {
        TestSupport::ResetObjectManager();
        Renderer::ClearLists();
        Built b;
        auto map = Build(path);
        EXPECT_TRUE(map->IsLoaded()) << path;
        if (!map->IsLoaded()) return b;
        b.width = map->MapWidth();
        b.height = map->MapHeight();
        EXPECT_EQ(map->layers.size(), 1u) << path;
        b.layerId = map->layers[0]->id;
        b.floors = Floors();
        b.spawns.assign(map->spawnSystem->points.begin(), map->spawnSystem->points.end());
        b.bounds = map->bounds;
        map->offset = glm::vec3(-static_cast<float>(map->MapWidth()), 1.0f, 1.0f); // as the level places it
        object->Update(0.016f);
        for (const auto& sprite : Renderer::blendedSpriteList) b.drawn.push_back(sprite.offsetPos);
        return b;
    };
    const std::string copies = std::string(BLASTOVAR_TEST_DATA) + "/Tiled/";
    struct Copy {
        const char* arena;
        const char* file;
        int layerId;
    } cases[] = {{"Foundry", "foundry-grouped.tmx", 2}, {"Foundry", "foundry-infinite.tmx", 0}, {"Skybridge", "skybridge-infinite.tmx", 0}};
    for (const Copy& c : cases) {
        const Built arena = build(kPackRoot + "Maps/" + c.arena + ".tmx");
        ASSERT_GE(arena.floors.size(), 6u) << c.arena;
        ASSERT_EQ(arena.spawns.size(), 4u) << c.arena;
        ASSERT_FALSE(arena.drawn.empty()) << c.arena;
        const Built copy = build(copies + c.file);
        EXPECT_EQ(copy.width, arena.width) << c.file;
        EXPECT_EQ(copy.height, arena.height) << c.file;
        EXPECT_EQ(copy.layerId, c.layerId) << c.file;
        ASSERT_EQ(copy.floors.size(), arena.floors.size()) << c.file;
        for (std::size_t i = 0; i < arena.floors.size(); ++i) {
            const Floor &f = arena.floors[i], &g = copy.floors[i];
            EXPECT_EQ(g.name, f.name) << c.file;
            EXPECT_EQ(g.position, f.position) << c.file << " " << f.name;
            EXPECT_EQ(g.offset, f.offset) << c.file << " " << f.name;
            EXPECT_EQ(g.size, f.size) << c.file << " " << f.name;
        }
        ASSERT_EQ(copy.spawns.size(), arena.spawns.size()) << c.file;
        for (std::size_t i = 0; i < arena.spawns.size(); ++i) {
            EXPECT_EQ(copy.spawns[i].type, arena.spawns[i].type) << c.file;
            EXPECT_EQ(copy.spawns[i].location, arena.spawns[i].location) << c.file << " spawn " << i;
        }
        EXPECT_EQ(copy.drawn, arena.drawn) << c.file;
        EXPECT_EQ(copy.bounds.size, arena.bounds.size) << c.file;
        EXPECT_EQ(copy.bounds.centre, arena.bounds.centre) << c.file;
    }
}

// An 80 x 45 arena keeps kilobytes, not a 3000 x 3000 grid per layer.
TEST_F(TileMapTest, KorvexKeepsKilobytes)
{
    const std::size_t before = TestSupport::HeapBytesInUse();
    auto map = Build(kPackRoot + "Maps/Korvex.tmx");
    const std::size_t after = TestSupport::HeapBytesInUse();
    ASSERT_TRUE(map->IsLoaded());
    const std::size_t kept = after > before ? after - before : 0;
    RecordProperty("KorvexHeapBytes", static_cast<int>(kept));
    EXPECT_GT(kept, map->layers[0]->tiles.size() * sizeof(TileMapComponent::MapTile)); // the measure sees the tiles
    EXPECT_LT(kept, 512u * 1024u) << kept << " bytes";
}

// An infinite map with one tile in each corner of a rectangle as large as a map may be, and twenty
// empty layers: the tile map keeps the two tiles, not a cell for every place between them, and not
// the reader's cells either, which it needs no more once its layers are built.
TEST_F(TileMapTest, TilesFarApartKeepKilobytes)
{
    std::uint32_t far = 16;
    while ((std::size_t{far + 1 + 16} * (far + 1 + 16) + 8192) * sizeof(Tiled::TileRecord) <= Tiled::kMaxMapCost) far += 16;
    far -= 16;
    const auto chunk = [](std::uint32_t at, const char* gid) {
        std::string csv = gid;
        for (int i = 1; i < 256; ++i) csv += ",0";
        return R"(<chunk x=")" + std::to_string(at) + R"(" y=")" + std::to_string(at) + R"(" width="16" height="16">)" + csv + "</chunk>";
    };
    std::string text = std::string(R"(<map orientation="orthogonal" tilewidth="100" tileheight="100" infinite="1">)") + kSheet +
                       R"(<layer name="Far"><data encoding="csv">)" + chunk(0, "1") + chunk(far, "2") + "</data></layer>";
    for (int i = 0; i < 20; ++i) text += R"(<layer name="Empty"><data/></layer>)";
    const std::string path = folder.Write("far.tmx", text + "</map>");

    const std::size_t before = TestSupport::HeapBytesInUse();
    auto map = Build(path);
    const std::size_t after = TestSupport::HeapBytesInUse();
    ASSERT_TRUE(map->IsLoaded());
    EXPECT_EQ(map->MapWidth(), far + 1);
    ASSERT_EQ(map->layers.size(), 21u);
    EXPECT_EQ(map->layers[0]->tiles.size(), 2u);
    ASSERT_NE(map->layers[0]->At(far, far), nullptr);
    EXPECT_EQ(map->layers[0]->At(far, far)->localId, 1);
    EXPECT_EQ(map->layers[0]->At(far - 1, far), nullptr);
    for (std::size_t n = 1; n < map->layers.size(); ++n) EXPECT_TRUE(map->layers[n]->tiles.empty()) << n;
    EXPECT_EQ(Floors().size(), 2u);
    const std::size_t kept = after > before ? after - before : 0;
    RecordProperty("FarApartHeapBytes", static_cast<int>(kept));
    EXPECT_LT(kept, 256u * 1024u) << kept << " bytes";
}

// Small files that once cost far more than their size, each loaded through the level's own path (the
// reader, then the tile map built from it): refused with the reason that names what ran over, or
// built; either way the heap grows by no more than the row allows on the way, and what the map
// keeps is bounded too (refused, it keeps nothing). The bounds are what AddressSanitizer's
// allocator counts, with its own overhead: about a quarter over the measure of each row.
struct CostlyFile {
    const char* what;
    std::function<std::string(const std::string& folder)> write; // the map's path
    std::string refusal;                                          // a part of the reason; empty: it is built
    std::size_t mostOnTheWay;                                     // heap growth, at its highest
    std::size_t mostKept = 0;                                     // heap a built map keeps
};
void PrintTo(const CostlyFile& c, std::ostream* os) { *os << c.what; }

class TileMapCostlyFileTest : public TileMapTest, public ::testing::WithParamInterface<CostlyFile> {};

TEST_P(TileMapCostlyFileTest, IsRefusedOrBuiltCheaply)
{
    const CostlyFile& c = GetParam();
    const std::string path = c.write(folder / "");
    LogCapture log;
    const std::size_t before = TestSupport::HeapBytesInUse();
    std::shared_ptr<TileMapComponent> map;
    std::size_t onTheWay = 0;
    {
        const TestSupport::HeapPeak peak;
        map = Build(path);
        onTheWay = peak.Growth();
    }
    RecordProperty("HeapOnTheWay", static_cast<int>(onTheWay));
    EXPECT_GT(onTheWay, 0u) << "the probe sees no allocation: not even the file read";
    EXPECT_LE(onTheWay, c.mostOnTheWay) << onTheWay << " bytes";
    if (!c.refusal.empty()) {
        EXPECT_FALSE(map->IsLoaded());
        EXPECT_TRUE(log.Has("Tiled map " + path + " refused: ")) << log.text;
        EXPECT_TRUE(log.Has(c.refusal)) << log.text;
        EXPECT_TRUE(Floors().empty());
        EXPECT_LT(TestSupport::HeapBytesInUse(), before + (64u << 10));
        return;
    }
    EXPECT_TRUE(map->IsLoaded()) << log.text;
    EXPECT_FALSE(log.Has("refused")) << log.text;
    EXPECT_LE(map->map->cost.Spent(), Tiled::kMaxMapCost);
    const std::size_t kept = TestSupport::HeapBytesInUse() - std::min(before, TestSupport::HeapBytesInUse());
    RecordProperty("HeapKept", static_cast<int>(kept));
    EXPECT_LE(kept, c.mostKept) << kept << " bytes";
}

namespace Costly = TestSupport::CostlyMaps;
constexpr std::size_t kMiB = std::size_t{1} << 20;

INSTANTIATE_TEST_SUITE_P(Table, TileMapCostlyFileTest, ::testing::Values(
    // A hundred objects placed from a template whose name is a megabyte: each object is charged the
    // name it would hold, and the map is refused at the seventh, before it is copied.
    CostlyFile{"TemplateWithALongName", [](const std::string& f) { return Costly::TemplateWithALongName(f); },
               "object layer 'O': object #7 would take the map past", 10 * kMiB},
    // Ten lines naming one tileset of 4 MiB: larger than a tileset file may be, it is read no further.
    CostlyFile{"OneLargeTilesetTenTimes", [](const std::string& f) { return Costly::OneLargeTilesetTenTimes(f); },
               "set-205000.tsx cannot be read: larger than 1048576 bytes", 2 * kMiB},
    // A collection of 20,000 named on a hundred lines is read and held once, shared by every line.
    CostlyFile{"ATilesetOnAHundredLines", [](const std::string& f) { return Costly::OneTilesetManyTimes(f, 20000, 100); }, "", 6 * kMiB,
               2 * kMiB},
    // 512 x 512 cells of the last tile of a collection of 226,591: its file is larger than a tileset
    // may be. 64 x 64 cells of the last of 20,000 are built, each found at once in the sorted list.
    CostlyFile{"CollectionsLastTile512", [](const std::string& f) { return Costly::CollectionsLastTileEverywhere(f); },
               "collection-226591.tsx cannot be read: larger than 1048576 bytes", 2 * kMiB},
    CostlyFile{"CollectionsLastTile64", [](const std::string& f) { return Costly::CollectionsLastTileEverywhere(f, 64, 20000); }, "",
               6 * kMiB, 2 * kMiB},
    // A file that never ends, named as the tileset, the template, or standing in the map folder as
    // the map: each read stops at its limit.
    CostlyFile{"EndlessTileset", [](const std::string& f) { return Costly::EndlessTileset(f); },
               "tileset /proc/self/pagemap cannot be read: larger than 1048576 bytes", 2 * kMiB},
    CostlyFile{"EndlessTemplate", [](const std::string& f) { return Costly::EndlessTemplate(f); },
               "template /proc/self/pagemap cannot be read: larger than 1048576 bytes", 2 * kMiB},
    CostlyFile{"EndlessMap", [](const std::string& f) { return Costly::EndlessMap(f); }, "not a readable XML file (larger than 1048576 bytes)",
               2 * kMiB},
    // Infinite layers with a tile at (0, 0) and one at (400, 400): each pays for its whole
    // rectangle, so two are built and a thousand refused.
    CostlyFile{"InfiniteTwoLayers", [](const std::string& f) { return Costly::InfiniteLayersFarApart(f, 2); }, "", 4 * kMiB, kMiB / 4},
    CostlyFile{"InfiniteThousandLayers", [](const std::string& f) { return Costly::InfiniteLayersFarApart(f, 1000); },
               "the 401 x 401 cells its chunks and the map's size span would take the map past", 11 * kMiB},
    // A 1 x 1 map of one-tile layers, each its own floor: 262,144 of them are more file than a map
    // may be; as many as fit in one are more floors than a map may cost.
    CostlyFile{"OneTileLayers262144", [](const std::string& f) { return Costly::OneTileLayers(f, 262144); },
               "not a readable XML file (larger than 1048576 bytes)", 2 * kMiB},
    CostlyFile{"OneTileLayersFillingTheFile", [](const std::string& f) { return Costly::OneTileLayers(f, Tiled::kMaxMapFileBytes / 60); },
               "floors of tile layer 'L' would take the map past", 13 * kMiB},
    // Objects by the hundred thousand, and layers with nothing in them, as many as fit in the file.
    CostlyFile{"ObjectsFillingTheFile",
               [](const std::string& f) {
                   return Costly::Filled(f, "objects.tmx", R"(<objectgroup name="O">)", "<object/>", "</objectgroup>", Tiled::kMaxMapFileBytes - 1024);
               },
               "object layer 'O': object #", 34 * kMiB},
    CostlyFile{"LayersFillingTheFile",
               [](const std::string& f) { return Costly::Filled(f, "layers.tmx", "", "<objectgroup/>", "", Tiled::kMaxMapFileBytes - 1024); }, "",
               29 * kMiB, Tiled::kMaxMapCost}),
    [](const ::testing::TestParamInfo<CostlyFile>& info) { return std::string(info.param.what); });

// The arenas as a player sees them, each floor box outlined: every cell holding a tile is drawn, every
// empty one is not, and the outlines lie on the tiles' edges. Written out when BLASTOVAR_SHOT_DIR is set.
class TileMapSceneTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        log.emplace(false);
        pack.emplace();
        Renderer::Init();
        TestSupport::ResetObjectManager();
    }
    void TearDown() override
    {
        object.reset();
        TestSupport::ResetObjectManager();
        if (pack) {
            Renderer::camera->zoom = 1.0f;
            Renderer::camera->position = glm::vec2(0.0f);
            Renderer::camera->UpdateView();
            Renderer::UpdateProjection();
            Renderer::Shutdown();
        }
        pack.reset();
        log.reset();
    }

    std::optional<LogCapture> log;
    std::optional<TestSupport::PackResources> pack;
    std::shared_ptr<Game::GameObject> object;
};

TEST_F(TileMapSceneTest, ArenasAreDrawnUnderTheirFloorOutlines)
{
    // The whole bounds box in view: the world centre is twice the camera position.
    constexpr float kZoom = 3.2f;
    TestSupport::SceneTarget target(1600, 900);
    const float halfW = Renderer::kLogicalWidth * 0.5f * kZoom, halfH = Renderer::kLogicalHeight * 0.5f * kZoom;
    const glm::vec3 cyan(0.0f, 1.0f, 1.0f);
    for (const char* name : kPackMaps) {
        TestSupport::ResetObjectManager();
        Renderer::ClearLists();
        object = std::make_shared<Game::GameObject>("TileMap");
        auto map = std::make_shared<TileMapComponent>(kPackRoot + "Maps/" + name + ".tmx", std::vector<std::string>{"tileset"}, object,
                                                      System::ResourceManager::GetTexture("notexture"),
                                                      System::ResourceManager::GetMesh("regtangle"));
        object->AddComponent(map);
        ASSERT_TRUE(map->IsLoaded()) << name;
        const float W = static_cast<float>(map->MapWidth()), H = static_cast<float>(map->MapHeight());
        const glm::vec2 t = map->TileSize();
        map->offset = glm::vec3(-W, 1.0f, 0.0f); // as the level places it
        const glm::vec2 centre = map->bounds.centre;
        Renderer::camera->zoom = kZoom;
        Renderer::camera->position = centre * 0.5f;
        Renderer::camera->UpdateView();
        Renderer::UpdateProjection();
        auto pixel = [&](const std::vector<std::uint8_t>& pixels, glm::vec2 world) {
            const int x = static_cast<int>((world.x - centre.x + halfW) / (2.0f * halfW) * target.width);
            const int y = static_cast<int>((world.y - centre.y + halfH) / (2.0f * halfH) * target.height);
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * target.width + x) * 4];
            return TestSupport::Pixel{p[0], p[1], p[2], p[3]};
        };

        object->Update(0.016f);
        target.Clear();
        Renderer::Draw();
        const std::vector<std::uint8_t> tiles = target.Read();
        const TestSupport::Pixel background = pixel(tiles, centre + map->bounds.size * 0.49f);
        int wrong = 0;
        for (unsigned c = 0; c < map->MapWidth(); ++c) {
            for (unsigned r = 0; r < map->MapHeight(); ++r) {
                const glm::vec2 at(t.x * (c - W * 0.5f) - W, t.y * (H * 0.5f - r) + 1.0f);
                const bool drawn = pixel(tiles, at) != background;
                wrong += drawn != (map->layers[0]->At(c, r) != nullptr);
            }
        }
        EXPECT_EQ(wrong, 0) << name;

        object->Update(0.016f);
        const std::vector<Floor> floors = Floors();
        for (const Floor& f : floors) {
            const glm::vec2 low = f.position + f.offset - f.size * 0.5f, high = low + f.size;
            Renderer::SubmitLine(low, {high.x, low.y}, cyan, 6.0f);
            Renderer::SubmitLine({high.x, low.y}, high, cyan, 6.0f);
            Renderer::SubmitLine(high, {low.x, high.y}, cyan, 6.0f);
            Renderer::SubmitLine({low.x, high.y}, low, cyan, 6.0f);
        }
        for (const Game::SpawnPoint& point : map->spawnSystem->points) {
            Renderer::SubmitLine(point.location - glm::vec2(24.0f, 0.0f), point.location + glm::vec2(24.0f, 0.0f), {1, 0, 1}, 6.0f);
            Renderer::SubmitLine(point.location - glm::vec2(0.0f, 24.0f), point.location + glm::vec2(0.0f, 24.0f), {1, 0, 1}, 6.0f);
        }
        const glm::vec2 b0 = centre - map->bounds.size * 0.5f + 8.0f, b1 = centre + map->bounds.size * 0.5f - 8.0f;
        for (const auto& [from, to] : {std::pair{b0, glm::vec2(b1.x, b0.y)}, std::pair{glm::vec2(b1.x, b0.y), b1},
                                       std::pair{b1, glm::vec2(b0.x, b1.y)}, std::pair{glm::vec2(b0.x, b1.y), b0}})
            Renderer::SubmitLine(from, to, {1, 1, 0}, 12.0f);
        target.Clear();
        Renderer::Draw();
        const std::vector<std::uint8_t> outlined = target.Read();
        for (const Floor& f : floors) {
            const glm::vec2 top = f.position + f.offset + glm::vec2(0.0f, f.size.y * 0.5f);
            EXPECT_EQ(pixel(outlined, top), (TestSupport::Pixel{0, 255, 255, 255})) << name << " " << f.name;
        }
        if (const char* shots = std::getenv("BLASTOVAR_SHOT_DIR")) {
            stbi_flip_vertically_on_write(1);
            stbi_write_png((std::string(shots) + "/arena-" + name + ".png").c_str(), target.width, target.height, 4, outlined.data(),
                           target.width * 4);
            stbi_flip_vertically_on_write(0);
        }
    }
}

} // namespace
