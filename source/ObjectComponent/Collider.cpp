/*
 * Builds the collider shapes, copies them onto other objects and edits them in the inspector; the
 * hit test itself is passed to CollisionEngine. The colliderType tag, set by the derived
 * constructors, decides how Clone and Inspect treat a collider, and a dynamic_cast then reaches
 * the shape's own fields, so tag and class have to agree. Behaviors such as mines read the contact
 * list, which Update empties.
 */
#include "ObjectComponent/Collider.h"

#include "Game/CollisionEngine.h"
#include "Game/GameObject.h"
#include "Utility/Registration.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>

namespace ObjectComponent {

// The tag stays at None here; a derived constructor sets it once this one has finished. A collider
// built directly from this class therefore has no shape.
Collider::Collider(const std::shared_ptr<Game::GameObject>& owner, const glm::vec2& offset, Game::CollisionGroup group)
    : Component(ComponentType::Collider, owner), Offset(offset), group(group)
{
    requiredTypes.push_back(ComponentType::Transform);
    requiredTypes.push_back(ComponentType::Physics);
}

void Collider::Update(float) { contacts.clear(); }

// Copies the settings but not the contacts: the clone starts with an empty list, and its
// constructor fills in the required types again.
std::shared_ptr<Component> Collider::Clone(std::shared_ptr<Game::GameObject> newOwner)
{
    switch (colliderType) {
    case ColliderType::Box: {
        // The cast gives null if colliderType, a public field, was changed to a tag that does not
        // fit the class; the copy then gets a zero size instead of a read through null.
        const auto* box = dynamic_cast<const BoxCollider*>(this);
        return std::make_shared<BoxCollider>(newOwner, Offset, box ? box->BoxSize : glm::vec2(0.0f), group);
    }
    case ColliderType::Circle:
    case ColliderType::Point: {
        // Both tags share one class, so the tag is passed on: without it a cloned Point would take
        // the constructor's default and become a Circle.
        const auto* circle = dynamic_cast<const CircleCollider*>(this);
        return std::make_shared<CircleCollider>(newOwner, Offset, circle ? circle->CircleRadius : 0.0f, group, colliderType);
    }
    default: {
        auto plain = std::make_shared<Collider>(newOwner, Offset, Game::CollisionGroup_None);
        plain->colliderType = colliderType;
        return plain;
    }
    }
}

Collider::Result Collider::CheckCollision(const Collider& other) { return CollisionEngine::Check(*this, other); }

void Collider::Inspect()
{
    if (!ImGui::TreeNode("Collider")) return;
    ImGui::InputFloat2("Offset", &Offset.x, "%.2f");
    // A negative group is shown as 0, but the field is written only after an edit, so just opening
    // the panel leaves it as it was.
    std::uint32_t g = static_cast<std::uint32_t>(group < 0 ? 0 : group);
    if (ImGui::InputScalar("Collision Group", ImGuiDataType_U32, &g)) {
        // Groups index the response matrix; anything typed past its end is the last group.
        group = static_cast<Game::CollisionGroup>(std::min<std::uint32_t>(g, Game::kCollisionGroups - 1));
    }
    if (colliderType == ColliderType::Box) {
        if (auto* box = dynamic_cast<BoxCollider*>(this)) {
            ImGui::Text("Type: Box");
            ImGui::InputFloat2("Size", &box->BoxSize.x);
        }
    } else if (colliderType == ColliderType::Circle || colliderType == ColliderType::Point) {
        if (auto* circle = dynamic_cast<CircleCollider*>(this)) {
            ImGui::Text("Type: Circle");
            ImGui::InputFloat("Radius", &circle->CircleRadius);
        }
    }
    ImGui::Text("Other Colliding Objects:");
    ImGui::BeginChild("colliders", ImVec2(0, 100), true);
    ImGui::Columns(3);
    int row = 0;
    for (const auto& contact : contacts) {
        // Every row repeats the label "Normal"; the pushed row number gives each one its own ImGui
        // ID.
        ImGui::PushID(row++);
        ImGui::Text("%s", Game::CollisionEventKindName(contact.kind));
        ImGui::NextColumn();
        ImGui::Text("%s", contact.other ? contact.other->name.c_str() : "");
        ImGui::NextColumn();
        glm::vec2 normal = contact.normal;
        ImGui::InputFloat2("Normal", &normal.x, "%.3F", ImGuiInputTextFlags_ReadOnly);
        ImGui::NextColumn();
        ImGui::PopID();
    }
    ImGui::Columns(1);
    ImGui::EndChild();
    ImGui::TreePop();
}

BoxCollider::BoxCollider(const std::shared_ptr<Game::GameObject>& owner, glm::vec2 offset, glm::vec2 boxSize, Game::CollisionGroup group)
    : Collider(owner, offset, group), BoxSize(boxSize)
{
    colliderType = ColliderType::Box;
}

CircleCollider::CircleCollider(const std::shared_ptr<Game::GameObject>& owner, glm::vec2 offset, float radius, Game::CollisionGroup group,
                               ColliderType type)
    : Collider(owner, offset, group), CircleRadius(radius)
{
    colliderType = type;
}

} // namespace ObjectComponent

BLASTOVAR_REGISTRATION
{
    using namespace rttr;
    using namespace ObjectComponent;
    registration::enumeration<ColliderType>("Collider Type")(value("Box Collider", ColliderType::Box),
                                                             value("Circle Collider", ColliderType::Circle),
                                                             value("Point Collider", ColliderType::Point));
    registration::enumeration<Game::CollisionGroup>("CollisionGroup");
    registration::class_<Collider>("Collider")
        .property("Collider Type", &Collider::colliderType)
        .property("Offset", &Collider::Offset)
        .property("Collision Group", &Collider::group);
    registration::class_<BoxCollider>("BoxCollider").property("Box Size", &BoxCollider::BoxSize);
    registration::class_<CircleCollider>("CircleCollider").property("Circle Radius", &CircleCollider::CircleRadius);
}
