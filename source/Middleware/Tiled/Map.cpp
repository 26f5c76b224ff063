#include "Middleware/Tiled/Map.h"

#include "Middleware/Tiled/TileData.h"
#include "System/Log.h"
#include "Utility/FileIO.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>

namespace Tiled {

namespace {

using Detail::ParseUnsigned;

// Parses an XML file read whole by the game's own reader. Only a regular file is read: a map may
// name any path as its tileset, and the XML library sizes what it opens by seeking to its end,
// which a folder answers with a size no allocation can meet, and a device never ends.
bool ParseXmlFile(const std::string& path, pugi::xml_document& document, std::string& why)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        why = std::filesystem::exists(path, error) ? "not a file" : "no such file";
        return false;
    }
    std::string contents;
    if (!Utility::ReadWholeFile(path, contents, why)) return false;
    const pugi::xml_parse_result parsed = document.load_buffer(contents.data(), contents.size());
    if (!parsed) why = parsed.description();
    return static_cast<bool>(parsed);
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

    bool TilesetBody(const pugi::xml_node& node, Tileset& tileset)
    {
        tileset.name = node.attribute("name").value();
        tileset.image = node.child("image").attribute("source").value();
        if (!Unsigned(node, "tilecount", 0x1FFFFFFFu, tileset.tileCount) || !Unsigned(node, "columns", 0x1FFFFFFFu, tileset.columns))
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
        return true;
    }

    bool ReadTileset(const pugi::xml_node& node, const std::string& folder, Tileset& tileset)
    {
        if (!Unsigned(node, "firstgid", 0x1FFFFFFFu, tileset.firstGid)) return false;
        if (tileset.firstGid == 0) return Fail("a tileset's firstgid is 0");
        const std::string source = node.attribute("source").value();
        if (source.empty()) return TilesetBody(node, tileset);

        const std::string path = !source.empty() && source.front() == '/' ? source : folder + source;
        pugi::xml_document file;
        std::string why;
        if (!ParseXmlFile(path, file, why)) return Fail("tileset " + path + " cannot be read: " + why);
        const pugi::xml_node root = file.document_element();
        if (std::string(root.name()) != "tileset") return Fail("tileset " + path + " holds no <tileset>");
        if (!TilesetBody(root, tileset)) return Fail("tileset " + path + ": " + reason);
        return true;
    }

    bool ReadObjects(const pugi::xml_node& node, Layer& layer)
    {
        for (const pugi::xml_node element : node.children("object")) {
            Object object;
            if (element.attribute("id") && !Unsigned(element, "id", 0xFFFFFFFFu, object.id)) return false;
            object.name = element.attribute("name").value();
            object.type = TypeOf(element);
            if (!Float(element, "x", object.x) || !Float(element, "y", object.y) || !Float(element, "width", object.width) ||
                !Float(element, "height", object.height))
                return false;
            layer.objects.push_back(std::move(object));
        }
        return true;
    }

    bool ReadMap(const pugi::xml_node& root, const std::string& folder, Map& map)
    {
        if (std::string(root.name()) != "map") return Fail("the file holds no <map>");
        if (std::string(root.attribute("infinite").value()) == "1") return Fail("infinite maps are not supported");
        if (!Unsigned(root, "width", kMaxMapSide, map.width) || !Unsigned(root, "height", kMaxMapSide, map.height)) return false;
        if (map.width == 0 || map.height == 0) return Fail("the map has no tiles (size 0)");
        if (!Unsigned(root, "tilewidth", 0xFFFFFFFFu, map.tileWidth) || !Unsigned(root, "tileheight", 0xFFFFFFFFu, map.tileHeight))
            return false;
        if (map.tileWidth == 0 || map.tileHeight == 0) return Fail("the tiles have no size");

        const std::size_t cells = std::size_t{map.width} * map.height;
        for (const pugi::xml_node node : root.children()) {
            const std::string element = node.name();
            if (element == "tileset") {
                Tileset tileset;
                if (!ReadTileset(node, folder, tileset)) return false;
                map.tilesets.push_back(std::move(tileset));
                continue;
            }
            Layer layer;
            layer.name = node.attribute("name").value();
            if (element == "layer") {
                layer.kind = LayerKind::Tiles;
                const pugi::xml_node data = node.child("data");
                if (!data) return Fail("tile layer '" + layer.name + "' has no <data>");
                if (!Detail::ReadTileData(data, cells, layer.tiles, reason))
                    return Fail("tile layer '" + layer.name + "': " + reason);
            } else if (element == "objectgroup") {
                layer.kind = LayerKind::Objects;
                if (!ReadObjects(node, layer)) return Fail("object layer '" + layer.name + "': " + reason);
            } else if (element == "imagelayer") {
                layer.kind = LayerKind::Image;
            } else if (element == "group") {
                layer.kind = LayerKind::Group;
            } else {
                continue; // properties, editor settings: not layers
            }
            map.layers.push_back(std::move(layer));
        }
        return true;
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
            const std::size_t slash = path.rfind('/');
            const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
            ok = reader.ReadMap(document.document_element(), folder, map);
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
