/*
 * Builds a SkeletonData from JSON text. readSkeletonDataFile loads the text and hands it to
 * readSkeletonData, which parses it and lets a Reader walk the document. The Reader goes through
 * bones, slots, skins, events and animations in that order, because later sections resolve names
 * and indices against earlier ones. Small typed accessors supply defaults for absent members and
 * throw on wrong kinds, so a fault abandons the half-built skeleton, while missing regions and
 * unplayed timelines merely add a line to the warnings.
 */
#include <algorithm>
#include <functional>
#include <limits>
#include <cctype>
#include <stdexcept>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "Middleware/Spine/SkeletonData.h"
#include "Utility/FileIO.h"
#include "Utility/JsonNumbers.h"

namespace Spine {

namespace {

using Value = rapidjson::Value;

// Every structural fault unwinds to readSkeletonData, which turns it into `error`.
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The member `key` of an object, null when there is none; throws when it is not a number.
const Value* NumberMember(const Value& obj, const char* key)
{
    // A value that is not an object counts as having no members, so callers get their fallbacks
    // instead of an assertion in rapidjson.
    if (!obj.IsObject())
        return nullptr;
    const auto it = obj.FindMember(key);
    if (it == obj.MemberEnd())
        return nullptr;
    if (!it->value.IsNumber())
        throw ReadError(std::string("\"") + key + "\" is not a number");
    return &it->value;
}

float Num(const Value& obj, const char* key, float fallback)
{
    const Value* number = NumberMember(obj, key);
    return number ? number->GetFloat() : fallback;
}

// A count or an event value: a fraction is cut off, and a number no int can hold refuses the file
// (converting it would be undefined).
int Int(const Value& obj, const char* key, int fallback)
{
    const Value* number = NumberMember(obj, key);
    if (!number)
        return fallback;
    // Whole numbers written without a fraction take this path; 3.0 is stored as a double and goes
    // through the range test below.
    if (number->IsInt())
        return number->GetInt();
    const double value = number->GetDouble();
    // The bounds are one wider than int and exclusive, because the cast cuts towards zero:
    // 2147483647.9 still becomes 2147483647, while 2147483648 is refused.
    if (!(value > double(std::numeric_limits<int>::min()) - 1.0 && value < double(std::numeric_limits<int>::max()) + 1.0))
        throw ReadError(std::string("\"") + key + "\" is out of range");
    return static_cast<int>(value);
}

std::string Str(const Value& obj, const char* key, const std::string& fallback)
{
    if (!obj.IsObject())
        return fallback;
    const auto it = obj.FindMember(key);
    // Unlike NumberMember, which throws on null, this reads null as absent. An attachment key with
    // a null name therefore means no attachment.
    if (it == obj.MemberEnd() || it->value.IsNull())
        return fallback;
    if (!it->value.IsString())
        throw ReadError(std::string("\"") + key + "\" is not a string");
    return it->value.GetString();
}

// The member if present; throws when it exists with another kind.
const Value* Member(const Value& obj, const char* key, bool wantArray)
{
    if (!obj.IsObject())
        return nullptr;
    const auto it = obj.FindMember(key);
    if (it == obj.MemberEnd())
        return nullptr;
    // An absent member gives null and the caller decides whether that matters; a present one of
    // the wrong kind refuses the file.
    if (wantArray ? !it->value.IsArray() : !it->value.IsObject())
        throw ReadError(std::string("\"") + key + (wantArray ? "\" is not an array" : "\" is not an object"));
    return &it->value;
}

Color ParseColor(const std::string& hex)
{
    // Checking all digits first matters because std::stoi would accept a sign or leading blanks.
    // The lambda takes unsigned char since isxdigit is undefined for negative values.
    if ((hex.size() != 8 && hex.size() != 6) ||
        !std::all_of(hex.begin(), hex.end(), [](unsigned char ch) { return std::isxdigit(ch) != 0; }))
        throw ReadError("bad colour \"" + hex + "\"");
    auto channel = [&](std::size_t i) {
        // Six digits leave no room for a fourth pair, so alpha becomes 1: "ff8000" gives red 1,
        // green 128/255 or about 0.502, blue 0, alpha 1.
        return i + 2 <= hex.size() ? static_cast<float>(std::stoi(hex.substr(i, 2), nullptr, 16)) / 255.f : 1.f;
    };
    return Color{channel(0), channel(2), channel(4), channel(6)};
}

std::vector<float> Floats(const Value& arr, const char* what)
{
    std::vector<float> out;
    out.reserve(arr.Size());
    for (const auto& v : arr.GetArray()) {
        if (!v.IsNumber())
            throw ReadError(std::string("non-number in ") + what);
        out.push_back(v.GetFloat());
    }
    return out;
}

// Accepts a word, an array of four numbers, or a number with c2 to c4 beside it in the key;
// without "curve" the default linear curve is returned. The key must be an object, which ReadKeys
// checks beforehand.
Curve ReadCurve(const Value& key)
{
    Curve curve;
    const auto it = key.FindMember("curve");
    if (it == key.MemberEnd())
        return curve;
    if (it->value.IsString()) {
        if (std::string(it->value.GetString()) == "stepped")
            curve.type = Curve::Stepped;
        return curve; // other words read as linear
    }
    if (it->value.IsArray() && it->value.Size() == 4) { // the older [cx1, cy1, cx2, cy2] form
        const std::vector<float> c = Floats(it->value, "curve");
        curve.type = Curve::Bezier;
        curve.cx1 = c[0];
        curve.cy1 = c[1];
        curve.cx2 = c[2];
        curve.cy2 = c[3];
        return curve;
    }
    // Here "curve" itself is cx1 and the other controls are siblings in the key. A key with
    // "curve" 0.25 and "c3" 0.75 gives controls (0.25, 0) and (0.75, 1).
    if (it->value.IsNumber()) {
        curve.type = Curve::Bezier;
        curve.cx1 = it->value.GetFloat();
        curve.cy1 = Num(key, "c2", 0.f);
        curve.cx2 = Num(key, "c3", 1.f);
        curve.cy2 = Num(key, "c4", 1.f);
        return curve;
    }
    throw ReadError("bad curve");
}

// Holds what the section readers share: the atlas for region lookups, the length scale and a
// reference to the caller's warnings string, which must outlive the Reader. The skeleton being
// built is passed along as an argument instead.
class Reader {
public:
    Reader(const Atlas* atlas, float scale, std::string& warnings) : atlas(atlas), scale(scale), warnings(warnings) {}

    std::shared_ptr<SkeletonData> Read(const Value& root)
    {
        if (!root.IsObject())
            throw ReadError("the file is not a JSON object");
        auto data = std::make_shared<SkeletonData>();
        if (const Value* skeleton = Member(root, "skeleton", false)) {
            data->version = Str(*skeleton, "spine", "");
            data->width = Num(*skeleton, "width", 0.f);
            data->height = Num(*skeleton, "height", 0.f);
        }
        // Keep this order: slots look up bones, skins are sized by the slots and check mesh
        // weights against the bones, and animations need all of them, events included.
        ReadBones(root, *data);
        ReadSlots(root, *data);
        ReadSkins(root, *data);
        ReadEvents(root, *data);
        if (const Value* animations = Member(root, "animations", false))
            for (const auto& a : animations->GetObject())
                ReadAnimation(a.name.GetString(), a.value, *data);
        return data;
    }

private:
    const Atlas* atlas;
    float scale;
    std::string& warnings;

    void ReadBones(const Value& root, SkeletonData& data)
    {
        const Value* bones = Member(root, "bones", true);
        if (!bones || bones->Empty())
            throw ReadError("no bones");
        for (const auto& b : bones->GetArray()) {
            auto bone = std::make_unique<BoneData>();
            // The index equals the position in data.bones. Mesh weights and bone timelines refer
            // to bones by this number, so nothing may be reordered or removed later.
            bone->index = static_cast<int>(data.bones.size());
            bone->name = Str(b, "name", "");
            if (bone->name.empty())
                throw ReadError("a bone without a name");
            if (data.findBone(bone->name))
                throw ReadError("bone \"" + bone->name + "\" twice");
            const std::string parent = Str(b, "parent", "");
            // The parent is searched among bones already stored, which keeps parents before
            // children and rules out cycles, since a bone is not yet stored when its own parent is
            // looked up. Just the first bone may lack a parent, so there is one root.
            if (!parent.empty()) {
                bone->parent = data.findBone(parent);
                if (!bone->parent)
                    throw ReadError("parent bone \"" + parent + "\" not found before \"" + bone->name + "\"");
            } else if (!data.bones.empty()) {
                throw ReadError("bone \"" + bone->name + "\" has no parent");
            }
            // Lengths and positions take the scale; angles, scale factors and shear do not. At
            // scale 0.5 an x of 40 becomes 20 while a rotation of 40 stays 40.
            bone->length = Num(b, "length", 0.f) * scale;
            bone->x = Num(b, "x", 0.f) * scale;
            bone->y = Num(b, "y", 0.f) * scale;
            bone->rotation = Num(b, "rotation", 0.f);
            bone->scaleX = Num(b, "scaleX", 1.f);
            bone->scaleY = Num(b, "scaleY", 1.f);
            bone->shearX = Num(b, "shearX", 0.f);
            bone->shearY = Num(b, "shearY", 0.f);
            data.bones.push_back(std::move(bone));
        }
    }

    void ReadSlots(const Value& root, SkeletonData& data)
    {
        const Value* slots = Member(root, "slots", true);
        if (!slots)
            return;
        for (const auto& s : slots->GetArray()) {
            auto slot = std::make_unique<SlotData>();
            // File order is kept as the setup draw order, and this index later selects the slot's
            // map in each skin and the target of slot timelines.
            slot->index = static_cast<int>(data.slots.size());
            slot->name = Str(s, "name", "");
            if (slot->name.empty() || data.findSlot(slot->name))
                throw ReadError("a slot without a name or twice: \"" + slot->name + "\"");
            const std::string bone = Str(s, "bone", "");
            // An empty or missing bone name also ends in the error below, because ReadBones lets
            // no unnamed bone through.
            slot->boneData = data.findBone(bone);
            if (!slot->boneData)
                throw ReadError("slot \"" + slot->name + "\": bone \"" + bone + "\" not found");
            slot->color = ParseColor(Str(s, "color", "ffffffff"));
            // Stored as a name without a check, since the skins that hold the attachments are read
            // after the slots.
            slot->attachmentName = Str(s, "attachment", "");
            const std::string blend = Str(s, "blend", "normal");
            if (blend == "additive")
                slot->blendMode = BlendMode::Additive;
            else if (blend == "multiply")
                slot->blendMode = BlendMode::Multiply;
            else if (blend == "screen")
                slot->blendMode = BlendMode::Screen;
            else if (blend == "normal")
                slot->blendMode = BlendMode::Normal;
            else
                throw ReadError("slot \"" + slot->name + "\": unknown blend \"" + blend + "\"");
            data.slots.push_back(std::move(slot));
        }
    }

    const AtlasRegion* FindRegion(const std::string& path)
    {
        // Loading without an atlas is a legitimate mode and adds no warning. With one, a missing
        // region warns on each lookup and the attachment is kept with a null region.
        if (!atlas)
            return nullptr;
        const AtlasRegion* region = atlas->findRegion(path);
        if (!region)
            warnings += "region \"" + path + "\" not found in the atlas\n";
        return region;
    }

    std::unique_ptr<Attachment> ReadAttachment(const std::string& name, const Value& a, const SkeletonData& data)
    {
        if (!a.IsObject())
            throw ReadError("attachment \"" + name + "\" is not an object");
        const std::string type = Str(a, "type", "region");
        // The region path falls back from "path" to "name" to the key in the skin. For key "hand"
        // with "name" set to "hand-open", the path is "hand-open" while the attachment is still
        // found as "hand".
        const std::string path = Str(a, "path", Str(a, "name", name));
        if (type == "region") {
            auto region = std::make_unique<RegionAttachment>(name);
            region->path = path;
            region->x = Num(a, "x", 0.f) * scale;
            region->y = Num(a, "y", 0.f) * scale;
            region->rotation = Num(a, "rotation", 0.f);
            region->scaleX = Num(a, "scaleX", 1.f);
            region->scaleY = Num(a, "scaleY", 1.f);
            // The default size of 32 is in file units, so it is scaled like a given one.
            region->width = Num(a, "width", 32.f) * scale;
            region->height = Num(a, "height", 32.f) * scale;
            region->color = ParseColor(Str(a, "color", "ffffffff"));
            region->region = FindRegion(path);
            // Must follow the region lookup and the fields above, as the corners and texture
            // coordinates are computed from them once here.
            region->updateOffset();
            return region;
        }
        if (type == "mesh")
            return ReadMesh(name, path, a, data);
        // These kinds keep just their type and name. Having an entry in the skin lets an
        // attachment timeline that names one resolve instead of refusing the file.
        static const std::pair<const char*, AttachmentType> kinds[] = {
            {"boundingbox", AttachmentType::BoundingBox}, {"linkedmesh", AttachmentType::LinkedMesh},
            {"path", AttachmentType::Path}, {"point", AttachmentType::Point}, {"clipping", AttachmentType::Clipping}};
        for (const auto& [word, kind] : kinds)
            if (type == word)
                return std::make_unique<Attachment>(kind, name);
        throw ReadError("attachment \"" + name + "\": unknown type \"" + type + "\"");
    }

    // Checks all that MeshAttachment::computeWorldVertices relies on, since that method indexes
    // its arrays without bounds tests. The bones in data must be complete by now.
    std::unique_ptr<Attachment> ReadMesh(const std::string& name, const std::string& path, const Value& a,
                                         const SkeletonData& data)
    {
        auto mesh = std::make_unique<MeshAttachment>(name);
        mesh->path = path;
        mesh->color = ParseColor(Str(a, "color", "ffffffff"));
        const Value* uvs = Member(a, "uvs", true);
        const Value* triangles = Member(a, "triangles", true);
        const Value* vertices = Member(a, "vertices", true);
        if (!uvs || !triangles || !vertices)
            throw ReadError("mesh \"" + name + "\" needs uvs, triangles and vertices");
        mesh->regionUVs = Floats(*uvs, "uvs");
        if (mesh->regionUVs.size() % 2 != 0)
            throw ReadError("mesh \"" + name + "\": odd uv count");
        const std::size_t vertexCount = mesh->regionUVs.size() / 2;
        const std::vector<float> raw = Floats(*vertices, "vertices");
        // The length tells the two forms apart. Unweighted data has two floats per vertex, as the
        // uvs do; weighted data needs at least five (a count plus one bone's four), so the two
        // can't be confused. Leaving mesh->bones empty is what marks the mesh as unweighted.
        if (raw.size() == mesh->regionUVs.size()) {
            mesh->vertices = raw;
            for (float& v : mesh->vertices)
                v *= scale;
        } else {
            // Weighted: per vertex a bone count, then (bone index, x, y, weight) per bone.
            std::size_t i = 0;
            // One vertex on two bones, 2, 0, 10, 0, 0.5, 1, -5, 0, 0.5, puts 2, 0, 1 into bones
            // and six floats into vertices, and leaves i at 9.
            for (std::size_t v = 0; v < vertexCount; ++v) {
                if (i >= raw.size())
                    throw ReadError("mesh \"" + name + "\": weighted vertices end early");
                const float bones = raw[i++];
                // Allows 1 to 64 bones. The range is tested before the cast because converting a
                // float that no int can hold is undefined.
                if (!(bones >= 1 && bones < 65))
                    throw ReadError("mesh \"" + name + "\": bad weighted vertex");
                const int count = static_cast<int>(bones);
                // One test covers the whole vertex, so the loop below can read four floats per
                // bone without further checks.
                if (i + static_cast<std::size_t>(count) * 4 > raw.size())
                    throw ReadError("mesh \"" + name + "\": bad weighted vertex");
                mesh->bones.push_back(count);
                for (int n = 0; n < count; ++n, i += 4) {
                    const float boneIndex = raw[i];
                    // The range tests come first so that the cast in the last one is defined; that
                    // one refuses fractions such as 1.5.
                    if (boneIndex < 0 || boneIndex >= static_cast<float>(data.bones.size()) || boneIndex != static_cast<int>(boneIndex))
                        throw ReadError("mesh \"" + name + "\": bad bone index");
                    mesh->bones.push_back(static_cast<int>(boneIndex));
                    mesh->vertices.push_back(raw[i + 1] * scale);
                    mesh->vertices.push_back(raw[i + 2] * scale);
                    // The weight is a share, not a length, so it is not scaled.
                    mesh->vertices.push_back(raw[i + 3]);
                }
            }
            // Leftover floats mean the array describes more vertices than the uvs do.
            if (i != raw.size())
                throw ReadError("mesh \"" + name + "\": vertex count does not match the uvs");
        }
        for (const auto& t : triangles->GetArray()) {
            if (!t.IsUint() || t.GetUint() >= vertexCount)
                throw ReadError("mesh \"" + name + "\": bad triangle index");
            mesh->triangles.push_back(static_cast<unsigned short>(t.GetUint()));
        }
        if (mesh->triangles.size() % 3 != 0)
            throw ReadError("mesh \"" + name + "\": triangle list is not a multiple of 3");
        // Indices were already narrowed to 16 bits above, but a mesh this large is thrown away
        // whole, so no wrapped index gets out. At 65535 vertices the highest index is 65534, which
        // fits.
        if (vertexCount > 65535)
            throw ReadError("mesh \"" + name + "\": too many vertices");
        mesh->worldVerticesLength = static_cast<int>(vertexCount * 2);
        const int hull = Int(a, "hull", 0);
        if (hull < 0 || static_cast<std::size_t>(hull) > vertexCount)
            throw ReadError("mesh \"" + name + "\": bad hull");
        // Stored as a count of floats, like worldVerticesLength: a hull of 4 vertices becomes 8.
        mesh->hullLength = hull * 2;
        mesh->region = FindRegion(path);
        // Needs both regionUVs and the region; with a null region the coordinates stay as given.
        mesh->updateUVs();
        return mesh;
    }

    void ReadSkins(const Value& root, SkeletonData& data)
    {
        const auto it = root.FindMember("skins");
        if (it == root.MemberEnd())
            return;
        // Both forms end in ReadSkin. In the array form a skin without "attachments" passes null
        // and becomes an empty skin.
        if (it->value.IsArray()) {
            for (const auto& s : it->value.GetArray())
                ReadSkin(Str(s, "name", ""), Member(s, "attachments", false), data);
        } else if (it->value.IsObject()) { // the older { skinName: attachments } form
            for (const auto& s : it->value.GetObject()) {
                if (!s.value.IsObject())
                    throw ReadError("skin is not an object");
                ReadSkin(s.name.GetString(), &s.value, data);
            }
        } else {
            throw ReadError("\"skins\" is neither an array nor an object");
        }
    }

    void ReadSkin(const std::string& name, const Value* attachments, SkeletonData& data)
    {
        auto skin = std::make_unique<Skin>();
        skin->name = name;
        // One map per slot, even for slots this skin leaves empty, so a slot index can be used
        // directly. This is why the slots must be complete first.
        skin->attachments.resize(data.slots.size());
        if (attachments) {
            for (const auto& slotEntry : attachments->GetObject()) {
                const int slotIndex = data.findSlotIndex(slotEntry.name.GetString());
                if (slotIndex < 0)
                    throw ReadError(std::string("skin slot \"") + slotEntry.name.GetString() + "\" not found");
                if (!slotEntry.value.IsObject())
                    throw ReadError("skin slot entry is not an object");
                for (const auto& att : slotEntry.value.GetObject()) {
                    const std::string attachmentName = att.name.GetString();
                    // A repeated name in the same slot replaces the earlier attachment. No
                    // animation points to it yet, since animations are read after the skins.
                    skin->attachments[slotIndex][attachmentName] = ReadAttachment(attachmentName, att.value, data);
                }
            }
        }
        // The raw pointer stays valid after the move below, which transfers ownership without
        // moving the Skin itself. If several skins are called "default", the last one is used.
        if (skin->name == "default")
            data.defaultSkin = skin.get();
        data.skins.push_back(std::move(skin));
    }

    void ReadEvents(const Value& root, SkeletonData& data)
    {
        const Value* events = Member(root, "events", false);
        if (!events)
            return;
        for (const auto& e : events->GetObject()) {
            auto event = std::make_unique<EventData>();
            event->name = e.name.GetString();
            // These values are the defaults for animation keys that fire the event. An entry that
            // is not an object simply leaves 0, 0 and an empty string.
            event->intValue = Int(e.value, "int", 0);
            event->floatValue = Num(e.value, "float", 0.f);
            event->stringValue = Str(e.value, "string", "");
            data.events.push_back(std::move(event));
        }
    }

    // Keys in time order; each gets its curve to the next key.
    void ReadKeys(const Value& keys, Timeline& t, float& duration, const std::function<void(const Value&)>& readValues)
    {
        if (!keys.IsArray())
            throw ReadError("timeline keys are not an array");
        for (const auto& k : keys.GetArray()) {
            if (!k.IsObject())
                throw ReadError("timeline key is not an object");
            const float time = Num(k, "time", 0.f);
            // Timeline::sample does a binary search, so times may not decrease. Equal times are
            // allowed, and a key without "time" counts as 0, which normally suits just the first.
            if (time < 0 || (!t.times.empty() && time < t.times.back()))
                throw ReadError("timeline keys out of order");
            t.times.push_back(time);
            t.curves.push_back(ReadCurve(k));
            // The callback must append exactly stride() floats, or one pointer for an attachment
            // timeline. sample finds a key's data by position alone, so a skipped entry would
            // shift all later keys.
            readValues(k);
            // The duration grows to the latest key over all timelines, so it needs no separate
            // field in the file.
            duration = std::max(duration, time);
        }
    }

    // Calls read(target index, timeline name, keys) for every timeline of the animation's "bones" or
    // "slots" section; an unknown bone or slot refuses the file.
    template <class Find, class Read>
    static void ForEachTimeline(const Value& animation, const char* section, const std::string& animationName,
                                Find find, Read read)
    {
        const Value* targets = Member(animation, section, false);
        if (!targets)
            return;
        for (const auto& target : targets->GetObject()) {
            // Resolved once per bone or slot; its timelines then share the index as their target.
            const int index = find(target.name.GetString());
            if (index < 0)
                throw ReadError("animation \"" + animationName + "\": " + section + " entry \"" +
                                target.name.GetString() + "\" not found");
            if (!target.value.IsObject())
                throw ReadError("animation \"" + animationName + "\": " + section + " entry is not an object");
            for (const auto& timeline : target.value.GetObject())
                read(index, std::string(timeline.name.GetString()), timeline.value);
        }
    }

    void ReadAnimation(const std::string& name, const Value& a, SkeletonData& data)
    {
        if (!a.IsObject())
            throw ReadError("animation \"" + name + "\" is not an object");
        auto anim = std::make_unique<Animation>();
        anim->name = name;
        // Refers to the field inside the new Animation, so ReadKeys and the event loop below both
        // extend the same value.
        float& duration = anim->duration;
        ForEachTimeline(a, "bones", name, [&](const std::string& n) { return data.findBoneIndex(n); },
                        [&](int boneIndex, const std::string& kind, const Value& keys) {
            Timeline t;
            t.target = boneIndex;
            if (kind == "rotate") {
                t.type = Timeline::Rotate;
                ReadKeys(keys, t, duration, [&](const Value& k) { t.values.push_back(Num(k, "angle", 0.f)); });
            } else if (kind == "translate" || kind == "scale") {
                const bool translate = kind == "translate";
                t.type = translate ? Timeline::Translate : Timeline::Scale;
                // A missing axis means no change: 0 for an offset, 1 for a factor. Offsets are
                // lengths and take the file scale, so at scale 0.5 a translate key with just x 20
                // stores 10, 0, while a scale key with just x 2 stores 2, 1.
                const float fallback = translate ? 0.f : 1.f, factor = translate ? scale : 1.f;
                ReadKeys(keys, t, duration, [&](const Value& k) {
                    t.values.push_back(Num(k, "x", fallback) * factor);
                    t.values.push_back(Num(k, "y", fallback) * factor);
                });
            } else {
                // Returning here skips the push below, so the timeline is dropped and its keys are
                // not checked.
                warnings += "animation \"" + name + "\": bone timeline \"" + kind + "\" is not played\n";
                return;
            }
            anim->timelines.push_back(std::move(t));
        });
        ForEachTimeline(a, "slots", name, [&](const std::string& n) { return data.findSlotIndex(n); },
                        [&](int slotIndex, const std::string& kind, const Value& keys) {
            Timeline t;
            t.target = slotIndex;
            if (kind == "attachment") {
                t.type = Timeline::Attachment;
                ReadKeys(keys, t, duration, [&](const Value& k) {
                    const std::string attachment = Str(k, "name", "");
                    Attachment* found = nullptr;
                    if (!attachment.empty()) {
                        // Names are resolved in the default skin alone, so a key naming an
                        // attachment that exists just in another skin refuses the file. The stored
                        // pointer is owned by that skin and lives as long as the skeleton data. An
                        // empty name stays null and clears the slot.
                        found = data.defaultSkin ? data.defaultSkin->getAttachment(slotIndex, attachment) : nullptr;
                        if (!found)
                            throw ReadError("animation \"" + name + "\": attachment \"" + attachment + "\" not found");
                    }
                    t.attachments.push_back(found);
                });
            } else if (kind == "color") {
                t.type = Timeline::Color;
                ReadKeys(keys, t, duration, [&](const Value& k) {
                    // A key without a colour means opaque white. The four floats match the stride
                    // of a colour timeline.
                    const Color c = ParseColor(Str(k, "color", "ffffffff"));
                    t.values.insert(t.values.end(), {c.r, c.g, c.b, c.a});
                });
            } else {
                warnings += "animation \"" + name + "\": slot timeline \"" + kind + "\" is not played\n";
                return;
            }
            anim->timelines.push_back(std::move(t));
        });
        // Presence is enough for the warning; the contents are not looked at, and the rest of the
        // animation still loads.
        for (const char* section : {"ik", "transform", "path", "deform", "drawOrder", "draworder"})
            if (a.HasMember(section))
                warnings += "animation \"" + name + "\": \"" + section + "\" keys are not played\n";
        if (const Value* events = Member(a, "events", true)) {
            for (const auto& e : events->GetArray()) {
                const std::string eventName = Str(e, "name", "");
                const EventData* eventData = data.findEvent(eventName);
                if (!eventData)
                    throw ReadError("animation \"" + name + "\": event \"" + eventName + "\" not found");
                Event event;
                event.data = eventData;
                event.time = Num(e, "time", 0.f);
                if (event.time < 0)
                    throw ReadError("animation \"" + name + "\": negative event time");
                // A key overrides the event's defaults member by member: with a default int of 3
                // and just "float" given, the int stays 3.
                event.intValue = Int(e, "int", eventData->intValue);
                event.floatValue = Num(e, "float", eventData->floatValue);
                event.stringValue = Str(e, "string", eventData->stringValue);
                // An event after the last key lengthens the animation.
                duration = std::max(duration, event.time);
                anim->events.push_back(std::move(event));
            }
            // Event keys may come in any order, unlike timeline keys. The stable sort keeps file
            // order for events at the same time.
            std::stable_sort(anim->events.begin(), anim->events.end(),
                             [](const Event& x, const Event& y) { return x.time < y.time; });
        }
        data.animations.push_back(std::move(anim));
    }
};

} // namespace

std::shared_ptr<SkeletonData> SkeletonJson::readSkeletonData(const std::string& json)
{
    // Both strings describe the latest call, so results of an earlier read are dropped first.
    error.clear();
    warnings.clear();
    if (const auto at = Utility::FindHugeExponent(json)) {
        error = "JSON error at offset " + std::to_string(*at) + ": a number's exponent is out of range";
        return nullptr;
    }
    rapidjson::Document doc;
    // Iterative parsing accepts what the recursive parser does, but no nesting depth exhausts the stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(json.c_str(), json.size());
    if (doc.HasParseError()) {
        error = std::string("JSON error at offset ") + std::to_string(doc.GetErrorOffset()) + ": " +
                rapidjson::GetParseError_En(doc.GetParseError());
        return nullptr;
    }
    // An exception releases the partly filled skeleton while unwinding, so the caller gets a
    // complete one or null. Warnings collected before the fault remain readable beside the error.
    try {
        Reader reader(atlas, scale, warnings);
        return reader.Read(doc);
    } catch (const ReadError& e) {
        error = e.what();
    } catch (const std::exception& e) { // std::stoi and allocation failures
        error = e.what();
    }
    return nullptr;
}

std::shared_ptr<SkeletonData> SkeletonJson::readSkeletonDataFile(const std::string& path)
{
    std::string text, why;
    // The size limit is passed to the reading call. Its failure message is prefixed with the path,
    // whereas errors from readSkeletonData carry no path.
    if (!Utility::ReadWholeFile(path, text, why, kMaxFileBytes)) {
        error = path + ": " + why;
        return nullptr;
    }
    return readSkeletonData(text);
}

} // namespace Spine
