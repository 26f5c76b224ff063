#include "System/FileSystem.h"

#include <SDL.h>

#include <unordered_map>

namespace System {

std::shared_ptr<FileSystem> FileSystem::instance;

std::shared_ptr<FileSystem>& FileSystem::SetInstance(std::shared_ptr<FileSystem>&& fs)
{
    instance = std::move(fs);
    return instance;
}

} // namespace System

std::string GetBasePath()
{
    char* base = SDL_GetBasePath();
    if (!base) return "./";
    std::string path(base);
    SDL_free(base);
    return path;
}

bool ParseCommandLine(int argc, char** argv)
{
    std::unordered_map<char, std::string> options;
    char pending = 0;
    bool artViewer = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (!arg.empty() && arg[0] == '-') {
            // Only the second character counts: "-abc" is -a.
            const char option = arg.size() > 1 ? arg[1] : 0;
            if (option == 'a') artViewer = true;
            else if (option == 'r') pending = 'r';
            continue;
        }
        if (pending == 'r') options.emplace('r', arg); // the first -r value wins
        pending = 0;
    }

    auto fs = std::make_shared<System::FileSystem>();
    fs->basePath = GetBasePath();
    auto it = options.find('r');
    if (it != options.end()) {
        fs->resourcePath = it->second;
        if (fs->resourcePath.empty() || fs->resourcePath.back() != '/') fs->resourcePath += '/';
    } else {
        fs->resourcePath = fs->basePath + "Resource/";
    }
    System::FileSystem::SetInstance(std::move(fs));
    return artViewer;
}
