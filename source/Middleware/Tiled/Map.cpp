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
#include <exception>
#include <filesystem>
#include <map>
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

// Parses an XML file read whole by the game's own reader. A map, or a file it names (a tileset, a
// template), may be any file on the disk: it is read no further than `maxBytes`, whatever size it
// reports (/proc/self/pagemap reports none and reads for 256 GiB).
bool ParseXmlFile(const std::string& path, pugi::xml_document& document, std::string& why, std::size_t maxBytes)
{
    if (!IsRegularFile(path, why)) return false;
    std::string contents;
    if (!Utility::ReadWholeFile(path, contents, why, maxBytes)) return false;
    const pugi::xml_parse_result parsed = document.load_buffer(contents.data(), contents.size());
    if (!parsed) why = parsed.description();
    return static_cast<bool>(parsed);
}

// The largest tile count a tileset can have: gids keep their top three bits for mirroring.
constexpr std::uint32_t kMaxTiles = 0x1FFFFFFFu;
// Chunks lie within the 32-bit tile coordinates Tiled uses.
constexpr std::int64_t kMaxChunkPosition = std::int64_t{1} << 31;
// Far above any tileset Tiled writes (tens of thousands of tiles with their data), and above any
// template (one object), yet small enough that a map naming some other large file costs little.
constexpr std::size_t kMaxTilesetBytes = 16u << 20;
constexpr std::size_t kMaxTemplateBytes = 1u << 20;
// A thousand times an arena of the pack (9 KB), and enough for any map within the cells a map may
// hold, written as CSV.
constexpr std::size_t kMaxMapBytes = 4u << 20;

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

    // A tileset's content, inline or in the .tsx file its `source` names; `file` is that file's
    // identity, empty for an inline tileset.
    bool TilesetContent(const pugi::xml_node& node, const std::string& folder, Tileset& tileset, std::string& file)
    {
        const std::string source = node.attribute("source").value();
        if (source.empty()) return TilesetBody(node, folder, tileset);

        const std::string path = Resolve(folder, source);
        file = Identity(path);
        pugi::xml_document document;
        std::string why;
        if (!ParseXmlFile(path, document, why, kMaxTilesetBytes)) return Fail("tileset " + path + " cannot be read: " + why);
        const pugi::xml_node root = document.document_element();
        if (std::string(root.name()) != "tileset") return Fail("tileset " + path + " holds no <tileset>");
        if (!TilesetBody(root, FolderOf(path), tileset)) return Fail("tileset " + path + ": " + reason);
        return true;
    }

    bool ReadTileset(const pugi::xml_node& node, const std::string& folder, Tileset& tileset, std::string& file)
    {
        if (!Unsigned(node, "firstgid", 0x1FFFFFFFu, tileset.firstGid)) return false;
        if (tileset.firstGid == 0) return Fail("a tileset's firstgid is 0");
        return TilesetContent(node, folder, tileset, file);
    }

    // The identities of the map's tileset files, by tileset (empty for one written inline).
    std::vector<std::string> tilesetFiles;

    // The map's tileset that a template's <tileset> names: the map's own when it lists the same
    // file, otherwise the template's tileset added after the map's, at the first gid free, as Tiled
    // adds it when it detaches the template.
    bool TemplateTileset(const pugi::xml_node& node, const std::string& folder, Map& map, std::size_t& index)
    {
        const std::string source = node.attribute("source").value();
        if (!source.empty()) {
            const std::string file = Identity(Resolve(folder, source));
            const auto found = std::find(tilesetFiles.begin(), tilesetFiles.end(), file);
            if (found != tilesetFiles.end()) {
                index = static_cast<std::size_t>(found - tilesetFiles.begin());
                return true;
            }
        }
        std::uint64_t next = 1;
        for (const Tileset& tileset : map.tilesets) {
            std::uint64_t span = tileset.tileCount;
            for (const TilesetTile& tile : tileset.tiles) span = std::max<std::uint64_t>(span, std::uint64_t{tile.id} + 1);
            next = std::max(next, tileset.firstGid + span);
        }
        if (next > kMaxTiles) return Fail("no gid is left for its tileset");
        Tileset tileset;
        tileset.firstGid = static_cast<std::uint32_t>(next);
        std::string file;
        if (!TilesetContent(node, folder, tileset, file)) return false;
        index = map.tilesets.size();
        map.tilesets.push_back(std::move(tileset));
        tilesetFiles.push_back(std::move(file));
        return true;
    }

    // What each template gives the objects placed from it, by file: each is read once.
    std::map<std::string, Object> templates;

    // The template's object: its name, type, size and tile (in the map's gids). Its position is
    // the placed object's own, as in Tiled; a template's object that is itself placed from a
    // template is refused, so templates never lead into each other.
    bool ReadTemplate(const std::string& path, Map& map, const Object*& out)
    {
        const std::string file = Identity(path);
        if (const auto known = templates.find(file); known != templates.end()) {
            out = &known->second;
            return true;
        }
        const auto fail = [&](const std::string& why) { return Fail("template " + path + ": " + why); };
        pugi::xml_document document;
        std::string why;
        if (!ParseXmlFile(path, document, why, kMaxTemplateBytes)) return Fail("template " + path + " cannot be read: " + why);
        const pugi::xml_node root = document.document_element();
        if (std::string(root.name()) != "template") return fail("it holds no <template>");
        const pugi::xml_node element = root.child("object");
        if (!element) return fail("it holds no <object>");
        if (element.attribute("template")) return fail("its object is placed from a template itself");
        Object object;
        object.name = element.attribute("name").value();
        object.type = TypeOf(element);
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
                if (!TemplateTileset(owner, FolderOf(path), map, index)) return fail(reason);
                const std::uint64_t gid = std::uint64_t{map.tilesets[index].firstGid} + (tile.gid - ownerFirst);
                if (gid > kMaxTiles) return fail("its tile lies past the last gid");
                object.tile = {static_cast<std::uint32_t>(gid), tile.flipFlags};
            }
        }
        out = &templates.emplace(file, std::move(object)).first->second;
        return true;
    }

    // Objects are kept in canvas pixels here; an infinite map moves them to its first cell once it
    // knows where that is.
    bool ReadObjects(const pugi::xml_node& node, const std::string& folder, Map& map, Layer& layer)
    {
        for (const pugi::xml_node element : node.children("object")) {
            Object object;
            const std::string placedFrom = element.attribute("template").value();
            const Object* model = nullptr;
            if (!placedFrom.empty()) {
                if (!ReadTemplate(Resolve(folder, placedFrom), map, model)) return false;
                object = *model;
            }
            if (element.attribute("id") && !Unsigned(element, "id", 0xFFFFFFFFu, object.id)) return false;
            // What the element gives wins over its template; an empty name or type, a size that is
            // not above 0 both ways, or gid 0 leave the template's, as Tiled reads them.
            const std::string name = element.attribute("name").value(), type = TypeOf(element);
            if (!model || !name.empty()) object.name = name;
            if (!model || !type.empty()) object.type = type;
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
    // width x height, which its tile layers are first laid over, and the cells that costs. Each
    // chunk's own cells count as well, so a file of many chunks over the same place is refused too.
    bool ChunkArea(const pugi::xml_node& root, const Area& size, Area& area, std::size_t& layersWithChunks)
    {
        area = size;
        std::uint64_t written = 0;
        const bool walked = ForEachLayer(root, [&](const pugi::xml_node& node) {
            if (std::string(node.name()) != "layer") return true;
            const std::string name = node.attribute("name").value();
            const pugi::xml_node data = node.child("data");
            if (!data) return Fail("tile layer '" + name + "' has no <data>");
            bool any = false;
            for (const pugi::xml_node chunk : data.children("chunk")) {
                std::int64_t x = 0, y = 0;
                std::uint32_t width = 0, height = 0;
                if (!Chunk(chunk, x, y, width, height)) return Fail("tile layer '" + name + "': " + reason);
                written += std::uint64_t{width} * height;
                if (written > kMaxCells)
                    return Fail("the infinite map's chunks hold more than the " + std::to_string(kMaxCells) + " cells a map may hold");
                area.Add({x, y, x + width, y + height});
                any = true;
            }
            layersWithChunks += any;
            return true;
        });
        if (!walked) return false;
        if (layersWithChunks == 0) return true;
        const std::uint64_t width = static_cast<std::uint64_t>(area.Width()), height = static_cast<std::uint64_t>(area.Height());
        if (width > kMaxCells || height > kMaxCells || width * height > kMaxCells / layersWithChunks)
            return Fail("the infinite map's chunks span " + std::to_string(width) + " x " + std::to_string(height) + " tiles in " +
                        std::to_string(layersWithChunks) + " tile layer(s), more than the " + std::to_string(kMaxCells) +
                        " cells a map may hold");
        return true;
    }

    // An infinite map's tile layer over `area`, empty where no chunk lies. Chunks are laid in file
    // order, a later one over an earlier, as Tiled lays them.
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
            if (!Detail::ReadTileData(data, child, std::size_t{chunkWidth} * chunkHeight, cells, reason))
                return Fail("<chunk> at " + std::to_string(x) + ", " + std::to_string(y) + ": " + reason);
            if (tiles.empty()) tiles.assign(width * static_cast<std::size_t>(area.Height()), TileRecord{});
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
    bool FitInfinite(const Area& laid, const Area& size, Map& map)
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

    bool ReadMap(const pugi::xml_node& root, const std::string& folder, Map& map)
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
        for (const pugi::xml_node node : root.children("tileset")) {
            Tileset tileset;
            std::string file;
            if (!ReadTileset(node, folder, tileset, file)) return false;
            map.tilesets.push_back(std::move(tileset));
            tilesetFiles.push_back(std::move(file));
        }

        const Area size{0, 0, map.width, map.height};
        Area laid = size;
        if (infinite) {
            std::size_t layersWithChunks = 0;
            if (!ChunkArea(root, size, laid, layersWithChunks)) return false;
        } else {
            std::size_t layers = 0;
            ForEachLayer(root, [&](const pugi::xml_node& node) {
                layers += std::string(node.name()) == "layer";
                return true;
            });
            const std::size_t cells = std::size_t{map.width} * map.height;
            if (layers > kMaxCells / cells)
                return Fail(std::to_string(layers) + " tile layer(s) of " + std::to_string(map.width) + " x " + std::to_string(map.height) +
                            " tiles hold more than the " + std::to_string(kMaxCells) + " cells a map may hold");
        }

        const bool read = ForEachLayer(root, [&](const pugi::xml_node& node) {
            const std::string element = node.name();
            Layer layer;
            layer.name = node.attribute("name").value();
            if (element == "layer") {
                layer.kind = LayerKind::Tiles;
                const pugi::xml_node data = node.child("data");
                if (!data) return Fail("tile layer '" + layer.name + "' has no <data>");
                if (infinite) {
                    if (!ReadChunks(data, laid, layer.tiles)) return Fail("tile layer '" + layer.name + "': " + reason);
                } else {
                    if (data.child("chunk")) return Fail("tile layer '" + layer.name + "' holds <chunk>s, but the map is not infinite");
                    if (!Detail::ReadTileData(data, std::size_t{map.width} * map.height, layer.tiles, reason))
                        return Fail("tile layer '" + layer.name + "': " + reason);
                }
            } else if (element == "objectgroup") {
                layer.kind = LayerKind::Objects;
                if (!ReadObjects(node, folder, map, layer)) return Fail("object layer '" + layer.name + "': " + reason);
            } else if (element == "imagelayer") {
                layer.kind = LayerKind::Image;
            } else if (element == "group") {
                layer.kind = LayerKind::Group;
            } else {
                return true; // tilesets, properties, editor settings: not layers
            }
            map.layers.push_back(std::move(layer));
            return true;
        });
        if (!read || (infinite && !FitInfinite(laid, size, map))) return false;
        for (Layer& layer : map.layers) {
            if (std::any_of(layer.tiles.begin(), layer.tiles.end(), [](const TileRecord& tile) { return tile.gid != 0; })) continue;
            layer.tiles.clear();
            layer.tiles.shrink_to_fit();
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
    return id == o.id && name == o.name && type == o.type && x == o.x && y == o.y && width == o.width && height == o.height &&
           tile == o.tile;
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
        if (!ParseXmlFile(path, document, why, kMaxMapBytes)) {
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
