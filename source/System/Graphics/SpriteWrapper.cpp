/*
 * Reads and writes sprite assets and builds live sprites from them. Load resolves the name to a
 * path, takes the parsed file from a process-wide cache or parses it once, and copies the result
 * into the wrapper; CreateSprite then makes a sprite with its own Animator from that. Save drops
 * the cached entry, so the next Load reads the disk again. A mutex guards the cache map, and
 * parsed entries are not changed once stored.
 */
#include "System/Graphics/SpriteWrapper.h"

#include "System/Graphics/Sprite.h"
#include "System/Graphics/SpriteDataPath.h"
#include "System/ResourceManager.h"
#include "Utility/Registration.h"


#include <map>
#include <mutex>
#include <optional>

namespace System::Graphics {

namespace {

// One parsed file: what a fresh wrapper holds after reading it.
struct Parsed {
    std::string textureName;
    // Has no texture, mesh or owner; it only carries the reflected fields.
    Sprite sprite{nullptr, nullptr};
    std::vector<AnimationWrapper> animations;
};

struct Cache {
    std::mutex mutex; // the loading worker reads sprite data while the main thread may too
    // Shared pointers let a reader go on using an entry after the lock is released, even if
    // DropCached erases it meanwhile.
    std::map<std::string, std::shared_ptr<const Parsed>> files;
};

Cache& TheCache()
{
    static Cache cache;
    return cache;
}

// The reflected fields a sprite data file carries, from one sprite into another.
void CopyAssetFields(const Sprite& from, Sprite& to)
{
    to.textureName = from.textureName;
    to.spriteSheet = from.spriteSheet;
    // The sheet was copied together with its pointer to `from`, so it is aimed at the new sprite.
    to.spriteSheet.owner = &to;
    to.zOffset = from.zOffset;
    to.offsetPos = from.offsetPos;
    to.size = from.size;
    to.UVcoords = from.UVcoords;
    to.Color = from.Color;
    to.Angle = from.Angle;
}

} // namespace

Serialization::Result SpriteWrapper::Load(const std::string& name)
{
    const std::optional<std::string> file = SpriteDataPath(name);
    if (!file) return Serialization::Result::BAD_JSON; // as for a file that is not there
    const std::string& path = *file;
    Cache& cache = TheCache();
    std::shared_ptr<const Parsed> parsed;
    {
        // The lock covers the lookup alone, so parsing does not hold up other threads. Two threads
        // may therefore parse the same file at once; the later one simply replaces the entry.
        std::lock_guard<std::mutex> lock(cache.mutex);
        auto it = cache.files.find(path);
        if (it != cache.files.end()) parsed = it->second;
    }
    if (!parsed) {
        auto fresh = std::make_shared<Parsed>();
        SpriteWrapper reader;
        reader.spriteData = &fresh->sprite;
        const Serialization::Result result = Serialization::LoadFromFile(path, reader, kMaxFileBytes);
        // Returns before the cache or this wrapper is touched, so a failure is not remembered and
        // the next call tries the file again.
        if (result != Serialization::Result::OK) return result;
        fresh->textureName = reader.textureName;
        fresh->animations = std::move(reader.animations);
        parsed = fresh;
        std::lock_guard<std::mutex> lock(cache.mutex);
        cache.files[path] = parsed;
    }
    textureName = parsed->textureName;
    if (spriteData) CopyAssetFields(parsed->sprite, *spriteData);
    animations = parsed->animations;
    return Serialization::Result::OK;
}

Serialization::Result SpriteWrapper::Save(const std::string& name)
{
    const std::optional<std::string> file = SpriteDataPath(name);
    if (!file) return Serialization::Result::UNSPECIFIED_ERROR; // nothing written
    const Serialization::Result result = Serialization::SaveToFile(*file, *this);
    // Dropped whether or not the save succeeded, so the cache cannot disagree with what is on
    // disk.
    DropCached(name);
    return result;
}

void SpriteWrapper::DropCached(const std::string& name)
{
    Cache& cache = TheCache();
    // Tested first because SpriteDataPath refuses an empty name.
    if (name.empty()) {
        std::lock_guard<std::mutex> lock(cache.mutex);
        cache.files.clear();
        return;
    }
    const std::optional<std::string> file = SpriteDataPath(name);
    if (!file) return;
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.files.erase(*file);
}

std::size_t SpriteWrapper::CachedCount()
{
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.files.size();
}

std::unique_ptr<Sprite> SpriteWrapper::LoadSprite(const std::string& name)
{
    Sprite defaults(ResourceManager::GetTexture("notexture"), ResourceManager::GetMesh("regtangle"));
    SpriteWrapper wrapper;
    wrapper.spriteData = &defaults;
    // The result is ignored on purpose: after a failure the wrapper still names "notexture" and
    // `defaults` keeps its initial fields, which is enough for CreateSprite.
    wrapper.Load(name);
    return wrapper.CreateSprite();
}

std::unique_ptr<Sprite> SpriteWrapper::CreateSprite() const
{
    auto sprite = std::make_unique<Sprite>(ResourceManager::GetTexture(textureName), ResourceManager::GetMesh("regtangle"));
    if (spriteData) {
        CopyAssetFields(*spriteData, *sprite);
        sprite->textureName.clear(); // the asset's angle and texture string are not part of a live sprite
        sprite->Angle = 0.0f;
    }
    // The Animator keeps a plain pointer to the sprite, which stays valid on return because only
    // the unique_ptr moves, not the sprite.
    auto animator = std::make_shared<Animator>(sprite.get());
    for (const AnimationWrapper& entry : animations) animator->AddAnimation(std::make_unique<AnimationSprite>(entry.animationData), entry.name);
    sprite->SetAnimator(std::move(animator));
    return sprite;
}

} // namespace System::Graphics

// The sprite is registered through its pointer, so Load aims spriteData at a sprite before it
// reads a file.
BLASTOVAR_REGISTRATION
{
    using namespace rttr;
    using System::Graphics::SpriteWrapper;
    registration::class_<SpriteWrapper>("SpriteWrapper")
        .constructor<>()
        .property("textureName", &SpriteWrapper::textureName)
        .property("spriteData", &SpriteWrapper::spriteData)
        .property("animations", &SpriteWrapper::animations);
}
