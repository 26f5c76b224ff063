/*
 * Turns a sprite asset's name into a path inside one folder, or refuses it. SpriteDataPath unifies
 * the separators, drops an optional folder prefix and checks what remains before returning the
 * resolved path.
 */
#include "System/Graphics/SpriteDataPath.h"

#include "System/FileSystem.h"
#include "System/Log.h"
#include "Utility/Path.h"

#include <algorithm>

namespace System::Graphics {

namespace {
constexpr const char* kFolder = "SpriteData/";
}

std::string SpriteDataFolder()
{
    return System::ResourceRoot() + kFolder;
}

std::optional<std::string> SpriteDataPath(const std::string& name)
{
    std::string inside = Utility::ToForwardSlashes(name);
    // One leading prefix is removed, so "SpriteData/beamstart" and "beamstart" give the same path,
    // and so the same cache key in SpriteWrapper.
    if (inside.compare(0, std::char_traits<char>::length(kFolder), kFolder) == 0) inside.erase(0, std::char_traits<char>::length(kFolder));
    const bool control = std::any_of(inside.begin(), inside.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    std::string path;
    if (control || (!inside.empty() && inside.back() == '/') || !Utility::ResolveInside(SpriteDataFolder(), inside, path)) {
        // Control characters are masked so that a refused name cannot break up the log line.
        std::string shown = name;
        std::replace_if(shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, '?');
        Log::Print("Error", Log::WARNING, "Refused the sprite data name \"%s\": it must name a file inside SpriteData.", shown.c_str());
        return std::nullopt;
    }
    return path;
}

} // namespace System::Graphics
