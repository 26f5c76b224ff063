/*
 * Loads a Spine atlas and skeleton, and turns posed instances of them into meshes for the
 * renderer. A SpineFile holds the data that instances share; a SpineInstance adds its own
 * skeleton, animation state and GL mesh. Loading stops at the first failure, and an instance of an
 * unloaded file stays empty, which its methods allow for. Submit runs the chain: BuildMeshData
 * fills the vertex arrays, BuildMeshes uploads them, and the item joins the renderer's list.
 */
#include "System/Graphics/SpineFile.h"

#include "System/Graphics/Mesh.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Log.h"

namespace System::Graphics {

SpineFile::SpineFile(const std::string& atlasPath, const std::string& skeletonPath, float scale,
                     const Spine::AtlasHooks& hooks)
{
    std::string why;
    atlas = Spine::Atlas::CreateFromFile(atlasPath, hooks, &why);
    // An atlas that parses but has no pages is dropped, so it takes the same failure path as one
    // that can't be read.
    if (atlas && atlas->pages.empty()) {
        why = "no pages";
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
    if (!json.warnings.empty()) {
        std::string warnings = json.warnings;
        warnings.pop_back(); // the log ends the line itself
        Log::Print(Log::WARNING, "%s: %s", skeletonPath.c_str(), warnings.c_str());
    }

    // Made only once both loads succeed; the early returns above leave it null.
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

SpineInstance::SpineInstance(std::shared_ptr<const SpineFile> spineFile) : file(std::move(spineFile))
{
    // Leaves `skeleton` and `animationState` null, which ClearTracks and BuildMeshData test for.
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
    // `file` is released after this body, so the shared data outlasts the skeleton built on it.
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
        // Emptied positions are what makes BuildMeshes return false for an instance without a
        // skeleton.
        mesh.positions.clear();
        mesh.uvs.clear();
        mesh.runs.clear();
        mesh.texture = nullptr;
    }
    return mesh;
}

// On false `item` is left untouched.
bool SpineInstance::BuildMeshes(SpineMeshItem& item)
{
    const SpineMeshData& data = BuildMeshData();
    if (data.positions.empty())
        return false;
    // Three positions make a triangle, so 12 positions give 4.
    const int triangles = static_cast<int>(data.positions.size() / 3);
    // The mesh is created once and then updated in place. Items from earlier calls hold the same
    // mesh, not a copy of its geometry.
    if (glMesh)
        glMesh->Update(data.positions.data(), data.uvs.data(), triangles);
    else
        glMesh = std::make_shared<Mesh>(data.positions.data(), data.uvs.data(), triangles);
    item.mesh = glMesh;
    item.runs.clear();
    // The casts are unchecked: the texture pointers carried by the mesh data must really point to
    // a Texture.
    for (const SpineMeshData::Run& run : data.runs)
        item.runs.push_back({static_cast<Texture*>(run.texture), static_cast<int>(run.first), static_cast<int>(run.count)});
    item.texture = static_cast<Texture*>(data.texture);
    item.blendMode = data.blendMode;
    item.color = data.color;
    return true;
}

void SpineInstance::Submit()
{
    // With nothing to draw, no item is queued.
    SpineMeshItem item;
    if (BuildMeshes(item))
        Renderer::spineMeshList.push_back(std::move(item));
}

} // namespace System::Graphics
