// What the widgets hand the renderer: sprites and texts in the draw lists, no GL needed.
#include "GUIFixture.h"

#include "System/Graphics/Font.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/Text.h"

namespace GUITest {

// Draws widgets without a GL context and inspects what they leave in the renderer's static lists.
// Each test hangs a widget under a fresh root container, changes its state, then either reads the
// widget's own sprite or calls Draw and looks at the submitted sprites and texts. Since the lists
// are shared by the whole process, they are emptied around each test so that counts and indices
// refer to that test alone.
class GUIDrawTest : public GUIFixture {
protected:
    void SetUp() override
    {
        GUIFixture::SetUp();
        Renderer::ClearLists();
        root = std::make_shared<GUIContainer>();
        root->SetParent(nullptr);
    }
    void TearDown() override
    {
        Renderer::ClearLists();
        GUIFixture::TearDown();
    }
    // Every sprite submitted, in submission order within each list (GUI sprites are blended or not
    // by their mode).
    static std::vector<System::Graphics::Sprite> Sprites()
    {
        // Returns copies, with the blended list appended last, so the order between the two lists
        // says nothing about which sprite was submitted first.
        std::vector<System::Graphics::Sprite> all = Renderer::spriteList;
        all.insert(all.end(), Renderer::blendedSpriteList.begin(), Renderer::blendedSpriteList.end());
        return all;
    }

    std::shared_ptr<GUIContainer> root;
};

TEST_F(GUIDrawTest, ButtonSpriteShowsTheStateTextureAndBrightness)
{
    auto button = Button("b");
    root->AddChild(button);
    // Held by reference, so the checks after OnFocus and OnPress see the changed sprite without
    // fetching it again.
    const auto& sprite = *button->GetSprite();
    EXPECT_EQ(sprite.textureName, "button");
    EXPECT_EQ(sprite.Color, glm::vec4(0.8f, 0.8f, 0.8f, 1.0f));
    EXPECT_EQ(sprite.layer, 4);
    EXPECT_EQ(sprite.size, glm::vec2(1280, 720));
    button->OnFocus();
    EXPECT_EQ(sprite.textureName, "buttonFocused");
    EXPECT_EQ(sprite.Color, glm::vec4(1.0f));
    button->OnPress();
    EXPECT_EQ(sprite.textureName, "buttonPressed");
    EXPECT_EQ(button->GetText()->source, "Click Me");

    // A container draws its children before its own (transparent) box; a node's text comes last.
    root->Draw();
    const auto sprites = Sprites();
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[0].textureName, "buttonPressed");
    EXPECT_EQ(sprites[1].textureName, "white");
    EXPECT_EQ(sprites[1].Color.a, 0.0f);
    ASSERT_EQ(Renderer::textList.size(), 1u);
    EXPECT_EQ(Renderer::textList[0].position, glm::vec2(0, -12));
}

TEST_F(GUIDrawTest, DialTurnsItsSpriteByTheAngleInDegrees)
{
    auto dial = std::make_shared<GUIDial_Widget>();
    root->AddChild(dial);
    dial->angle = 90.0f;
    dial->Update(0.016f);
    // 90 degrees times pi / 180 gives 1.5707963 radians; Update does the conversion, so no Draw is
    // needed.
    EXPECT_NEAR(dial->GetSprite()->Angle, 1.5707963f, 1e-6f);
    EXPECT_EQ(dial->GetSprite()->layer, 4);
}

TEST_F(GUIDrawTest, LabelTextSitsOnTheNodeCentreWrappedToItsBox)
{
    auto label = std::make_shared<GUILabel>();
    // A tenth of 1280 by a fifth of 720 makes a box of 128 x 144.
    label->relativeSize = {0.1f, 0.2f};
    label->anchor = {0, 0.5f};
    root->AddChild(label);
    label->SetText("one two three four five six seven eight nine ten");
    // Measured with the pack's font whatever root built the font manager in this process.
    label->GetText()->font = std::make_shared<System::Graphics::Font>(36, std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/fonts/Borg.ttf");
    // Draws the label alone; going through root would add the container's own box to the single
    // sprite expected below.
    label->Draw();
    ASSERT_EQ(Sprites().size(), 1u);
    EXPECT_EQ(Sprites()[0].Color, glm::vec4(0, 0, 0, 0.1f));
    ASSERT_GE(Renderer::textList.size(), 2u); // 128 units hold far fewer than 48 characters
    // The wrapped lines share one position, with y = 0.5 * 360, half of the 720 height being 360.
    // Only lineOffset separates them, by 36 for the first two, which is the font size.
    for (const auto& line : Renderer::textList) EXPECT_EQ(line.position, glm::vec2(0, 180));
    EXPECT_EQ(Renderer::textList[0].lineOffset, 36.0f);
    EXPECT_EQ(Renderer::textList[1].lineOffset, 0.0f);
}

TEST_F(GUIDrawTest, LeftRightDrawsBothArrowsTheRightOneMirrored)
{
    auto selector = std::make_shared<GUILeftRight>();
    selector->relativeSize = {0.1f, 0.1f};
    selector->spacing = 2.0f;
    root->AddChild(selector);
    selector->OnFocus();
    selector->SetText("Mode");
    // The second pass must match the first: an offset of 256 or a width of -128 left over from the
    // right arrow would show up in sprites[0].
    for (int pass = 0; pass < 2; ++pass) {
        Renderer::ClearLists();
        selector->Draw();
        const auto sprites = Sprites();
        ASSERT_EQ(sprites.size(), 2u);
        EXPECT_EQ(sprites[0].offsetPos, glm::vec2(0, 0));
        EXPECT_EQ(sprites[0].size, glm::vec2(128, 72));
        // Spacing 2 times the width of 128 puts the right arrow at 256, and its negative width
        // mirrors it. The text's x of 128 is halfway between the two offsets.
        EXPECT_EQ(sprites[1].offsetPos, glm::vec2(256, 0));
        EXPECT_EQ(sprites[1].size, glm::vec2(-128, 72));
        ASSERT_EQ(Renderer::textList.size(), 1u);
        EXPECT_NEAR(Renderer::textList[0].position.x, 128.0f, 1e-4f);
        EXPECT_NEAR(Renderer::textList[0].position.y, -7.2f, 1e-4f);
    }
    EXPECT_EQ(selector->GetSprite()->offsetPos, glm::vec2(0, 0)); // put back after drawing
}

} // namespace GUITest
