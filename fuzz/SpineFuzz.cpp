// The fighter's skeleton and atlas are read from the resource folder at start and then played every
// frame, so a damaged pair must either be refused with a log line or load into something that
// plays, poses and builds its mesh without fault. An input is an atlas text, a nul byte and the
// skeleton JSON (without a nul, all of it is the atlas and the skeleton is empty).
#include "FuzzCheck.h"
#include "FuzzSupport.h"
#include "System/Graphics/SpineFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Stands in for the page texture the game's hook hangs on each page.
int pageTexture = 0;

void CheckMesh(const System::Graphics::SpineMeshData& mesh)
{
    FuzzCheck::Check(mesh.positions.size() == mesh.uvs.size(), "one uv per position");
    FuzzCheck::Check(mesh.positions.size() % 3 == 0, "whole triangles");
    FuzzCheck::Check(mesh.positions.empty() || mesh.texture == &pageTexture, "the page texture");
}

// A few frames of what the brawler does with its skeleton: switch animations with a crossfade,
// queue one on a second track, step, pose and build the mesh; then a long stall and a clear.
void Play(const std::shared_ptr<const System::Graphics::SpineFile>& file)
{
    System::Graphics::SpineInstance instance(file);
    FuzzCheck::Check(instance.skeleton && instance.animationState, "a loaded file gives an instance");
    Spine::AnimationState& state = *instance.animationState;
    Spine::Skeleton& skeleton = *instance.skeleton;
    int calls = 0;
    state.listener = [&calls](Spine::AnimationState&, Spine::EventType, Spine::TrackEntry&, const Spine::Event*) { ++calls; };

    const auto& animations = file->skeletonData->animations;
    const std::size_t count = std::min<std::size_t>(animations.size(), 6);
    for (std::size_t i = 0; i < count; ++i) {
        state.setAnimation(0, animations[i].get(), i % 2 == 0);
        if (count > 1) state.addAnimation(1, animations[(i + 1) % count].get(), false, 0.05f);
        for (int frame = 0; frame < 4; ++frame) {
            state.update(1.0f / 60.0f);
            state.apply(skeleton);
            skeleton.updateWorldTransform();
            CheckMesh(instance.BuildMeshData());
        }
    }
    state.update(30.0f);
    state.apply(skeleton);
    skeleton.updateWorldTransform();
    CheckMesh(instance.BuildMeshData());
    instance.ClearTracks();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const FuzzSupport::Scratch atlasFile("fighter.atlas"), skeletonFile("fighter.json");
    const std::string& atlasPath = atlasFile.path;
    const std::string& skeletonPath = skeletonFile.path;

    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t atlasSize = nul ? static_cast<std::size_t>(nul - data) : size;
    const std::uint8_t* skeleton = nul ? nul + 1 : data + size;
    if (!FuzzSupport::WriteFile(atlasPath, data, atlasSize)) return 0;
    if (!FuzzSupport::WriteFile(skeletonPath, skeleton, static_cast<std::size_t>(data + size - skeleton))) return 0;

    int loaded = 0, disposed = 0;
    Spine::AtlasHooks hooks;
    hooks.loadPage = [&loaded](Spine::AtlasPage& page, const std::string&) {
        ++loaded;
        page.rendererObject = &pageTexture;
    };
    hooks.disposePage = [&disposed](Spine::AtlasPage&) { ++disposed; };
    {
        // The game's scale for its fighter.
        auto file = std::make_shared<const System::Graphics::SpineFile>(atlasPath, skeletonPath, 0.0625f, hooks);
        if (file->IsLoaded()) Play(file);
    }
    FuzzCheck::Check(loaded == disposed, "every page loaded is disposed");
    return 0;
}
