#pragma once
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "Middleware/Spine/AnimationState.h"
#include "System/Graphics/SpineMesh.h"

struct SpineMeshItem;

namespace System::Graphics {

class Mesh;

// A skeleton read once from its atlas and JSON file; every brawler's instance shares it.
class SpineFile {
public:
    static constexpr float kDefaultMix = 0.5f;

    // Loads the atlas (pages through `hooks`), then the skeleton with `scale` applied to every length
    // and position, then the mixing table. Failures are logged and leave the file without skeleton
    // data (IsLoaded false); nothing throws.
    SpineFile(const std::string& atlasPath, const std::string& skeletonPath, float scale,
              const Spine::AtlasHooks& hooks = {});
    ~SpineFile();
    SpineFile(const SpineFile&) = delete;
    SpineFile& operator=(const SpineFile&) = delete;

    bool IsLoaded() const { return skeletonData && stateData; }

    std::unique_ptr<Spine::Atlas> atlas;
    std::shared_ptr<Spine::SkeletonData> skeletonData;
    std::shared_ptr<Spine::AnimationStateData> stateData;
};

// One skeleton posed and animated on its own, over a shared file.
class SpineInstance {
public:
    // Null members when the file is missing or did not load; every operation then does nothing.
    explicit SpineInstance(std::shared_ptr<const SpineFile> file);
    ~SpineInstance();
    SpineInstance(const SpineInstance&) = delete;
    SpineInstance& operator=(const SpineInstance&) = delete;

    void ClearTracks();
    // The frame's mesh; empty when there is no skeleton.
    const SpineMeshData& BuildMeshData();
    // The frame's draw: the mesh data copied into this instance's GL mesh, which is made on the first
    // call and updated in place after that. False (and `item` untouched) when nothing is drawable.
    bool BuildMeshes(SpineMeshItem& item);
    // Appends the frame's draw to the renderer's spine-mesh list.
    void Submit();

    std::shared_ptr<const SpineFile> file; // keeps the atlas the attachments point into alive
    std::unique_ptr<Spine::Skeleton> skeleton;
    std::unique_ptr<Spine::AnimationState> animationState;
    std::vector<std::string> animationNames;
    glm::vec3 color{1.f};

private:
    SpineMeshData mesh;
    std::shared_ptr<Mesh> glMesh;
};

} // namespace System::Graphics
