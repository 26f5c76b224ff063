/*
 * Keeps a skeleton at its owner's position and submits it for drawing. The instance is created
 * even when the file is missing, so the pointer to test is instance->skeleton, not instance.
 * Update has to place the skeleton first, then compute its bones and only then submit, because the
 * bones' world transforms include the skeleton's position.
 */
#include "ObjectComponent/SpineComponent.h"

#include "Game/GameObject.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Graphics/SpineFile.h"
#include "System/Log.h"
#include "System/ResourceManager.h"
#include "Utility/Registration.h"

#include <imgui.h>

namespace ObjectComponent {

namespace {

// Only logs a problem and still returns the result, which can be null or a file that did not load.
std::shared_ptr<const System::Graphics::SpineFile> FindSpineFile(const std::string& name)
{
    auto file = System::ResourceManager::Get<System::Graphics::SpineFile>(name);
    if (!file)
        Log::Print(Log::WARNING, "Spine component: no skeleton file '%s'; it draws nothing.", name.c_str());
    else if (!file->IsLoaded())
        Log::Print(Log::WARNING, "Spine component: skeleton file '%s' did not load; it draws nothing.", name.c_str());
    return file;
}

} // namespace

// The instance is built from the parameter spineFileName; the member of the same name is declared
// after it and is not yet constructed at that point.
SpineComponent::SpineComponent(const std::shared_ptr<Game::GameObject>& owner, const std::string& spineFileName)
    : Component(ComponentType::Spine, owner),
      instance(std::make_unique<System::Graphics::SpineInstance>(FindSpineFile(spineFileName))),
      spineFileName(spineFileName)
{
}

// Defined here because the header only forward-declares SpineInstance, and unique_ptr needs the
// complete type to delete it.
SpineComponent::~SpineComponent() = default;

void SpineComponent::Update(float /*dt*/)
{
    Spine::Skeleton* skeleton = instance->skeleton.get();
    if (!skeleton)
        return;
    const Game::GameObject* object = OwnerObject();
    // Without an owner or transform the skeleton stays where it was last placed.
    if (const TransformComponent* transform = object ? object->Transform() : nullptr) {
        skeleton->x = transform->Position.x + offset.x;
        skeleton->y = transform->Position.y + offset.y;
    }
    // Runs while hidden too, so the bones stay up to date when the component is shown again.
    skeleton->updateWorldTransform();
    if (bVisible)
        instance->Submit();
}

// Looks the file up again by name, so cloning a component whose file is missing logs the warning
// again.
std::shared_ptr<Component> SpineComponent::Clone(std::shared_ptr<Game::GameObject> newOwner)
{
    auto copy = std::make_shared<SpineComponent>(newOwner, spineFileName);
    copy->offset = offset;
    return copy;
}

void SpineComponent::Inspect()
{
    if (!ImGui::TreeNode("Spine"))
        return;
    ImGui::Text("File: %s%s", spineFileName.c_str(), instance->skeleton ? "" : " (not loaded)");
    ImGui::Checkbox("Visible", &bVisible);
    ImGui::InputFloat2("Offset", &offset.x, "%.2f");
    ImGui::ColorEdit3("Tint", &instance->color.x);
    if (const Spine::AnimationState* state = instance->animationState.get()) {
        for (int track = 0; track < state->getTrackCount(); ++track) {
            const Spine::TrackEntry* entry = state->getCurrent(track);
            // A track can be empty, so both the entry and its animation are checked before the
            // name is read.
            if (entry && entry->animation)
                ImGui::Text("Track %d: %s%s (%.2f s)", track, entry->animation->name.c_str(), entry->loop ? ", looping" : "",
                            entry->trackTime);
        }
    }
    ImGui::TreePop();
}

} // namespace ObjectComponent

BLASTOVAR_REGISTRATION
{
    rttr::registration::class_<ObjectComponent::SpineComponent>("SpineComponent");
}
