#include "Game/Backdrop.h"

#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/FileSystem.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/Texture.h"
#include "System/Log.h"
#include "System/ResourceManager.h"

#include <algorithm>
#include <set>

namespace Game::Backdrop {

namespace {

using System::Graphics::Sprite;
using System::Graphics::Texture;
using System::ResourceManager;

// Takes "BGL1", "BGL2"... out of the registry, up to the first name it does not hold.
std::vector<Texture*> TakeOldTextures()
{
    const std::vector<std::string> held = ResourceManager::GetTextureNames();
    const std::set<std::string> names(held.begin(), held.end());
    std::vector<Texture*> taken;
    for (int n = 1; n <= kMaxLayers; ++n) {
        const std::string name = TextureName(n);
        if (!names.count(name)) {
            ResourceManager::Remove<Texture>(name); // logs the name that ends the run
            break;
        }
        if (Texture* texture = ResourceManager::Get<Texture>(name)) taken.push_back(texture);
        ResourceManager::Remove<Texture>(name);
    }
    return taken;
}

// Nothing may show a texture about to be deleted: objects that still do fall back to "notexture".
void DeleteTextures(const std::vector<Texture*>& old)
{
    if (old.empty()) return;
    const std::set<const Texture*> retired(old.begin(), old.end());
    Texture* fallback = ResourceManager::GetTexture("notexture");
    for (const auto& object : GameObjectManager::objectList) {
        Sprite* sprite = object ? object->Get<Sprite>() : nullptr;
        if (sprite && retired.count(sprite->texture)) sprite->texture = fallback;
    }
    for (Texture* texture : old) delete texture;
}

// The room, a match on the hangar and the winners' circle show the same pictures one after another:
// a picture already decoded from the same file goes back under its new name instead of being read
// again (tens of megabytes of pixels a layer). Only under a free name: the registry deletes what it
// refuses, and something may still show this picture.
Texture* Reuse(std::vector<Texture*>& old, const std::string& file, const std::string& name)
{
    const auto same = std::find_if(old.begin(), old.end(), [&](const Texture* texture) { return texture->path == file; });
    if (same == old.end() || ResourceManager::Find<Texture>(name)) return nullptr;
    Texture* texture = *same;
    old.erase(same);
    ResourceManager::Add(texture, name);
    return texture;
}

std::shared_ptr<Sprite> LayerSprite(const std::shared_ptr<GameObject>& owner, Texture* texture)
{
    auto sprite = Sprite::Make(owner, texture, ResourceManager::GetMesh("regtangle"), glm::vec4(1.0f));
    sprite->blendMode = System::Graphics::BM_Multiply;
    sprite->layer = 0;
    return sprite;
}

} // namespace

std::string TextureName(int n) { return "BGL" + std::to_string(n); }

int LoadTextures(const std::string& filePrefix, int count)
{
    std::vector<Texture*> old = TakeOldTextures();

    const std::string folder = System::ResourceRoot() + "Textures/Environment/";
    int loaded = 0;
    Texture* fallback = ResourceManager::GetTexture("notexture");
    for (int n = 1; n <= std::min(count, kMaxLayers); ++n) {
        const std::string file = folder + filePrefix + std::to_string(n) + ".png";
        Texture* texture = Reuse(old, file, TextureName(n));
        if (!texture) texture = ResourceManager::LoadTexture(file, TextureName(n), false);
        if (!texture || texture == fallback) break;
        ++loaded;
    }

    auto prototype = std::make_shared<GameObject>("Background");
    prototype->AddComponent(LayerSprite(prototype, ResourceManager::GetTexture(TextureName(1))));
    GameObjectManager::AddArchetype("Background", prototype);

    // Only now is the old prototype, the last thing made to show the old pictures, gone.
    DeleteTextures(old);
    return loaded;
}

std::vector<std::shared_ptr<GameObject>> MakeLayers(const std::function<LayerPlacement(int layer)>& place)
{
    std::vector<std::shared_ptr<GameObject>> made;
    Texture* fallback = ResourceManager::GetTexture("notexture");
    const std::vector<std::string> held = ResourceManager::GetTextureNames();
    for (int layer = 0; layer < kMaxLayers; ++layer) {
        if (std::find(held.begin(), held.end(), TextureName(layer + 1)) == held.end()) break;
        Texture* texture = ResourceManager::GetTexture(TextureName(layer + 1));
        if (!texture || texture == fallback) break;
        const LayerPlacement at = place(layer);
        auto object = GameObjectManager::CreateFromArchetype("Background", at.position, 0, 0);
        if (!object) break;
        if (auto* transform = object->Transform()) {
            transform->Scale = glm::vec3(at.scale, 1.0f);
            transform->dirty = true;
        }
        auto sprite = LayerSprite(object, texture);
        sprite->layer = at.renderLayer;
        sprite->zOffset = at.zOffset;
        object->AddComponent(sprite);
        made.push_back(std::move(object));
    }
    return made;
}

glm::vec2 ParallaxPosition(glm::vec2 camera, float f)
{
    return glm::vec2((2.0f * camera.x - kOrigin.x) * f + kOrigin.x, (2.0f * camera.y - kOrigin.y) * f + kOrigin.y);
}

void Update(const std::vector<BackgroundRecord>& records, glm::vec2 camera)
{
    for (const BackgroundRecord& record : records) {
        GameObject* found = nullptr;
        for (const auto& object : GameObjectManager::objectList) {
            if (object && object->ID == record.objectID) {
                found = object.get();
                break;
            }
        }
        auto* transform = found ? found->Transform() : nullptr;
        if (!transform) {
            Log::Print("Error", Log::ATTENTION, "%s", "Attempted to update invalid background!");
            continue;
        }
        const glm::vec2 p = ParallaxPosition(camera, record.parallax);
        transform->Position.x = p.x;
        transform->Position.y = p.y;
        transform->dirty = true;
    }
}

} // namespace Game::Backdrop
