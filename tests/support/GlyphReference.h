/*
 * The constructor cuts each glyph the font has out of its atlas and uploads it as a texture stored
 * under its character code. Draw then walks the string with a pen, looks the glyph up again for
 * its metrics and draws its quad with that texture. The destructor gives the textures back. All
 * three need the GL context that owns the textures to be current, and the font must outlive the
 * object, which keeps only a reference to it.
 */
#pragma once
// Text drawn the slow way, one texture and one draw per character, as the batched drawing must
// reproduce pixel for pixel: each glyph's bitmap in a texture of its own, clamped and linearly
// filtered, on the unit "text" mesh placed by its own model matrix.
#include "System/Graphics/Font.h"
#include "System/Graphics/GL.h"
#include "System/Graphics/Mesh.h"
#include "System/Graphics/Shader.h"
#include "System/Graphics/Text.h"

#include <glm/gtc/matrix_transform.hpp>

#include <array>
#include <vector>

namespace TestSupport {

class GlyphReference {
public:
    explicit GlyphReference(const System::Graphics::Font& font) : font(font)
    {
        const auto& atlas = font.AtlasPixels();
        const int atlasWidth = font.AtlasSize().x;
        // Rows are packed one byte per texel; under the default alignment of 4, GL would read a
        // row 5 wide as 8 bytes and run past the bitmap.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int code = 0; code < System::Graphics::Font::kGlyphCount; ++code) {
            const System::Graphics::Glyph* glyph = font.Find(static_cast<char>(code));
            if (!glyph) continue;
            std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(glyph->size.x) * glyph->size.y);
            // With an atlas 256 wide and a glyph at (10, 20), row 1, column 2 comes from index 21
            // * 256 + 12 = 5388.
            for (int row = 0; row < glyph->size.y; ++row)
                for (int column = 0; column < glyph->size.x; ++column)
                    bitmap[static_cast<std::size_t>(row) * glyph->size.x + column] =
                        atlas[static_cast<std::size_t>(glyph->atlasOrigin.y + row) * atlasWidth + glyph->atlasOrigin.x + column];
            glGenTextures(1, &textures[code]);
            glBindTexture(GL_TEXTURE_2D, textures[code]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, glyph->size.x, glyph->size.y, 0, GL_RED, GL_UNSIGNED_BYTE, bitmap.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            // The default minifying filter wants mipmaps; with level 0 alone the texture would be
            // incomplete.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    ~GlyphReference()
    {
        for (GLuint& texture : textures)
            if (texture) glDeleteTextures(1, &texture);
    }
    GlyphReference(const GlyphReference&) = delete;
    GlyphReference& operator=(const GlyphReference&) = delete;

    // One draw per character with the "text" program and the unit "text" mesh.
    void Draw(const System::Graphics::Text& text, const System::Graphics::Shader& shader, const System::Graphics::Mesh& mesh,
              const glm::mat4& projectionView) const
    {
        const GLint projection = shader.GetUniformLocation("Projection");
        shader.SetUniform(shader.GetUniformLocation("spriteColor"), text.color);
        shader.SetUniform(shader.GetUniformLocation("UVcoords"), glm::vec4(0, 0, 1, 1));
        shader.SetUniform(shader.GetUniformLocation("haveTexture"), 1);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glActiveTexture(GL_TEXTURE0);
        glm::vec2 pen = text.PenOrigin();
        for (char c : text.DrawnString()) {
            const System::Graphics::Glyph* glyph = font.Find(c);
            if (!glyph) continue;
            // Lower-left corner of the quad: size.y 10 and bearing.y 7 at scale 2 put it 6 below
            // the pen.
            glm::vec2 corner{pen.x + glyph->bearing.x * text.scale.x, pen.y - (glyph->size.y - glyph->bearing.y) * text.scale.y};
            const float s = std::sin(text.rotation), k = std::cos(text.rotation);
            // The pen moves along an unrotated line, so each corner is turned about the origin
            // here, and the model matrix then turns the quad about that corner.
            corner = {corner.x * k - corner.y * s, corner.x * s + corner.y * k};
            glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(corner, -18.9f));
            model = glm::rotate(model, text.rotation, glm::vec3(0, 0, 1));
            model = glm::scale(model, glm::vec3(glyph->size.x * text.scale.x, glyph->size.y * text.scale.y, 1.0f));
            shader.SetUniform(projection, projectionView * model);
            glBindTexture(GL_TEXTURE_2D, textures[static_cast<unsigned char>(c)]);
            mesh.Draw();
            // The advance is in 64ths of a pixel and the shift drops the fraction: 650 gives 10.
            pen.x += static_cast<float>(glyph->advance >> 6) * text.scale.x;
        }
    }

private:
    const System::Graphics::Font& font;
    // Zero marks a code without a glyph, since glGenTextures never returns it.
    std::array<GLuint, System::Graphics::Font::kGlyphCount> textures{};
};

} // namespace TestSupport
