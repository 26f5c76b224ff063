/*
 * Runs the registration room's tutorial as one small state machine per slot. Game actions reach
 * the static handlers, which filter them through ActionOf, name the deed and pass it to Advance;
 * NextStep decides the new step and SetStep shows it. Update adds the deeds that no message
 * reports, a charged ultimate and a dummy off the map, and moves and submits the icons. The
 * handlers work through the global tutorialSequencer, so actions count only once the owner has
 * stored the sequencer there.
 */
#include "Game/TutorialSequencer.h"

#include "Game/DesignerValues.h"
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/MenuPages.h"
#include "ObjectComponent/Brawler.h"
#include "ObjectComponent/Physics.h"
#include "ObjectComponent/TextComponent.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/InputManager.h"
#include "System/Log.h"
#include "System/ResourceManager.h"

#include <cmath>
#include <string>

TutorialSequencer* tutorialSequencer = nullptr;

namespace Tutorial {

const std::array<glm::vec2, kSlots> kDummySpawns{{{-900.0f, 400.0f}, {600.0f, 400.0f}, {-900.0f, -500.0f}, {600.0f, -500.0f}}};
const std::array<glm::vec2, kSlots> kIconRests{{{-750.0f, 450.0f}, {550.0f, 450.0f}, {-750.0f, -450.0f}, {550.0f, -450.0f}}};
const std::array<glm::vec2, kSlots> kPromptSpots{{{-750.0f, 600.0f}, {550.0f, 600.0f}, {-750.0f, -300.0f}, {550.0f, -300.0f}}};

namespace {

// Indexed by step, so the rows must keep the order of Tutorial::Step. The null icon of the double
// jump leaves the "left trigger" picture of the step before it.
const StepLook kLooks[] = {
    {"Choose your Ultimate!", "dpad select"},
    {"Try moving your korvex.", "left stick"},
    {"Try Jumping.", "left trigger"},
    {"Jump again while in the air to double jump.", nullptr},
    {"Try aiming in the direction you want to fire.", "right stick"},
    {"Fire a rocket to knock the Dummy off.", "right trigger"},
    {"Collect orbs to charge your ultimate.", "pickup orb"},
    {"Unleash your Ultimate!", "x button"},
    {"Ready!", "ready symbol"},
    {"Press Start to ready up.", "unready symbol"},
};

} // namespace

// Apart from joining and readying up, a deed counts only at the step that waits for it. Callers
// may therefore report the same deed every frame: repeats return the step unchanged.
int NextStep(int step, Deed deed)
{
    switch (deed) {
    case Deed::Joined: return step < STEP_READY ? step + 1 : STEP_READY;
    case Deed::Moved: return step == STEP_MOVE ? STEP_JUMP : step;
    case Deed::Jumped: return step == STEP_JUMP ? STEP_DOUBLE_JUMP : step;
    case Deed::JumpedInAir:
        // A jump in the air at STEP_JUMP moves on by one step, not two: the player reads the
        // double jump's prompt and must jump in the air again to reach STEP_AIM.
        if (step == STEP_JUMP) return STEP_DOUBLE_JUMP;
        return step == STEP_DOUBLE_JUMP ? STEP_AIM : step;
    case Deed::Aimed: return step == STEP_AIM ? STEP_KNOCK_DUMMY : step;
    case Deed::DummyKnockedOff: return step == STEP_KNOCK_DUMMY ? STEP_COLLECT_ORBS : step;
    // Update reports the charge in every frame it is high enough, so orbs collected before this
    // step count as soon as the step is reached.
    case Deed::UltimateCharged: return step == STEP_COLLECT_ORBS ? STEP_UNLEASH : step;
    case Deed::UltimateFired: return step == STEP_UNLEASH ? STEP_READY : step;
    // A slot nobody joined cannot be readied; from any other step Start skips the rest of the
    // tutorial.
    case Deed::ReadiedUp: return step != STEP_NOT_JOINED ? STEP_READY : step;
    case Deed::Unreadied: return step == STEP_READY ? STEP_NOT_READY : step;
    }
    return step;
}

const StepLook& LookOf(int step) { return kLooks[step >= 0 && step <= STEP_NOT_READY ? step : 0]; }

} // namespace Tutorial

using Tutorial::Deed;

// Each slot starts with the look of STEP_NOT_JOINED, set here directly rather than by SetStep. The
// prompt has no owner, so it belongs to the room and not to a brawler.
TutorialSequencer::TutorialSequencer()
{
    for (TutorialStep& record : steps) {
        record.icon = System::Graphics::Sprite::Make(nullptr, nullptr, System::ResourceManager::GetMesh("regtangle"), glm::vec4(1.0f));
        Game::ShowPicture(*record.icon, Tutorial::LookOf(Tutorial::STEP_NOT_JOINED).icon);
        record.icon->size = Tutorial::kChooseIconSize;
        record.prompt = std::make_shared<ObjectComponent::TextComponent>(nullptr, Tutorial::LookOf(Tutorial::STEP_NOT_JOINED).prompt, -1.0f);
    }
    Subscribe(MESSAGE_ACTION_MOVE, kReceiverName, &TutorialSequencer::OnMoveMessage);
    Subscribe(MESSAGE_ACTION_JUMP, kReceiverName, &TutorialSequencer::OnJumpMessage);
    Subscribe(MESSAGE_ACTION_AIM_X, kReceiverName, &TutorialSequencer::OnAimMessage);
    Subscribe(MESSAGE_ACTION_AIM_Y, kReceiverName, &TutorialSequencer::OnAimMessage);
    Subscribe(MESSAGE_ACTION_AIM_AT_CURSOR, kReceiverName, &TutorialSequencer::OnAimMessage);
    Subscribe(MESSAGE_ACTION_ULTIMATE, kReceiverName, &TutorialSequencer::OnUltimateMessage);
}

TutorialSequencer::~TutorialSequencer()
{
    // Must name the same ids as the constructor: a subscription left out here would outlive the
    // sequencer.
    for (int id : {MESSAGE_ACTION_MOVE, MESSAGE_ACTION_JUMP, MESSAGE_ACTION_AIM_X, MESSAGE_ACTION_AIM_Y, MESSAGE_ACTION_AIM_AT_CURSOR,
                   MESSAGE_ACTION_ULTIMATE})
        Unsubscribe(id, kReceiverName);
    // The handlers find the sequencer through the global: it must not outlive us.
    if (tutorialSequencer == this) tutorialSequencer = nullptr;
}

bool TutorialSequencer::Advance(int slot, Deed deed)
{
    if (slot < 0 || slot >= Tutorial::kSlots) return false;
    TutorialStep& record = steps[static_cast<std::size_t>(slot)];
    const int next = Tutorial::NextStep(record.step, deed);
    // Stopping here keeps a repeated deed from setting the text and picture again, and from
    // spawning another dummy below.
    if (next == record.step) return false;
    SetStep(slot, next);
    // Reached only when aiming moved the slot from STEP_AIM to STEP_KNOCK_DUMMY, which needs a
    // dummy to fire at. A slot put at that step by SetStep gets none from here.
    if (deed == Deed::Aimed) SpawnDummy(slot);
    return true;
}

void TutorialSequencer::SetStep(int slot, int step)
{
    // Refuses a step out of range instead of storing it, although LookOf could show one.
    if (slot < 0 || slot >= Tutorial::kSlots || step < Tutorial::STEP_NOT_JOINED || step > Tutorial::STEP_NOT_READY) return;
    TutorialStep& record = steps[static_cast<std::size_t>(slot)];
    record.step = step;
    const Tutorial::StepLook& look = Tutorial::LookOf(record.step);
    record.prompt->text->SetText(look.prompt);
    if (look.icon) Game::ShowPicture(*record.icon, look.icon);
    // Joining is the only deed that leaves STEP_NOT_JOINED, and it leads here, so the icon shrinks
    // from 300 to 128 before any later step is shown.
    if (record.step == Tutorial::STEP_MOVE) record.icon->size = Tutorial::kJoinedIconSize;
}

void TutorialSequencer::Update(float dt)
{
    for (int slot = 0; slot < Tutorial::kSlots; ++slot) {
        TutorialStep& record = steps[static_cast<std::size_t>(slot)];
        record.prompt->Update(dt);
        // Looked up again each frame: the icon follows the slot's brawler while there is one and
        // otherwise goes to its resting place.
        const ObjectComponent::Brawler* brawler = BrawlerOfSlot(slot);
        record.icon->offsetPos = brawler ? brawler->Position() + Tutorial::kIconLift : Tutorial::kIconRests[static_cast<std::size_t>(slot)];
        Renderer::SubmitSprite(*record.icon);
        // Compared as a product: a threshold of 0 must not divide.
        if (brawler && brawler->ultimateCharge >= Tutorial::kChargeShare * Game::designerValues.SuperPointThreshold)
            Advance(slot, Deed::UltimateCharged);
        // Runs at every step, so a dummy knocked off after its lesson is brought back as well.
        KeepDummyOnMap(slot);
    }
}

void TutorialSequencer::KeepDummyOnMap(int slot)
{
    // Empty until the slot's player has aimed; then there is nothing to bring back.
    const std::shared_ptr<Game::GameObject>& dummy = dummies[static_cast<std::size_t>(slot)];
    ObjectComponent::TransformComponent* transform = dummy ? dummy->Transform() : nullptr;
    if (!transform) return;
    const float y = transform->Position.y;
    // A NaN height is off the map too: the dummy comes back instead of drifting forever.
    if (y >= Tutorial::kDummyFloor && y <= Tutorial::kDummyCeiling) return;
    // Without this the dummy would arrive at its spawn still carrying the speed of its fall. The
    // damage goes too, so each round starts from 0.
    if (auto* physics = dummy->Get<ObjectComponent::Physics>()) physics->Velocity = glm::vec2(0.0f);
    if (auto* brawler = dummy->Get<ObjectComponent::Brawler>()) brawler->damage = 0.0f;
    const glm::vec2 spawn = Tutorial::kDummySpawns[static_cast<std::size_t>(slot)];
    transform->Position.x = spawn.x;
    transform->Position.y = spawn.y;
    transform->dirty = true;
    // Leaving the map is the whole test, whatever caused it; NextStep ignores the deed except at
    // STEP_KNOCK_DUMMY.
    OnDummyKnockedOff(slot);
}

void TutorialSequencer::OnDummyKnockedOff(int slot) { Advance(slot, Deed::DummyKnockedOff); }

void TutorialSequencer::SpawnDummy(int slot)
{
    if (slot < 0 || slot >= Tutorial::kSlots) return;
    const auto s = static_cast<std::size_t>(slot);
    // Player number 0: it answers nobody's controls and is no player of the level.
    auto dummy = GameObjectManager::CreateFromArchetype("Brawler", Tutorial::kDummySpawns[s], 0, 0);
    // Tested before the old dummy is flagged, so a failed creation leaves the slot with the dummy
    // it had.
    if (!dummy) {
        Log::Print(Log::WARNING, "No \"Brawler\" archetype: player %d gets no dummy", slot + 1);
        return;
    }
    // A dummy left behind would fall for ever with nobody to bring it back.
    if (dummies[s]) dummies[s]->destroyFlag = true;
    dummies[s] = dummy;
    dummy->name = "Dummy" + std::to_string(slot + 1);
    auto label = std::make_shared<ObjectComponent::TextComponent>(dummy, "Dummy", -1.0f);
    label->offset = glm::vec2(0.0f, 96.0f);
    // Taken as the label is made, so labelPlacement must be set before the dummy is spawned.
    label->placement = labelPlacement;
    dummy->AddComponent(label);
}

// The gate for every handler. A result that is not null also means that tutorialSequencer is set
// and that the player field is a valid slot, so handlers use both without testing them. The action
// still belongs to the message.
const System::MessageType_GameActionMessage* TutorialSequencer::ActionOf(const std::shared_ptr<System::Message>& message)
{
    const auto* action = dynamic_cast<const System::MessageType_GameActionMessage*>(message.get());
    if (!tutorialSequencer || !action || action->player < 0 || action->player >= Tutorial::kSlots) return nullptr;
    // What the brawler does not take (the stick steering the popup's answers), the tutorial does
    // not count either.
    return ObjectComponent::Brawler::TakesControls() ? action : nullptr;
}

void TutorialSequencer::OnMoveMessage(std::shared_ptr<System::Message> message)
{
    const auto* action = ActionOf(message);
    // Either direction counts, but only past the threshold: -0.9 does, 0.8 exactly does not.
    if (action && std::fabs(action->value) > Tutorial::kMoveThreshold) tutorialSequencer->Advance(action->player, Deed::Moved);
}

void TutorialSequencer::OnJumpMessage(std::shared_ptr<System::Message> message)
{
    const auto* action = ActionOf(message);
    if (!action) return;
    // The brawler's own jump handler ran first ("Brawler1" sorts before us) and has not lifted it
    // yet: a jump from the ground still reads as grounded here, only the one in the air does not.
    const ObjectComponent::Brawler* brawler = BrawlerOfSlot(action->player);
    // Without a brawler or a body the jump counts as one from the ground, which can reach
    // STEP_DOUBLE_JUMP but not complete it.
    const ObjectComponent::Physics* body = brawler ? brawler->Body() : nullptr;
    tutorialSequencer->Advance(action->player, body && !body->GroundedState ? Deed::JumpedInAir : Deed::Jumped);
}

void TutorialSequencer::OnAimMessage(std::shared_ptr<System::Message> message)
{
    const auto* action = ActionOf(message);
    // Pads send their stick every frame, at rest too: only a deflection or a cursor counts.
    if (action && (action->bHasPosition || std::fabs(action->value) > System::InputManager::kAnalogThreshold))
        tutorialSequencer->Advance(action->player, Deed::Aimed);
}

void TutorialSequencer::OnUltimateMessage(std::shared_ptr<System::Message> message)
{
    // Counts at STEP_UNLEASH alone; NextStep drops it at other steps.
    if (const auto* action = ActionOf(message)) tutorialSequencer->Advance(action->player, Deed::UltimateFired);
}
