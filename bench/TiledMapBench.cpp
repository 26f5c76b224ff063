// What loading a map costs through the level's own path: the reader, then the tile map built from it
// (its tiles, floors, bounds and spawn points). The pack's Foundry, and the small files of
// tests/support/CostlyMaps.h, each of which once asked for far more than its size. Time is measured
// here; for the memory a file costs, write the files once into a folder named by
// BLASTOVAR_MAP_BENCH_DIR, then run each benchmark alone (--benchmark_filter) under /usr/bin/time -v
// and compare its maximum resident size with the "Nothing" benchmark's.
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "ObjectComponent/TileMapComponent.h"
#include "support/CostlyMaps.h"
#include "support/HeapBytes.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

namespace Costly = TestSupport::CostlyMaps;

// The maps are written into the folder BLASTOVAR_MAP_BENCH_DIR names, and kept there, or else once
// per run into a folder of the process's own.
const std::string& Folder()
{
    static const std::string folder = [] {
        if (const char* kept = std::getenv("BLASTOVAR_MAP_BENCH_DIR")) return std::string(kept);
        const std::filesystem::path path = std::filesystem::temp_directory_path() / ("blastovar-map-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("blastovar-map-bench-" + std::to_string(::getpid())), error);
        });
        return path.string();
    }();
    return folder;
}

void LoadMap(benchmark::State& state, const char* file, const std::function<std::string()>& write)
{
    const std::string kept = (std::filesystem::path(Folder()) / file).string();
    const std::string path = *file && (std::filesystem::exists(kept) || std::filesystem::is_symlink(kept)) ? kept : write();
    for (auto _ : state) {
        const std::size_t before = TestSupport::HeapBytesInUse();
        auto owner = std::make_shared<Game::GameObject>("TileMap");
        auto map = std::make_shared<ObjectComponent::TileMapComponent>(path, std::vector<std::string>{"tileset"}, owner, nullptr, nullptr);
        benchmark::DoNotOptimize(map->MapWidth());
        state.PauseTiming();
        const std::size_t after = TestSupport::HeapBytesInUse();
        state.counters["built"] = map->IsLoaded();
        state.counters["floors"] = static_cast<double>(GameObjectManager::objectList.size());
        // What the built map keeps, and what it was charged (0 for a refused map).
        state.counters["kept"] = static_cast<double>(after > before ? after - before : 0);
        state.counters["charged"] = static_cast<double>(map->map->cost.Spent());
        map.reset();
        owner.reset();
        GameObjectManager::DestroyAllObjects();
        state.ResumeTiming();
    }
}

void Nothing(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(Folder());
}

} // namespace

BENCHMARK(Nothing);
BENCHMARK_CAPTURE(LoadMap, Foundry, "", [] { return std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/Maps/Foundry.tmx"; })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LoadMap, TemplateWithALongName, "template-name.tmx", [] { return Costly::TemplateWithALongName(Folder()); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadMap, OneLargeTilesetTenTimes, "tilesets-205000-10.tmx", [] { return Costly::OneLargeTilesetTenTimes(Folder()); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadMap, ATilesetOnAHundredLines, "tilesets-20000-100.tmx", [] { return Costly::OneTilesetManyTimes(Folder(), 20000, 100); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadMap, CollectionsLastTile512, "collection-512-226591.tmx", [] { return Costly::CollectionsLastTileEverywhere(Folder()); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadMap, CollectionsLastTile64, "collection-64-226591.tmx", [] { return Costly::CollectionsLastTileEverywhere(Folder(), 64); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadMap, CollectionsLastTile64Of20000, "collection-64-20000.tmx",
                  [] { return Costly::CollectionsLastTileEverywhere(Folder(), 64, 20000); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadMap, EndlessTileset, "endless-tileset.tmx", [] { return Costly::EndlessTileset(Folder()); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadMap, EndlessTemplate, "endless-template.tmx", [] { return Costly::EndlessTemplate(Folder()); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadMap, EndlessMap, "Maps/Endless.tmx", [] { return Costly::EndlessMap(Folder()); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadMap, InfiniteTwoLayers, "infinite-2.tmx", [] { return Costly::InfiniteLayersFarApart(Folder(), 2); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadMap, InfiniteThousandLayers, "infinite-1000.tmx", [] { return Costly::InfiniteLayersFarApart(Folder(), 1000); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadMap, OneTileLayers262144, "one-tile-layers-262144.tmx", [] { return Costly::OneTileLayers(Folder(), 262144); })
    ->Unit(benchmark::kMillisecond);
// As much of each as fits in a map file of the most the reader reads.
BENCHMARK_CAPTURE(LoadMap, OneTileLayersFillingTheFile, "", [] { return Costly::OneTileLayers(Folder(), Tiled::kMaxMapFileBytes / 60); })
    ->Unit(benchmark::kMillisecond);
// Maps as costly as the budget lets them be, each of another kind: the most floors (one-tile layers),
// the most tiles (one full layer, one floor), and a tile on every other cell (a floor each).
std::size_t OneTileLayersWithin()
{
    return Tiled::kMaxMapCost / (ObjectComponent::TileMapComponent::kFloorCost + ObjectComponent::TileMapComponent::kTileCost +
                                 sizeof(Tiled::Layer) + 1 + sizeof(Tiled::TileRecord)) - 16;
}
std::size_t FullLayerWithin()
{
    std::size_t side = 1;
    while ((side + 1) * (side + 1) * (sizeof(Tiled::TileRecord) + ObjectComponent::TileMapComponent::kTileCost) + 4096 <= Tiled::kMaxMapCost) ++side;
    return side;
}
std::size_t CheckerboardWithin()
{
    std::size_t side = 2;
    const auto cost = [](std::size_t s) {
        return s * s * sizeof(Tiled::TileRecord) + (s * s + 1) / 2 * (ObjectComponent::TileMapComponent::kTileCost + ObjectComponent::TileMapComponent::kFloorCost);
    };
    while (cost(side + 1) + 4096 <= Tiled::kMaxMapCost) ++side;
    return side;
}
BENCHMARK_CAPTURE(LoadMap, OneTileLayersWithinTheBudget, "", [] { return Costly::OneTileLayers(Folder(), OneTileLayersWithin()); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadMap, FullLayerWithinTheBudget, "", [] { return Costly::CollectionsLastTileEverywhere(Folder(), FullLayerWithin(), 1); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadMap, CheckerboardWithinTheBudget, "", [] { return Costly::Checkerboard(Folder(), CheckerboardWithin()); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadMap, ObjectsFillingTheFile, "objects.tmx", [] {
    return Costly::Filled(Folder(), "objects.tmx", R"(<objectgroup name="O">)", "<object/>", "</objectgroup>", Tiled::kMaxMapFileBytes - 1024);
})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadMap, LayersFillingTheFile, "layers.tmx",
                  [] { return Costly::Filled(Folder(), "layers.tmx", "", "<objectgroup/>", "", Tiled::kMaxMapFileBytes - 1024); })
    ->Unit(benchmark::kMillisecond);
