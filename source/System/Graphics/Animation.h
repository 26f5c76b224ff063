#pragma once
#include <rttr/type>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace System::Graphics {

class Animator;
class Sprite;
class SpriteSheet;

// One clip: a run of cells (or an explicit list of them) played at `speed` frames a second.
class Animation {
public:
    virtual ~Animation() = default;

    virtual void Start() = 0;
    virtual std::unique_ptr<Animation> Clone(Animator* newOwner) const = 0;
    virtual void NextFrame(int n) = 0;
    virtual void PreviousFrame(int n) = 0;
    virtual bool IsFinished() const = 0;
    // The fields every clip has.
    virtual void Inspect();
    virtual void InspectSequence() {}

    Animator* owner = nullptr;
    float speed = 0.0f;
    std::uint32_t frames = 0;
    std::uint32_t startFrame = 0;
    std::uint32_t endFrame = 0;
    std::int32_t loop = 0; // -1 forever, 0 once, n > 0 restarts n times

    RTTR_ENABLE()
};

// The clip that sprite data files store: it steps the sheet of its Animator's sprite.
class AnimationSprite : public Animation {
public:
    void Start() override;
    std::unique_ptr<Animation> Clone(Animator* newOwner) const override;
    void NextFrame(int n) override;
    void PreviousFrame(int n) override;
    bool IsFinished() const override;
    void Inspect() override;
    void InspectSequence() override;

    std::vector<std::uint32_t> sequence;
    std::int32_t sequenceIndex = 0;
    bool haveSequence = false;

    RTTR_ENABLE(Animation)

private:
    // The sheet being driven, or null without an Animator or sprite.
    SpriteSheet* Sheet() const;
    // "Use Sequence" with an empty list plays the start..end run instead of reading past the list.
    bool UsesSequence() const { return haveSequence && !sequence.empty(); }
    // The sequence index kept inside the list (the inspector lets any value be typed).
    std::size_t ClampedIndex() const;
};

// A clip with its name, as the sprite data files list them.
struct AnimationWrapper {
    std::string name;
    AnimationSprite animationData;

    RTTR_ENABLE()
};

// A sprite's named clips; plays one at a time, stepped by the sprite's Update.
class Animator {
public:
    // The sprite is not owned: it owns this Animator.
    explicit Animator(Sprite* sprite);
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;
    virtual ~Animator() = default;

    // Takes the clip; a clip already under the name is deleted (stopping it first when it plays).
    void AddAnimation(std::unique_ptr<Animation> clip, const std::string& name);
    // "" stops; an unknown name changes nothing.
    void Play(const std::string& name);
    // One frame of playback: a frame change costs the update it happens in, 5 steps at most.
    void Update(float dt);
    // Every clip cloned for the new sprite; plays nothing.
    std::unique_ptr<Animator> Clone(Sprite* newSprite) const;
    // Deletes a clip by name, stopping or closing it first when it is current or being edited.
    void RemoveAnimation(const std::string& name);
    void Inspect();

    Animation* Find(const std::string& name) const;
    std::map<std::string, Animation*> GetAnimations() const;

    Sprite* owner = nullptr;
    std::uint32_t currentFrame = 0;
    bool isPlaying = false;
    float frameTimer = 0.0f;
    std::int32_t loopCount = 0;
    std::string currentName;
    Animation* current = nullptr;
    std::map<std::string, std::unique_ptr<Animation>> animations;
    Animation* editing = nullptr;

    static constexpr int kMaxStepsPerUpdate = 5;

    RTTR_ENABLE()
};

} // namespace System::Graphics
