#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "Middleware/Spine/Skeleton.h"

namespace System::Graphics {

// The world-space triangles of one posed skeleton: vertex i of the draw is (positions[i], uvs[i]);
// texture and blend mode are those of the last slot with an attachment. The vertices fall into runs
// of slots on one atlas page each, drawn in order with their page's texture: one run, one draw, for
// a single-page atlas.
struct SpineMeshData {
    struct Run {
        void* texture = nullptr; // the page's renderer object
        std::size_t first = 0;   // vertices
        std::size_t count = 0;
    };
    std::vector<glm::vec2> positions;
    std::vector<glm::vec2> uvs;
    std::vector<Run> runs;
    void* texture = nullptr;  // the atlas page's renderer object
    int32_t blendMode = 0;    // a sprite blend mode value
    glm::vec3 color{1.f};
};

// Mesh attachments are expanded into a buffer of this many floats; larger ones are not drawn.
constexpr int kSpineMaxMeshWorldFloats = 2048;

// Walks the slots in draw order and fills `out` (its buffers are reused). The triangle list comes
// out reversed, so that with one depth for the whole skeleton and a LESS depth test the slots drawn
// last in the skeleton's order are the ones on top; v is written as -v for the flipped textures.
void BuildSpineMesh(const Spine::Skeleton& skeleton, const glm::vec3& color, SpineMeshData& out);

} // namespace System::Graphics
