#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A reader for the maps the Tiled editor saves (.tmx, with .tsx tilesets), limited to what the arenas
// use; FORMAT.md beside this file lists what it reads and what it refuses.
namespace Tiled {

// The three mirror bits Tiled keeps in the top of a global tile id, moved into their own byte.
enum FlipFlag : std::uint8_t {
    FlipDiagonal = 0x2,
    FlipVertical = 0x4,
    FlipHorizontal = 0x8,
};

// One cell of a tile layer: the global id (0 = empty) with the mirror bits split off.
struct TileRecord {
    std::uint32_t gid = 0;
    std::uint8_t flipFlags = 0;

    bool operator==(const TileRecord& o) const { return gid == o.gid && flipFlags == o.flipFlags; }
};

// A <tile> entry of a tileset: the tiles of an image collection, or extra data on a sheet's tile.
struct TilesetTile {
    std::uint32_t id = 0;
    std::string type; // "type", or "class" as Tiled 1.9 and later name it

    bool operator==(const TilesetTile& o) const { return id == o.id && type == o.type; }
};

struct Tileset {
    std::uint32_t firstGid = 0;
    std::string name;
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    std::uint32_t tileCount = 0; // as written, or worked out as Tiled does when the file leaves it out
    std::uint32_t columns = 0;   // 0 for an image collection: every tile has its own picture
    std::string image;         // as written, relative to the file that holds the tileset
    std::vector<TilesetTile> tiles;

    // The tile at `localId` exists: inside the sheet, or listed in an image collection.
    bool HasTile(std::uint32_t localId) const;

    bool operator==(const Tileset& o) const;
};

// An object of an object layer, in map pixels (y down). The box is its x, y, width and height; a
// point object has no size. An object placed from a template holds the template's name, type, size
// and tile wherever its own element leaves them out, as Tiled reads it.
struct Object {
    std::uint32_t id = 0;
    std::string name;
    std::string type; // "type", or "class" as Tiled 1.9 and later name it
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    TileRecord tile; // a tile object's tile; gid 0 for any other object

    bool operator==(const Object& o) const;
};

enum class LayerKind { Tiles, Objects, Image, Group };

// A layer of the map, or of a group in it. Layers are listed in the order Tiled draws them: a group
// holds its place, then its own layers follow it (groups within it likewise), before the layer after
// the group. Image layers and groups hold only their place.
struct Layer {
    LayerKind kind = LayerKind::Tiles;
    std::string name;
    // Tile layers: width x height cells, row by row from the top left; none at all when the layer
    // places no tile, so an empty layer costs nothing however large the map.
    std::vector<TileRecord> tiles;
    std::vector<Object> objects;   // object layers

    bool operator==(const Layer& o) const { return kind == o.kind && name == o.name && tiles == o.tiles && objects == o.objects; }
};

constexpr std::uint32_t kMaxMapSide = 3000;

// The most cells a map's tile layers may hold together, every layer that places a tile counting the
// map's width x height (and an infinite map's chunks counting their own cells as well). A map over it
// is refused before its cells are read, so what the reader and the tile map build from a file stays
// bounded however few bytes ask for more: zlib packs a layer of empty cells a thousand to one. It is
// 73 pack arenas (80 x 45), and what the arena costs grows with it: as many tiles laid out to make
// the most floors (one for every two tiles) build in 180 MB.
constexpr std::size_t kMaxCells = std::size_t{1} << 18;

struct Map {
    // In tiles. An infinite map is read as Tiled makes it finite: over its own width x height from
    // the canvas's origin, widened to every cell that holds a tile; that rectangle's top left is the
    // first cell of every tile layer, and the objects are moved to match.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t tileWidth = 0; // in pixels
    std::uint32_t tileHeight = 0;
    std::vector<Tileset> tilesets; // in the file's order, which is the order of their first ids
    std::vector<Layer> layers;

    // The tileset a global id falls in and the tile's id inside it; false when no tileset has the
    // tile (a gap between tilesets, past the last one, or 0).
    bool FindTile(std::uint32_t gid, std::size_t& tileset, std::uint32_t& localId) const;
};

// Reads the map at `path` into `map`. A file that cannot be read, or that breaks a rule of FORMAT.md,
// is refused whole: one warning naming the file and the reason, `map` left empty, false returned.
// Never throws.
bool Load(const std::string& path, Map& map);

// The same, with the reason handed back instead of logged.
bool Load(const std::string& path, Map& map, std::string& reason);

} // namespace Tiled
