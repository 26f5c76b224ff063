#include "System/Graphics/Text.h"

#include "System/Graphics/Font.h"
#include "System/Graphics/Renderer/Renderer.h"

#include <glm/common.hpp>

#include <limits>
#include <utility>

namespace System::Graphics {

Text::Text() : font(FontManager::GetInstance().Get(FontManager::BORG_72)) {}

void Text::SetText(const std::string& text)
{
    source = text;
    displayText = text;
    lineOffset = 0.0f;
}

float Text::GetWidth(const std::string& text) const
{
    const std::string& measured = text.empty() ? source : text;
    float width = 0.0f;
    if (!font) return width;
    for (char c : measured)
        if (const Glyph* glyph = font->Find(c)) width += static_cast<float>(glyph->advance >> 6) * scale.x;
    return width;
}

glm::vec2 Text::PenOrigin() const
{
    float x = position.x;
    if (alignment == 1) x -= GetWidth(DrawnString()) * 0.5f;
    else if (alignment == 2) x -= GetWidth(DrawnString());
    return {x, position.y + lineOffset};
}

// Only the space separates words. A word is taken with its trailing space; it joins the current
// line while the line, without that space, stays within the width. The last word, which has no
// space after it, is measured with nothing taken off: when it does not fit, the line so far goes
// out without its last character, even if that leaves an empty line.
std::vector<std::string> WordWrap(const std::string& text, std::uint64_t width)
{
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    const auto withoutLast = [](const std::string& s) { return s.empty() ? s : s.substr(0, s.size() - 1); };
    while (start < text.size()) {
        const std::size_t space = text.find(' ', start);
        if (space == std::string::npos) {
            const std::size_t restLength = text.size() - start;
            if (line.size() + restLength > width) {
                lines.push_back(withoutLast(line));
                line.clear();
            }
            line.append(text, start, restLength);
            lines.push_back(line);
            return lines;
        }
        const std::size_t wordLength = space - start + 1;
        if (line.size() + wordLength - 1 > width) {
            if (!withoutLast(line).empty()) lines.push_back(withoutLast(line));
            line.assign(text, start, wordLength);
        } else {
            line.append(text, start, wordLength);
        }
        start = space + 1;
    }
    // A text that ends in a space still shows its last line.
    if (!withoutLast(line).empty()) lines.push_back(withoutLast(line));
    return lines;
}

std::vector<Text> Text::WrappedLines(float maxWidth) const
{
    std::vector<Text> copies;
    if (source.empty()) return copies;
    // A source whose characters have no glyphs measures 0: nothing to wrap against.
    std::uint64_t characters = std::numeric_limits<std::uint64_t>::max();
    const float average = GetWidth(source) / static_cast<float>(source.size());
    const double perLine = average > 0.0f ? static_cast<double>(maxWidth) / average : 0.0;
    if (average > 0.0f && perLine < static_cast<double>(std::numeric_limits<int>::max()) &&
        perLine > static_cast<double>(std::numeric_limits<int>::min()))
        characters = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<int>(perLine) - 1));

    const std::vector<std::string> lines = WordWrap(source, characters);
    float offset = lines.size() >= 2 ? static_cast<float>(lineHeight) : -0.25f * static_cast<float>(lineHeight);
    copies.reserve(lines.size());
    for (const std::string& line : lines) {
        copies.push_back(*this);
        copies.back().displayText = line;
        copies.back().lineOffset = offset;
        offset -= static_cast<float>(lineHeight);
    }
    return copies;
}

void Text::SubmitWrapped(float maxWidth)
{
    std::vector<Text> lines = WrappedLines(maxWidth);
    if (lines.empty()) return;
    // The text itself is left showing the last line.
    displayText = lines.back().displayText;
    lineOffset = lines.back().lineOffset;
    for (Text& line : lines) Renderer::SubmitText(std::move(line));
}

bool Text::InkBox(glm::vec2& min, glm::vec2& max) const
{
    if (!font) return false;
    bool inked = false;
    glm::vec2 pen = PenOrigin();
    for (char c : DrawnString()) {
        const Glyph* glyph = font->Find(c);
        if (!glyph) continue;
        if (glyph->size.x > 0 && glyph->size.y > 0) {
            // The glyph's quad as Draw lays it out.
            const glm::vec2 corner{pen.x + glyph->bearing.x * scale.x, pen.y - (glyph->size.y - glyph->bearing.y) * scale.y};
            const glm::vec2 extent{glyph->size.x * scale.x, glyph->size.y * scale.y};
            const glm::vec2 low = glm::min(corner, corner + extent), high = glm::max(corner, corner + extent);
            min = inked ? glm::min(min, low) : low;
            max = inked ? glm::max(max, high) : high;
            inked = true;
        }
        pen.x += static_cast<float>(glyph->advance >> 6) * scale.x;
    }
    return inked;
}

} // namespace System::Graphics
