#pragma once
#include <memory>
#include <string>

namespace System {

// Where the program lives and where its data is. Every file the game reads or writes, shaders
// included, is named under the data root that ResourceRoot() gives.
class FileSystem {
public:
    std::string basePath;     // the program's folder, ending in '/', or "./"; the default root is under it
    std::string resourcePath; // the data root, ending in '/'

    static std::shared_ptr<FileSystem> instance;
    static std::shared_ptr<FileSystem>& SetInstance(std::shared_ptr<FileSystem>&& fs);
};

// The data root, ending in '/': the one the command line recorded, or the default one while none
// is recorded (a tool or a test that reads files before, or without, a command line). An instance
// made without a root gives its program folder followed by "Resource/", and the first time says so.
// The one place that answers it: a reader that worked it out for itself would read from somewhere
// else as soon as -r is given.
std::string ResourceRoot();
// The default data root: the program's folder followed by "Resource/", whatever folder the program
// was started from.
std::string DefaultResourceRoot();

} // namespace System

// SDL's base path, or "./" when the platform reports none.
std::string GetBasePath();

// Reads "-a" (art viewer) and "-r <folder>" (data root), installs the FileSystem instance and
// returns true when the art viewer was asked for.
bool ParseCommandLine(int argc, char** argv);
