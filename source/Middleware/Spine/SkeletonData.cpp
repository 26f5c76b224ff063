/*
 * Prepares attachment geometry, evaluates animation curves and looks up skeleton parts by name.
 * updateOffset and updateUVs turn an attachment's settings and atlas region into stored corners
 * and texture coordinates, so they must run again after those inputs change. The
 * computeWorldVertices methods then apply the current bone matrices and store nothing.
 * Timeline::sample picks the pair of keys around a time and passes the elapsed fraction to
 * Curve::apply, which bends it before the values are blended.
 */
#include "Middleware/Spine/SkeletonData.h"

#include <algorithm>
#include <cmath>

#include "Middleware/Spine/Skeleton.h"

namespace Spine {

namespace {

// Linear scan, so the first of two equal names wins. The pointer is non-owning, and it survives
// growth of the vector because the items live on the heap.
template <class T>
T* FindByName(const std::vector<std::unique_ptr<T>>& items, const std::string& name)
{
    for (const auto& item : items)
        if (item->name == name)
            return item.get();
    return nullptr;
}

template <class T>
int FindIndexByName(const std::vector<std::unique_ptr<T>>& items, const std::string& name)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i]->name == name)
            return static_cast<int>(i);
    return -1;
}
} // namespace

void RegionAttachment::updateOffset()
{
    // The image is centred on the attachment's position; only its packed part has texels, placed
    // inside the original rectangle by the region's offset.
    const float originalW = region && region->originalWidth > 0 ? static_cast<float>(region->originalWidth) : 1.f;
    const float originalH = region && region->originalHeight > 0 ? static_cast<float>(region->originalHeight) : 1.f;
    // Units per original pixel: width 64 over an original width of 128 at scaleX 1 gives 0.5,
    // which converts the region's pixel offsets and sizes below.
    const float regionScaleX = width / originalW * scaleX;
    const float regionScaleY = height / originalH * scaleY;
    float left = -width / 2 * scaleX, bottom = -height / 2 * scaleY;
    float right = width / 2 * scaleX, top = height / 2 * scaleY;
    if (region) {
        // With width and originalWidth 100, offsetX 10 and a packed width of 60, left moves from
        // -50 to -40 and right becomes 20.
        left += region->offsetX * regionScaleX;
        bottom += region->offsetY * regionScaleY;
        right = left + region->width * regionScaleX;
        top = bottom + region->height * regionScaleY;
    }
    const float co = std::cos(rotation * kDegRad), s = std::sin(rotation * kDegRad);
    const float corners[8] = {left, bottom, left, top, right, top, right, bottom};
    for (int i = 0; i < 8; i += 2) {
        // Scale is already in the corners, so the order is scale, rotate, then move by x and y.
        offset[i] = corners[i] * co - corners[i + 1] * s + x;
        offset[i + 1] = corners[i] * s + corners[i + 1] * co + y;
    }
    if (!region)
        return;
    const float u = region->u, v = region->v, u2 = region->u2, v2 = region->v2;
    if (region->rotate) {
        // Packed turned clockwise: the image's left edge lies along the packed rectangle's top.
        const float rotated[8] = {u, v, u2, v, u2, v2, u, v2};
        std::copy(rotated, rotated + 8, uvs);
    } else {
        const float straight[8] = {u, v2, u, v, u2, v, u2, v2};
        std::copy(straight, straight + 8, uvs);
    }
}

void RegionAttachment::computeWorldVertices(const Bone& bone, float* out) const
{
    for (int i = 0; i < 8; i += 2) {
        out[i] = bone.a * offset[i] + bone.b * offset[i + 1] + bone.worldX;
        out[i + 1] = bone.c * offset[i] + bone.d * offset[i + 1] + bone.worldY;
    }
}

void MeshAttachment::updateUVs()
{
    uvs.resize(regionUVs.size());
    // Without a region the rectangle is 0..1, so the coordinates pass through unchanged.
    const float u = region ? region->u : 0.f, v = region ? region->v : 0.f;
    const float w = region ? region->u2 - u : 1.f, h = region ? region->v2 - v : 1.f;
    const bool rotate = region && region->rotate;
    for (std::size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
        if (rotate) {
            // Same turn as in RegionAttachment::updateOffset: the image's top-left (0,0) lands on
            // (u2, v) and its bottom-left (0,1) on (u, v).
            uvs[i] = u + (1.f - regionUVs[i + 1]) * w;
            uvs[i + 1] = v + regionUVs[i] * h;
        } else {
            uvs[i] = u + regionUVs[i] * w;
            uvs[i + 1] = v + regionUVs[i + 1] * h;
        }
    }
}

void MeshAttachment::computeWorldVertices(const Slot& slot, float* out) const
{
    if (bones.empty()) {
        const Bone& bone = slot.bone;
        for (int i = 0; i + 1 < worldVerticesLength; i += 2) {
            out[i] = bone.a * vertices[i] + bone.b * vertices[i + 1] + bone.worldX;
            out[i + 1] = bone.c * vertices[i] + bone.d * vertices[i + 1] + bone.worldY;
        }
        return;
    }
    const auto& skeletonBones = slot.bone.skeleton.bones;
    // b walks the counts and bone indices, f the x, y, weight triples. A vertex with two bones
    // moves b by 3 and f by 6, so both must advance together or all later vertices go wrong.
    std::size_t b = 0, f = 0;
    for (int w = 0; w + 1 < worldVerticesLength; w += 2) {
        float wx = 0, wy = 0;
        const int count = bones[b++];
        for (int n = 0; n < count; ++n, ++b, f += 3) {
            const Bone& bone = *skeletonBones[bones[b]];
            const float vx = vertices[f], vy = vertices[f + 1], weight = vertices[f + 2];
            // Weights are used as stored, without normalising: unless they add up to 1, the vertex
            // is pulled towards or away from the world origin.
            wx += (bone.a * vx + bone.b * vy + bone.worldX) * weight;
            wy += (bone.c * vx + bone.d * vy + bone.worldY) * weight;
        }
        out[w] = wx;
        out[w + 1] = wy;
    }
}

Attachment* Skin::getAttachment(int slotIndex, const std::string& name) const
{
    if (slotIndex < 0 || slotIndex >= static_cast<int>(attachments.size()))
        return nullptr;
    const auto& slotMap = attachments[slotIndex];
    const auto it = slotMap.find(name);
    return it == slotMap.end() ? nullptr : it->second.get();
}

float Curve::apply(float percent) const
{
    percent = std::clamp(percent, 0.f, 1.f);
    if (type == Linear)
        return percent;
    if (type == Stepped)
        return 0.f;
    // x(t) rises monotonically with t for control x values in 0..1: find t by bisection.
    auto bez = [](float p1, float p2, float t) {
        const float mt = 1 - t;
        return 3 * mt * mt * t * p1 + 3 * mt * t * t * p2 + t * t * t;
    };
    // Only the x controls are clamped, which keeps x(t) monotonic for the bisection. The y
    // controls stay free, so the result may leave 0..1 and overshoot a key.
    const float x1 = std::clamp(cx1, 0.f, 1.f), x2 = std::clamp(cx2, 0.f, 1.f);
    float lo = 0, hi = 1, t = percent;
    // Thirty halvings shrink the interval to about 1e-9, finer than a float resolves near 1.
    for (int i = 0; i < 30; ++i) {
        t = (lo + hi) / 2;
        if (bez(x1, x2, t) < percent)
            lo = t;
        else
            hi = t;
    }
    return bez(cy1, cy2, (lo + hi) / 2);
}

bool Timeline::sample(float time, float* out, Spine::Attachment** attachmentOut) const
{
    if (times.empty() || time < times.front())
        return false;
    // The last key at or before `time`.
    const std::size_t key = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), time) - times.begin()) - 1;
    // Attachments switch at the key without blending; out is not touched, and attachmentOut must
    // be valid.
    if (type == Attachment) {
        *attachmentOut = attachments[key];
        return true;
    }
    const int n = stride();
    const float* from = &values[key * n];
    // From the last key on, its value is held.
    if (key + 1 >= times.size()) {
        std::copy(from, from + n, out);
        return true;
    }
    const float* to = &values[(key + 1) * n];
    const float span = times[key + 1] - times[key];
    // Of keys sharing a time the last is chosen: times 0, 1, 1, 2 sampled at 1 give key 2.
    const float percent = curves[key].apply(span > 0 ? (time - times[key]) / span : 1.f);
    for (int i = 0; i < n; ++i) {
        float delta = to[i] - from[i];
        // From 350 to 10 degrees delta is -340, which becomes +20; halfway gives 360, so results
        // are not wrapped into 0..360.
        if (type == Rotate)
            delta -= 360.f * std::round(delta / 360.f); // the short way round
        out[i] = from[i] + delta * percent;
    }
    return true;
}

BoneData* SkeletonData::findBone(const std::string& name) const { return FindByName(bones, name); }
int SkeletonData::findBoneIndex(const std::string& name) const { return FindIndexByName(bones, name); }
SlotData* SkeletonData::findSlot(const std::string& name) const { return FindByName(slots, name); }
int SkeletonData::findSlotIndex(const std::string& name) const { return FindIndexByName(slots, name); }
EventData* SkeletonData::findEvent(const std::string& name) const { return FindByName(events, name); }
Animation* SkeletonData::findAnimation(const std::string& name) const { return FindByName(animations, name); }

} // namespace Spine
