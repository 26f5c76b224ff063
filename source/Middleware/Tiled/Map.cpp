#include "Middleware/Tiled/Map.h"

#include "Middleware/Tiled/TileData.h"
#include "System/Log.h"
#include "Utility/FileIO.h"

#include <pugixml.hpp>
#include <stb_image.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>

namespace Tiled {

namespace {

using Detail::ParseSigned;
using Detail::ParseUnsigned;

// Only a regular file is opened: a map may name any path as its tileset or picture, and a folder
// answers a reader's seek to its end with a size no allocation can meet, and a device never ends.
bool IsRegularFile(const std::string& path, std::string& why)
{
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) return true;
    why = std::filesystem::exists(path, error) ? "not a file" : "no such file";
    return false;
}

// Parses an XML file read whole by the game's own reader.
bool ParseXmlFile(const std::string& path, pugi::xml_document& document, std::string& why)
{
    if (!IsRegularFile(path, why)) return false;
    std::string contents;
    if (!Utility::ReadWholeFile(path, contents, why)) return false;
    const pugi::xml_parse_result parsed = document.load_buffer(contents.data(), contents.size());
    if (!parsed) why = parsed.description();
    return static_cast<bool>(parsed);
}

// The largest tile count a tileset can have: gids keep their top three bits for mirroring.
constexpr std::uint32_t kMaxTiles = 0x1FFFFFFFu;
// Chunks lie within the 32-bit tile coordinates Tiled uses.
constexpr std::int64_t kMaxChunkPosition = std::int64_t{1} << 31;

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The size of a picture from its header, in the formats the game's textures are read in (the
// texture loader's own library), without decoding the picture.
bool PictureSize(const std::string& path, std::uint32_t& width, std::uint32_t& height, std::string& why)
{
    if (!IsRegularFile(path, why)) return false;
    int w = 0, h = 0, channels = 0;
    if (!stbi_info(path.c_str(), &w, &h, &channels) || w <= 0 || h <= 0) {
        const char* failure = stbi_failure_reason();
        why = failure ? failure : "not a picture";
        return false;
    }
    width = static_cast<std::uint32_t>(w);
    height = static_cast<std::uint32_t>(h);
    return true;
}

// The map's layers in the order Tiled draws them, bottom first: a group holds its own place, and
// its layers follow it. Walked without recursion, so groups nested however deep cost no stack.
// `visit` sees every child element of the map and of its groups, and ends the walk by returning false.
template <class Visit>
bool ForEachLayer(const pugi::xml_node& root, Visit&& visit)
{
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.type() == pugi::node_element && !visit(node)) return false;
        if (node.type() == pugi::node_element && std::string(node.name()) == "group" && node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (!node.next_sibling()) {
            node = node.parent();
            if (node == root) return true;
        }
        node = node.next_sibling();
    }
    return true;
}

// Every rule a file can break ends the read with one reason; the first one found is reported.
struct Reader {
    std::string reason;

    bool Fail(std::string why)
    {
        reason = std::move(why);
        return false;
    }

    bool Unsigned(const pugi::xml_node& node, const char* name, std::uint64_t max, std::uint32_t& out)
    {
        const pugi::xml_attribute attribute = node.attribute(name);
        if (!attribute) return Fail(std::string("<") + node.name() + "> has no " + name);
        if (!ParseUnsigned(attribute.value(), max, out))
            return Fail(std::string("<") + node.name() + "> " + name + " '" + attribute.value() + "' is not a whole number up to " +
                        std::to_string(max));
        return true;
    }

    // Absent is 0, as in Tiled; anything but a finite decimal number refuses the file.
    bool Float(const pugi::xml_node& node, const char* name, float& out)
    {
        out = 0.0f;
        const pugi::xml_attribute attribute = node.attribute(name);
        if (!attribute) return true;
        const char* first = attribute.value();
        const char* last = first + std::char_traits<char>::length(first);
        const auto [end, error] = std::from_chars(first, last, out);
        if (error != std::errc() || end != last || first == last || !std::isfinite(out))
            return Fail(std::string("<") + node.name() + "> " + name + " '" + attribute.value() + "' is not a number");
        return true;
    }

    // Tiled before 0.15 wrote neither `tilecount` nor `columns`, and Tiled still works them out
    // when they are missing: from the sheet's picture, or, in an image collection (no sheet), from
    // its <tile> entries. `folder` is that of the file holding the tileset, where its image is found.
    bool TilesetBody(const pugi::xml_node& node, const std::string& folder, Tileset& tileset)
    {
        tileset.name = node.attribute("name").value();
        const pugi::xml_node image = node.child("image");
        tileset.image = image.attribute("source").value();
        const bool hasCount = static_cast<bool>(node.attribute("tilecount")), hasColumns = static_cast<bool>(node.attribute("columns"));
        if ((hasCount && !Unsigned(node, "tilecount", kMaxTiles, tileset.tileCount)) ||
            (hasColumns && !Unsigned(node, "columns", kMaxTiles, tileset.columns)))
            return false;
        // Tile sizes are informative: the map's tile size places and sizes every tile.
        ParseUnsigned(node.attribute("tilewidth").value(), 0xFFFFFFFFu, tileset.tileWidth);
        ParseUnsigned(node.attribute("tileheight").value(), 0xFFFFFFFFu, tileset.tileHeight);
        for (const pugi::xml_node tile : node.children("tile")) {
            TilesetTile entry;
            if (!Unsigned(tile, "id", 0x1FFFFFFFu, entry.id)) return false;
            entry.type = TypeOf(tile);
            tileset.tiles.push_back(std::move(entry));
        }
        if (hasCount && hasColumns) return true;
        if (!image) {
            if (hasColumns && tileset.columns > 0) return Fail("<tileset> has no tilecount, and no <image> to work it out from");
            tileset.columns = 0;
            if (!hasCount) tileset.tileCount = static_cast<std::uint32_t>(std::min<std::size_t>(tileset.tiles.size(), kMaxTiles));
            return true;
        }
        return SheetCounts(node, image, folder, hasCount, hasColumns, tileset);
    }

    // As Tiled counts a sheet: columns = (image width - margin + spacing) / (tile width + spacing),
    // rows the same down the picture. The margin is taken off once only, as Tiled does.
    bool SheetCounts(const pugi::xml_node& node, const pugi::xml_node& image, const std::string& folder, bool hasCount,
                     bool hasColumns, Tileset& tileset)
    {
        const char* missing = hasColumns ? "tilecount" : hasCount ? "columns" : "tilecount or columns";
        std::uint32_t tileWidth = 0, tileHeight = 0, margin = 0, spacing = 0;
        for (const auto& [name, value] : {std::pair{"tilewidth", &tileWidth}, std::pair{"tileheight", &tileHeight}}) {
            if (!node.attribute(name)) return Fail(std::string("<tileset> has no ") + missing + ", and no " + name + " to work it out with");
            if (!Unsigned(node, name, 0xFFFFFFFFu, *value)) return false;
            if (*value == 0) return Fail(std::string("<tileset> has no ") + missing + ", and its " + name + " is 0");
        }
        for (const auto& [name, value] : {std::pair{"margin", &margin}, std::pair{"spacing", &spacing}})
            if (node.attribute(name) && !Unsigned(node, name, 0xFFFFFFFFu, *value)) return false;

        std::uint32_t width = 0, height = 0;
        if (image.attribute("width") && image.attribute("height")) {
            if (!Unsigned(image, "width", 0xFFFFFFFFu, width) || !Unsigned(image, "height", 0xFFFFFFFFu, height)) return false;
        } else {
            const std::string source = image.attribute("source").value();
            const std::string path = !source.empty() && source.front() == '/' ? source : folder + source;
            std::string why;
            if (source.empty()) why = "it names no file";
            else if (!PictureSize(path, width, height, why)) why = path + " cannot be read: " + why;
            if (!why.empty()) return Fail(std::string("<tileset> has no ") + missing + ", and its <image> has no size: " + why);
        }
        const auto count = [&](std::uint32_t picture, std::uint32_t tile) {
            const std::int64_t n = (std::int64_t{picture} - margin + spacing) / (std::int64_t{tile} + spacing);
            return std::max<std::int64_t>(n, 0);
        };
        const std::int64_t columns = count(width, tileWidth), rows = count(height, tileHeight);
        if (columns > 0 && rows > std::int64_t{kMaxTiles} / columns)
            return Fail("<tileset>'s image holds " + std::to_string(columns) + " x " + std::to_string(rows) + " tiles, more than gids can number");
        if (!hasColumns) tileset.columns = static_cast<std::uint32_t>(columns);
        if (!hasCount) tileset.tileCount = static_cast<std::uint32_t>(columns * rows);
        return true;
    }

    bool ReadTileset(const pugi::xml_node& node, const std::string& folder, Tileset& tileset)
    {
        if (!Unsigned(node, "firstgid", 0x1FFFFFFFu, tileset.firstGid)) return false;
        if (tileset.firstGid == 0) return Fail("a tileset's firstgid is 0");
        const std::string source = node.attribute("source").value();
        if (source.empty()) return TilesetBody(node, folder, tileset);

        const std::string path = !source.empty() && source.front() == '/' ? source : folder + source;
        pugi::xml_document file;
        std::string why;
        if (!ParseXmlFile(path, file, why)) return Fail("tileset " + path + " cannot be read: " + why);
        const pugi::xml_node root = file.document_element();
        if (std::string(root.name()) != "tileset") return Fail("tileset " + path + " holds no <tileset>");
        if (!TilesetBody(root, FolderOf(path), tileset)) return Fail("tileset " + path + ": " + reason);
        return true;
    }

    // Objects are kept in map pixels from the map's top left, which in an infinite map is the top
    // left of its chunks: `shiftX` and `shiftY` (pixels) move them there.
    bool ReadObjects(const pugi::xml_node& node, double shiftX, double shiftY, Layer& layer)
    {
        for (const pugi::xml_node element : node.children("object")) {
            Object object;
            if (element.attribute("id") && !Unsigned(element, "id", 0xFFFFFFFFu, object.id)) return false;
            object.name = element.attribute("name").value();
            object.type = TypeOf(element);
            if (!Float(element, "x", object.x) || !Float(element, "y", object.y) || !Float(element, "width", object.width) ||
                !Float(element, "height", object.height))
                return false;
            object.x = static_cast<float>(object.x - shiftX);
            object.y = static_cast<float>(object.y - shiftY);
            layer.objects.push_back(std::move(object));
        }
        return true;
    }

    // The rectangle, in tiles, that the chunks of an infinite map cover: every tile layer's, groups'
    // included. It becomes the map, so it keeps to the size limit of any map.
    struct Area {
        std::int64_t left = 0, top = 0, right = 0, bottom = 0;
        bool any = false;
    };

    bool Chunk(const pugi::xml_node& chunk, std::int64_t& x, std::int64_t& y, std::uint32_t& width, std::uint32_t& height)
    {
        for (const auto& [name, value] : {std::pair{"x", &x}, std::pair{"y", &y}}) {
            const pugi::xml_attribute attribute = chunk.attribute(name);
            if (!attribute) return Fail(std::string("<chunk> has no ") + name);
            if (!ParseSigned(attribute.value(), kMaxChunkPosition, *value))
                return Fail(std::string("<chunk> ") + name + " '" + attribute.value() + "' is not a whole number");
        }
        if (!Unsigned(chunk, "width", kMaxMapSide, width) || !Unsigned(chunk, "height", kMaxMapSide, height)) return false;
        if (width == 0 || height == 0) return Fail("a <chunk> has no tiles (size 0)");
        return true;
    }

    bool ChunkArea(const pugi::xml_node& root, Area& area)
    {
        const bool walked = ForEachLayer(root, [&](const pugi::xml_node& node) {
            if (std::string(node.name()) != "layer") return true;
            const std::string name = node.attribute("name").value();
            const pugi::xml_node data = node.child("data");
            if (!data) return Fail("tile layer '" + name + "' has no <data>");
            for (const pugi::xml_node chunk : data.children("chunk")) {
                std::int64_t x = 0, y = 0;
                std::uint32_t width = 0, height = 0;
                if (!Chunk(chunk, x, y, width, height)) return Fail("tile layer '" + name + "': " + reason);
                if (!area.any) area = {x, y, x + width, y + height, true};
                area = {std::min(area.left, x), std::min(area.top, y), std::max(area.right, x + width), std::max(area.bottom, y + height), true};
            }
            return true;
        });
        if (!walked) return false;
        if (!area.any) return Fail("the infinite map has no tiles (no <chunk>)");
        const std::int64_t width = area.right - area.left, height = area.bottom - area.top;
        if (width > kMaxMapSide || height > kMaxMapSide)
            return Fail("the infinite map's chunks cover " + std::to_string(width) + " x " + std::to_string(height) + " tiles, over " +
                        std::to_string(kMaxMapSide) + " on a side");
        return true;
    }

    // An infinite map's tile layer over the whole area, empty where no chunk lies. Chunks are laid
    // in file order, a later one over an earlier, as Tiled lays them.
    bool ReadChunks(const pugi::xml_node& data, const Area& area, const Map& map, std::vector<TileRecord>& tiles)
    {
        tiles.assign(std::size_t{map.width} * map.height, TileRecord{});
        std::vector<TileRecord> cells;
        for (const pugi::xml_node child : data.children()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                if (std::string_view(child.value()).find_first_not_of(" \t\r\n") != std::string_view::npos)
                    return Fail("an infinite map's tile data lies outside <chunk>s");
                continue;
            }
            if (child.type() != pugi::node_element) continue;
            if (std::string(child.name()) != "chunk") return Fail(std::string("an infinite map's tile data holds a <") + child.name() + ">");
            std::int64_t x = 0, y = 0;
            std::uint32_t width = 0, height = 0;
            if (!Chunk(child, x, y, width, height)) return false;
            if (!Detail::ReadTileData(data, child, std::size_t{width} * height, cells, reason))
                return Fail("<chunk> at " + std::to_string(x) + ", " + std::to_string(y) + ": " + reason);
            for (std::uint32_t row = 0; row < height; ++row) {
                const std::size_t to = static_cast<std::size_t>(y - area.top + row) * map.width + static_cast<std::size_t>(x - area.left);
                std::copy_n(cells.begin() + std::ptrdiff_t{row} * width, width, tiles.begin() + static_cast<std::ptrdiff_t>(to));
            }
        }
        return true;
    }

    bool ReadMap(const pugi::xml_node& root, const std::string& folder, Map& map)
    {
        if (std::string(root.name()) != "map") return Fail("the file holds no <map>");
        const bool infinite = std::string(root.attribute("infinite").value()) == "1";
        if (!infinite) {
            if (!Unsigned(root, "width", kMaxMapSide, map.width) || !Unsigned(root, "height", kMaxMapSide, map.height)) return false;
            if (map.width == 0 || map.height == 0) return Fail("the map has no tiles (size 0)");
        }
        if (!Unsigned(root, "tilewidth", 0xFFFFFFFFu, map.tileWidth) || !Unsigned(root, "tileheight", 0xFFFFFFFFu, map.tileHeight))
            return false;
        if (map.tileWidth == 0 || map.tileHeight == 0) return Fail("the tiles have no size");
        // An infinite map's own width and height are only the editor's first view of it.
        Area area;
        if (infinite) {
            if (!ChunkArea(root, area)) return false;
            map.width = static_cast<std::uint32_t>(area.right - area.left);
            map.height = static_cast<std::uint32_t>(area.bottom - area.top);
        }
        const double shiftX = static_cast<double>(area.left) * map.tileWidth, shiftY = static_cast<double>(area.top) * map.tileHeight;

        const std::size_t cells = std::size_t{map.width} * map.height;
        return ForEachLayer(root, [&](const pugi::xml_node& node) {
            const std::string element = node.name();
            if (element == "tileset") {
                if (node.parent() != root) return true; // only a map holds tilesets
                Tileset tileset;
                if (!ReadTileset(node, folder, tileset)) return false;
                map.tilesets.push_back(std::move(tileset));
                return true;
            }
            Layer layer;
            layer.name = node.attribute("name").value();
            if (element == "layer") {
                layer.kind = LayerKind::Tiles;
                const pugi::xml_node data = node.child("data");
                if (!data) return Fail("tile layer '" + layer.name + "' has no <data>");
                if (infinite) {
                    if (!ReadChunks(data, area, map, layer.tiles)) return Fail("tile layer '" + layer.name + "': " + reason);
                } else {
                    if (data.child("chunk")) return Fail("tile layer '" + layer.name + "' holds <chunk>s, but the map is not infinite");
                    if (!Detail::ReadTileData(data, cells, layer.tiles, reason))
                        return Fail("tile layer '" + layer.name + "': " + reason);
                }
            } else if (element == "objectgroup") {
                layer.kind = LayerKind::Objects;
                if (!ReadObjects(node, shiftX, shiftY, layer)) return Fail("object layer '" + layer.name + "': " + reason);
            } else if (element == "imagelayer") {
                layer.kind = LayerKind::Image;
            } else if (element == "group") {
                layer.kind = LayerKind::Group;
            } else {
                return true; // properties, editor settings: not layers
            }
            map.layers.push_back(std::move(layer));
            return true;
        });
    }

    static std::string TypeOf(const pugi::xml_node& node)
    {
        const pugi::xml_attribute type = node.attribute("type");
        return type ? type.value() : node.attribute("class").value();
    }
};

} // namespace

bool Tileset::HasTile(std::uint32_t localId) const
{
    if (columns > 0) return localId < tileCount;
    for (const TilesetTile& tile : tiles)
        if (tile.id == localId) return true;
    return false;
}

bool Tileset::operator==(const Tileset& o) const
{
    return firstGid == o.firstGid && name == o.name && tileWidth == o.tileWidth && tileHeight == o.tileHeight &&
           tileCount == o.tileCount && columns == o.columns && tiles == o.tiles;
}

bool Object::operator==(const Object& o) const
{
    return id == o.id && name == o.name && type == o.type && x == o.x && y == o.y && width == o.width && height == o.height;
}

// As Tiled does it: the tileset with the greatest first id not above the gid.
bool Map::FindTile(std::uint32_t gid, std::size_t& tileset, std::uint32_t& localId) const
{
    const Tileset* best = nullptr;
    for (std::size_t i = 0; i < tilesets.size(); ++i) {
        if (tilesets[i].firstGid <= gid && (!best || tilesets[i].firstGid >= best->firstGid)) {
            best = &tilesets[i];
            tileset = i;
        }
    }
    if (!best || !best->HasTile(gid - best->firstGid)) return false;
    localId = gid - best->firstGid;
    return true;
}

bool Load(const std::string& path, Map& map, std::string& reason)
{
    map = Map{};
    Reader reader;
    bool ok = false;
    try {
        pugi::xml_document document;
        std::string why;
        if (!ParseXmlFile(path, document, why)) {
            reader.Fail("not a readable XML file (" + why + ")");
        } else {
            ok = reader.ReadMap(document.document_element(), FolderOf(path), map);
        }
    } catch (const std::exception& e) {
        reader.Fail(std::string("reading failed: ") + e.what());
        ok = false;
    }
    if (!ok) {
        map = Map{};
        reason = reader.reason;
    }
    return ok;
}

bool Load(const std::string& path, Map& map)
{
    std::string reason;
    if (Load(path, map, reason)) return true;
    Log::Print(Log::WARNING, "Tiled map %s refused: %s", path.c_str(), reason.c_str());
    return false;
}

} // namespace Tiled
