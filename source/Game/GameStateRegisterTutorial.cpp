#include "Game/GameStateRegisterTutorial.h"

#include "Game/Backdrop.h"
#include "Game/DesignerValues.h"
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/Level.h"
#include "Game/MenuPages.h"
#include "Game/PhysicsManager.h"
#include "Game/PromptPlacement.h"
#include "Game/RegistrationRules.h"
#include "Game/TutorialSequencer.h"
#include "Middleware/Audio/FMODStudio.h"
#include "ObjectComponent/Brawler.h"
#include "ObjectComponent/TextComponent.h"
#include "System/Audio/AudioEngine.h"
#include "System/Engine.h"
#include "System/FileSystem.h"
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/GUI/GUIWidgets.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/Text.h"
#include "System/InputManager.h"
#include "System/Log.h"
#include "System/ResourceManager.h"
#include "System/Time.h"
#include "Utility/Registration.h"
#include "debug/DebugMenuRegistry.h"

#include <SDL2/SDL_scancode.h>

#include <utility>

namespace Game {

namespace {

using System::InputManager;
using System::Graphics::Sprite;
using System::Graphics::GUI::GUIManager;
using NodePtr = std::shared_ptr<System::Graphics::GUI::GUINode>;

constexpr const char* kDarkBanner = "press to rumble dark";
constexpr const char* kLightBanner = "press to rumble light";
constexpr const char* kDesignWindow = "TestingDesign";

std::shared_ptr<Sprite> RoomSprite(const char* texture, glm::vec2 size, glm::vec2 offset)
{
    auto sprite = Sprite::Make(nullptr, System::ResourceManager::GetTexture(texture), System::ResourceManager::GetMesh("regtangle"),
                               glm::vec4(1.0f));
    sprite->textureName = texture;
    sprite->size = size;
    sprite->offsetPos = offset;
    sprite->layer = 2;
    return sprite;
}

// Held directions choose the slot's ultimate; none held leaves it as it is. Only the room's own
// presses choose: while the popup asks, the directions steer its answers and nothing else.
void ChooseUltimate(int slot)
{
    if (PlayersPressesGoTo() != PressReceiver::Screen) return;
    ObjectComponent::Brawler* brawler = BrawlerOfSlot(slot);
    if (!brawler) return;
    const int ultimate = HeldUltimate(InputManager::GetInstance()->currentInput[static_cast<std::size_t>(slot)]);
    if (ultimate != 0 && ultimate != brawler->ultimateType) brawler->SetUltimate(ultimate);
}

int RequestedState() { return Engine::stateMachine ? Engine::stateMachine->requestedState : GAME_STATE_NONE; }

} // namespace

GameStateRegisterTutorial::GameStateRegisterTutorial()
{
    banner = RoomSprite(kDarkBanner, {1696.0f, 226.0f}, {-100.0f, 0.0f});
    buttonBackdrop = RoomSprite("button", {600.0f, 120.0f}, {-100.0f, -110.0f});
    backButtonIcon = RoomSprite("back button", {64.0f, 64.0f}, {-142.0f, -103.0f});
    backButtonIcon->zOffset = buttonBackdrop->zOffset + 0.01f;
    goBackText = std::make_shared<System::Graphics::Text>();
    goBackText->SetText("Press     to Go Back"); // the back button's icon sits in the gap
    goBackText->position = glm::vec2(-100.0f, -126.0f);
    goBackText->lineHeight = 12;
}

GameStateRegisterTutorial::~GameStateRegisterTutorial()
{
    Unsubscribe();
    DeleteSequencer();
    delete level;
    level = nullptr;
}

void GameStateRegisterTutorial::OnEnter(Types::StateData data)
{
    const std::string* mapName = std::any_cast<std::string>(&data);
    if (!mapName || mapName->empty()) {
        Log::Print("GSM", Log::WARNING, "The registration room was entered without a map; back to the level select.");
        Engine::RequestState(GAME_STATE_LEVEL_SELECT);
        return;
    }

    hangarMusic = StartScreenMusic(System::Audio::Music_Hangar);
    const std::string root = System::ResourceRoot();
    matchMapPath = root + "Maps/" + *mapName + ".tmx";

    // The practice level: no countdown, pause menu, backdrop, announcer or camera script of its own.
    level = new Level(root + kPracticeMap, {"tileset"}, kRespawnDelay, designerValues.Gravity);
    level->Start(false, false, false, false, false, false);

    sequencer = new TutorialSequencer();
    tutorialSequencer = sequencer;
    for (std::size_t slot = 0; slot < Tutorial::kPromptSpots.size(); ++slot) sequencer->steps[slot].prompt->offset = Tutorial::kPromptSpots[slot];

    ReopenControllersForAssigning();
    GUIManager& gui = GUIManager::GetInstance();
    gui.bOverlay = true;
    gui.bGUIActive = true;

    using M = std::shared_ptr<System::Message>;
    Subscribe(MESSAGE_PLAYER_ASSIGNED, kReceiverName, [this](M m) { OnPlayerAssignedMessage(std::move(m)); });
    Subscribe(MESSAGE_PLAYER_REMOVED, kReceiverName, [this](M m) { OnPlayerRemovedMessage(std::move(m)); });
    Subscribe(MESSAGE_PAD_MOTION, kReceiverName, [this](M m) { OnPadMotionMessage(std::move(m)); });
    Subscribe(MESSAGE_KEY_DOWN, kReceiverName, [this](M m) { OnKeyDownMessage(std::move(m)); });
    bSubscribed = true;

    // The serializer logs a file it cannot read; the values held now stand.
    designerValues.Load();
    DebugMenuRegistry::Unregister(kDesignWindow); // a second visit must not list it twice
    DebugMenuRegistry::Register(kDesignWindow, &DesignerValues::ShowWindow);
    PhysicsManager::Instance().SetGravity(designerValues.Gravity);
    // The camera is placed in the first update: the loading screen reads it while this runs.

    Backdrop::LoadTextures("BG_HangarMap_Layer_0", Backdrop::kMaxLayers);
    yesButton = std::make_shared<System::Graphics::GUI::GUIButton>();
    noButton = std::make_shared<System::Graphics::GUI::GUIButton>();
    questionLabel = std::make_shared<System::Graphics::GUI::GUILabel>();
    backdrop = Backdrop::MakeLayers([](int layer) {
        Backdrop::LayerPlacement at;
        const float scale = 0.8f + 0.05f * static_cast<float>(layer);
        at.scale = glm::vec2(scale, scale);
        at.zOffset = static_cast<float>(layer);
        return at;
    });
}

void GameStateRegisterTutorial::PlaceCamera()
{
    bCameraPlaced = true;
    auto* camera = Renderer::camera;
    if (!camera) return;
    camera->position = 0.5f * level->cameraAnchor;
    Renderer::UpdateProjection();
    camera->zoom = designerValues.DefaultZoom;
    Renderer::UpdateProjection();
    camera->UpdateView();
    level->UpdateBackgrounds();
}

void GameStateRegisterTutorial::Update(Types::FiniteStateMachine*)
{
    if (!level) return;
    if (!bCameraPlaced) PlaceCamera();
    level->Update();
    if (sequencer) {
        // Where the room puts each prompt and label, unless the view's edge or a HUD panel would cut it.
        PlaceTutorialTexts(*sequencer, *level);
        sequencer->Update(Time::dt);
    }

    for (const auto& sprite : {banner, buttonBackdrop, backButtonIcon}) Renderer::SubmitSprite(*sprite);
    Renderer::SubmitText(*goBackText);

    // Once the room has asked to be left, its buttons ask for nothing else.
    if (bLeaving) return;
    // The room's own steps take no press while the popup is up; the press that answered it is kept
    // from them until it is let go (it counts for the popup alone).
    if (PlayersPressesGoTo() != PressReceiver::Screen) return;
    // Under a lost pad's prompt the way back stays open: leaving the room ends the wait.
    for (int slot = 0; slot < kRoomSlots && !bPopupShown; ++slot)
        if (NewlyPressed(slot, System::FrameSelect, Engine::KeyCode(SDL_SCANCODE_ESCAPE))) ShowBackPopup();
    // So does the keyboard that has not joined: every player here may be one whose pad went.
    if (InputManager::GetInstance()->UnassignedKeyNewlyPressed(Engine::KeyCode(SDL_SCANCODE_ESCAPE))) ShowBackPopup();
    // A match started now would leave the missing player behind: readiness waits for the pad.
    if (bPopupShown || FightHeldBy(FightHold::LostPad)) return;
    HandleReadiness();
}

void GameStateRegisterTutorial::HandleReadiness()
{
    if (!sequencer) return;
    std::array<int, kRoomSlots> steps{};
    std::array<bool, kRoomSlots> start{};
    std::array<bool, kRoomSlots> back{};
    for (int slot = 0; slot < kRoomSlots; ++slot) {
        const auto s = static_cast<std::size_t>(slot);
        steps[s] = sequencer->steps[s].step;
        start[s] = NewlyPressed(slot, System::FrameStart, Engine::KeyCode(SDL_SCANCODE_RETURN));
        back[s] = NewlyPressed(slot, System::FrameB, Engine::KeyCode(SDL_SCANCODE_ESCAPE));
    }
    const ReadyFrame frame = PlanReadiness(steps, start, back, static_cast<int>(GameObjectManager::playerList.size()));
    for (int slot = 0; slot < kRoomSlots; ++slot)
        if (frame.steps[static_cast<std::size_t>(slot)] != steps[static_cast<std::size_t>(slot)])
            sequencer->SetStep(slot, frame.steps[static_cast<std::size_t>(slot)]);
    ShowPicture(*banner, frame.everyoneReady ? kLightBanner : kDarkBanner);
    if (!frame.startMatch) return;
    bLeaving = true;
    Engine::RequestState(GAME_STATE_GAME);
    GUIManager& gui = GUIManager::GetInstance();
    gui.bOverlay = false;
    gui.bGUIActive = false;
}

void GameStateRegisterTutorial::ShowBackPopup()
{
    if (bPopupShown || !questionLabel || !yesButton || !noButton) return;
    bPopupShown = true;
    popupHold.Hold();
    // Joining is one of the room's own steps, under the question like the rest: a pad that presses
    // to join meanwhile answers nothing and joins once the question is answered. A lost pad still
    // takes its slot back (the wait stands over the question).
    InputManager* input = InputManager::GetInstance();
    bJoinsPaused = input->bAssigningMode;
    input->bAssigningMode = false;
    // The question stands alone over the room: the HUD under it (the players' panels, a lost pad's
    // prompt, which would cross its "Yes") comes back once it is answered.
    GUIManager::GetInstance().bOverlay = false;
    AskConfirmation({questionLabel, yesButton, noButton}, "Go back to Level Select?",
                    [this](NodePtr node) { OnBackConfirmed(std::move(node)); }, [this](NodePtr node) { OnBackCancelled(std::move(node)); });
}

void GameStateRegisterTutorial::HideBackPopup()
{
    if (!bPopupShown) return;
    bPopupShown = false;
    if (std::exchange(bJoinsPaused, false)) InputManager::GetInstance()->bAssigningMode = true;
    GUIManager& gui = GUIManager::GetInstance();
    for (const NodePtr& node : {NodePtr(questionLabel), NodePtr(yesButton), NodePtr(noButton)}) gui.RemoveFromGUI(node);
    gui.bOverlay = true;
    popupHold.Release(); // a pad still missing holds on
}

void GameStateRegisterTutorial::OnBackCancelled(NodePtr) { HideBackPopup(); }

void GameStateRegisterTutorial::OnBackConfirmed(NodePtr)
{
    // The room is dismantled when it is left, after the doors: its handlers run until then.
    HideBackPopup();
    if (bLeaving) return;
    bLeaving = true;
    Engine::RequestState(GAME_STATE_LEVEL_SELECT);
}

void GameStateRegisterTutorial::OnPlayerAssignedMessage(std::shared_ptr<System::Message> message)
{
    const auto* assigned = dynamic_cast<const System::MessageType_I32*>(message.get());
    if (!assigned || assigned->value < 0 || assigned->value >= kRoomSlots || !level) return;
    const int slot = assigned->value;
    if (GameObjectManager::playerList.size() >= kRoomSlots) return;

    InputManager* input = InputManager::GetInstance();
    const System::InputFrame frame = input->currentInput[static_cast<std::size_t>(slot)];
    const int ultimate = HeldUltimate(frame);
    if (ultimate == 0) {
        // Refused: the device waits unassigned, so its player can try again with a direction.
        input->UnassignController(slot);
        return;
    }
    if (GameObjectManager::playerList.size() == kRoomSlots - 1 && input->CountAssignedControllers() == kRoomSlots)
        input->bAssigningMode = false;
    auto object = GameObjectManager::CreateFromArchetype("Brawler", glm::vec2(0.0f), slot + 1, ultimate);
    auto* brawler = object ? object->Get<ObjectComponent::Brawler>() : nullptr;
    if (!brawler) {
        Log::Print("GSM", Log::WARNING, "No \"Brawler\" archetype: player %d cannot join.", slot + 1);
        return;
    }
    brawler->Die();
    level->AddPlayer(object);
    if (sequencer) sequencer->Advance(slot, Tutorial::Deed::Joined);
}

void GameStateRegisterTutorial::OnPlayerRemovedMessage(std::shared_ptr<System::Message> message)
{
    const auto* removed = dynamic_cast<const System::MessageType_I32*>(message.get());
    auto& players = GameObjectManager::playerList;
    if (!removed || removed->value < 0 || static_cast<std::size_t>(removed->value) >= players.size()) return;
    const auto it = players.begin() + removed->value;
    const std::shared_ptr<GameObject> object = *it;
    players.erase(it);
    if (!object) return;
    object->destroyFlag = true;
    Log::Print("GSM", Log::INFO, "%s left the room.", object->name.c_str());
}

void GameStateRegisterTutorial::OnPadMotionMessage(std::shared_ptr<System::Message> message)
{
    const auto* pad = dynamic_cast<const System::MessageType_GamepadMessage*>(message.get());
    if (!pad) return;
    const int slot = InputManager::GetInstance()->FindSlot(pad->controller);
    if (slot >= 0) ChooseUltimate(slot);
}

void GameStateRegisterTutorial::OnKeyDownMessage(std::shared_ptr<System::Message>)
{
    const int slot = InputManager::GetInstance()->FindSlot(InputManager::kKeyboardDevice);
    if (slot >= 0) ChooseUltimate(slot);
}

std::vector<int> GameStateRegisterTutorial::CollectUltimates()
{
    std::vector<int> ultimates;
    for (const auto& object : GameObjectManager::playerList) {
        const auto* brawler = object ? object->Get<ObjectComponent::Brawler>() : nullptr;
        if (brawler) ultimates.push_back(brawler->ultimateType);
    }
    return ultimates;
}

Level* GameStateRegisterTutorial::BuildMatch(const std::vector<int>& ultimates) const
{
    auto* match = new Level(matchMapPath, {"tileset"}, kRespawnDelay, designerValues.Gravity);
    match->Start(false, false, false, false, false, true);
    // One brawler per player of the room, not per slot holding a device: a pad pulled out while the
    // doors close leaves its player in the room, awaited in the match; and a slot may hold a device
    // whose player has left.
    const int players = static_cast<int>(ultimates.size());
    for (int j = 1; j <= players; ++j) {
        auto object = GameObjectManager::CreateFromArchetype("Brawler", glm::vec2(0.0f), j, ultimates[static_cast<std::size_t>(j - 1)]);
        auto* brawler = object ? object->Get<ObjectComponent::Brawler>() : nullptr;
        if (!brawler) continue;
        brawler->Die();
        match->AddPlayer(object);
    }
    match->Stop();
    return match;
}

Types::StateData GameStateRegisterTutorial::OnExit()
{
    Unsubscribe();
    if (!level) {
        DeleteSequencer();
        return {};
    }
    InputManager::GetInstance()->bAssigningMode = false;
    GUIManager& gui = GUIManager::GetInstance();
    gui.bIgnoreLeftRight = false;
    gui.ClearGUI();
    bPopupShown = false;
    bJoinsPaused = false;
    popupHold.Release();
    if (hangarMusic) hangarMusic->stop(FMOD_STUDIO_STOP_ALLOWFADEOUT);
    hangarMusic = nullptr;

    const std::vector<int> ultimates = CollectUltimates();
    DeleteSequencer();
    backdrop.clear();
    level->Stop();
    delete level; // every object goes with it, the brawlers and dummies of the room too
    level = nullptr;

    // Only the match takes an arena: leaving for anywhere else (the level select, or quitting when
    // the window closes) builds nothing.
    if (RequestedState() != GAME_STATE_GAME) return {};
    return BuildMatch(ultimates);
}

void GameStateRegisterTutorial::Unsubscribe()
{
    if (!bSubscribed) return;
    bSubscribed = false;
    for (int id : {MESSAGE_KEY_DOWN, MESSAGE_PAD_MOTION, MESSAGE_PLAYER_REMOVED, MESSAGE_PLAYER_ASSIGNED})
        System::Receiver::Unsubscribe(id, kReceiverName);
}

void GameStateRegisterTutorial::DeleteSequencer()
{
    delete sequencer; // clears the global with it
    sequencer = nullptr;
}

} // namespace Game

BLASTOVAR_REGISTRATION
{
    rttr::registration::class_<Game::GameStateRegisterTutorial>("GameStateRegisterTutorial");
}
