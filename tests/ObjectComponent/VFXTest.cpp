// One-shot effects: what Play installs and when the object goes.
#include "ObjectComponent/VFX.h"

#include "System/Graphics/Animation.h"
#include "System/Graphics/Sprite.h"
#include "System/LogCapture.h"
#include "support/GameplayScene.h"

using namespace ObjectComponent;

class VFXTest : public GameplayScene {};

TEST_F(VFXTest, EffectLastsAsLongAsItsAnimation)
{
    struct Case {
        const char* name;
        const char* file;
        const char* animation;
        bool sprite;
        const char* texture;
        int removedAfter; // updates; 0: never within the run
    };
    // "explosion" plays 8 cells at 20 a second. At 60 updates a second a cell shows for the three
    // updates that fill its 1/20 s plus the one that changes it (the animator's rule): 32 updates,
    // and the object goes in the update that ends the last cell.
    const Case cases[] = {
        {"explosion", "explosion", "explode", true, "explosion", 32},
        {"no file name", "", "explode", false, nullptr, 1},
        {"no animation name", "explosion", "", false, nullptr, 1},
        {"missing file", "no such effect", "explode", true, "notexture", 1},
        {"looping animation", "homingrocket", "spin", true, "homingrocket", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = GameObjectManager::CreateFromArchetype("VFX", {0.0f, 0.0f}, 0, 0);
        object->Get<VFX>()->Play(c.file, c.animation);
        const auto* sprite = object->Get<System::Graphics::Sprite>();
        ASSERT_EQ(sprite != nullptr, c.sprite);
        if (sprite) {
            EXPECT_EQ(sprite->texture, System::ResourceManager::GetTexture(c.texture));
            EXPECT_EQ(sprite->layer, 3);
            EXPECT_EQ(sprite->GetOwner(), object);
        }
        int updates = 0;
        std::uint32_t lastCell = 0;
        while (!object->destroyFlag && updates < 300) {
            object->Update(kStep);
            ++updates;
            if (sprite) lastCell = std::max(lastCell, sprite->spriteSheet.frame);
        }
        if (c.removedAfter > 1) EXPECT_EQ(lastCell, 7u) << "every cell was shown";
        EXPECT_EQ(object->destroyFlag ? updates : 0, c.removedAfter);
        object->destroyFlag = true;
        Frames(2);
    }
}

// The object-manager window's "Create" for "VFX" makes an effect that never played: it goes at once.
TEST_F(VFXTest, EffectThatNeverPlayedLeavesNoObject)
{
    auto object = GameObjectManager::CreateFromArchetype("VFX", {0.0f, 0.0f}, 0, 0);
    const std::size_t before = GameObjectManager::objectList.size() - GameObjectManager::freeSlots.size();
    Frames(3);
    EXPECT_EQ(GameObjectManager::objectList.size() - GameObjectManager::freeSlots.size(), before - 1);
    EXPECT_TRUE(object->destroyFlag);
}
