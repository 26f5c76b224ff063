#include "System/FileSystem.h"

#include "System/Log.h"

#include <SDL.h>

#include <cstdio>

#include <unordered_map>

namespace System {

std::shared_ptr<FileSystem> FileSystem::instance;

std::shared_ptr<FileSystem>& FileSystem::SetInstance(std::shared_ptr<FileSystem>&& fs)
{
    instance = std::move(fs);
    return instance;
}

std::string ResourceRoot() { return FileSystem::instance ? FileSystem::instance->resourcePath : DefaultResourceRoot(); }

std::string DefaultResourceRoot() { return GetBasePath() + "Resource/"; }

} // namespace System

namespace {

// The command line is read before the log starts: what it refuses goes straight to the console.
void Refuse(const char* line)
{
    if (Log::IsStarted())
        Log::Print("Default", Log::WARNING, "%s", line);
    else
        std::fprintf(stderr, "%s\n", line);
}

} // namespace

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
        if (pending == 'r') {
            if (arg.empty())
                // "" would make "/" the data root.
                Refuse("Refused an empty -r value: the data root stays the default one.");
            else
                options.emplace('r', arg); // the first -r value wins
        }
        pending = 0;
    }

    auto fs = std::make_shared<System::FileSystem>();
    fs->basePath = GetBasePath();
    auto it = options.find('r');
    if (it != options.end()) {
        fs->resourcePath = it->second;
        if (fs->resourcePath.empty() || fs->resourcePath.back() != '/') fs->resourcePath += '/';
    } else {
        fs->resourcePath = System::DefaultResourceRoot();
    }
    System::FileSystem::SetInstance(std::move(fs));
    return artViewer;
}
