#include "System/Graphics/SpineMesh.h"

#include <algorithm>

namespace System::Graphics {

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

} // namespace System::Graphics
