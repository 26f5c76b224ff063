/*
 * Builds a posable skeleton from shared data and turns local bone values into world transforms.
 * The constructor makes bones, then slots that refer to them, applies the setup pose to the slots
 * and computes the world transforms once. Later changes to local values, including a return to the
 * setup pose, reach the world matrices only through updateWorldTransform. Bones and slots hold
 * references into the data, which the skeleton keeps alive through its shared pointer.
 */
#include "Middleware/Spine/Skeleton.h"

#include <cmath>

namespace Spine {

namespace {
constexpr float kRadDeg = 180.f / 3.14159265358979323846f;
} // namespace

Bone::Bone(const BoneData& data, Skeleton& skeleton, Bone* parent) : data(data), skeleton(skeleton), parent(parent)
{
    setToSetupPose();
}

void Bone::setToSetupPose()
{
    x = data.x;
    y = data.y;
    rotation = data.rotation;
    scaleX = data.scaleX;
    scaleY = data.scaleY;
    shearX = data.shearX;
    shearY = data.shearY;
}

void Bone::updateWorldTransform()
{
    // The local matrix: x axis turned by rotation + shearX, y axis by rotation + 90 + shearY.
    const float rx = (rotation + shearX) * kDegRad;
    const float ry = (rotation + 90.f + shearY) * kDegRad;
    const float la = std::cos(rx) * scaleX, lb = std::cos(ry) * scaleY;
    const float lc = std::sin(rx) * scaleX, ld = std::sin(ry) * scaleY;
    if (!parent) {
        // The skeleton's flips mirror the root and, through it, everything below.
        const float sx = skeleton.flipX ? -1.f : 1.f, sy = skeleton.flipY ? -1.f : 1.f;
        // Column (a, c) is the x axis and (b, d) the y axis, so flipX negates the row a, b and
        // flipY the row c, d. With flipX, a root at x = 3 under a skeleton at x = 100 lands at 97.
        a = la * sx;
        b = lb * sx;
        c = lc * sy;
        d = ld * sy;
        worldX = x * sx + skeleton.x;
        worldY = y * sy + skeleton.y;
        return;
    }
    const Bone& p = *parent;
    // The parent's matrix carries the local offset into the world. Under an unscaled parent at
    // (10, 0) turned 90 degrees (a 0, b -1, c 1, d 0), a child at (5, 0) lands at (10, 5).
    worldX = p.a * x + p.b * y + p.worldX;
    worldY = p.c * x + p.d * y + p.worldY;
    a = p.a * la + p.b * lc;
    b = p.a * lb + p.b * ld;
    c = p.c * la + p.d * lc;
    d = p.c * lb + p.d * ld;
}

// For an unscaled bone with local rotation 10 under a parent turned 40, the world rotation is 50.
// Asking for 90 finds a remaining turn of 40 and returns 50, which with the parent's 40 makes 90.
float Bone::worldToLocalRotation(float worldRotation) const
{
    // The world direction expressed in this bone's frame is the turn still needed from the current
    // pose; adding the current local rotation gives the rotation that points the bone there.
    const float s = std::sin(worldRotation * kDegRad), co = std::cos(worldRotation * kDegRad);
    return std::atan2(a * s - c * co, d * co - b * s) * kRadDeg + rotation;
}

float Bone::getWorldRotationX() const
{
    // The direction of the world x axis, between -180 and 180 degrees, so shearX and the parents'
    // transforms are included.
    return std::atan2(c, a) * kRadDeg;
}

void Bone::localToWorld(float localX, float localY, float& outX, float& outY) const
{
    outX = a * localX + b * localY + worldX;
    outY = c * localX + d * localY + worldY;
}

Slot::Slot(const SlotData& data, Bone& bone) : data(data), bone(bone)
{
}

void Slot::setToSetupPose()
{
    color = data.color;
    // Cleared first, so a slot whose setup names no attachment, or one that is not found, ends up
    // empty.
    attachment = nullptr;
    if (!data.attachmentName.empty())
        attachment = bone.skeleton.getAttachment(data.index, data.attachmentName);
}

Skeleton::Skeleton(std::shared_ptr<const SkeletonData> skeletonData) : data(std::move(skeletonData))
{
    if (!data)
        return;
    for (const auto& bd : data->bones) {
        // Requires a parent to precede its children in the data, as its bone must already exist
        // here.
        Bone* parent = bd->parent ? bones[bd->parent->index].get() : nullptr;
        bones.push_back(std::make_unique<Bone>(*bd, *this, parent));
    }
    for (const auto& sd : data->slots) {
        slots.push_back(std::make_unique<Slot>(*sd, *bones[sd->boneData->index]));
        drawOrder.push_back(slots.back().get());
    }
    setSlotsToSetupPose();
    updateWorldTransform();
}

void Skeleton::updateWorldTransform()
{
    // Parents come before children, so one pass in order sees every parent already updated.
    for (auto& bone : bones)
        bone->updateWorldTransform();
}

void Skeleton::setToSetupPose()
{
    setBonesToSetupPose();
    setSlotsToSetupPose();
}

void Skeleton::setBonesToSetupPose()
{
    for (auto& bone : bones)
        bone->setToSetupPose();
}

void Skeleton::setSlotsToSetupPose()
{
    // Rebuilt in the data's slot order, which discards any reordering done since.
    drawOrder.clear();
    for (auto& slot : slots) {
        drawOrder.push_back(slot.get());
        slot->setToSetupPose();
    }
}

Bone* Skeleton::findBone(const std::string& name) const
{
    for (const auto& bone : bones)
        if (bone->data.name == name)
            return bone.get();
    return nullptr;
}

Slot* Skeleton::findSlot(const std::string& name) const
{
    for (const auto& slot : slots)
        if (slot->data.name == name)
            return slot.get();
    return nullptr;
}

Attachment* Skeleton::getAttachment(int slotIndex, const std::string& name) const
{
    // Only the default skin is searched; without data or that skin nothing is found.
    if (!data || !data->defaultSkin)
        return nullptr;
    return data->defaultSkin->getAttachment(slotIndex, name);
}

bool Skeleton::setAttachment(const std::string& slotName, const std::string& attachmentName)
{
    Slot* slot = findSlot(slotName);
    if (!slot)
        return false;
    if (attachmentName.empty()) {
        slot->attachment = nullptr;
        return true;
    }
    Attachment* attachment = getAttachment(slot->data.index, attachmentName);
    // An unknown name leaves the slot showing what it had.
    if (!attachment)
        return false;
    slot->attachment = attachment;
    return true;
}

} // namespace Spine
