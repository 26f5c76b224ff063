/*
 * Implements the sprite component: its sheet arithmetic, its copying rules, its inspector and its
 * reflected fields. Each update hands the sprite to the renderer and then steps the Animator,
 * while UpdateUV turns the sheet's current cell into the UVs that drawing uses. Two plain back
 * pointers tie the parts together, from the sheet to its sprite and from the Animator to the
 * sprite it drives, and the constructors, copies, destructor and SetAnimator keep them pointing at
 * the right object.
 */
#include "System/Graphics/Sprite.h"

#include "Game/GameObject.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Graphics/Animation.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Texture.h"
#include "System/ResourceManager.h"
#include "Utility/Registration.h"

#include <imgui.h>

#include <algorithm>
#include <limits>

namespace System::Graphics {

using ObjectComponent::ComponentType;

std::optional<BlendFunction> BlendFunctionOf(std::int32_t mode)
{
    switch (mode) {
    case BM_Normal:
    case BM_Multiply: return kUsualBlend;
    case BM_Alpha: return BlendFunction{BlendFactor::SrcAlpha, BlendFactor::One};
    case BM_Add: return BlendFunction{BlendFactor::SrcAlpha, BlendFactor::DstAlpha};
    default: return std::nullopt; // Screen and unknown values keep the previous draw's function
    }
}

const char* BlendModeLabel(std::int32_t mode)
{
    // The order has to follow the values of SpriteBlendMode, because the mode is the index; a
    // value outside 0 to 4 gives an empty string.
    static const char* const labels[] = {"Normal", "Alpha", "Add", "Screen", "Multiply"};
    return mode >= 0 && mode <= BM_Multiply ? labels[mode] : "";
}

// Frames count from the top row while v counts from the bottom, so the row is taken from the
// frames left after this one. On a 4 x 2 sheet (8 cells), frame 0 gives (8 - 0 - 1) / 4 = 1 and v
// 0.5, the upper row; frame 5 gives column 1, u 0.25, and (8 - 5 - 1) / 4 = 0, the lower row. The
// frame must be below frameNumber, as the subtraction is unsigned.
void SpriteSheet::UpdateUV()
{
    // A sheet edited to 0 columns in the inspector has no cells to show.
    if (!active || !owner || column == 0) return;
    glm::vec4& uv = owner->UVcoords;
    uv.x = static_cast<float>(frame % column) * uvSize.x;
    uv.y = static_cast<float>((frameNumber - frame - 1u) / column) * uvSize.y;
    uv.z = uvSize.x;
    uv.w = uvSize.y;
}

Sprite::Sprite(Texture* texture, Mesh* mesh) : Sprite(texture, mesh, nullptr) {}

Sprite::Sprite(Texture* texture, Mesh* mesh, const std::shared_ptr<Game::GameObject>& owner)
    : Component(ComponentType::Sprite, owner), texture(texture), mesh(mesh)
{
    spriteSheet.owner = this;
    // The size starts as the whole texture in pixels; SetSpriteSheet later scales it down to one
    // cell.
    if (texture) size = glm::vec2(static_cast<float>(texture->width), static_cast<float>(texture->height));
}

std::shared_ptr<Sprite> Sprite::Make(const std::shared_ptr<Game::GameObject>& owner, Texture* texture, Mesh* mesh, const glm::vec4& colour)
{
    auto sprite = std::make_shared<Sprite>(texture, mesh, owner);
    sprite->Color = colour;
    sprite->layer = 2;
    sprite->blendMode = BM_Normal;
    sprite->Angle = 0.0f;
    return sprite;
}

// A copy records only the weak owner: it may outlive the slot the original sits in.
Sprite::Sprite(const Sprite& other) : Component(ComponentType::Sprite, other.GetOwner())
{
    // The base is built afresh from the type and owner, so the required types have to be carried
    // over by hand.
    requiredTypes = other.requiredTypes;
    CopyFields(other);
    textureName = other.textureName;
    Angle = other.Angle;
    // The shared Animator goes on driving the sprite it drove before: its owner pointer is not
    // moved to this copy.
    animator = other.animator;
}

Sprite& Sprite::operator=(const Sprite& other)
{
    if (this == &other) return *this;
    Component::operator=(other);
    requiredTypes = other.requiredTypes;
    CopyFields(other);
    textureName = other.textureName;
    Angle = other.Angle;
    animator = other.animator;
    return *this;
}

Sprite::Sprite(const Sprite& source, const std::shared_ptr<Game::GameObject>& newOwner) : Component(ComponentType::Sprite, newOwner)
{
    CopyFields(source);
}

// Holds what every kind of copy has in common. The texture string, the angle, the Animator and the
// required types are left to the callers, which is how the clone form goes without them.
void Sprite::CopyFields(const Sprite& other)
{
    texture = other.texture;
    mesh = other.mesh;
    spriteSheet = other.spriteSheet;
    // Copying the sheet also copied its pointer to the other sprite; without this line the copy's
    // UpdateUV would write the other sprite's UVs.
    spriteSheet.owner = this;
    layer = other.layer;
    zOffset = other.zOffset;
    offsetPos = other.offsetPos;
    pivot = other.pivot;
    size = other.size;
    UVcoords = other.UVcoords;
    Color = other.Color;
    blendMode = other.blendMode;
}

Sprite::~Sprite()
{
    // Copies may keep the Animator a little longer (until the draw lists are emptied); it must not
    // drive a sprite that is gone.
    if (animator && animator->owner == this) animator->owner = nullptr;
}

void Sprite::Update(float dt)
{
    // Submitted before the Animator steps, so a cell change made by this step is first seen in the
    // next submission.
    Renderer::SubmitSprite(*this);
    if (animator) animator->Update(dt);
}

// The owner is held by a shared pointer while its transform is read, so it cannot go away in
// between. Without an owner or a transform the defaults remain: no offset, scale 1, no rotation.
SpritePlacement Sprite::OwnerPlacement() const
{
    SpritePlacement placement;
    if (const std::shared_ptr<Game::GameObject> owner = GetOwner())
        if (const ObjectComponent::TransformComponent* t = owner->Transform()) {
            placement.position = glm::vec2(t->Position);
            placement.scale = glm::vec2(t->Scale);
            placement.rotation = t->Rotation;
        }
    return placement;
}

std::shared_ptr<ObjectComponent::Component> Sprite::Clone(std::shared_ptr<Game::GameObject> newOwner) { return CloneSprite(newOwner); }

std::shared_ptr<Sprite> Sprite::CloneSprite(const std::shared_ptr<Game::GameObject>& newOwner) const
{
    auto copy = std::make_shared<Sprite>(*this, newOwner);
    // The cloned Animator is given the copy as its sprite, so original and clone animate
    // independently.
    if (animator) copy->SetAnimator(animator->Clone(copy.get()));
    return copy;
}

// The inner max avoids a division by zero and the outer one keeps the upper bound at 1 or more,
// which clamp needs. For 65536 typed beside 65536 the bound is 2147483647 / 65536 = 32767, and
// 32767 x 65536 still fits an int.
std::uint32_t LimitSheetCount(std::int64_t typed, std::int64_t other)
{
    const std::int64_t most = std::max<std::int64_t>(std::numeric_limits<int>::max() / std::max<std::int64_t>(other, 1), 1);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(typed, 1, most));
}

void Sprite::SetSpriteSheet(std::uint32_t columns, std::uint32_t rows)
{
    if (!texture) return;
    // Columns are limited on their own first, then rows against the result, so an oversized pair
    // loses rows rather than columns.
    columns = LimitSheetCount(columns, 1);
    rows = LimitSheetCount(rows, columns);
    spriteSheet.width = static_cast<std::uint32_t>(texture->width);
    spriteSheet.height = static_cast<std::uint32_t>(texture->height);
    spriteSheet.frame = 0;
    spriteSheet.column = columns;
    spriteSheet.row = rows;
    spriteSheet.frameNumber = columns * rows;
    spriteSheet.uvSize = glm::vec2(1.0f / static_cast<float>(columns), 1.0f / static_cast<float>(rows));
    spriteSheet.owner = this;
    spriteSheet.active = 1;
    // Scales the current size, not the texture's: a 256 x 128 sprite cut 4 x 2 becomes 64 x 64,
    // and a second call would shrink that again.
    size *= spriteSheet.uvSize;
    // Only the cell's extent is written here; the offset in x and y is left to UpdateUV.
    UVcoords.z = spriteSheet.uvSize.x;
    UVcoords.w = spriteSheet.uvSize.y;
}

// The old Animator may live on in copies of this sprite, so it is detached before being let go,
// but only if it still drives this one. Passing the current Animator again works too, as the
// parameter keeps it alive and the last line attaches it anew.
void Sprite::SetAnimator(std::shared_ptr<Animator> newAnimator)
{
    if (animator && animator->owner == this) animator->owner = nullptr;
    animator = std::move(newAnimator);
    if (animator) animator->owner = this;
}

void Sprite::Inspect()
{
    if (!ImGui::TreeNode("Sprite")) return;
    if (texture && ImGui::TreeNode("Texture Selector")) {
        std::string chosen;
        TextureSelector(chosen, texture);
        // The selector normally returns the current texture's own name, so this mostly assigns the
        // same texture again. The name is empty when the texture is not in the manager and nothing
        // was picked, and the texture then stays.
        if (!chosen.empty()) texture = ResourceManager::GetTexture(chosen);
        ImGui::TreePop();
    }
    if (ImGui::TreeNode("Properties")) {
        ImGui::InputFloat2("Position Offset", &offsetPos.x);
        ImGui::InputFloat("Z Offset", &zOffset, 0.0f, 0.0f, "%.3f");
        ImGui::InputFloat2("Display Size", &size.x);
        // The angle is stored in radians and edited in degrees; it is written back only after an
        // edit, so rounding does not build up while the panel is open.
        float degrees = Angle / 3.1415927f * 180.0f;
        if (ImGui::InputFloat("Rotation", &degrees)) Angle = degrees / 180.0f * 3.1415927f;
        // InputFloat2 edits two neighbouring floats: starting at z covers z and w, the extent, and
        // starting at x covers the offset.
        ImGui::InputFloat2("Frame Size", &UVcoords.z);
        ImGui::InputFloat2("Frame Offset", &UVcoords.x);
        ImGui::ColorEdit4("Color", &Color.x);
        ImGui::TreePop();
    }
    if (ImGui::TreeNode("Sprite Sheet")) {
        bool active = spriteSheet.active != 0;
        if (ImGui::Checkbox("Active", &active)) spriteSheet.active = active ? 1 : 0;
        ImGui::InputScalar("Width", ImGuiDataType_U32, &spriteSheet.width);
        ImGui::InputScalar("Height", ImGuiDataType_U32, &spriteSheet.height);
        ImGui::InputScalar("Current Frame", ImGuiDataType_U32, &spriteSheet.frame);
        ImGui::InputScalar("Max Frames", ImGuiDataType_U32, &spriteSheet.frameNumber);
        ImGui::InputScalar("# Columns", ImGuiDataType_U32, &spriteSheet.column);
        ImGui::InputScalar("# Rows", ImGuiDataType_U32, &spriteSheet.row);
        ImGui::InputFloat2("Frame Size", &spriteSheet.uvSize.x);
        ImGui::TreePop();
    }
    if (animator && ImGui::TreeNode("Animations")) {
        animator->Inspect();
        ImGui::TreePop();
    }
    ImGui::TreePop();
}

std::string& TextureSelector(std::string& outName, Texture* current)
{
    auto& rm = ResourceManager::instance;
    if (current) ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(current->GetID())), ImVec2(50, 50));
    outName.clear();
    // The textures are keyed by name, so the current one's name is found by comparing pointers.
    for (const auto& [name, texture] : rm.textures) {
        if (texture == current) {
            outName = name;
            break;
        }
    }
    if (ImGui::BeginCombo("##SetTexture", outName.c_str())) {
        for (const std::string& name : ResourceManager::GetTextureNames()) {
            const bool selected = name == outName;
            if (ImGui::Selectable(name.c_str(), selected)) outName = name;
            if (selected) ImGui::SetItemDefaultFocus();
            ImGui::SameLine();
            if (Texture* t = ResourceManager::GetTexture(name))
                ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(t->GetID())), ImVec2(50, 50));
        }
        ImGui::EndCombo();
    }
    return outName;
}

} // namespace System::Graphics

// Layer, pivot and blend mode are not among the sprite's properties, so they do not travel through
// reflection. "texture" is bound to the name string, not to the pointer, and the sheet's owner
// pointer is left out.
BLASTOVAR_REGISTRATION
{
    using namespace rttr;
    using namespace System::Graphics;
    // Saved files carry these names. Multiply has a name of its own: under the one Screen has, a
    // saved Multiply read back as Screen. "MT_Required" still reads as Screen, as it always did.
    registration::enumeration<SpriteBlendMode>("Sprite Blend Modes")(
        value("MT_Spawner", BM_Normal), value("MT_Updater", BM_Alpha), value("MT_Killer", BM_Add), value("MT_Required", BM_Screen),
        value("BM_Multiply", BM_Multiply));
    registration::class_<SpriteSheet>("SpriteSheet")
        .constructor<>()
        .property("width", &SpriteSheet::width)
        .property("height", &SpriteSheet::height)
        .property("frame", &SpriteSheet::frame)
        .property("frameNumber", &SpriteSheet::frameNumber)
        .property("column", &SpriteSheet::column)
        .property("row", &SpriteSheet::row)
        .property("uvSize", &SpriteSheet::uvSize)
        .property("active", &SpriteSheet::active);
    registration::class_<Sprite>("Sprite")
        .property("texture", &Sprite::textureName)
        .property("spriteSheet", &Sprite::spriteSheet)
        .property("zOffset", &Sprite::zOffset)
        .property("offsetPos", &Sprite::offsetPos)
        .property("size", &Sprite::size)
        .property("UVcoords", &Sprite::UVcoords)
        .property("Color", &Sprite::Color)
        .property("Angle", &Sprite::Angle);
}
