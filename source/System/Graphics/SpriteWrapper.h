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
    std::string textureName = "notexture";
    Sprite* spriteData = nullptr; // not owned: the reader points it at a sprite to fill
    std::vector<AnimationWrapper> animations;

    // Fills this wrapper from "SpriteData/<name>" under the resource root (either separator is
    // accepted). Parsed files are kept by name, so every visual effect does not reread its file. A
    // missing or broken file logs, returns BAD_JSON and leaves the wrapper as it was.
    Serialization::Result Load(const std::string& relativePath);
    // Writes the wrapper whole or not at all and forgets the parsed copy of that file.
    Serialization::Result Save(const std::string& relativePath);

    // A live sprite on the named texture (or "notexture") and the "regtangle" mesh, carrying the
    // sheet, placement, size, UVs, colour and every animation; nothing plays. The caller owns it and
    // normally uses it as a template to clone or copy from.
    std::unique_ptr<Sprite> CreateSprite() const;

    // The full path of a sprite data file, with '\' read as '/'.
    static std::string ResolvePath(const std::string& relativePath);
    // Forgets the parsed copy of one file (every file when the path is empty).
    static void DropCached(const std::string& relativePath = "");
    static std::size_t CachedCount();

    RTTR_ENABLE()
};

} // namespace System::Graphics
