#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Middleware/Spine/SkeletonData.h"

// One posed copy of a skeleton: local bone values set by animations or by the program, and the
// world transforms computed from them.
namespace Spine {

class Skeleton;

class Bone {
public:
    Bone(const BoneData& data, Skeleton& skeleton, Bone* parent);

    const BoneData& data;
    Skeleton& skeleton;
    Bone* parent;

    // Local values, relative to the parent.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    // World matrix (columns (a,c) and (b,d)) and origin, valid after updateWorldTransform.
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;

    void setToSetupPose();
    // Recomputes this bone's world transform from its local values and its parent's world transform.
    void updateWorldTransform();
    // The local rotation that turns this bone's x axis to `worldRotation` degrees, given the world
    // transform of the current pose.
    float worldToLocalRotation(float worldRotation) const;
    float getWorldRotationX() const;
    void localToWorld(float localX, float localY, float& outX, float& outY) const;
};

class Slot {
public:
    Slot(const SlotData& data, Bone& bone);
    const SlotData& data;
    Bone& bone;
    Color color;
    Attachment* attachment = nullptr;

    void setToSetupPose();
};

class Skeleton {
public:
    explicit Skeleton(std::shared_ptr<const SkeletonData> data);
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    std::shared_ptr<const SkeletonData> data;
    std::vector<std::unique_ptr<Bone>> bones;  // same order as the data's bones
    std::vector<std::unique_ptr<Slot>> slots;  // same order as the data's slots
    std::vector<Slot*> drawOrder;
    float x = 0, y = 0;
    bool flipX = false, flipY = false;         // mirror the whole skeleton about its position
    Color color;

    void updateWorldTransform();
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();

    Bone* getRootBone() const { return bones.empty() ? nullptr : bones.front().get(); }
    Bone* findBone(const std::string& name) const;
    Slot* findSlot(const std::string& name) const;
    Attachment* getAttachment(int slotIndex, const std::string& name) const;
    // False when the slot or the attachment is unknown; an empty name clears the slot.
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);
};

} // namespace Spine
