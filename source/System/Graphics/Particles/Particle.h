#pragma once
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstdint>

namespace System::Graphics {

// One particle, as the modules see it. A record is alive while life > 0; a free one holds -1.
struct Particle {
    std::uint32_t frame = 0; // cell of the emitter sprite's sheet
    float maxLife = 0.0f;    // life at spawn (s)
    float life = -1.0f;      // seconds left
    float rotation = 0.0f;   // radians
    float rotationRate = 0.0f;
    glm::vec2 position{0.0f, 0.0f};
    glm::vec2 scale{0.0f, 0.0f};
    glm::vec2 velocity{0.0f, 0.0f};
    glm::vec4 color{0.0f, 0.0f, 0.0f, 0.0f};

    // 0 at spawn, approaching 1 at death.
    float Age() const { return (maxLife - life) / maxLife; }
};

} // namespace System::Graphics
