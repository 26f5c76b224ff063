// Sprite data files are read by every visual effect and written back by the art viewer, so a damaged
// one must either be refused with a log line or load into a sprite whose clips play without fault,
// and whatever loaded must save and read back as the same asset. A fuzz run has no GL context: the
// sprite gets no texture or mesh (the resource manager's fallbacks are empty), which is all the
// loading and the playback ever need.
#include "FuzzCheck.h"
#include "FuzzSupport.h"
#include "System/FileSystem.h"
#include "System/Graphics/Animation.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/SpriteWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

using System::Graphics::AnimationSprite;
using System::Graphics::Sprite;
using System::Graphics::SpriteWrapper;
using Result = Serialization::Result;

namespace {

// The resource root of the run, removed when it ends.
const std::string& MakeRoot()
{
    static const FuzzSupport::Scratch scratch("root/");
    const std::string& root = scratch.path;
    std::filesystem::create_directories(root + "SpriteData");
    auto fs = std::make_shared<System::FileSystem>();
    fs->basePath = "./";
    fs->resourcePath = root;
    System::FileSystem::instance = fs;
    return root;
}

// A float read back from a save: the same, except that what no JSON number can hold was saved as
// null and read back as the reader's own value.
bool SameFloat(float saved, float read, float untouched) { return std::isfinite(saved) ? read == saved : read == untouched; }

bool SameClip(const AnimationSprite& a, const AnimationSprite& b)
{
    return SameFloat(a.speed, b.speed, AnimationSprite().speed) && a.frames == b.frames && a.startFrame == b.startFrame &&
           a.endFrame == b.endFrame && a.loop == b.loop && a.sequence == b.sequence && a.haveSequence == b.haveSequence;
}

bool SameSprite(const Sprite& a, const Sprite& b)
{
    const Sprite fresh(nullptr, nullptr);
    bool same = a.textureName == b.textureName && a.spriteSheet.width == b.spriteSheet.width &&
                a.spriteSheet.height == b.spriteSheet.height && a.spriteSheet.frame == b.spriteSheet.frame &&
                a.spriteSheet.frameNumber == b.spriteSheet.frameNumber && a.spriteSheet.column == b.spriteSheet.column &&
                a.spriteSheet.row == b.spriteSheet.row && a.spriteSheet.active == b.spriteSheet.active &&
                SameFloat(a.zOffset, b.zOffset, fresh.zOffset) && SameFloat(a.Angle, b.Angle, fresh.Angle);
    for (int i = 0; i < 2; ++i) {
        same = same && SameFloat(a.spriteSheet.uvSize[i], b.spriteSheet.uvSize[i], fresh.spriteSheet.uvSize[i]) &&
               SameFloat(a.offsetPos[i], b.offsetPos[i], fresh.offsetPos[i]) && SameFloat(a.size[i], b.size[i], fresh.size[i]);
    }
    for (int i = 0; i < 4; ++i)
        same = same && SameFloat(a.UVcoords[i], b.UVcoords[i], fresh.UVcoords[i]) && SameFloat(a.Color[i], b.Color[i], fresh.Color[i]);
    return same;
}

// What a visual effect does with its sprite: a live copy whose clips each play for a while.
void Play(const SpriteWrapper& wrapper)
{
    std::unique_ptr<Sprite> live = wrapper.CreateSprite();
    System::Graphics::Animator* animator = live->GetAnimator();
    FuzzCheck::Check(animator && animator->animations.size() <= wrapper.animations.size(), "every clip in the animator");
    int played = 0;
    for (const auto& [name, clip] : animator->GetAnimations()) {
        if (++played > 6) break;
        animator->Play(name);
        for (int frame = 0; frame < 24; ++frame) animator->Update(1.0f / 60.0f);
        animator->Update(5.0f);
    }
    animator->Play("");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string& root = MakeRoot();
    if (!FuzzSupport::WriteFile(root + "SpriteData/fuzz", data, size)) return 0;

    SpriteWrapper::DropCached();
    Sprite sprite(nullptr, nullptr);
    SpriteWrapper wrapper;
    wrapper.spriteData = &sprite;
    const Result loaded = wrapper.Load("SpriteData/fuzz");
    FuzzCheck::Check(loaded == Result::OK || loaded == Result::BAD_JSON, "load result");
    if (loaded != Result::OK) return 0;

    Play(wrapper);

    FuzzCheck::Check(wrapper.Save("SpriteData/saved") == Result::OK, "save after load");
    Sprite again(nullptr, nullptr);
    SpriteWrapper reread;
    reread.spriteData = &again;
    FuzzCheck::Check(reread.Load("SpriteData\\saved") == Result::OK, "reload of a saved file");
    FuzzCheck::Check(reread.textureName == wrapper.textureName && SameSprite(sprite, again), "the sprite survives a save");
    FuzzCheck::Check(reread.animations.size() == wrapper.animations.size(), "every clip survives a save");
    for (std::size_t i = 0; i < wrapper.animations.size(); ++i) {
        FuzzCheck::Check(reread.animations[i].name == wrapper.animations[i].name &&
                               SameClip(wrapper.animations[i].animationData, reread.animations[i].animationData),
                           "a clip survives a save");
    }
    return 0;
}
