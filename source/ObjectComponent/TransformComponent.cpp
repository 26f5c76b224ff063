/*
 * Holds an object's place, scale and rotation, and lets them be copied, read and edited. Clone
 * carries the values over to a transform for a new owner, PositionOf reads the plane position with
 * a fallback, and Inspect writes edits straight into the fields. Edits and other code share the
 * `dirty` flag: whoever changes a field sets it, and UpdateModelMatrix rebuilds `model` and clears
 * it.
 */
#include "ObjectComponent/TransformComponent.h"

#include "Game/GameObject.h"
#include "Utility/Registration.h"

#include <glm/gtc/matrix_transform.hpp>
#include <imgui.h>

namespace ObjectComponent {

TransformComponent::TransformComponent(const std::shared_ptr<Game::GameObject>& owner) : Component(ComponentType::Transform, owner) {}

std::shared_ptr<Component> TransformComponent::Clone(std::shared_ptr<Game::GameObject> newOwner)
{
    auto copy = std::make_shared<TransformComponent>(newOwner);
    copy->Position = Position;
    copy->Scale = Scale;
    copy->Rotation = Rotation;
    copy->model = model;
    copy->dirty = dirty;
    return copy;
}

glm::vec2 PositionOf(const Game::GameObject* object)
{
    const TransformComponent* transform = object ? object->Transform() : nullptr;
    return transform ? glm::vec2(transform->Position) : glm::vec2(0.0f);
}

void TransformComponent::UpdateModelMatrix()
{
    const glm::mat4 scaled(glm::vec4(Scale.x, 0, 0, 0), glm::vec4(0, Scale.y, 0, 0), glm::vec4(0, 0, Scale.z, 0), glm::vec4(0, 0, 0, 1));
    // `Rotation` is in radians, as glm::rotate takes it, so typing 90 in the inspector is not a
    // quarter turn.
    model = glm::translate(glm::rotate(scaled, Rotation, glm::vec3(0, 0, 1)), Position);
    dirty = false;
}

void TransformComponent::Inspect()
{
    if (!ImGui::TreeNode("Transform")) return;
    ImGui::Columns(2, nullptr, false);
    // The widget writes two floats from the address of `Position.x`, so x and y must stay
    // adjacent. `|=` keeps a flag set earlier elsewhere, so that change is rebuilt here too.
    dirty |= ImGui::InputFloat2("Position", &Position.x, "%.3f");
    ImGui::NextColumn();
    dirty |= ImGui::InputFloat("Depth", &Position.z, 0.0f, 0.0f, "%.3f");
    ImGui::NextColumn();
    dirty |= ImGui::InputFloat2("Scale", &Scale.x, "%.3f");
    ImGui::NextColumn();
    dirty |= ImGui::InputFloat("Rotation", &Rotation, 0.0f, 0.0f, "%.3f");
    ImGui::Columns(1);
    if (dirty) UpdateModelMatrix();
    // glm stores columns first, so `model[c][r]` with a fixed r prints one mathematical row per
    // line.
    for (int r = 0; r < 4; ++r) {
        ImGui::Text("%.2f %.2f %.2f %.2f ", model[0][r], model[1][r], model[2][r], model[3][r]);
    }
    ImGui::TreePop();
}

} // namespace ObjectComponent

BLASTOVAR_REGISTRATION
{
    using ObjectComponent::TransformComponent;
    rttr::registration::class_<TransformComponent>("TransformComponent")
        .property("Position", &TransformComponent::Position)
        .property("Scale", &TransformComponent::Scale)
        .property("Rotation", &TransformComponent::Rotation);
}
