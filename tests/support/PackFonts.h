#pragma once
// The font manager built from the repository's resource pack, whatever root the test process has.
#include "System/FileSystem.h"
#include "System/Graphics/Font.h"

#include <memory>
#include <utility>

namespace TestSupport {

inline System::Graphics::FontManager& PackFonts()
{
    if (!System::Graphics::FontManager::Exists()) {
        auto saved = System::FileSystem::instance;
        auto fs = std::make_shared<System::FileSystem>();
        fs->resourcePath = std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/";
        System::FileSystem::instance = fs;
        System::Graphics::FontManager::GetInstance();
        System::FileSystem::instance = std::move(saved);
    }
    return System::Graphics::FontManager::GetInstance();
}

} // namespace TestSupport
