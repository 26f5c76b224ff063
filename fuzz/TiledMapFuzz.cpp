// Any map file must be read or refused, never crash, hang or run out of memory. Each input is written
// as a map beside a valid tileset file (so "source" references can resolve) and read; a map that is
// accepted must hold what the reader promises.
#include "FuzzCheck.h"
#include "Middleware/Tiled/Map.h"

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
    static const int setUp = [] {
        const char text[] = R"(<tileset name="set" tilewidth="8" tileheight="8" tilecount="6" columns="3"><tile id="2" type="x"/></tileset>)";
        WriteFile(tileset, text, sizeof text - 1);
        return std::atexit([] {
            std::remove(map.c_str());
            std::remove(tileset.c_str());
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
    for (const Tiled::Layer& layer : read.layers) {
        if (layer.kind != Tiled::LayerKind::Tiles) {
            Check(layer.tiles.empty(), "only tile layers hold tiles");
            continue;
        }
        Check(layer.tiles.size() == std::size_t{read.width} * read.height, "a tile layer holds every cell");
        for (const Tiled::TileRecord& tile : layer.tiles) {
            Check(tile.gid <= 0x1FFFFFFFu && (tile.flipFlags & ~0xEu) == 0, "mirror bits split off");
            std::size_t set = 0;
            std::uint32_t localId = 0;
            if (read.FindTile(tile.gid, set, localId)) {
                Check(set < read.tilesets.size() && read.tilesets[set].HasTile(localId), "a found tile exists");
                Check(read.tilesets[set].firstGid + localId == tile.gid, "a found tile's id");
            }
        }
    }
    return 0;
}
