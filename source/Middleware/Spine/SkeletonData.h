#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Middleware/Spine/Atlas.h"

// The shared, read-only description of a skeleton: bones, slots, skins with their attachments,
// events and animations, as read from a skeleton file. Skeleton instances and animation states
// point into it, so it must outlive them.
namespace Spine {

// Skeleton files give angles in degrees.
inline constexpr float kDegRad = 3.14159265358979323846f / 180.f;

class Bone;
class Slot;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
};

enum class BlendMode : int { Normal = 0, Additive = 1, Multiply = 2, Screen = 3 };

struct BoneData {
    int index = 0;
    std::string name;
    BoneData* parent = nullptr;
    float length = 0, x = 0, y = 0, rotation = 0;
    float scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
};

enum class AttachmentType { Region, BoundingBox, Mesh, LinkedMesh, Path, Point, Clipping };

struct Attachment {
    Attachment(AttachmentType type, std::string name) : type(type), name(std::move(name)) {}
    virtual ~Attachment() = default;
    AttachmentType type;
    std::string name;
};

struct RegionAttachment : Attachment {
    explicit RegionAttachment(std::string name) : Attachment(AttachmentType::Region, std::move(name)) {}
    std::string path;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    Color color;
    const AtlasRegion* region = nullptr; // null when the atlas lacks it: the attachment is not drawn
    // Corners bottom-left, top-left, top-right, bottom-right in the bone's frame, and their
    // texture coordinates in the same order.
    float offset[8] = {};
    float uvs[8] = {};

    void updateOffset();
    // Writes the four corners in world space as x,y pairs (8 floats).
    void computeWorldVertices(const Bone& bone, float* out) const;
};

struct MeshAttachment : Attachment {
    explicit MeshAttachment(std::string name) : Attachment(AttachmentType::Mesh, std::move(name)) {}
    std::string path;
    Color color;
    const AtlasRegion* region = nullptr;
    // Unweighted: x,y per vertex. Weighted: `bones` holds, per vertex, a count then that many bone
    // indices; `vertices` holds x, y, weight for each of those bones in the same order.
    std::vector<int> bones;
    std::vector<float> vertices;
    std::vector<float> regionUVs; // 0..1 inside the region, per vertex
    std::vector<float> uvs;       // on the page, per vertex
    std::vector<unsigned short> triangles;
    int worldVerticesLength = 0;  // 2 per vertex
    int hullLength = 0;

    void updateUVs();
    // Writes worldVerticesLength floats (x,y per vertex) for the slot's bone or the weighting bones.
    void computeWorldVertices(const Slot& slot, float* out) const;
};

struct EventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

struct Event {
    const EventData* data = nullptr;
    float time = 0;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

struct SlotData {
    int index = 0;
    std::string name;
    BoneData* boneData = nullptr;
    Color color;
    std::string attachmentName; // setup attachment, empty for none
    BlendMode blendMode = BlendMode::Normal;
};

struct Skin {
    std::string name;
    // One map per slot index: attachment name -> attachment.
    std::vector<std::map<std::string, std::unique_ptr<Attachment>>> attachments;
    Attachment* getAttachment(int slotIndex, const std::string& name) const;
};

// Between two keys the value follows a straight line, holds the first key, or follows a cubic
// Bezier through (0,0), (cx1,cy1), (cx2,cy2), (1,1) in (time fraction, value fraction).
struct Curve {
    enum Type { Linear, Stepped, Bezier } type = Linear;
    float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;
    float apply(float percent) const; // percent of the time between the keys -> percent of value
};

struct Timeline {
    enum Type { Rotate, Translate, Scale, Color, Attachment } type = Rotate;
    int target = 0;                 // bone index for bone timelines, slot index for slot timelines
    std::vector<float> times;
    std::vector<float> values;      // per key: 1 (rotate), 2 (translate, scale) or 4 (colour) floats
    std::vector<Curve> curves;      // per key, the curve to the next key
    std::vector<Spine::Attachment*> attachments; // attachment timeline: per key, null for none
    int stride() const { return type == Rotate ? 1 : type == Color ? 4 : type == Attachment ? 0 : 2; }
    // The key interval holding `time`: writes the interpolated values and returns true, or returns
    // false before the first key (the property is left alone).
    bool sample(float time, float* out, Spine::Attachment** attachmentOut) const;
};

struct Animation {
    std::string name;
    float duration = 0;
    std::vector<Timeline> timelines;
    std::vector<Event> events; // sorted by time
};

class SkeletonData {
public:
    std::string version;
    float width = 0, height = 0;
    std::vector<std::unique_ptr<BoneData>> bones; // parents before children
    std::vector<std::unique_ptr<SlotData>> slots; // setup draw order
    std::vector<std::unique_ptr<Skin>> skins;
    Skin* defaultSkin = nullptr;
    std::vector<std::unique_ptr<EventData>> events;
    std::vector<std::unique_ptr<Animation>> animations; // file order

    BoneData* findBone(const std::string& name) const;
    int findBoneIndex(const std::string& name) const;
    SlotData* findSlot(const std::string& name) const;
    int findSlotIndex(const std::string& name) const;
    EventData* findEvent(const std::string& name) const;
    Animation* findAnimation(const std::string& name) const;
};

// Reads skeleton files in the JSON form described in FORMAT.md beside this header.
class SkeletonJson {
public:
    // The largest skeleton file read (the fighter's is 20 KB): a larger one is refused.
    static constexpr std::size_t kMaxFileBytes = std::size_t{8} << 20;

    // Regions are looked up in `atlas`; without one, attachments load without regions.
    explicit SkeletonJson(const Atlas* atlas) : atlas(atlas) {}
    float scale = 1;       // applied to every length and position
    std::string error;     // why the last read returned null
    std::string warnings;  // non-fatal findings of the last read (missing regions), one per line

    std::shared_ptr<SkeletonData> readSkeletonData(const std::string& json);
    std::shared_ptr<SkeletonData> readSkeletonDataFile(const std::string& path);

private:
    const Atlas* atlas;
};

} // namespace Spine
