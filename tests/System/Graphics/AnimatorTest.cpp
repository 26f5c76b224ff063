// Frame animation: the stepping rules, loops, sequences and the lifetime of animated objects.
#include "Game/GameObject.h"
#include "System/Graphics/Animation.h"
#include "System/Graphics/GraphicsTestSupport.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"

#include <gtest/gtest.h>

#include <vector>

using namespace System::Graphics;

namespace {

// Drives an animator over a small sprite sheet and checks which cell is visible after a chosen
// number of updates. Make builds a fresh sprite, animator and clip from a ClipSpec, whose fields
// the tests fill by position; Play must follow before Run or Shown pass time and collect cells.
// The last test leaves that fixture aside and uses weak pointers to see that destroyed objects and
// their sprites are really freed.
struct ClipSpec {
    float speed = 4.0f;
    std::uint32_t start = 0, end = 7;
    std::int32_t loop = -1;
    std::vector<std::uint32_t> sequence;
};

// A sprite over an 8-cell sheet (4 x 2) with one clip "clip".
class AnimatorTest : public ::testing::Test {
protected:
    // Replaces the previous sprite, so a loop over cases starts afresh each time. The animator
    // gets a raw pointer to the sprite it is attached to, whose heap address stays the same while
    // the fixture holds it.
    void Make(const ClipSpec& clipSetup)
    {
        sprite = std::make_unique<Sprite>(nullptr, nullptr);
        auto& sheet = sprite->spriteSheet;
        sheet.active = 1;
        sheet.column = 4;
        sheet.row = 2;
        sheet.frameNumber = 8;
        // One cell of the 4 x 2 grid spans 1/4 of the width and 1/2 of the height.
        sheet.uvSize = {0.25f, 0.5f};
        sprite->SetAnimator(std::make_shared<Animator>(sprite.get()));
        auto clip = std::make_unique<AnimationSprite>();
        clip->speed = clipSetup.speed;
        clip->startFrame = clipSetup.start;
        clip->endFrame = clipSetup.end;
        clip->loop = clipSetup.loop;
        clip->sequence = clipSetup.sequence;
        clip->haveSequence = !clipSetup.sequence.empty();
        animator().AddAnimation(std::move(clip), "clip");
    }
    // Dereferences the sprite, so Make has to run first.
    Animator& animator() { return *sprite->GetAnimator(); }
    std::uint32_t Cell() const { return sprite->spriteSheet.frame; }
    // The cell after each of `updates` updates of dt.
    std::vector<std::uint32_t> Run(int updates, float dt)
    {
        std::vector<std::uint32_t> cells;
        for (int i = 0; i < updates; ++i) {
            animator().Update(dt);
            cells.push_back(Cell());
        }
        return cells;
    }
    // Distinct cells in the order shown, from Play until nothing changes any more.
    std::vector<std::uint32_t> Shown(int updates)
    {
        // Seeded with the cell visible before any update, so a clip starting at 4 lists 4 first.
        std::vector<std::uint32_t> shown{Cell()};
        // 0.25 is exactly one frame at speed 4, so a step takes two updates: one fills the timer,
        // the next moves the cell.
        for (std::uint32_t c : Run(updates, 0.25f))
            if (c != shown.back()) shown.push_back(c);
        return shown;
    }
    std::unique_ptr<Sprite> sprite;
};

TEST_F(AnimatorTest, AFrameChangeCostsAnExtraUpdate)
{
    Make({4.0f, 0, 7, -1, {}});
    animator().Play("clip");
    // Timer 0.125, 0.25, then a step back to 0: the cell changes every third update.
    EXPECT_EQ(Run(6, 0.125f), (std::vector<std::uint32_t>{0, 0, 1, 1, 1, 2}));
}

TEST_F(AnimatorTest, ALongUpdateIsWorkedOffFiveStepsAtATime)
{
    Make({4.0f, 0, 7, -1, {}});
    animator().Play("clip");
    animator().Update(2.5f);
    EXPECT_EQ(Cell(), 0u);
    // The first update only stores 2.5. The second takes five steps of 0.25 off it, leaving 1.25,
    // and the third takes the other five. The time passed to an update that steps is not added.
    EXPECT_FLOAT_EQ(animator().frameTimer, 2.5f);
    animator().Update(2.5f);
    EXPECT_EQ(Cell(), 5u);
    EXPECT_FLOAT_EQ(animator().frameTimer, 1.25f);
    animator().Update(2.5f);
    EXPECT_FLOAT_EQ(animator().frameTimer, 0.0f);
}

TEST_F(AnimatorTest, RunsLoopsAndSequences)
{
    struct Case {
        const char* name;
        ClipSpec clipSetup;
        int updates;
        std::vector<std::uint32_t> shown;
        bool playing, hasClip;
    };
    // 40 updates make 20 steps, so the endless clip lists 21 cells, the first included, and breaks
    // off at 4. Loop 1 needs 7 steps for its 8 cells, then drops the clip but still counts as
    // playing, while the loop 0 runs of three cells end with playing off.
    const Case cases[] = {
        {"loop 1 shows two runs then holds", {4, 4, 7, 1, {}}, 40, {4, 5, 6, 7, 4, 5, 6, 7}, true, false},
        {"end past the sheet wraps to cell 0 for ever", {4, 0, 10, 0, {}}, 40, {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4}, true, true},
        {"sequence once then stops", {4, 0, 7, 0, {3, 1, 2}}, 20, {3, 1, 2}, false, false},
        {"loop 0 without a sequence", {4, 2, 4, 0, {}}, 20, {2, 3, 4}, false, false},
    };
    for (const Case& c : cases) {
        Make(c.clipSetup);
        animator().Play("clip");
        EXPECT_EQ(Shown(c.updates), c.shown) << c.name;
        EXPECT_EQ(animator().isPlaying, c.playing) << c.name;
        EXPECT_EQ(animator().current != nullptr, c.hasClip) << c.name;
    }
}

TEST_F(AnimatorTest, PlayStopAndDelete)
{
    Make({4.0f, 0, 7, -1, {}});
    animator().Play("clip");
    animator().Play("missing"); // ignored
    EXPECT_EQ(animator().currentName, "clip");
    EXPECT_TRUE(animator().isPlaying);

    // Both pointers now aim at the clip about to be removed, so editing has to be cleared along
    // with current or it would dangle.
    animator().editing = animator().current;
    animator().RemoveAnimation("clip");
    EXPECT_FALSE(animator().isPlaying);
    EXPECT_EQ(animator().current, nullptr);
    EXPECT_EQ(animator().editing, nullptr);

    Make({4.0f, 0, 7, -1, {}});
    animator().Play("clip");
    animator().AddAnimation(std::make_unique<AnimationSprite>(), "clip"); // replacing the playing clip stops it
    EXPECT_FALSE(animator().isPlaying);
    // An empty name is not ignored like an unknown one: it leaves no current name and the timer at
    // 0.
    animator().Play("");
    EXPECT_TRUE(animator().currentName.empty());
    EXPECT_EQ(animator().frameTimer, 0.0f);
}

TEST_F(AnimatorTest, SequenceIndicesOutsideTheListAndEmptySequencesStayInside)
{
    Make({4.0f, 1, 7, -1, {3, 1, 2}});
    animator().Play("clip");
    auto* clip = static_cast<AnimationSprite*>(animator().current);
    clip->sequenceIndex = -7; // typed into "Current Sequence"
    clip->NextFrame(1);
    EXPECT_EQ(Cell(), 3u);
    // An index past the three entries lands on the last one, cell 2, just as the negative index
    // landed on the first, cell 3.
    clip->sequenceIndex = 50;
    clip->NextFrame(1);
    EXPECT_EQ(Cell(), 2u);
    EXPECT_TRUE(clip->IsFinished());

    clip->sequence.clear(); // "Use Sequence" still ticked: plays the start..end run
    clip->Start();
    EXPECT_EQ(Cell(), 1u);
    clip->NextFrame(1);
    EXPECT_EQ(Cell(), 2u);
}

TEST_F(AnimatorTest, SpeedZeroNeverAdvances)
{
    Make({0.0f, 0, 7, -1, {}});
    animator().Play("clip");
    // At speed 4 the second of these updates would already have moved the cell.
    Run(10, 1.0f);
    EXPECT_EQ(Cell(), 0u);
}

TEST(AnimatedObjects, DestroyedAnimatedObjectsLeaveNothingBehind)
{
    Sprite templateSprite(nullptr, nullptr);
    TestSupport::AddLoopingClip(templateSprite, "spin", 60);

    // Weak pointers watch without owning. If an object and its sprite held each other strongly,
    // neither would expire.
    std::vector<std::weak_ptr<Game::GameObject>> objects;
    std::vector<std::weak_ptr<Sprite>> sprites;
    for (int i = 0; i < 1000; ++i) {
        auto object = std::make_shared<Game::GameObject>("spinner");
        auto sprite = std::static_pointer_cast<Sprite>(templateSprite.Clone(object));
        object->AddComponent(sprite, false);
        sprite->GetAnimator()->Play("spin");
        object->Update(0.02f);
        object->Update(0.02f);
        objects.push_back(object);
        sprites.push_back(sprite);
        object->Destroy();
    }
    Renderer::ClearLists(); // the frame's copies
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(objects[i].expired()) << i;
        ASSERT_TRUE(sprites[i].expired()) << i;
    }
}

} // namespace
