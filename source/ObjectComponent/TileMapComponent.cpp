#include "ObjectComponent/TileMapComponent.h"

#include "Game/CollisionTypes.h"
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/SpawnSystem.h"
#include "ObjectComponent/Collider.h"
#include "ObjectComponent/Physics.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Log.h"
#include "System/ResourceManager.h"
#include "Utility/Registration.h"


#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <tuple>
#include <utility>

namespace ObjectComponent {

namespace {

// A name read the way the arenas were always read (leading digits, as std::stoi takes them), except
// that a name that is no number, or one out of range, is spawn type 0 rather than an exception on the
// loading worker.
int SpawnTypeOf(const std::string& name)
{
    const char* first = name.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(first, &end, 10);
    if (end == first || errno == ERANGE || value < INT_MIN || value > INT_MAX) return 0;
    return static_cast<int>(value);
}

// A rectangle of merged tiles: its first (top-left) tile, where its floor stands, and the floor's box,
// its offset from that tile grown as the run grows. The floors are made only once every run of the
// layer is known, and charged.
struct FloorRun {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    glm::vec2 offset{0.0f, 0.0f};
    glm::vec2 size{0.0f, 0.0f};
};

BoxCollider& BoxOf(const Game::GameObject& floor) { return *floor.Get<BoxCollider>(); }

// Row by row, each tile either continues the run on its left, or starts a new floor; a run as wide as
// the floor right above it, starting in the same column, joins that floor instead.
class FloorRuns {
public:
    FloorRuns(float tileWidth, float tileHeight) : tw(tileWidth), th(tileHeight) {}

    const std::vector<FloorRun>& Runs() const { return runs; }

    void Add(int c, int r)
    {
        if (runs.empty()) {
            current = {c, r, 1, 1};
            currentIndex = Append(NewRun(c, r));
            return;
        }
        int start = c, w = 1;
        const bool extends = current.x == c - current.width && current.y == r;
        if (extends) {
            start = current.x;
            w = current.width + 1;
            FloorRun& grown = runs[currentIndex];
            grown.offset.x += tw * 0.5f;
            grown.size = glm::vec2(static_cast<float>(w) * tw, th);
        }
        if (JoinAbove(extends, start, r, w)) return;
        current = {start, r, w, 1};
        if (!extends) {
            currentIndex = Append(NewRun(c, r));
            return;
        }
        byPlace.erase(Place(currentIndex));
        runs[currentIndex].width = w;
        runs[currentIndex].height = 1;
        byPlace.insert(Place(currentIndex));
    }

private:
    using Key = std::tuple<int, int, int, std::size_t>;
    struct Current {
        int x = 0, y = 0, width = 0, height = 0;
    };

    FloorRun NewRun(int c, int r) const { return {c, r, 1, 1, glm::vec2(0.0f), glm::vec2(tw, th)}; }
    Key Place(std::size_t index) const
    {
        const FloorRun& run = runs[index];
        return Key{run.x, run.y + run.height, run.width, index};
    }
    std::size_t Append(const FloorRun& run)
    {
        runs.push_back(run);
        byPlace.insert(Place(runs.size() - 1));
        return runs.size() - 1;
    }
    // The first run in list order whose bottom row lies right above, as wide, from the same column,
    // takes the row the candidate covers: the current run grown by this tile (`extends`), or a new
    // one-tile run, which is then never made.
    bool JoinAbove(bool extends, int start, int r, int w)
    {
        const auto above = byPlace.lower_bound({start, r, w, 0});
        if (above == byPlace.end() || std::get<0>(*above) != start || std::get<1>(*above) != r || std::get<2>(*above) != w) return false;
        const std::size_t index = std::get<3>(*above);
        if (extends && currentIndex == runs.size() - 1) { // never the run above: that one ends a row higher
            byPlace.erase(Place(runs.size() - 1));
            runs.pop_back();
        }
        byPlace.erase(Place(index));
        FloorRun& p = runs[index];
        p.offset.y -= th * 0.5f;
        p.height += 1;
        p.size = glm::vec2(static_cast<float>(w) * tw, static_cast<float>(p.height) * th);
        byPlace.insert(Place(index));
        current = {p.x, p.y, p.width, p.height};
        currentIndex = index;
        return true;
    }

    float tw, th;
    std::vector<FloorRun> runs;
    // The runs by first column, the row below their last and width, each with its place in `runs`:
    // the run above a tile is found at once. Walking every run for every tile, a map of a hundred
    // thousand small floors took ten billion steps.
    std::set<Key> byPlace;
    Current current;
    std::size_t currentIndex = 0; // the run `current` is
};

} // namespace

const std::shared_ptr<TileMapComponent::MapTile>& TileMapComponent::MapLayer::At(unsigned column, unsigned row) const
{
    static const std::shared_ptr<MapTile> none;
    const auto found = std::lower_bound(tiles.begin(), tiles.end(), std::pair{column, row}, [](const auto& tile, const auto& cell) {
        return std::pair{static_cast<unsigned>(tile->x), static_cast<unsigned>(tile->y)} < cell;
    });
    return found != tiles.end() && static_cast<unsigned>((*found)->x) == column && static_cast<unsigned>((*found)->y) == row ? *found : none;
}

TileMapComponent::TileMapComponent(const std::string& mapPath, const std::vector<std::string>& tilesetTextures,
                                   const std::shared_ptr<Game::GameObject>& owner, System::Graphics::Texture* texture,
                                   System::Graphics::Mesh* mesh)
    : Sprite(texture, mesh, owner), map(std::make_shared<Tiled::Map>()), spawnSystem(std::make_shared<Game::SpawnSystem>())
{
    Log::Print(Log::CRITICAL, "TileMap::ctor");
    if (!Tiled::Load(mapPath, *map)) {
        Log::Print(Log::CRITICAL, "Couldnt open map");
        return;
    }
    MakeTilesetSprites(tilesetTextures);
    std::string reason;
    if (!BuildLayers(reason)) {
        Log::Print(Log::WARNING, "Tiled map %s refused: %s", mapPath.c_str(), reason.c_str());
        Log::Print(Log::CRITICAL, "Couldnt open map");
        std::vector<std::shared_ptr<MapLayer>>().swap(layers);
        std::vector<std::shared_ptr<System::Graphics::Sprite>>().swap(tilesetSprites);
        map = std::make_shared<Tiled::Map>();
        return;
    }
    // The layers hold every tile now; the map's cells, a whole rectangle per layer, are not needed
    // again. Its tilesets, layer list and objects stay.
    for (Tiled::Layer& layer : map->layers) std::vector<Tiled::TileRecord>().swap(layer.tiles);
}

void TileMapComponent::MakeTilesetSprites(const std::vector<std::string>& tilesetTextures)
{
    const std::vector<Tiled::Tileset>& tilesets = map->tilesets;
    if (tilesetTextures.size() > tilesets.size())
        Log::Print(Log::WARNING, "TileMap: %zu texture names for %zu tilesets; the extra names are ignored", tilesetTextures.size(),
                   tilesets.size());
    for (std::size_t i = 0; i < tilesets.size(); ++i) {
        const Tiled::Tileset& tileset = tilesets[i];
        if (i >= tilesetTextures.size()) {
            Log::Print(Log::WARNING, "TileMap: tileset '%s' has no texture; its tiles collide but are not drawn", tileset.name.c_str());
            break;
        }
        // An image collection (Tiled writes 0 columns) or a tileset without a whole row is no sheet.
        if (tileset.columns == 0 || tileset.tileCount / tileset.columns == 0) {
            Log::Print(Log::WARNING, "TileMap: tileset '%s' is not a sheet of whole rows; its tiles collide but are not drawn",
                       tileset.name.c_str());
            tilesetSprites.push_back(nullptr);
            continue;
        }
        auto sprite = std::make_shared<Sprite>(System::ResourceManager::GetTexture(tilesetTextures[i]),
                                               System::ResourceManager::GetMesh("regtangle"));
        sprite->Color = glm::vec4(1.0f);
        sprite->layer = 4;
        sprite->blendMode = System::Graphics::BM_Multiply;
        sprite->size = glm::vec2(100.0f, 100.0f);
        sprite->SetSpriteSheet(tileset.columns, tileset.tileCount / tileset.columns);
        tilesetSprites.push_back(std::move(sprite));
    }
}

bool TileMapComponent::BuildLayers(std::string& reason)
{
    const Tiled::TileIndex tilesets(map->tilesets);
    // Every layer's tiles and floors first, charged: only a map that can be built whole gives its
    // floors to the object manager.
    std::vector<std::shared_ptr<Game::GameObject>> floors;
    for (std::size_t n = 0; n < map->layers.size(); ++n) {
        const Tiled::Layer& source = map->layers[n];
        if (source.kind != Tiled::LayerKind::Tiles) continue;
        auto layer = std::make_shared<MapLayer>();
        layer->id = static_cast<int>(n);
        layer->width = map->width;
        layer->height = map->height;
        if (!BuildTileLayer(*layer, source, tilesets, floors, reason)) return false;
        layers.push_back(std::move(layer));
    }
    for (const std::shared_ptr<Game::GameObject>& floor : floors) GameObjectManager::AddObject(floor);
    const float width = static_cast<float>(map->width);
    const float height = static_cast<float>(map->height);
    for (const Tiled::Layer& source : map->layers)
        if (source.kind == Tiled::LayerKind::Objects) ReadObjects(source, width, height);
    return true;
}

void TileMapComponent::ReadObjects(const Tiled::Layer& source, float width, float height)
{
    const float tw = static_cast<float>(map->tileWidth) * scale.x;
    const float th = static_cast<float>(map->tileHeight) * scale.y;
    for (const Tiled::Object& object : source.objects) {
        if (object.type == "Bounds") {
            bounds.centre = glm::vec2(object.width * 0.5f + object.x - width * tw * 0.5f - tw,
                                      object.height * 0.5f + object.y - (height + 1.0f) * th * 0.5f);
            bounds.size = glm::vec2(object.width, object.height);
        } else if (object.type == "SpawnPoint") {
            Game::SpawnPoint point;
            point.type = static_cast<Game::SpawnPointType>(SpawnTypeOf(object.name));
            point.location = glm::vec2(object.x * scale.x - (width + 2.0f) * tw * 0.5f - tw,
                                       -(object.y * scale.y - (height + 1.0f) * th * 0.5f));
            spawnSystem->points.insert(point);
        }
    }
}

// The layer's tiles, and the floors their solid runs make.
bool TileMapComponent::BuildTileLayer(MapLayer& layer, const Tiled::Layer& source, const Tiled::TileIndex& tilesets,
                                      std::vector<std::shared_ptr<Game::GameObject>>& floors, std::string& reason)
{
    const std::size_t columns = map->width;
    const float tw = static_cast<float>(map->tileWidth) * scale.x;
    const float th = static_cast<float>(map->tileHeight) * scale.y;
    const auto named = [&] { return "tile layer " + Tiled::QuotedName(source.name); };

    const std::size_t placed =
        static_cast<std::size_t>(std::count_if(source.tiles.begin(), source.tiles.end(), [](const Tiled::TileRecord& t) { return t.gid != 0; }));
    if (!map->cost.Charge(placed, kTileCost)) {
        reason = Tiled::OverBudget("the " + std::to_string(placed) + " tiles of " + named());
        return false;
    }
    FloorRuns runs(tw, th);
    layer.tiles.reserve(placed);
    for (std::size_t i = 0; i < source.tiles.size(); ++i) {
        const Tiled::TileRecord& record = source.tiles[i];
        if (record.gid == 0) continue;
        const int c = static_cast<int>(i % columns);
        const int r = static_cast<int>(i / columns);
        auto tile = std::make_shared<MapTile>();
        tile->position = glm::vec2(static_cast<float>(c) * tw + offset.x, static_cast<float>(r) * th + offset.y);
        tile->id = static_cast<int>(i);
        tile->x = c;
        tile->y = r;
        tile->tile = record;
        std::size_t tileset = 0;
        std::uint32_t localId = 0;
        if (tilesets.Find(record.gid, tileset, localId)) {
            tile->tilesetIndex = static_cast<int>(tileset);
            tile->localId = static_cast<int>(localId);
            runs.Add(c, r);
        }
        layer.tiles.push_back(std::move(tile));
    }
    // Read row by row, kept column by column: the order the layer is drawn and looked up in.
    std::sort(layer.tiles.begin(), layer.tiles.end(),
              [](const std::shared_ptr<MapTile>& a, const std::shared_ptr<MapTile>& b) { return std::pair{a->x, a->y} < std::pair{b->x, b->y}; });

    const std::vector<FloorRun>& made = runs.Runs();
    if (!map->cost.Charge(made.size(), kFloorCost)) {
        reason = Tiled::OverBudget("the " + std::to_string(made.size()) + " floors of " + named());
        return false;
    }
    for (std::size_t n = 0; n < made.size(); ++n) {
        const FloorRun& run = made[n];
        std::shared_ptr<Game::GameObject> floor = MakeFloor(run.x, run.y);
        floor->name = "floor" + std::to_string(n + 1);
        BoxCollider& box = BoxOf(*floor);
        box.Offset = run.offset;
        box.BoxSize = run.size;
        floors.push_back(std::move(floor));
    }
    return true;
}

std::shared_ptr<Game::GameObject> TileMapComponent::MakeFloor(int column, int row)
{
    const float width = static_cast<float>(map->width);
    const float height = static_cast<float>(map->height);
    const float tw = static_cast<float>(map->tileWidth) * scale.x;
    const float th = static_cast<float>(map->tileHeight) * scale.y;
    auto floor = std::make_shared<Game::GameObject>("floor");
    floor->AddComponent(std::make_shared<Physics>(floor, true, 1.0f, false, 0.0f, 0.0f), true);
    floor->AddComponent(std::make_shared<BoxCollider>(floor, glm::vec2(0.0f), glm::vec2(tw, th), Game::CollisionGroup_Floor), true);
    TransformComponent& transform = *floor->Transform();
    transform.Position.x = scale.x * tw * static_cast<float>(column) - tw * width * 0.5f - 2.0f * tw - tw * 0.5f;
    transform.Position.y = -(scale.x * th * static_cast<float>(row) - th * height * 0.5f);
    transform.dirty = true;
    return floor;
}

void TileMapComponent::Update(float /*dt*/)
{
    const bool drawAll = std::all_of(layerRoles.begin(), layerRoles.end(), [](int role) { return role == -1; });
    if (!drawAll) {
        DrawLayer(0);
        return;
    }
    for (std::size_t n = layers.size(); n > 0; --n) DrawLayer(static_cast<unsigned>(n - 1));
}

void TileMapComponent::DrawLayer(unsigned layerIndex)
{
    if (layerIndex >= layers.size()) return;
    const MapLayer& layer = *layers[layerIndex];
    const float tw = static_cast<float>(map->tileWidth);
    const float th = static_cast<float>(map->tileHeight);
    const float width = static_cast<float>(layer.width);
    const float height = static_cast<float>(layer.height);
    for (const std::shared_ptr<MapTile>& placed : layer.tiles) {
        const MapTile& tile = *placed;
        if (tile.tilesetIndex < 0 || tile.localId < 0) continue;
        // A tileset without a texture name, or one that is no sheet, has no sprite to draw with.
        const std::size_t set = static_cast<std::size_t>(tile.tilesetIndex);
        if (set >= tilesetSprites.size() || !tilesetSprites[set]) continue;
        Sprite& sprite = *tilesetSprites[set];
        sprite.spriteSheet.frame = static_cast<std::uint32_t>(tile.localId);
        sprite.spriteSheet.UpdateUV();
        const float i = static_cast<float>(tile.x), j = static_cast<float>(tile.y);
        sprite.offsetPos = glm::vec2(offset.x + i * scale.x * tw - tw * scale.x * width * 0.5f, offset.y - scale.x * th * j + th * scale.y * height * 0.5f);
        sprite.size = glm::vec2(scale.x * tw, th * scale.y);
        sprite.layer = 1;
        Renderer::SubmitSprite(sprite);
    }
}

std::shared_ptr<Component> TileMapComponent::Clone(std::shared_ptr<Game::GameObject> /*newOwner*/) { return nullptr; }

} // namespace ObjectComponent

BLASTOVAR_REGISTRATION
{
    rttr::registration::class_<ObjectComponent::TileMapComponent>("TileMapComponent");
}
