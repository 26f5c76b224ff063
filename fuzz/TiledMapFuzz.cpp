// Any map file must be read or refused, never crash, hang or run out of memory. Each input is written
// as a map beside a valid tileset file, a tileset without counts whose picture gives no size (so
// "source" references resolve, and the picture's header is read), that picture, and two templates (one
// with a tile of the tileset file, one without), and read; a map that is accepted must hold what the
// reader promises, and cost no more than a map may.
#include "FuzzCheck.h"
#include "Middleware/Tiled/Map.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string TempFolder()
{
    // tmpfs when there is one: writing each input then costs nothing.
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    const std::string folder = std::string(base) + "/blastovar_fuzz_tiled_" + std::to_string(::getpid()) + "/";
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

void WriteFile(const std::string& path, const void* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

} // namespace

using FuzzCheck::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string folder = TempFolder();
    static const std::string map = folder + "map.tmx";
    static const std::string tileset = folder + "set.tsx";
    static const std::string oldTileset = folder + "old.tsx";
    static const std::string picture = folder + "a.png";
    static const std::string tileTemplate = folder + "t.tx";
    static const std::string plainTemplate = folder + "u.tx";
    static const int setUp = [] {
        const char text[] = R"(<tileset name="set" tilewidth="8" tileheight="8" tilecount="6" columns="3"><tile id="2" type="x"/></tileset>)";
        WriteFile(tileset, text, sizeof text - 1);
        const char old[] = R"(<tileset name="old" tilewidth="8" tileheight="8" margin="1" spacing="1"><image source="a.png"/></tileset>)";
        WriteFile(oldTileset, old, sizeof old - 1);
        // A PNG's signature and header, 26 x 17 pixels: all a size is read from.
        const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 26, 0, 0,
                                     0, 17, 8, 6, 0, 0, 0, 0xC3, 0x8D, 0xBC, 0x0D, 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
        WriteFile(picture, png, sizeof png);
        const char tile[] = R"(<template><tileset firstgid="3" source="set.tsx"/><object name="t" type="SpawnPoint" gid="4" width="8" height="8"/></template>)";
        WriteFile(tileTemplate, tile, sizeof tile - 1);
        const char plain[] = R"(<template><object name="2" type="Bounds" width="64" height="32"/></template>)";
        WriteFile(plainTemplate, plain, sizeof plain - 1);
        return std::atexit([] {
            for (const std::string* file : {&map, &tileset, &oldTileset, &picture, &tileTemplate, &plainTemplate}) std::remove(file->c_str());
            ::rmdir(folder.c_str());
        });
    }();
    (void)setUp;

    WriteFile(map, data, size);
    Tiled::Map read;
    std::string reason;
    if (!Tiled::Load(map, read, reason)) {
        Check(!reason.empty(), "a refusal gives its reason");
        Check(read.width == 0 && read.layers.empty() && read.tilesets.empty(), "a refused map is left empty");
        return 0;
    }
    Check(read.width >= 1 && read.width <= Tiled::kMaxMapSide && read.height >= 1 && read.height <= Tiled::kMaxMapSide, "map size");
    Check(read.tileWidth >= 1 && read.tileHeight >= 1, "tile size");
    Check(read.cost.Spent() <= Tiled::kMaxMapCost, "no map costs more than a map may");
    const Tiled::TileIndex tilesets(read.tilesets);
    std::size_t cells = 0;
    for (const Tiled::Layer& layer : read.layers) {
        for (const Tiled::Object& object : layer.objects)
            Check(object.tile.gid <= 0x1FFFFFFFu && (object.tile.flipFlags & ~0xEu) == 0, "an object's mirror bits split off");
        if (layer.kind != Tiled::LayerKind::Tiles) {
            Check(layer.tiles.empty(), "only tile layers hold tiles");
            continue;
        }
        cells += layer.tiles.size();
        if (layer.tiles.empty()) continue;
        Check(layer.tiles.size() == std::size_t{read.width} * read.height, "a tile layer holds every cell, or none");
        Check(std::any_of(layer.tiles.begin(), layer.tiles.end(), [](const Tiled::TileRecord& t) { return t.gid != 0; }),
              "a layer without a tile holds no cells");
        for (const Tiled::TileRecord& tile : layer.tiles) {
            Check(tile.gid <= 0x1FFFFFFFu && (tile.flipFlags & ~0xEu) == 0, "mirror bits split off");
            std::size_t set = 0;
            std::uint32_t localId = 0;
            if (tilesets.Find(tile.gid, set, localId)) {
                Check(set < read.tilesets.size() && read.tilesets[set].HasTile(localId), "a found tile exists");
                Check(read.tilesets[set].firstGid + localId == tile.gid, "a found tile's id");
            }
        }
    }
    Check(cells * sizeof(Tiled::TileRecord) <= read.cost.Spent(), "every cell kept was charged");
    return 0;
}
