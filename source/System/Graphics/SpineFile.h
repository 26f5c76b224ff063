#pragma once
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "Middleware/Spine/AnimationState.h"

namespace System::Graphics {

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

// The world-space triangles of one posed skeleton, ready for a single draw: vertex i of the draw is
// (positions[i], uvs[i]); texture and blend mode are those of the last slot with an attachment.
struct SpineMeshData {
    std::vector<glm::vec2> positions;
    std::vector<glm::vec2> uvs;
    void* texture = nullptr;  // the atlas page's renderer object
    int32_t blendMode = 0;    // a sprite blend mode value
    glm::vec3 color{1.f};
};

// Mesh attachments are expanded into a buffer of this many floats; larger ones are not drawn.
constexpr int kSpineMaxMeshWorldFloats = 2048;

// Walks the slots in draw order and fills `out` (its buffers are reused). The triangle list comes
// out reversed, so that with one depth for the whole skeleton and a LESS depth test the slots drawn
// last in the skeleton's order are the ones on top; v is written as -v for the flipped textures.
void BuildSpineMesh(const Spine::Skeleton& skeleton, const glm::vec3& color, SpineMeshData& out);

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

    std::shared_ptr<const SpineFile> file; // keeps the atlas the attachments point into alive
    std::unique_ptr<Spine::Skeleton> skeleton;
    std::unique_ptr<Spine::AnimationState> animationState;
    std::vector<std::string> animationNames;
    glm::vec3 color{1.f};

private:
    SpineMeshData mesh;
};

} // namespace System::Graphics
