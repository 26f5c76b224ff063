// Sprites, their sheets and their copies; no GL is needed.
#include "Game/GameObject.h"
#include "System/Graphics/Animation.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/Texture.h"

#include <gtest/gtest.h>
#include <rttr/type>

using namespace System::Graphics;

namespace {

class SpriteSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        texture.width = 256;
        texture.height = 128;
    }
    Texture texture;
};

TEST_F(SpriteSheetTest, ASpriteTakesItsSizeFromTheTextureAndASheetShrinksItToACell)
{
    Sprite sprite(&texture, nullptr);
    EXPECT_EQ(sprite.size, glm::vec2(256, 128));
    EXPECT_EQ(sprite.UVcoords, glm::vec4(0, 0, 1, 1));

    sprite.SetSpriteSheet(4, 2);
    EXPECT_EQ(sprite.spriteSheet.frameNumber, 8u);
    EXPECT_EQ(sprite.spriteSheet.uvSize, glm::vec2(0.25f, 0.5f));
    EXPECT_EQ(sprite.size, glm::vec2(64, 64));
    EXPECT_EQ(sprite.UVcoords, glm::vec4(0, 0, 0.25f, 0.5f));
    sprite.SetSpriteSheet(4, 2); // a second call shrinks again
    EXPECT_EQ(sprite.size, glm::vec2(16, 32));
}

// Whoever asks for a sheet (the tiles, the art viewer, the particle editor's SubUV fields) gets one
// whose cell count fits an int and is never 0: the rows give way to the columns.
TEST_F(SpriteSheetTest, ASheetsCellCountIsNeverZeroAndFitsAnInt)
{
    struct Case {
        std::uint32_t columns, rows, keptColumns, keptRows;
    };
    for (const Case c : {Case{4, 2, 4, 2}, Case{0, 0, 1, 1}, Case{65536, 65536, 65536, 32767}, Case{1, 0xFFFFFFFFu, 1, 0x7FFFFFFFu},
                         Case{0xFFFFFFFFu, 3, 0x7FFFFFFFu, 1}}) {
        Sprite sprite(&texture, nullptr);
        sprite.SetSpriteSheet(c.columns, c.rows);
        const SpriteSheet& sheet = sprite.spriteSheet;
        EXPECT_EQ(sheet.column, c.keptColumns) << c.columns << " x " << c.rows;
        EXPECT_EQ(sheet.row, c.keptRows) << c.columns << " x " << c.rows;
        EXPECT_EQ(sheet.frameNumber, c.keptColumns * c.keptRows) << c.columns << " x " << c.rows;
        EXPECT_LE(sheet.frameNumber, 0x7FFFFFFFu);
        EXPECT_EQ(sheet.uvSize, glm::vec2(1.0f / float(c.keptColumns), 1.0f / float(c.keptRows)));
    }
}

TEST_F(SpriteSheetTest, CellsCountFromTheTopLeftWhileVGrowsUpward)
{
    Sprite sprite(&texture, nullptr);
    sprite.SetSpriteSheet(4, 2);
    const std::pair<unsigned, glm::vec4> table[] = {
        {0, {0.0f, 0.5f, 0.25f, 0.5f}}, {3, {0.75f, 0.5f, 0.25f, 0.5f}}, {5, {0.25f, 0.0f, 0.25f, 0.5f}}, {7, {0.75f, 0.0f, 0.25f, 0.5f}}};
    for (const auto& [frame, uv] : table) {
        sprite.spriteSheet.frame = frame;
        sprite.spriteSheet.UpdateUV();
        EXPECT_EQ(sprite.UVcoords, uv) << "frame " << frame;
    }
}

TEST_F(SpriteSheetTest, InactiveOrColumnlessSheetsLeaveTheUVsAlone)
{
    Sprite sprite(&texture, nullptr);
    sprite.UVcoords = {0.1f, 0.2f, 0.3f, 0.4f};
    sprite.spriteSheet.frame = 3;
    sprite.spriteSheet.UpdateUV(); // never made active
    EXPECT_EQ(sprite.UVcoords, glm::vec4(0.1f, 0.2f, 0.3f, 0.4f));

    sprite.SetSpriteSheet(4, 2);
    sprite.spriteSheet.column = 0; // as the inspector allows
    sprite.UVcoords = {0.1f, 0.2f, 0.3f, 0.4f};
    sprite.spriteSheet.UpdateUV();
    EXPECT_EQ(sprite.UVcoords, glm::vec4(0.1f, 0.2f, 0.3f, 0.4f));
}

TEST_F(SpriteSheetTest, CopiesShareTheAnimatorAndClonesGetTheirOwn)
{
    auto object = std::make_shared<Game::GameObject>("owner");
    auto sprite = Sprite::Make(object, &texture, nullptr, glm::vec4(1));
    sprite->SetSpriteSheet(4, 2);
    sprite->Angle = 1.2f;
    sprite->textureName = "rocket";
    auto animator = std::make_shared<Animator>(sprite.get());
    auto clip = std::make_unique<AnimationSprite>();
    clip->speed = 4;
    animator->AddAnimation(std::move(clip), "spin");
    sprite->SetAnimator(animator);
    std::weak_ptr<Animator> watch = animator;
    animator.reset();

    {
        Sprite copy(*sprite);
        EXPECT_EQ(copy.GetAnimator(), sprite->GetAnimator());
        EXPECT_EQ(copy.textureName, "rocket");
        EXPECT_EQ(copy.GetOwner(), object);
        // The copy's sheet writes the copy's UVs, not those of the sprite it came from.
        copy.spriteSheet.frame = 5;
        copy.spriteSheet.UpdateUV();
        EXPECT_EQ(copy.UVcoords.x, 0.25f);
        EXPECT_EQ(sprite->UVcoords.x, 0.0f);
    }
    EXPECT_FALSE(watch.expired()); // destroying the copy leaves the Animator alive

    auto other = std::make_shared<Game::GameObject>("other");
    auto clone = std::static_pointer_cast<Sprite>(sprite->Clone(other));
    EXPECT_EQ(clone->Angle, 0.0f);
    EXPECT_TRUE(clone->textureName.empty());
    EXPECT_EQ(clone->GetOwner(), other);
    ASSERT_NE(clone->GetAnimator(), nullptr);
    EXPECT_NE(clone->GetAnimator(), sprite->GetAnimator());
    EXPECT_EQ(clone->GetAnimator()->owner, clone.get());
    EXPECT_NE(clone->GetAnimator()->Find("spin"), nullptr);
    EXPECT_FALSE(clone->GetAnimator()->isPlaying);

    sprite.reset();
    EXPECT_TRUE(watch.expired()); // the sprite owned it
}

// Multiply used to be saved under Screen's name and read back as Screen; files that carry that
// name keep meaning Screen.
TEST(SpriteBlendModes, EveryModeReadsBackAsItself)
{
    const rttr::type modes = rttr::type::get<SpriteBlendMode>();
    const auto e = modes.get_enumeration();
    for (SpriteBlendMode mode : {BM_Normal, BM_Alpha, BM_Add, BM_Screen, BM_Multiply})
        EXPECT_EQ(e.name_to_value(e.value_to_name(mode)).get_value<SpriteBlendMode>(), mode) << mode;
    EXPECT_EQ(e.value_to_name(BM_Normal).to_string(), "MT_Spawner");
    EXPECT_EQ(e.value_to_name(BM_Screen).to_string(), "MT_Required");
    EXPECT_EQ(e.name_to_value("MT_Required").get_value<SpriteBlendMode>(), BM_Screen);
}

} // namespace
