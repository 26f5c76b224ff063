// Text drawn from the font atlases, one draw per string, against the glyph-by-glyph picture.
#include "System/Graphics/Font.h"
#include "System/Graphics/Mesh.h"
#include "System/Graphics/Shader.h"
#include "System/Graphics/Text.h"
#include "System/LogCapture.h"
#include "System/ResourceManager.h"
#include "System/Graphics/GraphicsTestSupport.h"
#include "support/GLTestContext.h"
#include "support/GlyphReference.h"
#include "support/PackFonts.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

using System::Graphics::FontManager;
using System::Graphics::Text;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

class TextDrawTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        TestSupport::PackFonts();
        System::ResourceManager::Init();
        shader = System::ResourceManager::Get<System::Graphics::Shader>("text");
        mesh = System::ResourceManager::GetMesh("text");
        ASSERT_TRUE(shader && shader->GetProgram() && mesh);
        // The renderer's state for its text pass.
        glEnable(GL_BLEND);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.1f);
        glDisable(GL_DEPTH_TEST);
    }
    void TearDown() override
    {
        if (shader) {
            System::Graphics::ReleaseTextGL();
            System::ResourceManager::Shutdown();
        }
    }

    std::vector<std::uint8_t> Read() const
    {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    static std::size_t Lit(const std::vector<std::uint8_t>& pixels)
    {
        std::size_t lit = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] | pixels[i + 1] | pixels[i + 2] ? 1 : 0;
        return lit;
    }

    // A string drawn in one of the font manager's fonts.
    struct TextCase {
        FontManager::FontId font;
        const char* string;
        int alignment;
        glm::vec2 position, scale;
        float rotation = 0.0f;
        float lineOffset = 0.0f;
    };
    static Text TextOf(const TextCase& c, glm::vec4 colour)
    {
        Text text;
        text.font = FontManager::GetInstance().Get(c.font);
        text.SetText(c.string);
        text.alignment = c.alignment;
        text.position = c.position;
        text.scale = c.scale;
        text.rotation = c.rotation;
        text.lineOffset = c.lineOffset;
        text.color = colour;
        return text;
    }

    // The smallest box of pixels holding every lit one, in rows from the bottom; x1 < 0 when none is.
    struct LitBox {
        int x0 = kWidth, x1 = -1, y0 = kHeight, y1 = -1;
    };
    static LitBox LitBoxOf(const std::vector<std::uint8_t>& pixels)
    {
        LitBox box;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::size_t i = std::size_t((y * kWidth + x) * 4);
                if (!(pixels[i] | pixels[i + 1] | pixels[i + 2])) continue;
                box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
                box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
            }
        return box;
    }

    const glm::mat4 projectionView = glm::ortho(-640.0f, 640.0f, -360.0f, 360.0f, 0.1f, 100.0f) *
                                     glm::lookAt(glm::vec3(0, 0, 0), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
    System::Graphics::Shader* shader = nullptr;
    System::Graphics::Mesh* mesh = nullptr;
};

// Identical pixels; turned text may differ by one level where the rotation's rounding differs
// between one matrix per glyph and one per string.
TEST_F(TextDrawTest, OneDrawPerStringMatchesOneDrawPerGlyph)
{
    const TextCase cases[] = {
        {FontManager::BORG_72, "Blastovar 2:45", 1, {0, 200}, {1, 1}},
        {FontManager::TTB_96, "012:59", 1, {0.5f, -100}, {1, 1}},
        {FontManager::BORG_36, "Press Start, player 3!", 0, {-600, 0}, {0.6f, 0.5f}},
        {FontManager::TTB_72, "005", 2, {600, -300}, {0.6f, 0.5f}},
        {FontManager::BORG_96, "Tilted Title", 1, {-100, 50}, {1, 1}, 0.157f},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.string);
        const Text text = TextOf(c, {1.0f, 0.7f, 0.22f, 1.0f});

        TestSupport::RenderTarget batched(kWidth, kHeight);
        text.Draw(*shader, projectionView);
        const auto picture = Read();
        TestSupport::RenderTarget perGlyph(kWidth, kHeight);
        TestSupport::GlyphReference(*text.font).Draw(text, *shader, *mesh, projectionView);
        const auto reference = Read();

        EXPECT_GT(Lit(reference), 200u);
        int most = 0;
        for (std::size_t i = 0; i < picture.size(); ++i) most = std::max(most, std::abs(int(picture[i]) - int(reference[i])));
        EXPECT_LE(most, c.rotation == 0.0f ? 0 : 1) << Lit(picture) << " lit pixels against " << Lit(reference);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// A scaled string is the unscaled one shrunk about its pen: every glyph keeps its place in its cell,
// so the clock's "180" does not draw its "1" into the "8".
TEST_F(TextDrawTest, ScaledGlyphsKeepTheirPlaceInTheirCells)
{
    Text text;
    text.font = FontManager::GetInstance().Get(FontManager::TTB_96);
    text.color = {1.0f, 1.0f, 1.0f, 1.0f};
    text.position = {-300.0f, 0.0f};
    text.alignment = 0;
    const auto boxAt = [&](float scale) {
        text.SetText("1");
        text.scale = {scale, scale};
        TestSupport::RenderTarget target(kWidth, kHeight);
        text.Draw(*shader, projectionView);
        return LitBoxOf(Read());
    };
    const LitBox full = boxAt(1.0f), half = boxAt(0.5f);
    ASSERT_GE(full.x1, 0);
    ASSERT_GE(half.x1, 0);
    // The pen in pixels: the screen's centre is the world origin.
    const glm::vec2 pen = text.PenOrigin() + glm::vec2(kWidth / 2, kHeight / 2);
    EXPECT_NEAR(half.x0 - pen.x, (full.x0 - pen.x) * 0.5f, 1.5f);
    EXPECT_NEAR(half.y0 - pen.y, (full.y0 - pen.y) * 0.5f, 1.5f);
    EXPECT_NEAR(half.x1 - pen.x, (full.x1 - pen.x) * 0.5f, 1.5f);
}

// What a text measures as its ink is where its pixels are drawn: every lit pixel lies in the box,
// and the box's edges lie on lit pixels but for a glyph's faintest rim, which the alpha test cuts.
// (Strings that draw nothing measure nothing: NothingToDrawDrawsNothing.)
TEST_F(TextDrawTest, InkBoxIsWhereTheStringIsDrawn)
{
    const TextCase cases[] = {
        {FontManager::BORG_72, "Jump again while in the air to double jump.", 1, {0, 100}, {1, 1}},
        {FontManager::BORG_36, "gyp, Quit!", 0, {-600, -200}, {1, 1}, 0.0f, -36.0f},
        {FontManager::TTB_72, "005", 2, {600, -300}, {0.6f, 0.5f}},
        {FontManager::BORG_96, "Ready!", 1, {-20.5f, 250.25f}, {0.5f, 0.5f}, 0.0f, 18.0f},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.string);
        const Text text = TextOf(c, glm::vec4(1.0f));
        TestSupport::RenderTarget target(kWidth, kHeight);
        text.Draw(*shader, projectionView);
        const LitBox lit = LitBoxOf(Read());
        ASSERT_GE(lit.x1, 0) << "nothing drawn";
        glm::vec2 min, max;
        ASSERT_TRUE(text.InkBox(min, max));
        // In pixels: the screen's centre is the world's origin, one unit a pixel.
        min += glm::vec2(kWidth / 2, kHeight / 2), max += glm::vec2(kWidth / 2, kHeight / 2);
        EXPECT_GE(lit.x0, std::floor(min.x));
        EXPECT_GE(lit.y0, std::floor(min.y));
        EXPECT_LE(lit.x1 + 1, std::ceil(max.x));
        EXPECT_LE(lit.y1 + 1, std::ceil(max.y));
        EXPECT_LE(lit.x0, min.x + 2.0f);
        EXPECT_LE(lit.y0, min.y + 2.0f);
        EXPECT_GE(lit.x1 + 1, max.x - 2.0f);
        EXPECT_GE(lit.y1 + 1, max.y - 2.0f);
    }
}

TEST_F(TextDrawTest, NothingToDrawDrawsNothing)
{
    LogCapture log;
    auto missing = std::make_shared<System::Graphics::Font>(36, "/nonexistent/fonts/Borg.ttf");
    Text empty, unknown, noFont;
    empty.SetText("");
    unknown.SetText("\xC3\xA9\xC3\xA9");
    noFont.SetText("Ready");
    noFont.font = missing;
    TestSupport::RenderTarget target(kWidth, kHeight);
    for (const Text* text : {&empty, &unknown, &noFont}) text->Draw(*shader, projectionView);
    EXPECT_EQ(Lit(Read()), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(log.Has("/nonexistent/fonts/Borg.ttf"));
    // Nor do they measure any ink.
    for (const Text* text : {&empty, &unknown, &noFont}) {
        glm::vec2 min{7.0f}, max{7.0f};
        EXPECT_FALSE(text->InkBox(min, max)) << text->source;
        EXPECT_EQ(min, glm::vec2(7.0f)) << "left as it was";
    }
}

} // namespace
