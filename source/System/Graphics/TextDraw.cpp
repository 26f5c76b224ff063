// The GL side of text: font atlases and one batched draw per string.
#include "System/Graphics/Font.h"
#include "System/Graphics/GL.h"
#include "System/Graphics/Shader.h"
#include "System/Graphics/Text.h"

#include <SDL.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <vector>

namespace System::Graphics {

std::uint32_t Font::Texture()
{
    if (texture || atlas.empty()) return texture;
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GL::NotePictureDataChanged();
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlasSize.x, atlasSize.y, 0, GL_RED, GL_UNSIGNED_BYTE, atlas.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return texture;
}

void Font::ReleaseGL()
{
    if (texture) glDeleteTextures(1, &texture);
    texture = 0;
}

void FontManager::ReleaseGL()
{
    for (const auto& font : fonts)
        if (font) font->ReleaseGL();
}

namespace {

// One vertex array and one streamed buffer for every string, made on the context that draws.
// Vertex arrays are not shared between contexts, so a draw on another context starts over.
struct Batch {
    SDL_GLContext context = nullptr;
    GLuint vertexArray = 0;
    GLuint buffer = 0;
    std::vector<float> vertices; // x, y, u, v per vertex, six vertices per glyph

    // Uniform locations of the last program drawn with.
    GLuint program = 0;
    GLint projection = -1, color = -1, uvCoords = -1, haveTexture = -1;

    void Prepare()
    {
        SDL_GLContext current = SDL_GL_GetCurrentContext();
        if (vertexArray && context == current) return;
        context = current;
        glGenVertexArrays(1, &vertexArray);
        glGenBuffers(1, &buffer);
        glBindVertexArray(vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
        glBindVertexArray(0);
    }

    void Locate(const Shader& shader)
    {
        if (shader.GetProgram() == program) return;
        program = shader.GetProgram();
        projection = shader.GetUniformLocation("Projection");
        color = shader.GetUniformLocation("spriteColor");
        uvCoords = shader.GetUniformLocation("UVcoords");
        haveTexture = shader.GetUniformLocation("haveTexture");
    }
};
Batch batch;

} // namespace

// Each glyph is the quad the unit "text" mesh would give it, in the mesh's own corner order, with
// its atlas rectangle in place of the whole texture.
void Text::Draw(const Shader& shader, const glm::mat4& projectionView) const
{
    const std::string& string = DrawnString();
    if (string.empty() || !font || font->Empty()) return;
    const GLuint atlas = font->Texture();
    if (!atlas) return;

    static constexpr float kCorners[6][2] = {{1, 1}, {0, 1}, {0, 0}, {0, 0}, {1, 0}, {1, 1}};
    const glm::vec2 atlasSize = font->AtlasSize();
    std::vector<float>& v = batch.vertices;
    v.clear();
    glm::vec2 pen = PenOrigin();
    for (char c : string) {
        const Glyph* glyph = font->Find(c);
        if (!glyph) continue;
        if (glyph->size.x > 0 && glyph->size.y > 0) {
            // The bearing scales with the glyph: unscaled, a narrow glyph set far into its cell (a
            // seven-segment "1") lands on its neighbour once the advance shrinks.
            const glm::vec2 corner{pen.x + glyph->bearing.x * scale.x, pen.y - (glyph->size.y - glyph->bearing.y) * scale.y};
            const glm::vec2 extent{glyph->size.x * scale.x, glyph->size.y * scale.y};
            for (const auto& k : kCorners) {
                v.push_back(corner.x + k[0] * extent.x);
                v.push_back(corner.y + k[1] * extent.y);
                v.push_back((glyph->atlasOrigin.x + k[0] * glyph->size.x) / atlasSize.x);
                v.push_back((glyph->atlasOrigin.y + (1.0f - k[1]) * glyph->size.y) / atlasSize.y);
            }
        }
        pen.x += static_cast<float>(glyph->advance >> 6) * scale.x;
    }
    if (v.empty()) return;

    batch.Prepare();
    batch.Locate(shader);
    glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -18.9f));
    model = glm::rotate(model, rotation, glm::vec3(0.0f, 0.0f, 1.0f));
    shader.SetUniform(batch.projection, projectionView * model);
    shader.SetUniform(batch.color, color);
    shader.SetUniform(batch.uvCoords, glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    shader.SetUniform(batch.haveTexture, 1);
    shader.Use();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glBindVertexArray(batch.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, batch.buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.size() / 4));
    glBindVertexArray(0);
}

void ReleaseTextGL()
{
    if (batch.vertexArray && batch.context == SDL_GL_GetCurrentContext()) {
        glDeleteVertexArrays(1, &batch.vertexArray);
        glDeleteBuffers(1, &batch.buffer);
    }
    batch = Batch{};
    if (FontManager::Exists()) FontManager::GetInstance().ReleaseGL();
}

} // namespace System::Graphics
