#include "Game/GameStateWinnersCircle.h"

#include "Game/Backdrop.h"
#include "Game/CollisionTypes.h"
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/GameplayEffects.h"
#include "Game/MenuPages.h"
#include "ObjectComponent/Brawler.h"
#include "ObjectComponent/Collider.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Audio/AudioEngine.h"
#include "System/Engine.h"
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/GUI/GUIWidgets.h"
#include "System/Graphics/Particles/ParticleEmitterCPU.h"
#include "System/Graphics/Particles/ParticleModule.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/Text.h"
#include "System/InputManager.h"
#include "System/Log.h"
#include "System/ResourceManager.h"
#include "System/Time.h"

#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <limits>
#include <string>

namespace Game {

namespace {

using System::Graphics::Sprite;
using System::ResourceManager;

constexpr const char* kWinnersCircleReceiver = "WinnerCircle";
constexpr const char* kHangarLayers = "BG_HangarMap_Layer_0";
constexpr float kPoleY = -300.0f;
constexpr float kDropHeight = 5100.0f;
constexpr int kTieAnnouncement = 5; // the announcer's "player x" for a tie
const glm::vec2 kCrownAbovePole(0.0f, 332.0f);

// The two podium heights: the winner's pole is taller, its plaque higher up.
struct PodiumShape {
    float plaqueY;
    glm::vec2 poleScale;
    glm::vec2 colliderOffset; // the pole's top, where the brawler lands
    glm::vec2 colliderSize;
};
constexpr PodiumShape kWinnerPodium{-90.0f, {100.0f, 450.0f}, {0.0f, 200.0f}, {16.0f, 64.0f}};
constexpr PodiumShape kOtherPodium{-205.0f, {100.0f, 230.0f}, {0.0f, 100.0f}, {16.0f, 32.0f}};

// The confetti: effects 27 to 30 of the particle name list across the top of the screen.
struct Confetti {
    int effect;
    glm::vec2 position;
};
constexpr Confetti kConfetti[] = {{27, {-600.0f, 450.0f}}, {28, {-150.0f, 450.0f}}, {29, {150.0f, 450.0f}}, {30, {600.0f, 450.0f}}};

std::shared_ptr<Sprite> ScreenSprite(const char* texture, glm::vec2 size, glm::vec4 colour)
{
    auto sprite = Sprite::Make(nullptr, ResourceManager::GetTexture(texture), ResourceManager::GetMesh("regtangle"), colour);
    sprite->textureName = texture;
    sprite->size = size;
    sprite->layer = 4;
    return sprite;
}

// A pole or a plaque: the beam's prototype, a static body with a 1 x 1 sprite, wearing another picture
// and stretched by its scale.
std::shared_ptr<GameObject> PodiumPiece(const char* texture, glm::vec2 position, glm::vec2 scale)
{
    auto object = GameObjectManager::CreateFromArchetype("beam", position, 0, 0);
    if (!object) {
        Log::Print("GSM", Log::WARNING, "No \"beam\" archetype to build the winners' podium from.");
        return nullptr;
    }
    if (auto* sprite = object->Get<Sprite>()) {
        ShowPicture(*sprite, texture);
        sprite->layer = 3;
    }
    if (auto* transform = object->Transform()) {
        transform->Scale = glm::vec3(scale, 1.0f);
        transform->dirty = true;
    }
    return object;
}

bool Held(const System::InputFrame& last, const System::InputFrame& current, int key)
{
    return last.Key(key) && current.Key(key);
}

constexpr int kEscape = Engine::KeyCode(SDL_SCANCODE_ESCAPE);
constexpr int kReturn = Engine::KeyCode(SDL_SCANCODE_RETURN);

} // namespace

MatchResult ReadMatchResult(const Types::StateData& data)
{
    MatchResult result;
    const auto* pair = std::any_cast<std::array<int, 2>>(&data);
    if (!pair) {
        Log::Print("GSM", Log::WARNING, "The winners' circle was entered without a match result; showing a finish with no players.");
        return result;
    }
    result.players = std::clamp((*pair)[0], 0, 4);
    result.winner = std::clamp((*pair)[1], 0, result.players);
    if (result.players != (*pair)[0] || result.winner != (*pair)[1])
        Log::Print("GSM", Log::WARNING, "Match result {%d players, winner %d} is out of range; using {%d, %d}.", (*pair)[0],
                   (*pair)[1], result.players, result.winner);
    return result;
}

int PodiumX(int player, int players) { return -640 + player * (1280 / (players + 1)); }

int SlotHoldingContinue(const std::array<System::InputFrame, 4>& last, const std::array<System::InputFrame, 4>& current)
{
    for (int slot = 0; slot < 4; ++slot) {
        const System::InputFrame& before = last[std::size_t(slot)];
        const System::InputFrame& now = current[std::size_t(slot)];
        const bool start = before.buttons[System::FrameStart] && now.buttons[System::FrameStart];
        if (start || Held(before, now, kEscape) || Held(before, now, kReturn)) return slot;
    }
    return -1;
}

GameStateWinnersCircle::GameStateWinnersCircle()
    : crown(ScreenSprite("crown", {64.0f, 64.0f}, glm::vec4(0.0f))),
      pressToContinue(ScreenSprite("press to continue", {850.0f, 113.0f}, glm::vec4(1.0f)))
{
    pressToContinue->offsetPos = glm::vec2(0.0f, 309.0f);
}

GameStateWinnersCircle::~GameStateWinnersCircle() { EndParticleSubscription(); }

void GameStateWinnersCircle::OnEnter(Types::StateData data)
{
    // The announcement names the winner, so the result is read first.
    result = ReadMatchResult(data);
    timer = 0.0f;
    AnnounceWinner();
    BuildPodium();
    NameWinner();
    Subscribe(MESSAGE_SPAWN_PARTICLE, kWinnersCircleReceiver, [this](std::shared_ptr<System::Message> m) { OnParticleMessage(std::move(m)); });
    subscribed = true;
    StartConfetti();
    BuildBackdrop();
}

void GameStateWinnersCircle::AnnounceWinner() const
{
    auto& audio = GameplayAudio();
    // The match music plays on into its game-over part; everything else the match left sounding ends.
    const std::string& music = audio.GetSoundPath(System::Audio::Music);
    for (const auto& [path, instance] : audio.GetActiveEvents()) {
        if (!instance) continue;
        if (!music.empty() && path == music) instance->setParameterValue("GameOver", 1.0f);
        else instance->stop(FMOD_STUDIO_STOP_IMMEDIATE);
    }
    if (FMOD::Studio::EventInstance* voice = audio.PlayEvent(audio.GetSoundPath(System::Audio::VO_WinnerScreen), 1.0f))
        voice->setParameterValue("player x", float(result.winner ? result.winner : kTieAnnouncement));
}

void GameStateWinnersCircle::BuildPodium()
{
    statues.Hold();
    for (int i = 1; i <= result.players; ++i) {
        const std::size_t slot = std::size_t(i - 1);
        const bool winner = i == result.winner;
        const PodiumShape& shape = winner ? kWinnerPodium : kOtherPodium;
        const float x = float(PodiumX(i, result.players));

        plaques[slot] = PodiumPiece("win plaque", {x, shape.plaqueY}, {200.0f, 50.0f});
        poles[slot] = PodiumPiece("pole", {x, kPoleY}, shape.poleScale);
        if (poles[slot])
            poles[slot]->AddComponent(
                std::make_shared<ObjectComponent::BoxCollider>(poles[slot], shape.colliderOffset, shape.colliderSize, CollisionGroup_Floor));
        if (winner) {
            crown->offsetPos = glm::vec2(x, kPoleY) + kCrownAbovePole;
            crown->Color = glm::vec4(1.0f);
        }

        brawlers[slot] = GameObjectManager::CreateFromArchetype("Brawler", {x, kDropHeight}, i, 0);
        auto* brawler = brawlers[slot] ? brawlers[slot]->Get<ObjectComponent::Brawler>() : nullptr;
        if (!brawler) {
            Log::Print("GSM", Log::WARNING, "No brawler for player %d on the winners' podium.", i);
            continue;
        }
        if (!brawler->stateMachine.inTransition) brawler->RequestState(ObjectComponent::BRAWLER_FALL);
    }
}

void GameStateWinnersCircle::NameWinner()
{
    using namespace System::Graphics::GUI;
    GUIManager& gui = GUIManager::GetInstance();
    gui.GetGUIRoot()->GetSprite()->Color = glm::vec4(0.0f);
    gui.ShowGUI();
    // The HUD is drawn under the winner's name: empty but for the prompt of a lost pad, which this
    // screen, having players, waits for as the match did.
    gui.bOverlay = true;

    winnerLabel = std::make_shared<GUILabel>();
    glm::vec3 colour;
    if (result.winner && PlayerColour(result.winner, colour)) {
        winnerLabel->SetText("Player " + std::to_string(result.winner) + " won!");
        winnerLabel->GetText()->color = glm::vec4(colour, 1.0f);
    } else {
        winnerLabel->SetText("Battle Finish");
    }
    winnerLabel->GetSprite()->Color = glm::vec4(1.0f, 0.0f, 1.0f, 0.0f);
    gui.AddToGUI(winnerLabel);
    winnerLabel->anchor = glm::vec2(0.0f, 0.25f);
    winnerLabel->UpdateLayout();
    winnerLabel->relativeSize = glm::vec2(0.8f, 0.25f);
    winnerLabel->UpdateLayout();
}

void GameStateWinnersCircle::StartConfetti()
{
    // Dispatched at the start of the next frame, to this screen's own handler.
    for (const Confetti& c : kConfetti) RequestEffect(c.effect, c.position);
}

void GameStateWinnersCircle::OnParticleMessage(std::shared_ptr<System::Message> message)
{
    // The confetti runs until the engine empties the pool on the way to the level select.
    if (System::Graphics::ParticleEmitterCPU* emitter = StartRequestedEffect(message).emitter) {
        emitter->emitterModule->duration = std::numeric_limits<float>::infinity();
        emitter->emitterModule->spawnDuration = std::numeric_limits<float>::infinity();
    }
}

void GameStateWinnersCircle::BuildBackdrop()
{
    // The hangar's layers, all standing where the camera looks; the last and farthest is taller.
    Backdrop::LoadTextures(kHangarLayers, Backdrop::kMaxLayers);
    const glm::vec2 camera = Renderer::camera ? Renderer::camera->position : glm::vec2(0.0f);
    Backdrop::MakeLayers([camera](int layer) {
        Backdrop::LayerPlacement at;
        at.position = camera;
        at.scale = glm::vec2(0.425f, layer == Backdrop::kMaxLayers - 1 ? 0.7f : 0.5f);
        at.zOffset = float(layer);
        return at;
    });
}

void GameStateWinnersCircle::Update(Types::FiniteStateMachine*)
{
    // Fixed steps, not real time: the wait is a number of frames.
    timer += Time::incrementDt;
    if (timer < kContinueDelay) return;
    Renderer::SubmitSprite(*crown);
    Renderer::SubmitSprite(*pressToContinue);
    const auto* input = System::InputManager::GetInstance();
    // While a pad is awaited, the keyboard leads on without a slot: the players whose pads went may
    // be all there were.
    const bool keyboard = input->UnassignedKeyHeld(kEscape) || input->UnassignedKeyHeld(kReturn);
    if (keyboard || SlotHoldingContinue(input->lastInput, input->currentInput) >= 0) Engine::RequestState(GAME_STATE_LEVEL_SELECT);
}

void GameStateWinnersCircle::EndParticleSubscription()
{
    if (!subscribed) return;
    Unsubscribe(MESSAGE_SPAWN_PARTICLE, kWinnersCircleReceiver);
    subscribed = false;
}

Types::StateData GameStateWinnersCircle::OnExit()
{
    EndParticleSubscription();
    ClearScreenGUI();
    winnerLabel.reset();
    GameObjectManager::DestroyAllObjects();
    statues.Release();
    poles = {};
    brawlers = {};
    plaques = {};
    return {};
}

} // namespace Game
