/*
 * Keeps 2-D triangles in two GL buffers and draws them on whichever context is current.
 * Construction and Update fill the buffers; the vertex array that ties them to the attributes is
 * made later, by the first request for it. Copies of a mesh share one Data, so an Update through
 * one shows in the others.
 */
#include "System/Graphics/Mesh.h"

#include <algorithm>

#include <SDL.h>

namespace System::Graphics {

namespace {

// The caller must have bound a vertex array: it records the attributes and the buffer behind each,
// so unbinding the array buffer at the end does not disturb them.
void SetUpAttributes(const GLuint buffers[2])
{
    for (GLuint attribute = 0; attribute < 2; ++attribute) {
        glBindBuffer(GL_ARRAY_BUFFER, buffers[attribute]);
        glEnableVertexAttribArray(attribute);
        glVertexAttribPointer(attribute, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

} // namespace

Mesh::Data::~Data()
{
    // A null entry point means the GL functions are not loaded, so nothing can be deleted.
    if (!glDeleteBuffers) return;
    glDeleteBuffers(2, buffers);
    // A vertex array name means something only on its own context; elsewhere it would name another.
    if (vertexArray && vertexArrayContext == SDL_GL_GetCurrentContext()) glDeleteVertexArrays(1, &vertexArray);
}

Mesh::Mesh(const glm::vec2* positions, const glm::vec2* uvs, int triangleCount) : data(std::make_shared<Data>())
{
    GL::NotePictureDataChanged();
    data->triangleCount = triangleCount;
    data->capacity = triangleCount;
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(triangleCount) * 3 * sizeof(glm::vec2);
    const glm::vec2* sources[2] = {positions, uvs};
    glGenBuffers(2, data->buffers);
    for (int i = 0; i < 2; ++i) {
        glBindBuffer(GL_ARRAY_BUFFER, data->buffers[i]);
        glBufferData(GL_ARRAY_BUFFER, bytes, sources[i], GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void Mesh::Update(const glm::vec2* positions, const glm::vec2* uvs, int triangleCount)
{
    GL::NotePictureDataChanged();
    Data& d = *data;
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(triangleCount) * 3 * sizeof(glm::vec2);
    // With room for 10 triangles, updates of 4 and then 8 reuse the storage; 12 reallocates it.
    const bool grow = triangleCount > d.capacity;
    const glm::vec2* sources[2] = {positions, uvs};
    for (int i = 0; i < 2; ++i) {
        glBindBuffer(GL_ARRAY_BUFFER, d.buffers[i]);
        if (grow)
            glBufferData(GL_ARRAY_BUFFER, bytes, sources[i], GL_DYNAMIC_DRAW);
        else if (bytes > 0)
            glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, sources[i]);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (grow) d.capacity = triangleCount;
    d.triangleCount = triangleCount;
}

GLuint Mesh::GetVertexArray() const
{
    Data& d = *data;
    void* current = SDL_GL_GetCurrentContext();
    if (d.vertexArray == 0 && current) {
        glGenVertexArrays(1, &d.vertexArray);
        d.vertexArrayContext = current;
        glBindVertexArray(d.vertexArray);
        SetUpAttributes(d.buffers);
        glBindVertexArray(0);
    }
    // Zero tells Draw to set up a temporary vertex array.
    return d.vertexArrayContext == current ? d.vertexArray : 0;
}

void Mesh::Draw() const { Draw(0, 3 * data->triangleCount); }

void Mesh::Draw(int first, int count) const
{
    const int vertices = 3 * data->triangleCount;
    first = std::clamp(first, 0, vertices);
    // For a quad of 6 vertices, first 4 and count 5 leave a count of 2.
    count = std::clamp(count, 0, vertices - first);
    if (count == 0) return;
    GLuint vertexArray = GetVertexArray();
    const bool ownArray = vertexArray == 0;
    if (ownArray) {
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        SetUpAttributes(data->buffers);
    } else {
        glBindVertexArray(vertexArray);
    }
    glDrawArrays(GL_TRIANGLES, first, count);
    glBindVertexArray(0);
    if (ownArray) glDeleteVertexArrays(1, &vertexArray);
}

} // namespace System::Graphics
