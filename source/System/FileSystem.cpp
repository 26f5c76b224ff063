#include "System/FileSystem.h"

#include "System/Log.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <unordered_map>

namespace {

// Before the log starts (the command line is read before it) a warning goes straight to the console.
void WarnAboutFiles(const std::string& line)
{
    if (Log::IsStarted())
        Log::Print("Default", Log::WARNING, "%s", line.c_str());
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

namespace System {

std::shared_ptr<FileSystem> FileSystem::instance;

std::shared_ptr<FileSystem>& FileSystem::SetInstance(std::shared_ptr<FileSystem>&& fs)
{
    instance = std::move(fs);
    return instance;
}

std::string ResourceRoot()
{
    if (!FileSystem::instance) return DefaultResourceRoot();
    const FileSystem& files = *FileSystem::instance;
    if (!files.resourcePath.empty()) return files.resourcePath;
    // An empty root would name every file after the folder the game was started from.
    const std::string fallback = (files.basePath.empty() ? GetBasePath() : files.basePath) + "Resource/";
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) WarnAboutFiles("The file system was given no data root: the game's data is read from " + fallback + ".");
    return fallback;
}

std::string DefaultResourceRoot() { return GetBasePath() + "Resource/"; }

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
        if (pending == 'r') {
            if (arg.empty())
                // "" would make "/" the data root.
                WarnAboutFiles("Refused an empty -r value: the data root stays the default one.");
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
        fs->resourcePath = fs->basePath + "Resource/";
    }
    System::FileSystem::SetInstance(std::move(fs));
    return artViewer;
}
