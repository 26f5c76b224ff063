#pragma once
#include "Middleware/Tiled/Map.h"
#include "System/Graphics/Sprite.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace Game {
class GameObject;
class SpawnSystem;
} // namespace Game

namespace ObjectComponent {

// An arena made with the Tiled editor: loads the map, makes one sprite sheet per tileset, keeps each
// tile layer's tiles, merges each layer's tiles into as few static floor boxes (collision group 5,
// named "floor1", "floor2"... per layer, owned by the object manager) as its greedy scan finds, reads
// the "Bounds" and "SpawnPoint" objects, and each frame draws the first tile layer. It sits in the
// sprite slot; the sprite part itself is never drawn.
//
// World placement keeps the arenas' original arithmetic, which the pack's maps (80 x 45 tiles of
// 32 px) are laid out for and tools/check_pack.py holds them to:
// - with the level's offset (-W, 1) a tile is drawn at x = tw (c - W/2) - W while its floor sits at
//   x = tw (c - W/2) - 2.5 tw, so tiles and floors line up only on maps W tiles wide with W = 2.5 tw;
// - a spawn point lands at (px - (W + 2) tw/2 - tw, (H + 1) th/2 - py): one tile right of where Tiled
//   shows it on such maps;
// - the "Bounds" box is taken with its y not mirrored, so bounds are drawn symmetric about the map's
//   middle row.
// Changing any of these moves every arena, so they stay as they are.
//
// What it keeps grows with the tiles placed, never with the map's size, and is charged to the map's
// cost (Tiled::kMaxMapCost) on top of what reading it cost: every tile placed, and every floor, before
// they are made. Once the layers are built the map's own cells are let go.
//
// A map the reader refuses, or whose tiles and floors would cost more than a map may, builds nothing:
// no tiles, floors or spawn points, and default bounds, with a line in the log that says why.
class TileMapComponent : public System::Graphics::Sprite {
public:
    struct MapTile {
        glm::vec2 position{0.0f, 0.0f}; // in map pixels with the offset at construction; not used for drawing
        int id = 0;                     // row * map width + column
        int x = 0;                      // column
        int y = 0;                      // row, 0 at the top of the map
        int tilesetIndex = -1;          // -1: the gid matches no tileset tile
        int localId = -1;               // the tile's cell in its tileset's sheet
        Tiled::TileRecord tile;
    };

    // One tile layer of a width x height map. It keeps only the tiles placed, column by column and
    // each column from the top, so its memory grows with them and not with the map's size.
    struct MapLayer {
        int id = 0; // the layer's index among all the map's layers, groups' own and the groups themselves included
        unsigned width = 0;
        unsigned height = 0;
        std::vector<std::shared_ptr<MapTile>> tiles;

        // The tile at a cell; an empty pointer where the layer has none.
        const std::shared_ptr<MapTile>& At(unsigned column, unsigned row) const;
    };

    // World units, y up; the level keeps a pointer to it for its out-of-bounds test.
    struct Bounds {
        glm::vec2 centre{0.0f, 0.0f};
        glm::vec2 size{1.0f, 1.0f};
    };

    // What one tile placed and one floor cost, as charged to the map: a tile's record with its shared
    // pointer, and a floor object with its transform, body and box in the object manager. Measured with
    // glibc's allocator, overhead included, they take 79 and 1,096 bytes (bench/TiledMapBench.cpp);
    // they are charged a sixth more, for other allocators.
    static constexpr std::size_t kTileCost = 96;
    static constexpr std::size_t kFloorCost = 1280;

    // tilesetTextures names the texture of each tileset in the map's order; extra names are ignored,
    // and the tiles of a tileset without one collide but are not drawn.
    TileMapComponent(const std::string& mapPath, const std::vector<std::string>& tilesetTextures,
                     const std::shared_ptr<Game::GameObject>& owner, System::Graphics::Texture* texture, System::Graphics::Mesh* mesh);

    // Draws; nothing else changes from frame to frame.
    void Update(float dt) override;
    // Tile maps are not copied: an archetype holding one clones to an object without it.
    std::shared_ptr<Component> Clone(std::shared_ptr<Game::GameObject> newOwner) override;

    bool IsLoaded() const { return map && map->width > 0; }
    // The map's size in tiles (0 x 0 for a refused map) and its tile size in pixels.
    unsigned MapWidth() const { return map ? map->width : 0; }
    unsigned MapHeight() const { return map ? map->height : 0; }
    glm::vec2 TileSize() const { return map ? glm::vec2(map->tileWidth, map->tileHeight) : glm::vec2(0.0f); }

    // Builds every layer; false, with the reason, when its tiles and floors would take the map past
    // what it may cost: then nothing is built.
    bool BuildLayers(std::string& reason);
    // One layer's tiles, and the floors their solid runs make, appended to `floors` (not yet given to
    // the object manager); false, with the reason, when they would cost more than the map may.
    bool BuildTileLayer(MapLayer& layer, const Tiled::Layer& source, const Tiled::TileIndex& tilesets,
                        std::vector<std::shared_ptr<Game::GameObject>>& floors, std::string& reason);
    // A floor object for one tile; not yet given to the object manager.
    std::shared_ptr<Game::GameObject> MakeFloor(int column, int row);
    void DrawLayer(unsigned layerIndex);

    std::vector<std::shared_ptr<MapLayer>> layers;
    std::shared_ptr<Tiled::Map> map;
    std::vector<std::shared_ptr<System::Graphics::Sprite>> tilesetSprites; // by tileset; empty for one without a sheet
    glm::vec3 offset{0.0f, 0.0f, 0.0f};                                      // added to every drawn tile (x, y)
    glm::vec3 scale{1.0f, 1.0f, 1.0f};
    Bounds bounds;
    std::shared_ptr<Game::SpawnSystem> spawnSystem;
    // Only the first tile layer is drawn unless every role is -1; then all are, last first.
    std::array<int, 3> layerRoles{0, 1, 2};

    RTTR_ENABLE(System::Graphics::Sprite)

private:
    void MakeTilesetSprites(const std::vector<std::string>& tilesetTextures);
    void ReadObjects(const Tiled::Layer& source, float width, float height);
};

} // namespace ObjectComponent
