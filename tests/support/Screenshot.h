#pragma once
// Pictures for looking at by eye: written, top row first, when BLASTOVAR_SHOT_DIR names a folder.
#include "System/Graphics/GraphicsTestSupport.h"

#include <stb_image_write.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace TestSupport {

inline void SaveShotIfAsked(const SceneTarget& target, const std::vector<std::uint8_t>& pixels, const std::string& name)
{
    const char* folder = std::getenv("BLASTOVAR_SHOT_DIR");
    if (!folder) return;
    stbi_flip_vertically_on_write(1);
    stbi_write_png((std::string(folder) + "/" + name + ".png").c_str(), target.width, target.height, 4, pixels.data(), target.width * 4);
    stbi_flip_vertically_on_write(0);
}

} // namespace TestSupport
