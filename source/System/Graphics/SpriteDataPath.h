#pragma once
// Where sprite assets live, and the one way to turn an asset's name into its file.
#include <optional>
#include <string>

namespace System::Graphics {

// Every sprite asset is a file in the "SpriteData" folder of the resource root, and every load and
// save of one goes through SpriteDataPath: names come from code ("homingrocket",
// "SpriteData\beamstart") and from what a user types into the art viewer, and none may reach a
// file outside that folder.
//
// A name is the file's path inside the folder, parts split by '/' or '\'; a leading "SpriteData/"
// may be given or left out. Refused, with a log line and no result: an empty name, an absolute path
// or drive letter, a ".." part, a folder (a name ending in a separator), a control character.
std::optional<std::string> SpriteDataPath(const std::string& name);

// The folder itself: resource root + "SpriteData/".
std::string SpriteDataFolder();

} // namespace System::Graphics
