#pragma once
#include "System/MessageQueue.h"

#include <glm/vec2.hpp>

#include <array>
#include <functional>
#include <memory>

namespace Game {
class GameObject;
}
namespace ObjectComponent {
class TextComponent;
}
namespace System::Graphics {
class Sprite;
class Text;
} // namespace System::Graphics

// The steps of the registration room's tutorial, worked out without any object: what each step
// shows and which deed moves a player on.
namespace Tutorial {

constexpr int kSlots = 4;

enum Step : int {
    STEP_NOT_JOINED = 0,
    STEP_MOVE = 1,
    STEP_JUMP = 2,
    STEP_DOUBLE_JUMP = 3,
    STEP_AIM = 4,
    STEP_KNOCK_DUMMY = 5,
    STEP_COLLECT_ORBS = 6,
    STEP_UNLEASH = 7,
    STEP_READY = 8,
    STEP_NOT_READY = 9,
};

// What a player did, as far as the tutorial cares. The handlers decide which deed a message is
// (a move past 0.8, a jump in the air, a deliberate aim).
enum class Deed {
    Joined,          // joining moves on by one, never past ready
    Moved,
    Jumped,          // from the ground or in the air
    JumpedInAir,
    Aimed,
    DummyKnockedOff,
    UltimateCharged, // 90 % of the threshold
    UltimateFired,
    ReadiedUp,       // Start or Return, from any step once joined
    Unreadied,       // B or Escape while ready
};

// The step after `deed`; the same step when the deed means nothing there.
int NextStep(int step, Deed deed);

// What a step shows: the prompt, and the icon's texture (null: the icon stays as it was).
struct StepLook {
    const char* prompt;
    const char* icon;
};
// Out-of-range steps show the first step's look.
const StepLook& LookOf(int step);

// The icon's size on joining; before, the d-pad picture is larger.
constexpr glm::vec2 kJoinedIconSize{128.0f, 128.0f};
constexpr glm::vec2 kChooseIconSize{300.0f, 300.0f};
// Where each slot's dummy appears, and where its icon rests while nobody plays on it.
extern const std::array<glm::vec2, kSlots> kDummySpawns;
extern const std::array<glm::vec2, kSlots> kIconRests;
// Where the registration room puts each slot's prompt (its centre), unless the view's edge or a HUD
// panel would cut it there.
extern const std::array<glm::vec2, kSlots> kPromptSpots;
// Above the brawler's position.
constexpr glm::vec2 kIconLift{0.0f, 128.0f};
// A dummy beyond these heights has left the platform.
constexpr float kDummyFloor = -5000.0f;
constexpr float kDummyCeiling = 1500.0f;
// A move past this deflection counts.
constexpr float kMoveThreshold = 0.8f;
// The ultimate prompt shows at this share of "SuperPointThreshold".
constexpr float kChargeShare = 0.9f;

} // namespace Tutorial

// One player slot's place in the tutorial: its step, the prompt it reads and the icon it sees.
struct TutorialStep {
    int step = Tutorial::STEP_NOT_JOINED;
    std::shared_ptr<System::Graphics::Sprite> icon;
    std::shared_ptr<ObjectComponent::TextComponent> prompt;
};

// Walks each joined player through the controls, one prompt at a time, and keeps each player's
// training dummy on the map. The registration room owns the one sequencer, keeps it in
// `tutorialSequencer` and calls Update once per frame; the handlers reach it through that pointer.
class TutorialSequencer : public System::Receiver {
public:
    static constexpr const char* kReceiverName = "TutorialSequencer";

    TutorialSequencer();
    // Unsubscribes and, when it is the global one, clears `tutorialSequencer`. The dummies stay
    // with the object manager.
    ~TutorialSequencer();
    TutorialSequencer(const TutorialSequencer&) = delete;
    TutorialSequencer& operator=(const TutorialSequencer&) = delete;

    void Update(float dt);

    // Moves a slot on by a deed and shows the new step; false when the step did not change.
    bool Advance(int slot, Tutorial::Deed deed);
    // Puts a slot at a step (0 to 9) and shows it.
    void SetStep(int slot, int step);
    void SpawnDummy(int slot);
    void OnDummyKnockedOff(int slot);

    // Handlers; each takes a game action whose player field is the slot.
    static void OnMoveMessage(std::shared_ptr<System::Message> message);
    static void OnJumpMessage(std::shared_ptr<System::Message> message);
    static void OnAimMessage(std::shared_ptr<System::Message> message);
    static void OnUltimateMessage(std::shared_ptr<System::Message> message);

    std::array<TutorialStep, Tutorial::kSlots> steps;
    std::array<std::shared_ptr<Game::GameObject>, Tutorial::kSlots> dummies;
    // Given to each dummy's label as it is made (TextComponent::placement); unset, the label stands
    // above its dummy. The room sets it so that the labels stay clear of its HUD.
    std::function<glm::vec2(const System::Graphics::Text& text, glm::vec2 origin)> labelPlacement;

private:
    void KeepDummyOnMap(int slot);
    // The game action of a message for a slot 0..3, while there is a sequencer and the brawlers take
    // their controls; else null.
    static const System::MessageType_GameActionMessage* ActionOf(const std::shared_ptr<System::Message>& message);
};

// The registration room's sequencer, or null.
extern TutorialSequencer* tutorialSequencer;
