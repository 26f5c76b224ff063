#pragma once
#include "System/Graphics/GL.h"

#include <glm/glm.hpp>

#include <memory>

namespace System::Graphics {

// The standard quad ("regtangle", "rectangle"), corner -0.5 to 0.5: the first triangle lies below
// the diagonal from its top-left corner to its bottom-right, the second above it. The renderer
// draws a picture's parts under scissor boxes with only the triangles that reach each box.
inline const glm::vec2 kQuadPositions[6] = {{-0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
inline const glm::vec2 kQuadUVs[6] = {{0, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}};

// 2-D triangles: attribute 0 = position, attribute 1 = texture coordinate, two floats each, each in
// its own tightly packed buffer, three vertices per triangle. Copies share the GL objects; the last
// one deletes them.
//
// Buffers are shared between the game's GL contexts, vertex arrays are not: the vertex array is made
// on the first context that draws the mesh, not where the mesh was built (the loading worker builds
// meshes that the main thread draws). A draw on any other context sets up a vertex array for that
// draw alone.
class Mesh {
public:
    struct Data {
        GLuint vertexArray = 0;
        GLuint buffers[2] = {0, 0}; // positions, texture coordinates
        int triangleCount = 0;
        int capacity = 0; // triangles the buffers have room for
        void* vertexArrayContext = nullptr; // the context the vertex array belongs to
        ~Data();
    };

    // Both arrays hold 3 x triangleCount vertices.
    Mesh(const glm::vec2* positions, const glm::vec2* uvs, int triangleCount);

    // New vertex data in the same buffers: meshes rebuilt every frame (posed skeletons) keep their GL
    // objects. The buffers grow when the triangles outnumber their room and never shrink.
    void Update(const glm::vec2* positions, const glm::vec2* uvs, int triangleCount);

    // glDrawArrays(GL_TRIANGLES, 0, 3 x triangle count) with the mesh's vertex array bound; the
    // vertex array is unbound afterwards.
    void Draw() const;
    // The same for `count` vertices from `first` (clamped to the mesh's).
    void Draw(int first, int count) const;

    int GetTriangleCount() const { return data->triangleCount; }
    // The vertex array of the current context, made now if this context has none yet; 0 when the
    // mesh's vertex array belongs to another context.
    GLuint GetVertexArray() const;

    std::shared_ptr<Data> data;
};

} // namespace System::Graphics
