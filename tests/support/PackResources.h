#pragma once
// The resource pack's textures, meshes and skeleton loaded as at start-up, for tests that hold a GL
// context: while it lives the file system's resource root is the repository's pack; it gives
// everything back when it goes.
#include "System/FileSystem.h"
#include "System/ResourceManager.h"

#include <memory>
#include <string>

namespace TestSupport {

inline const std::string kPackRoot = std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/";

class PackResources {
public:
    PackResources() : saved(System::FileSystem::instance)
    {
        auto fs = std::make_shared<System::FileSystem>();
        fs->basePath = "./";
        fs->resourcePath = kPackRoot;
        System::FileSystem::instance = fs;
        System::ResourceManager::Init();
        System::ResourceManager::LoadTextureAliases();
    }
    ~PackResources()
    {
        System::ResourceManager::Shutdown();
        System::ResourceManager::instance.aliasList.clear();
        System::ResourceManager::instance.spineFiles.clear();
        if (saved) System::FileSystem::instance = saved;
    }
    PackResources(const PackResources&) = delete;
    PackResources& operator=(const PackResources&) = delete;

private:
    std::shared_ptr<System::FileSystem> saved;
};

} // namespace TestSupport
