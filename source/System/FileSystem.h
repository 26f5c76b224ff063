#pragma once
#include <memory>
#include <string>

namespace System {

// Where the program lives and where its data is. Every loader builds its file names on
// resourcePath, except the shaders, which are read from ./Resource/Shaders/.
class FileSystem {
public:
    std::string basePath;     // the program's folder, ending in '/', or "./"
    std::string resourcePath; // the data root, ending in '/'

    static std::shared_ptr<FileSystem> instance;
    static std::shared_ptr<FileSystem>& SetInstance(std::shared_ptr<FileSystem>&& fs);
};

} // namespace System

// SDL's base path, or "./" when the platform reports none.
std::string GetBasePath();

// Reads "-a" (art viewer) and "-r <folder>" (data root), installs the FileSystem instance and
// returns true when the art viewer was asked for.
bool ParseCommandLine(int argc, char** argv);
