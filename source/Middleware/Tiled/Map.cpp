#include "Middleware/Tiled/Map.h"

#include "Middleware/Tiled/TileData.h"
#include "System/Log.h"
#include "Utility/FileIO.h"

#include <pugixml.hpp>
#include <stb_image.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>
#include <vector>

namespace Tiled {

namespace {

using Detail::ParseSigned;
using Detail::ParseUnsigned;

// Only a regular file is opened: a map may name any path as its tileset or picture. The reason names
// what the path is (the file reader would only say it is not a regular one), and the picture's size
// is read from its header by a library that would open a pipe or a device as readily as a file.
bool IsRegularFile(const std::string& path, std::string& why)
{
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) return true;
    why = std::filesystem::exists(path, error) ? "not a file" : "no such file";
    return false;
}

// An XML file read whole by the game's own reader and parsed in place: the text is the document's.
// A file the map names (a tileset, a template) may be any file on the disk, so it is read no further
// than `maxBytes`, whatever size it reports.
struct XmlFile {
    std::string text;
    pugi::xml_document document;

    bool Read(const std::string& path, std::size_t maxBytes, std::string& why)
    {
        if (!IsRegularFile(path, why) || !Utility::ReadWholeFile(path, text, why, maxBytes)) return false;
        const pugi::xml_parse_result parsed = document.load_buffer_inplace(text.data(), text.size());
        if (!parsed) why = parsed.description();
        return static_cast<bool>(parsed);
    }
};

// The largest tile count a tileset can have: gids keep their top three bits for mirroring.
constexpr std::uint32_t kMaxTiles = 0x1FFFFFFFu;
// Chunks lie within the 32-bit tile coordinates Tiled uses.
constexpr std::int64_t kMaxChunkPosition = std::int64_t{1} << 31;
// Past this many lines of what a map holds and the game does not read, the rest are only counted.
constexpr std::size_t kMaxUnreadLines = 20;

// A path a map names, relative to `folder` unless it is absolute.
std::string Resolve(const std::string& folder, const std::string& path)
{
    return !path.empty() && path.front() == '/' ? path : folder + path;
}

// One name for one file however a map spells its path (./, .., links), so a file named twice is
// known as the same.
std::string Identity(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

// A rectangle of cells, right and bottom excluded.
struct Area {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;

    bool Empty() const { return right <= left || bottom <= top; }
    std::int64_t Width() const { return right - left; }
    std::int64_t Height() const { return bottom - top; }
    void Add(const Area& o)
    {
        if (o.Empty()) return;
        *this = Empty() ? o : Area{std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
    }
};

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

// A number as Tiled writes it: no trailing zeros.
std::string Decimal(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Every rule a file can break ends the read with one reason; the first one found is reported. What
// the map holds is charged to its cost as it is read, before it is kept.
struct Reader {
    explicit Reader(Map& map) : map(map) {}

    Map& map;
    std::string reason;
    // What Tiled shows of the map and the game does not read, a line each; past the first few, only
    // counted.
    std::vector<std::string> unread;
    std::size_t moreUnread = 0;

    bool Fail(std::string why)
    {
        reason = std::move(why);
        return false;
    }

    // `count` things of `bytes` each; past what the map may cost, the map is refused naming what
    // ran over (`what` is asked only then).
    template <class What>
    bool Charge(std::size_t count, std::size_t bytes, What&& what)
    {
        return map.cost.Charge(count, bytes) || Fail(OverBudget(what()));
    }

    void Unread(std::string line)
    {
        if (unread.size() < kMaxUnreadLines) unread.push_back(std::move(line));
        else ++moreUnread;
    }

    // A layer or group that Tiled hides or moves: the game builds it all the same, where it stands.
    void NoteLayer(const pugi::xml_node& node, const std::string& kind, const std::string& name)
    {
        const char* what = kind == "group" ? "its layers are" : kind == "tile layer" ? "its tiles are" : "its objects are";
        if (std::string_view(node.attribute("visible").value()) == "0")
            Unread(kind + " " + QuotedName(name) + " is hidden (visible=\"0\"), which is not read: " + what + " built as if shown");
        const double x = node.attribute("offsetx").as_double(), y = node.attribute("offsety").as_double();
        if (x != 0.0 || y != 0.0)
            Unread(kind + " " + QuotedName(name) + " is offset by (" + Decimal(x) + ", " + Decimal(y) + ") pixels, which is not read: " + what +
                   " placed without it");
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
        std::vector<TilesetTile> tiles;
        for (const pugi::xml_node tile : node.children("tile")) {
            TilesetTile entry;
            if (!Unsigned(tile, "id", 0x1FFFFFFFu, entry.id)) return false;
            entry.type = TypeOf(tile);
            // The entry, its place in the sorted ids, and its type.
            if (!Charge(1, sizeof(TilesetTile) + sizeof(std::uint32_t) + entry.type.size(),
                        [&] { return "tileset " + QuotedName(tileset.name) + "'s <tile> entries"; }))
                return false;
            tiles.push_back(std::move(entry));
        }
        tileset.tiles = TileList(std::move(tiles));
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

    // Each tileset file the map or its templates name, by its identity, read once: every line that
    // names it again shares what it holds (its <tile> entries are held once, and charged once).
    std::map<std::string, Tileset> tilesetFiles;
    // The map's first tileset read from each file.
    std::map<std::string, std::size_t> mapTilesetOfFile;
    // The first gid past every tileset's tiles: where a template's tileset the map lacks joins it.
    std::uint64_t nextFreeGid = 1;

    // A tileset's content, inline or in the .tsx file its `source` names; `file` is that file's
    // identity, empty for an inline tileset. The first gid is left as it was.
    bool TilesetContent(const pugi::xml_node& node, const std::string& folder, Tileset& tileset, std::string& file)
    {
        const std::string source = node.attribute("source").value();
        if (source.empty()) return TilesetBody(node, folder, tileset);

        const std::string path = Resolve(folder, source);
        file = Identity(path);
        const std::uint32_t firstGid = tileset.firstGid;
        if (const auto known = tilesetFiles.find(file); known != tilesetFiles.end()) {
            tileset = known->second;
        } else {
            XmlFile xml;
            std::string why;
            if (!xml.Read(path, kMaxTilesetFileBytes, why)) return Fail("tileset " + path + " cannot be read: " + why);
            const pugi::xml_node root = xml.document.document_element();
            if (std::string(root.name()) != "tileset") return Fail("tileset " + path + " holds no <tileset>");
            if (!TilesetBody(root, FolderOf(path), tileset)) return Fail("tileset " + path + ": " + reason);
            tilesetFiles.emplace(file, tileset);
        }
        tileset.firstGid = firstGid;
        return true;
    }

    // A tileset joins the map: it and its strings are charged (its tile list is shared, and was
    // charged when read).
    bool AddTileset(Tileset tileset, const std::string& file)
    {
        if (!Charge(1, sizeof(Tileset) + tileset.name.size() + tileset.image.size(),
                    [&] { return "tileset " + QuotedName(tileset.name) + " (first gid " + std::to_string(tileset.firstGid) + ")"; }))
            return false;
        if (!file.empty()) mapTilesetOfFile.emplace(file, map.tilesets.size());
        nextFreeGid = std::max(nextFreeGid, tileset.firstGid + std::max<std::uint64_t>(tileset.tileCount, tileset.tiles.Span()));
        map.tilesets.push_back(std::move(tileset));
        return true;
    }

    bool ReadTileset(const pugi::xml_node& node, const std::string& folder)
    {
        Tileset tileset;
        if (!Unsigned(node, "firstgid", 0x1FFFFFFFu, tileset.firstGid)) return false;
        if (tileset.firstGid == 0) return Fail("a tileset's firstgid is 0");
        std::string file;
        return TilesetContent(node, folder, tileset, file) && AddTileset(std::move(tileset), file);
    }

    // The map's tileset that a template's <tileset> names: the map's own when it lists the same
    // file, otherwise the template's tileset added after the map's, at the first gid free, as Tiled
    // adds it when it detaches the template.
    bool TemplateTileset(const pugi::xml_node& node, const std::string& folder, std::size_t& index)
    {
        const std::string source = node.attribute("source").value();
        if (!source.empty()) {
            const auto found = mapTilesetOfFile.find(Identity(Resolve(folder, source)));
            if (found != mapTilesetOfFile.end()) {
                index = found->second;
                return true;
            }
        }
        if (nextFreeGid > kMaxTiles) return Fail("no gid is left for its tileset");
        Tileset tileset;
        tileset.firstGid = static_cast<std::uint32_t>(nextFreeGid);
        std::string file;
        if (!TilesetContent(node, folder, tileset, file)) return false;
        index = map.tilesets.size();
        return AddTileset(std::move(tileset), file);
    }

    // What a template gives the objects placed from it.
    struct Template {
        Object object;
        double rotation = 0.0;
    };
    // By file: each is read once.
    std::map<std::string, Template> templates;

    // The template's object: its name, type, size and tile (in the map's gids). Its position is
    // the placed object's own, as in Tiled; a template's object that is itself placed from a
    // template is refused, so templates never lead into each other.
    bool ReadTemplate(const std::string& path, const Template*& out)
    {
        const std::string file = Identity(path);
        if (const auto known = templates.find(file); known != templates.end()) {
            out = &known->second;
            return true;
        }
        const auto fail = [&](const std::string& why) { return Fail("template " + path + ": " + why); };
        XmlFile xml;
        std::string why;
        if (!xml.Read(path, kMaxTemplateFileBytes, why)) return Fail("template " + path + " cannot be read: " + why);
        const pugi::xml_node root = xml.document.document_element();
        if (std::string(root.name()) != "template") return fail("it holds no <template>");
        const pugi::xml_node element = root.child("object");
        if (!element) return fail("it holds no <object>");
        if (element.attribute("template")) return fail("its object is placed from a template itself");
        Template model;
        Object& object = model.object;
        object.name = element.attribute("name").value();
        object.type = TypeOf(element);
        model.rotation = element.attribute("rotation").as_double();
        if (!Charge(1, sizeof(Template) + object.name.size() + object.type.size(), [] { return std::string("its object"); }))
            return fail(reason);
        if (!Float(element, "width", object.width) || !Float(element, "height", object.height)) return fail(reason);
        if (element.attribute("gid")) {
            std::uint32_t stored = 0;
            if (!Unsigned(element, "gid", 0xFFFFFFFFu, stored)) return fail(reason);
            const TileRecord tile = Detail::SplitGid(stored);
            if (tile.gid != 0) {
                // The template's gids are its own tilesets', as in a map: the greatest first gid
                // not above the tile's.
                pugi::xml_node owner;
                std::uint32_t ownerFirst = 0;
                for (const pugi::xml_node node : root.children("tileset")) {
                    std::uint32_t first = 0;
                    if (!Unsigned(node, "firstgid", kMaxTiles, first)) return fail(reason);
                    if (first != 0 && first <= tile.gid && first >= ownerFirst) {
                        owner = node;
                        ownerFirst = first;
                    }
                }
                if (!owner) return fail("its tile " + std::to_string(tile.gid) + " is in none of its tilesets");
                std::size_t index = 0;
                if (!TemplateTileset(owner, FolderOf(path), index)) return fail(reason);
                const std::uint64_t gid = std::uint64_t{map.tilesets[index].firstGid} + (tile.gid - ownerFirst);
                if (gid > kMaxTiles) return fail("its tile lies past the last gid");
                object.tile = {static_cast<std::uint32_t>(gid), tile.flipFlags};
            }
        }
        out = &templates.emplace(file, std::move(model)).first->second;
        return true;
    }

    // Objects are kept in canvas pixels here; an infinite map moves them to its first cell once it
    // knows where that is.
    bool ReadObjects(const pugi::xml_node& node, const std::string& folder, Layer& layer)
    {
        std::size_t number = 0;
        for (const pugi::xml_node element : node.children("object")) {
            ++number;
            const std::string placedFrom = element.attribute("template").value();
            const Template* model = nullptr;
            if (!placedFrom.empty() && !ReadTemplate(Resolve(folder, placedFrom), model)) return false;
            // What the element gives wins over its template; an empty name or type, a size that is
            // not above 0 both ways, or gid 0 leave the template's, as Tiled reads them.
            std::string name = element.attribute("name").value(), type = TypeOf(element);
            const bool ownName = !model || !name.empty(), ownType = !model || !type.empty();
            // Charged before the template's strings are copied into it: a template's name of a
            // megabyte placed a hundred times is a hundred megabytes.
            const std::size_t strings = (ownName ? name : model->object.name).size() + (ownType ? type : model->object.type).size();
            if (!Charge(1, sizeof(Object) + strings, [&] {
                    const pugi::xml_attribute id = element.attribute("id");
                    return "object " + (id ? QuotedName(id.value()) : "#" + std::to_string(number));
                }))
                return false;
            Object object;
            if (model) object = model->object;
            if (ownName) object.name = std::move(name);
            if (ownType) object.type = std::move(type);
            if (element.attribute("id") && !Unsigned(element, "id", 0xFFFFFFFFu, object.id)) return false;
            float width = 0.0f, height = 0.0f;
            if (!Float(element, "x", object.x) || !Float(element, "y", object.y) || !Float(element, "width", width) ||
                !Float(element, "height", height))
                return false;
            if (!model || (width > 0.0f && height > 0.0f)) {
                object.width = width;
                object.height = height;
            }
            if (element.attribute("gid")) {
                std::uint32_t stored = 0;
                if (!Unsigned(element, "gid", 0xFFFFFFFFu, stored)) return false;
                if (stored != 0) object.tile = Detail::SplitGid(stored);
            }
            const pugi::xml_attribute turned = element.attribute("rotation");
            const double rotation = turned ? turned.as_double() : model ? model->rotation : 0.0;
            if (rotation != 0.0)
                Unread("object " + std::to_string(object.id) + " " + QuotedName(object.name) + " of object layer " + QuotedName(layer.name) +
                       " is turned " + Decimal(rotation) + " degrees, which is not read: its box is taken unturned");
            layer.objects.push_back(std::move(object));
        }
        return true;
    }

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

    // Before any cell is read: the rectangle an infinite map's chunks cover together with its own
    // width x height, which each of its tile layers with a chunk is first laid over whole.
    bool ChunkArea(const pugi::xml_node& root, const Area& size, Area& area)
    {
        area = size;
        return ForEachLayer(root, [&](const pugi::xml_node& node) {
            if (std::string(node.name()) != "layer") return true;
            const std::string name = node.attribute("name").value();
            const pugi::xml_node data = node.child("data");
            if (!data) return Fail("tile layer " + QuotedName(name) + " has no <data>");
            for (const pugi::xml_node chunk : data.children("chunk")) {
                std::int64_t x = 0, y = 0;
                std::uint32_t width = 0, height = 0;
                if (!Chunk(chunk, x, y, width, height)) return Fail("tile layer " + QuotedName(name) + ": " + reason);
                area.Add({x, y, x + width, y + height});
            }
            return true;
        });
    }

    // An infinite map's tile layer over `area`, empty where no chunk lies. Chunks are laid in file
    // order, a later one over an earlier, as Tiled lays them. Every chunk's cells are charged as it
    // is read, and the whole rectangle once the layer has a chunk: each such layer holds all of it,
    // so a thousand layers with two tiles far apart cost a thousand rectangles.
    bool ReadChunks(const pugi::xml_node& data, const Area& area, std::vector<TileRecord>& tiles)
    {
        const std::size_t width = static_cast<std::size_t>(area.Width());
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
            std::uint32_t chunkWidth = 0, chunkHeight = 0;
            if (!Chunk(child, x, y, chunkWidth, chunkHeight)) return false;
            const std::string at = std::to_string(x) + ", " + std::to_string(y);
            if (!Charge(std::size_t{chunkWidth} * chunkHeight, sizeof(TileRecord), [&] {
                    return "the " + std::to_string(chunkWidth) + " x " + std::to_string(chunkHeight) + " cells of its <chunk> at " + at;
                }))
                return false;
            if (!Detail::ReadTileData(data, child, std::size_t{chunkWidth} * chunkHeight, cells, reason))
                return Fail("<chunk> at " + at + ": " + reason);
            if (tiles.empty()) {
                const std::uint64_t w = static_cast<std::uint64_t>(area.Width()), h = static_cast<std::uint64_t>(area.Height());
                const auto what = [&] {
                    return "the " + std::to_string(w) + " x " + std::to_string(h) + " cells its chunks and the map's size span";
                };
                if (w > kMaxMapCost || h > kMaxMapCost) return Fail(OverBudget(what()));
                if (!Charge(static_cast<std::size_t>(w * h), sizeof(TileRecord), what)) return false;
                tiles.assign(static_cast<std::size_t>(w * h), TileRecord{});
            }
            for (std::uint32_t row = 0; row < chunkHeight; ++row) {
                const std::size_t to = static_cast<std::size_t>(y - area.top + row) * width + static_cast<std::size_t>(x - area.left);
                std::copy_n(cells.begin() + std::ptrdiff_t{row} * chunkWidth, chunkWidth, tiles.begin() + static_cast<std::ptrdiff_t>(to));
            }
        }
        return true;
    }

    // Tiled makes an infinite map finite over its own width x height from the canvas's origin,
    // widened to every cell that holds a tile in any tile layer (not to whole chunks): so a finite
    // arena ticked infinite in Tiled, whose cells stay where they were, reads as the arena again.
    // The layers, laid over `laid`, are cut down to that rectangle and the objects moved to it.
    bool FitInfinite(const Area& laid, const Area& size)
    {
        const std::size_t width = static_cast<std::size_t>(laid.Width());
        Area used = size;
        for (const Layer& layer : map.layers) {
            for (std::size_t i = 0; i < layer.tiles.size(); ++i) {
                if (layer.tiles[i].gid == 0) continue;
                const std::int64_t x = laid.left + static_cast<std::int64_t>(i % width), y = laid.top + static_cast<std::int64_t>(i / width);
                used.Add({x, y, x + 1, y + 1});
            }
        }
        if (used.Empty()) return Fail("the infinite map has no tiles, and no width and height of its own");
        if (used.Width() > kMaxMapSide || used.Height() > kMaxMapSide)
            return Fail("the infinite map's tiles cover " + std::to_string(used.Width()) + " x " + std::to_string(used.Height()) +
                        " tiles, over " + std::to_string(kMaxMapSide) + " on a side");
        map.width = static_cast<std::uint32_t>(used.Width());
        map.height = static_cast<std::uint32_t>(used.Height());
        for (Layer& layer : map.layers) {
            if (layer.tiles.empty() || (used.left == laid.left && used.top == laid.top && used.right == laid.right && used.bottom == laid.bottom))
                continue;
            // Row by row towards the front: no row is written before it has been read.
            for (std::size_t row = 0; row < map.height; ++row) {
                const std::size_t from = static_cast<std::size_t>(used.top - laid.top) * width + row * width +
                                         static_cast<std::size_t>(used.left - laid.left);
                const std::size_t to = row * map.width;
                if (from != to)
                    std::copy_n(layer.tiles.begin() + static_cast<std::ptrdiff_t>(from), map.width,
                                layer.tiles.begin() + static_cast<std::ptrdiff_t>(to));
            }
            layer.tiles.resize(std::size_t{map.width} * map.height);
            layer.tiles.shrink_to_fit();
        }
        const double shiftX = static_cast<double>(used.left) * map.tileWidth, shiftY = static_cast<double>(used.top) * map.tileHeight;
        for (Layer& layer : map.layers) {
            for (Object& object : layer.objects) {
                object.x = static_cast<float>(object.x - shiftX);
                object.y = static_cast<float>(object.y - shiftY);
            }
        }
        return true;
    }

    bool ReadMap(const pugi::xml_node& root, const std::string& folder)
    {
        if (std::string(root.name()) != "map") return Fail("the file holds no <map>");
        // The arenas are seen from the side, drawn and collided on a square grid: a map drawn for
        // another projection would be read as a wrong arena without a word.
        const std::string orientation = root.attribute("orientation").value();
        if (!orientation.empty() && orientation != "orthogonal")
            return Fail("the map's orientation is '" + orientation + "': only orthogonal maps are read, as the game is seen from the side");
        const bool infinite = std::string(root.attribute("infinite").value()) == "1";
        // An infinite map's own width and height are where Tiled starts it, and may be absent.
        if (!infinite || root.attribute("width") || root.attribute("height")) {
            if (!Unsigned(root, "width", kMaxMapSide, map.width) || !Unsigned(root, "height", kMaxMapSide, map.height)) return false;
            if (!infinite && (map.width == 0 || map.height == 0)) return Fail("the map has no tiles (size 0)");
        }
        if (!Unsigned(root, "tilewidth", 0xFFFFFFFFu, map.tileWidth) || !Unsigned(root, "tileheight", 0xFFFFFFFFu, map.tileHeight))
            return false;
        if (map.tileWidth == 0 || map.tileHeight == 0) return Fail("the tiles have no size");

        // Every tileset before any layer: templates' tiles are found among them.
        for (const pugi::xml_node node : root.children("tileset"))
            if (!ReadTileset(node, folder)) return false;

        const Area size{0, 0, map.width, map.height};
        Area laid = size;
        if (infinite && !ChunkArea(root, size, laid)) return false;

        const bool read = ForEachLayer(root, [&](const pugi::xml_node& node) {
            const std::string element = node.name();
            Layer layer;
            layer.name = node.attribute("name").value();
            if (element == "layer") {
                layer.kind = LayerKind::Tiles;
            } else if (element == "objectgroup") {
                layer.kind = LayerKind::Objects;
            } else if (element == "imagelayer") {
                layer.kind = LayerKind::Image;
            } else if (element == "group") {
                layer.kind = LayerKind::Group;
            } else {
                return true; // tilesets, properties, editor settings: not layers
            }
            if (!Charge(1, sizeof(Layer) + layer.name.size(), [&] { return element + " " + QuotedName(layer.name); })) return false;
            if (element == "layer") {
                NoteLayer(node, "tile layer", layer.name);
                const pugi::xml_node data = node.child("data");
                if (!data) return Fail("tile layer " + QuotedName(layer.name) + " has no <data>");
                if (infinite) {
                    if (!ReadChunks(data, laid, layer.tiles)) return Fail("tile layer " + QuotedName(layer.name) + ": " + reason);
                } else {
                    if (data.child("chunk")) return Fail("tile layer " + QuotedName(layer.name) + " holds <chunk>s, but the map is not infinite");
                    // Every layer is charged its cells, empty or not: it must be decoded to know.
                    if (!Charge(std::size_t{map.width} * map.height, sizeof(TileRecord), [&] {
                            return "tile layer " + QuotedName(layer.name) + "'s " + std::to_string(map.width) + " x " + std::to_string(map.height) +
                                   " cells";
                        }))
                        return false;
                    if (!Detail::ReadTileData(data, std::size_t{map.width} * map.height, layer.tiles, reason))
                        return Fail("tile layer " + QuotedName(layer.name) + ": " + reason);
                }
            } else if (element == "objectgroup") {
                NoteLayer(node, "object layer", layer.name);
                if (!ReadObjects(node, folder, layer)) return Fail("object layer " + QuotedName(layer.name) + ": " + reason);
            } else if (element == "group") {
                NoteLayer(node, "group", layer.name);
            }
            map.layers.push_back(std::move(layer));
            return true;
        });
        if (!read || (infinite && !FitInfinite(laid, size))) return false;
        // What is kept for the match holds no room to grow.
        map.layers.shrink_to_fit();
        map.tilesets.shrink_to_fit();
        for (Layer& layer : map.layers) {
            layer.objects.shrink_to_fit();
            if (std::any_of(layer.tiles.begin(), layer.tiles.end(), [](const TileRecord& tile) { return tile.gid != 0; })) continue;
            layer.tiles.clear();
            layer.tiles.shrink_to_fit();
        }
        return true;
    }

    // Tiled 1.9 saves an object's or a tile's class as `class`, and reads `type` only where a file
    // written before it has no class: a class that is given wins.
    static std::string TypeOf(const pugi::xml_node& node)
    {
        const char* given = node.attribute("class").value();
        return *given ? given : node.attribute("type").value();
    }
};

} // namespace

TileList::TileList(std::vector<TilesetTile> tiles)
{
    auto made = std::make_shared<Entries>();
    made->ids.reserve(tiles.size());
    for (const TilesetTile& tile : tiles) made->ids.push_back(tile.id);
    std::sort(made->ids.begin(), made->ids.end());
    made->tiles = std::move(tiles);
    made->tiles.shrink_to_fit();
    entries = std::move(made);
}

const std::vector<TilesetTile>& TileList::All() const
{
    static const std::vector<TilesetTile> none;
    return entries ? entries->tiles : none;
}

bool TileList::Has(std::uint32_t id) const { return entries && std::binary_search(entries->ids.begin(), entries->ids.end(), id); }

std::uint64_t TileList::Span() const { return entries && !entries->ids.empty() ? std::uint64_t{entries->ids.back()} + 1 : 0; }

bool Tileset::HasTile(std::uint32_t localId) const { return columns > 0 ? localId < tileCount : tiles.Has(localId); }

bool Tileset::operator==(const Tileset& o) const
{
    return firstGid == o.firstGid && name == o.name && tileWidth == o.tileWidth && tileHeight == o.tileHeight &&
           tileCount == o.tileCount && columns == o.columns && tiles == o.tiles;
}

bool Object::operator==(const Object& o) const
{
    return id == o.id && name == o.name && type == o.type && x == o.x && y == o.y && width == o.width && height == o.height &&
           tile == o.tile;
}

std::string QuotedName(const std::string& name)
{
    constexpr std::size_t kMost = 64;
    return "'" + (name.size() <= kMost ? name : name.substr(0, kMost) + "...") + "'";
}

std::string OverBudget(const std::string& what)
{
    return what + " would take the map past the " + std::to_string(kMaxMapCost) + " bytes (" + std::to_string(kMaxMapCost >> 20) +
           " MiB) a map may cost";
}

TileIndex::TileIndex(const std::vector<Tileset>& tilesets) : tilesets(tilesets)
{
    byFirstGid.reserve(tilesets.size());
    for (std::size_t i = 0; i < tilesets.size(); ++i) byFirstGid.emplace_back(tilesets[i].firstGid, i);
    std::sort(byFirstGid.begin(), byFirstGid.end());
}

bool TileIndex::Find(std::uint32_t gid, std::size_t& tileset, std::uint32_t& localId) const
{
    // The last tileset whose first id is not above the gid: of two with the same, the later in the file.
    const auto after = std::upper_bound(byFirstGid.begin(), byFirstGid.end(), std::pair{gid, SIZE_MAX});
    if (after == byFirstGid.begin()) return false;
    const auto& [firstGid, index] = *std::prev(after);
    if (!tilesets[index].HasTile(gid - firstGid)) return false;
    tileset = index;
    localId = gid - firstGid;
    return true;
}

bool Load(const std::string& path, Map& map, std::string& reason)
{
    map = Map{};
    Reader reader(map);
    bool ok = false;
    try {
        XmlFile file;
        std::string why;
        if (!file.Read(path, kMaxMapFileBytes, why)) {
            reader.Fail("not a readable XML file (" + why + ")");
        } else {
            ok = reader.ReadMap(file.document.document_element(), FolderOf(path));
        }
    } catch (const std::exception& e) {
        reader.Fail(std::string("reading failed: ") + e.what());
        ok = false;
    }
    if (!ok) {
        map = Map{};
        reason = reader.reason;
        return false;
    }
    for (const std::string& line : reader.unread) Log::Print(Log::ATTENTION, "Tiled map %s: %s", path.c_str(), line.c_str());
    if (reader.moreUnread > 0)
        Log::Print(Log::ATTENTION, "Tiled map %s: %zu more hidden layers, offsets and turned objects are not read", path.c_str(),
                   reader.moreUnread);
    return true;
}

bool Load(const std::string& path, Map& map)
{
    std::string reason;
    if (Load(path, map, reason)) return true;
    Log::Print(Log::WARNING, "Tiled map %s refused: %s", path.c_str(), reason.c_str());
    return false;
}

} // namespace Tiled
