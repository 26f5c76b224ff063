#pragma once
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace System::Graphics {

class Font;
class Shader;

// A string in one of the font manager's fonts, placed in logical units. Copies share the font.
class Text {
public:
    Text(); // Borg 72, centred, (1, 0.7, 0.22, 1)

    // The full text; it is also the line drawn, with no offset.
    void SetText(const std::string& text);
    // Width in logical units of the string, or of the source text when the string is empty:
    // the glyph advances in whole pixels, times scale.x; characters without glyph measure 0.
    float GetWidth(const std::string& text = std::string()) const;
    // The source text cut into lines of at most maxWidth units (by its average character width),
    // each submitted to the renderer as a copy showing that line.
    void SubmitWrapped(float maxWidth);
    // The copies SubmitWrapped submits, in order, each showing its line at its line offset.
    std::vector<Text> WrappedLines(float maxWidth) const;
    // The box that the glyph bitmaps of the drawn string cover as Draw lays them out (before its
    // rotation), in logical units; false, with min and max untouched, when no glyph of it is drawn.
    bool InkBox(glm::vec2& min, glm::vec2& max) const;

    // What the renderer draws: the display text, or the source text when that is empty.
    const std::string& DrawnString() const { return displayText.empty() ? source : displayText; }
    // The pen position of the drawn string: the position moved left by its width for centre and
    // right alignment, and down by the line offset.
    glm::vec2 PenOrigin() const;

    // Draws the drawn string in one call from the font's atlas. The program ("text") must offer
    // "Projection" (here projectionView times the string's own placement), "spriteColor",
    // "UVcoords" and "haveTexture"; its sampler reads texture unit 0. Sets the usual alpha blend.
    void Draw(const Shader& shader, const glm::mat4& projectionView) const;

    std::string displayText;
    float lineOffset = 0.0f;
    std::uint32_t lineHeight = 0; // set by every holder that submits wrapped text
    std::int32_t alignment = 1;   // 0 left, 1 centre, 2 right
    std::string source;
    std::shared_ptr<Font> font;
    glm::vec2 position{0.0f, 0.0f};
    glm::vec2 scale{1.0f, 1.0f};
    float rotation = 0.0f;
    glm::vec4 color{1.0f, 0.7f, 0.22f, 1.0f};
};

// Cuts text into lines of at most width characters at spaces (see the notes in Text.cpp). A word
// longer than the width stands on a line of its own. An empty text gives no lines.
std::vector<std::string> WordWrap(const std::string& text, std::uint64_t width);

// The text drawing's own GL objects (its vertex buffer) and every font atlas; call while the
// context that drew is still current, before it ends.
void ReleaseTextGL();

} // namespace System::Graphics
