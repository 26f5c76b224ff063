#pragma once
#include "System/Graphics/Animation.h"
#include "System/Serialization.h"

#include <rttr/type>

#include <memory>
#include <string>
#include <vector>

namespace System::Graphics {

class Sprite;

// The saved sprite asset of the SpriteData folder: a texture name, a sprite whose reflected fields
// hold sheet, placement, size, UVs and colour, and named animations.
class SpriteWrapper {
public:
    // The largest sprite data file read (the pack's are 1.5 KB; one frame list of every cell of a
    // sheet is a few hundred): a larger one is refused as broken.
    static constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;

    std::string textureName = "notexture";
    Sprite* spriteData = nullptr; // not owned: the reader points it at a sprite to fill
    std::vector<AnimationWrapper> animations;

    // Fills this wrapper from the sprite asset `name` (SpriteDataPath: "beamstart" or
    // "SpriteData\beamstart"). Parsed files are kept by name, so every visual effect does not reread
    // its file. A missing or broken file, or a name outside SpriteData, logs, returns BAD_JSON and
    // leaves the wrapper as it was.
    Serialization::Result Load(const std::string& name);
    // Writes the wrapper whole or not at all and forgets the parsed copy of that file; a name outside
    // SpriteData writes nothing and returns UNSPECIFIED_ERROR.
    Serialization::Result Save(const std::string& name);

    // A live sprite on the named texture (or "notexture") and the "regtangle" mesh, carrying the
    // sheet, placement, size, UVs, colour and every animation; nothing plays. The caller owns it and
    // normally uses it as a template to clone or copy from.
    std::unique_ptr<Sprite> CreateSprite() const;
    // The sprite of the asset `name`: CreateSprite of a wrapper read with Load over a sprite on
    // "notexture", so a file that cannot be read (Load logs it) still gives a sprite, on "notexture".
    static std::unique_ptr<Sprite> LoadSprite(const std::string& name);

    // Forgets the parsed copy of one asset (every one when the name is empty).
    static void DropCached(const std::string& name = "");
    static std::size_t CachedCount();

    RTTR_ENABLE()
};

} // namespace System::Graphics
