#include "System/Graphics/SpineFile.h"

#include <algorithm>

#include "System/Log.h"

namespace System::Graphics {

SpineFile::SpineFile(const std::string& atlasPath, const std::string& skeletonPath, float scale,
                     const Spine::AtlasHooks& hooks)
{
    std::string why;
    atlas = Spine::Atlas::CreateFromFile(atlasPath, hooks, &why);
    if (atlas && atlas->pages.size() != 1) {
        // The whole skeleton is drawn in one call with one texture; a second page would draw wrong.
        why = std::to_string(atlas->pages.size()) + " pages, one expected";
        atlas.reset();
    }
    if (!atlas) {
        Log::Print(Log::WARNING, "Failed to load atlas data: %s", atlasPath.c_str());
        Log::Print(Log::WARNING, "  (%s)", why.c_str());
        return;
    }

    Spine::SkeletonJson json(atlas.get());
    json.scale = scale;
    skeletonData = json.readSkeletonDataFile(skeletonPath);
    if (!skeletonData) {
        Log::Print(Log::WARNING, "Failed to load skeleton data: %s", skeletonPath.c_str());
        Log::Print(Log::WARNING, "  (%s)", json.error.c_str());
        return;
    }
    if (!json.warnings.empty())
        Log::Print(Log::WARNING, "%s: %s", skeletonPath.c_str(), json.warnings.c_str());

    stateData = std::make_shared<Spine::AnimationStateData>(skeletonData, kDefaultMix);

    Log::Print(Log::CRITICAL, "%s: has these animations -----------", skeletonPath.c_str());
    for (std::size_t i = 0; i < skeletonData->animations.size(); ++i)
        Log::Print(Log::CRITICAL, "animation: %d %s", static_cast<int>(i), skeletonData->animations[i]->name.c_str());
}

SpineFile::~SpineFile()
{
    // The skeleton data points into the atlas's regions: it goes first.
    stateData.reset();
    skeletonData.reset();
    atlas.reset();
}

namespace {

int32_t ToSpriteBlendMode(Spine::BlendMode mode)
{
    const int value = static_cast<int>(mode);
    return value >= 0 && value <= 3 ? value : 4;
}

void Emit(SpineMeshData& out, const float* world, const float* uvs, int index)
{
    out.positions.emplace_back(world[index * 2], world[index * 2 + 1]);
    out.uvs.emplace_back(uvs[index * 2], -uvs[index * 2 + 1]);
}

} // namespace

void BuildSpineMesh(const Spine::Skeleton& skeleton, const glm::vec3& color, SpineMeshData& out)
{
    out.positions.clear();
    out.uvs.clear();
    out.texture = nullptr;
    out.blendMode = 0;
    out.color = color;
    float world[kSpineMaxMeshWorldFloats];
    for (const Spine::Slot* slot : skeleton.drawOrder) {
        const Spine::Attachment* attachment = slot->attachment;
        if (!attachment)
            continue;
        out.blendMode = ToSpriteBlendMode(slot->data.blendMode);
        if (attachment->type == Spine::AttachmentType::Region) {
            const auto& region = static_cast<const Spine::RegionAttachment&>(*attachment);
            if (!region.region)
                continue;
            out.texture = region.region->page->rendererObject;
            region.computeWorldVertices(slot->bone, world);
            for (int corner : {0, 1, 2, 2, 3, 0})
                Emit(out, world, region.uvs, corner);
        } else if (attachment->type == Spine::AttachmentType::Mesh) {
            const auto& mesh = static_cast<const Spine::MeshAttachment&>(*attachment);
            if (mesh.worldVerticesLength > kSpineMaxMeshWorldFloats || !mesh.region)
                continue;
            out.texture = mesh.region->page->rendererObject;
            mesh.computeWorldVertices(*slot, world);
            for (unsigned short index : mesh.triangles)
                Emit(out, world, mesh.uvs.data(), index);
        }
        // Bounding boxes, paths, points and clipping draw nothing.
    }
    std::reverse(out.positions.begin(), out.positions.end());
    std::reverse(out.uvs.begin(), out.uvs.end());
}

SpineInstance::SpineInstance(std::shared_ptr<const SpineFile> spineFile) : file(std::move(spineFile))
{
    if (!file || !file->IsLoaded())
        return;
    skeleton = std::make_unique<Spine::Skeleton>(file->skeletonData);
    skeleton->x = 0;
    skeleton->y = -100;
    animationState = std::make_unique<Spine::AnimationState>(file->stateData);
    for (const auto& animation : file->skeletonData->animations)
        animationNames.push_back(animation->name);
}

SpineInstance::~SpineInstance()
{
    // The state's entries may name the skeleton's data; it goes before the skeleton.
    animationState.reset();
    skeleton.reset();
}

void SpineInstance::ClearTracks()
{
    if (animationState)
        animationState->clearTracks();
}

const SpineMeshData& SpineInstance::BuildMeshData()
{
    if (skeleton) {
        BuildSpineMesh(*skeleton, color, mesh);
    } else {
        mesh.positions.clear();
        mesh.uvs.clear();
        mesh.texture = nullptr;
    }
    return mesh;
}

} // namespace System::Graphics
