#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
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
    std::string type; // "class" as Tiled 1.9 writes it, else "type"

    bool operator==(const TilesetTile& o) const { return id == o.id && type == o.type; }
};

// A tileset's <tile> entries in file order, with their ids sorted so that any one is found at once:
// an image collection lists every tile it has, and walked entry by entry for each cell a map places,
// a collection of 226,591 made a 512 x 512 layer take 42 s. Copies share one list, so a tileset file
// that a map names on many lines (or its templates name again) is held once.
class TileList {
public:
    using const_iterator = std::vector<TilesetTile>::const_iterator;
    using iterator = const_iterator;
    using value_type = TilesetTile;

    TileList() = default;
    TileList(std::vector<TilesetTile> tiles);
    TileList(std::initializer_list<TilesetTile> tiles) : TileList(std::vector<TilesetTile>(tiles)) {}

    const_iterator begin() const { return All().begin(); }
    const_iterator end() const { return All().end(); }
    std::size_t size() const { return All().size(); }
    bool empty() const { return All().empty(); }
    const TilesetTile& operator[](std::size_t i) const { return All()[i]; }

    // An entry lists `id`.
    bool Has(std::uint32_t id) const;
    // One past the greatest id listed; 0 when none is.
    std::uint64_t Span() const;

    bool operator==(const TileList& o) const { return All() == o.All(); }
    bool operator==(const std::vector<TilesetTile>& o) const { return All() == o; }

private:
    struct Entries {
        std::vector<TilesetTile> tiles;
        std::vector<std::uint32_t> ids; // sorted
    };
    const std::vector<TilesetTile>& All() const;
    std::shared_ptr<const Entries> entries;
};

struct Tileset {
    std::uint32_t firstGid = 0;
    std::string name;
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    std::uint32_t tileCount = 0; // as written, or worked out as Tiled does when the file leaves it out
    std::uint32_t columns = 0;   // 0 for an image collection: every tile has its own picture
    std::string image;         // as written, relative to the file that holds the tileset
    TileList tiles;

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
    std::string type; // "class" as Tiled 1.9 writes it, else "type"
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

// What one map may cost the game, in bytes of what is kept from it, counted as it is read and built:
// every cell of every tile layer decoded, every tileset (one line of the map) and tile entry, every
// template, layer and object with the strings they hold, then every tile and floor the tile map makes
// of them (TileMapComponent.h). The first charge past it refuses the map, the reason naming what ran
// over, so however few bytes a file is, what the game holds for it stays bounded: zlib packs a layer
// of empty cells a thousand to one, an infinite map's chunks may lie thousands of tiles apart, one
// template or tileset may be named a hundred times, and every layer of one tile is a floor of its
// own. A pack arena (Foundry, 80 x 45) costs 62 KB, under a hundredth of it. Measured, the most a map
// within it makes the game keep is 8.0 MB (a 1 x 1 map of 5,678 one-tile layers, each its own floor),
// and the most held on the way, the parsed file included, 20 MB (a file of the most bytes read, all
// empty objects); FORMAT.md, The cost of a map, has the figures.
constexpr std::size_t kMaxMapCost = std::size_t{8} << 20;

// A map's cost so far, in bytes.
class Cost {
public:
    // Adds `count` things of `bytes` each; false, adding nothing, when that takes it past kMaxMapCost.
    bool Charge(std::size_t count, std::size_t bytes)
    {
        if (bytes != 0 && count > (kMaxMapCost - spent) / bytes) return false;
        spent += count * bytes;
        return true;
    }
    std::size_t Spent() const { return spent; }

private:
    std::size_t spent = 0;
};

// The reason a map is refused when `what` would take it past what it may cost.
std::string OverBudget(const std::string& what);

// A name for a line of the log or a reason, quoted and cut short: a map may give a layer or an
// object a name of a megabyte.
std::string QuotedName(const std::string& name);

// The largest files the reader reads: a map, a tileset (.tsx) and a template (.tx). Each is read no
// further than this, whatever size the file reports, and a larger one refuses the map. Parsed, a file
// takes up to ten times its size for a moment, so they are kept small: still a hundred times an arena
// of the pack (9 KB), a tileset of ten thousand tiles with their data, or a template (one object).
constexpr std::size_t kMaxMapFileBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxTilesetFileBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxTemplateFileBytes = std::size_t{1} << 20;

struct Map {
    // In tiles. An infinite map is read as Tiled makes it finite: over its own width x height from
    // the canvas's origin, widened to every cell that holds a tile; that rectangle's top left is the
    // first cell of every tile layer, and the objects are moved to match.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t tileWidth = 0; // in pixels
    std::uint32_t tileHeight = 0;
    std::vector<Tileset> tilesets; // in the file's order (a template's tileset the map lacks after them)
    std::vector<Layer> layers;
    // What reading it cost; the tile map charges what it builds on top.
    Cost cost;
};

// The tileset a global id falls in, as Tiled finds it: the one with the greatest first id not above
// the gid (of two with the same first id, the later), and the tile's id inside it. The tilesets are
// sorted by first id once, so each gid is found in a few steps however many tilesets a map has.
class TileIndex {
public:
    explicit TileIndex(const std::vector<Tileset>& tilesets);

    // False when no tileset has the tile: a gap between tilesets, past the last one, or 0.
    bool Find(std::uint32_t gid, std::size_t& tileset, std::uint32_t& localId) const;

private:
    const std::vector<Tileset>& tilesets;
    std::vector<std::pair<std::uint32_t, std::size_t>> byFirstGid; // first id, index in `tilesets`
};

// Reads the map at `path` into `map`. A file that cannot be read, or that breaks a rule of FORMAT.md,
// is refused whole: one warning naming the file and the reason, `map` left empty, false returned.
// What an accepted map holds that Tiled shows and the game does not read (a hidden layer, an offset,
// a turned object) is logged, naming the map and the layer or object. Never throws.
bool Load(const std::string& path, Map& map);

// The same, with the reason handed back instead of logged.
bool Load(const std::string& path, Map& map, std::string& reason);

} // namespace Tiled
