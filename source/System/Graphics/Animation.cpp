/*
 * Steps sprite-sheet animations and offers ImGui panels to edit them. An Animator owns named clips
 * and points at the playing one; its Update turns elapsed time into steps, and the clip writes the
 * resulting cell into the sprite's sheet and refreshes its UVs. A clip reaches that sheet through
 * its owner, so it must belong to an Animator before it can show anything. The current and editing
 * pointers borrow from the clip map and are cleared before their clip is erased. The end of the
 * file registers the types for reflection.
 */
#include "System/Graphics/Animation.h"

#include "System/Graphics/Sprite.h"
#include "Utility/Registration.h"

#include <imgui.h>

#include <algorithm>

namespace System::Graphics {

namespace {
const char* const kLoopHelp =
    "A loop count of -1 means to loop infinitely.\n0 means doesn't loop. Values > 0 have that many number of loops.";

void LoopHelp() { ImGui::TextColored(ImVec4(1, 1, 0, 1), "%s", kLoopHelp); }

bool InputUnsigned(const char* label, std::uint32_t* value)
{
    return ImGui::InputScalar(label, ImGuiDataType_U32, value);
}
} // namespace

void Animation::Inspect()
{
    ImGui::InputFloat("Speed", &speed, 0.0f, 0.0f, "%.3f");
    InputUnsigned("Frame Count", &frames);
    InputUnsigned("Start Frame", &startFrame);
    InputUnsigned("End Frame", &endFrame);
    LoopHelp();
    ImGui::InputInt("Loop", &loop, 1, 100);
}

// Looked up on each call through clip, Animator and sprite. On null, Start and NextFrame do
// nothing, and a clip without a sequence never counts as finished.
SpriteSheet* AnimationSprite::Sheet() const
{
    return owner && owner->owner ? &owner->owner->spriteSheet : nullptr;
}

// Needs a non-empty sequence, since size() - 1 would wrap otherwise; NextFrame checks UsesSequence
// first. With 4 entries, index 9 gives 3 and index -2 gives 0.
std::size_t AnimationSprite::ClampedIndex() const
{
    if (sequenceIndex <= 0) return 0;
    return std::min<std::size_t>(static_cast<std::size_t>(sequenceIndex), sequence.size() - 1);
}

void AnimationSprite::Start()
{
    SpriteSheet* sheet = Sheet();
    if (!sheet) return;
    if (UsesSequence()) {
        sequenceIndex = 0;
        sheet->frame = sequence[0];
    } else {
        sheet->frame = startFrame;
    }
    sheet->UpdateUV();
}

std::unique_ptr<Animation> AnimationSprite::Clone(Animator* newOwner) const
{
    auto copy = std::make_unique<AnimationSprite>(*this);
    // The copy constructor also copied the old owner; left in place, the clone would drive the
    // original sprite's sheet.
    copy->owner = newOwner;
    return copy;
}

void AnimationSprite::NextFrame(int n)
{
    SpriteSheet* sheet = Sheet();
    if (!sheet) return;
    if (UsesSequence()) {
        // The index itself may run past the list; only the lookup is clamped.
        sequenceIndex += n;
        sheet->frame = sequence[ClampedIndex()];
    } else if (sheet->frame < sheet->frameNumber - 1u) {
        sheet->frame += static_cast<std::uint32_t>(n);
    } else {
        sheet->frame = 0; // cell 0 of the sheet, not startFrame
    }
    sheet->UpdateUV();
}

void AnimationSprite::PreviousFrame(int n)
{
    SpriteSheet* sheet = Sheet();
    if (!sheet) return;
    sheet->frame -= static_cast<std::uint32_t>(n);
    sheet->UpdateUV();
}

bool AnimationSprite::IsFinished() const
{
    // The size is cast to signed so that a negative index compares as not finished instead of as a
    // huge number.
    if (UsesSequence()) return sequenceIndex >= static_cast<std::int64_t>(sequence.size()) - 1;
    const SpriteSheet* sheet = Sheet();
    return sheet && sheet->frame >= endFrame;
}

void AnimationSprite::Inspect()
{
    Animation::Inspect();
    ImGui::InputInt("Current Sequence", &sequenceIndex, 1, 100);
    ImGui::Checkbox("Use Sequence", &haveSequence);
}

void AnimationSprite::InspectSequence()
{
    Animation::Inspect();
    int removeAt = -1;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        ImGui::PushID(static_cast<int>(i)); // every "Remove Frame" button needs an id of its own
        InputUnsigned(std::to_string(i).c_str(), &sequence[i]);
        ImGui::SameLine();
        if (ImGui::Button("Remove Frame")) removeAt = static_cast<int>(i);
        ImGui::PopID();
    }
    // Erased after the loop, so the entries do not shift while their rows are being drawn.
    if (removeAt >= 0) sequence.erase(sequence.begin() + removeAt);
    if (ImGui::Button("Add Sequence Frame")) sequence.push_back(0);
    if (haveSequence && ImGui::Button("Remove Sequence")) sequence.clear();
    // The flag follows the list: emptying it returns the clip to its startFrame to endFrame run,
    // and adding a cell switches the sequence on.
    haveSequence = !sequence.empty();
}

Animator::Animator(Sprite* sprite) : owner(sprite) {}

void Animator::AddAnimation(std::unique_ptr<Animation> clip, const std::string& name)
{
    if (!clip) return;
    // Removing first clears current and editing if they point at the old clip; assigning over the
    // map entry alone would leave them dangling.
    RemoveAnimation(name);
    clip->owner = this;
    animations[name] = std::move(clip);
}

void Animator::RemoveAnimation(const std::string& name)
{
    auto it = animations.find(name);
    if (it == animations.end()) return;
    if (current == it->second.get()) {
        current = nullptr;
        isPlaying = false;
    }
    if (editing == it->second.get()) editing = nullptr;
    animations.erase(it);
}

void Animator::Play(const std::string& name)
{
    if (name.empty()) {
        currentName.clear();
        current = nullptr;
        isPlaying = false;
        frameTimer = 0.0f;
        loopCount = 0;
        return;
    }
    Animation* clip = Find(name);
    if (!clip) return;
    currentName = name;
    current = clip;
    isPlaying = true;
    frameTimer = 0.0f;
    loopCount = 0;
    clip->Start();
}

// Time is added only while the timer is short of a frame. At speed 4 a frame lasts 0.25 s; with dt
// 0.125, two updates fill the timer and the third spends it on a step without adding its own dt.
void Animator::Update(float dt)
{
    if (!isPlaying || !current) return;
    // A speed of 0 makes this infinite, so the clip stays on its first cell.
    const float frameTime = 1.0f / current->speed;
    if (frameTimer < frameTime) {
        frameTimer += dt;
        return;
    }
    // Time beyond the step cap stays in the timer: 1.5 s at 0.25 s a frame takes 5 steps and
    // leaves 0.25 for the next update.
    for (int step = 0; step < kMaxStepsPerUpdate && frameTimer >= frameTime; ++step) {
        frameTimer -= frameTime;
        // Tested a full frame time after the last cell appeared, so that cell is shown as long as
        // the others.
        if (!current->IsFinished()) {
            current->NextFrame(1);
            continue;
        }
        if (current->loop == 0) {
            currentName.clear();
            isPlaying = false;
            current = nullptr;
            return;
        }
        // A loop of 2 restarts twice, so the run plays three times. A loop of -1 never matches,
        // because the count starts at 0 and goes up.
        if (current->loop == loopCount) {
            current = nullptr; // held on the last cell, still "playing" under its name
            return;
        }
        current->Start();
        ++loopCount;
    }
}

std::unique_ptr<Animator> Animator::Clone(Sprite* newSprite) const
{
    auto copy = std::make_unique<Animator>(newSprite);
    // Each clip is cloned with the new Animator as owner, so it steps the new sprite's sheet.
    // Timer, name and current clip keep their defaults.
    for (const auto& [name, clip] : animations) copy->animations[name] = clip->Clone(copy.get());
    return copy;
}

Animation* Animator::Find(const std::string& name) const
{
    auto it = animations.find(name);
    return it == animations.end() ? nullptr : it->second.get();
}

// Builds a new map on each call, but the pointers still belong to this Animator and end with their
// clips.
std::map<std::string, Animation*> Animator::GetAnimations() const
{
    std::map<std::string, Animation*> out;
    for (const auto& [name, clip] : animations) out[name] = clip.get();
    return out;
}

void Animator::Inspect()
{
    ImGui::Text("Current Animation: %s", currentName.c_str());
    ImGui::Checkbox("Is Playing", &isPlaying);
    InputUnsigned("Current Frame", &currentFrame);
    LoopHelp();
    ImGui::InputScalar("Loop Count", ImGuiDataType_U32, &loopCount);
    ImGui::Text("Frame Timer: %.3f", frameTimer);
    if (current && ImGui::TreeNode("Animation Data")) {
        current->Inspect();
        ImGui::TreePop();
    }
    ImGui::Text("Animations on this object:");
    ImGui::BeginChild("AnimationList", ImVec2(300, 80), true);
    std::string toDelete;
    for (const auto& [name, clip] : animations) {
        if (ImGui::Button(("Play " + name).c_str())) Play(name);
        ImGui::SameLine();
        // ImGui hides the text after ## but counts it in the id, which keeps the buttons of
        // different clips apart.
        if (ImGui::Button(("Edit this animation##" + name).c_str())) editing = clip.get();
        ImGui::SameLine();
        if (ImGui::Button(("Delete##" + name).c_str())) toDelete = name;
    }
    ImGui::EndChild();
    // Deleting waits until the loop is over, since erasing the entry being visited would
    // invalidate its iterator. It also clears editing before the popup below uses it.
    if (!toDelete.empty()) RemoveAnimation(toDelete);

    if (!editing) return;
    // Asked for on each pass while a clip is being edited, so closing the popup for good also
    // takes clearing editing, as Stop Editing does.
    ImGui::OpenPopup("Editing Animation");
    if (ImGui::BeginPopup("Editing Animation", ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize)) {
        if (ImGui::Button("Stop Editing")) {
            editing = nullptr;
            ImGui::CloseCurrentPopup();
        }
        ImGui::BeginChild("Animation Edit List", ImVec2(300, 200), true);
        // Tested again because Stop Editing may have cleared it earlier in this same pass.
        if (editing) editing->InspectSequence();
        ImGui::EndChild();
        ImGui::EndPopup();
    }
}

} // namespace System::Graphics

// The quoted names are what reflection looks properties up by, so renaming one affects whatever
// reads it by name. The playback position, sequenceIndex, and the owner pointers are not
// registered.
BLASTOVAR_REGISTRATION
{
    using namespace rttr;
    using namespace System::Graphics;
    registration::class_<Animation>("Animation")
        .property("speed", &Animation::speed)
        .property("frames", &Animation::frames)
        .property("startFrame", &Animation::startFrame)
        .property("endFrame", &Animation::endFrame)
        .property("loop", &Animation::loop);
    registration::class_<AnimationSprite>("AnimationSprite")
        .constructor<>()
        .property("sequence", &AnimationSprite::sequence)
        .property("haveSequence", &AnimationSprite::haveSequence);
    registration::class_<AnimationWrapper>("AnimationWrapper")
        .constructor<>()
        .property("name", &AnimationWrapper::name)
        .property("animationData", &AnimationWrapper::animationData);
    registration::class_<Animator>("Animator").property_readonly("Animations", &Animator::GetAnimations);
}
