#pragma once
// A copy of the resource pack in a temporary folder, made the data root while it lives, as the game
// started with -r on it would have it: whatever the game writes under its data root lands in the
// copy, never in the pack. The previous root comes back when it goes.
#include "System/FileSystem.h"
#include "System/Graphics/GraphicsTestSupport.h"

#include <filesystem>
#include <memory>
#include <string>

namespace TestSupport {

class PackCopy {
public:
    PackCopy() : saved(System::FileSystem::instance)
    {
        std::filesystem::copy(std::string(BLASTOVAR_SOURCE_DIR) + "/Resource", root, std::filesystem::copy_options::recursive);
        auto files = std::make_shared<System::FileSystem>();
        files->basePath = GetBasePath();
        files->resourcePath = root;
        System::FileSystem::instance = files;
    }
    ~PackCopy() { System::FileSystem::instance = saved; }
    PackCopy(const PackCopy&) = delete;
    PackCopy& operator=(const PackCopy&) = delete;

    TempFolder folder;
    const std::string root = folder / "Resource/"; // the data root, ending in '/'

private:
    std::shared_ptr<System::FileSystem> saved;
};

} // namespace TestSupport
