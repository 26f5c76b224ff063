/*
 * Flattens a posed skeleton into one triangle list grouped by atlas page. BuildSpineMesh visits
 * the slots in draw order; for each drawable one, OnPage opens or continues a run and Emit then
 * appends vertices to the run opened last, so OnPage has to come first. The finished lists are
 * reversed together at the end.
 */
#include "System/Graphics/SpineMesh.h"

#include <algorithm>

namespace System::Graphics {

namespace {

// The number is kept for 0 to 3; anything outside that range, negatives included, becomes 4.
int32_t ToSpriteBlendMode(Spine::BlendMode mode)
{
    const int value = static_cast<int>(mode);
    return value >= 0 && value <= 3 ? value : 4;
}

// `index` counts vertices, not floats: index 3 reads floats 6 and 7 of both arrays.
void Emit(SpineMeshData& out, const float* world, const float* uvs, int index)
{
    out.positions.emplace_back(world[index * 2], world[index * 2 + 1]);
    out.uvs.emplace_back(uvs[index * 2], -uvs[index * 2 + 1]);
    ++out.runs.back().count;
}

// The vertices that follow belong to `page`: a new run when the page changes.
void OnPage(SpineMeshData& out, void* page)
{
    out.texture = page;
    if (out.runs.empty() || out.runs.back().texture != page) out.runs.push_back({page, out.positions.size(), 0});
}

} // namespace

void BuildSpineMesh(const Spine::Skeleton& skeleton, const glm::vec3& color, SpineMeshData& out)
{
    out.positions.clear();
    out.uvs.clear();
    out.runs.clear();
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
            OnPage(out, region.region->page->rendererObject);
            region.computeWorldVertices(slot->bone, world);
            for (int corner : {0, 1, 2, 2, 3, 0})
                Emit(out, world, region.uvs, corner);
        } else if (attachment->type == Spine::AttachmentType::Mesh) {
            const auto& mesh = static_cast<const Spine::MeshAttachment&>(*attachment);
            // `world` is a fixed stack buffer, so the length is checked before anything is
            // computed into it: 2048 floats hold 1024 vertices.
            if (mesh.worldVerticesLength > kSpineMaxMeshWorldFloats || !mesh.region)
                continue;
            OnPage(out, mesh.region->page->rendererObject);
            mesh.computeWorldVertices(*slot, world);
            for (unsigned short index : mesh.triangles)
                Emit(out, world, mesh.uvs.data(), index);
        }
        // Bounding boxes, paths, points and clipping draw nothing.
    }
    std::reverse(out.positions.begin(), out.positions.end());
    std::reverse(out.uvs.begin(), out.uvs.end());
    // The runs follow the reversed vertices.
    std::reverse(out.runs.begin(), out.runs.end());
    // With runs A (first 0, count 6) and B (first 6, count 12) there are 18 vertices; B now starts
    // at 18 - 6 - 12 = 0 and A at 18 - 0 - 6 = 12.
    for (SpineMeshData::Run& run : out.runs) run.first = out.positions.size() - run.first - run.count;
}

} // namespace System::Graphics
