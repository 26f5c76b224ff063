/*
 * Steps an arena through its phases, one Update per frame: a finished match only waits for its
 * closing voice line, a countdown only waits for its own, and otherwise the clock, knock-outs,
 * respawns and the win test run in that order. Knock-outs and respawns meet in respawnTimer:
 * KillPlayer sets a player's entry to 0, UpdateRespawns counts it up, and SpawnPlayer puts it back
 * to -1. Start comes before Update, since it builds the map and places the brawlers. The voice
 * callbacks hold a raw pointer to the level, so both Stop and the destructor take it back.
 */
#include "Game/Level.h"

#include "Game/DesignerValues.h"
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/GameState.h"
#include "Game/GameplayEffects.h"
#include "Game/MenuPages.h"
#include "Game/PhysicsManager.h"
#include "Game/SpawnSystem.h"
#include "ObjectComponent/Brawler.h"
#include "ObjectComponent/PlayerController.h"
#include "ObjectComponent/TileMapComponent.h"
#include "ObjectComponent/TransformComponent.h"
#include "ObjectComponent/VFX.h"
#include "System/Engine.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/InputManager.h"
#include "System/Log.h"
#include "System/Random.h"
#include "System/ResourceManager.h"
#include "System/Time.h"

#include <SDL.h>

#include <random>

namespace Game {

using ObjectComponent::Brawler;
using ObjectComponent::PositionOf;

namespace {

// The effects of the level's own events, by their place in the particle name list.
constexpr int kRespawnEffect = 15;
// Both share one index space with GameplayEffect, which leaves 15 and 16 free; an entry added
// there must not reuse them.
constexpr int kKnockoutEffect = 16;

Brawler* BrawlerOf(const std::shared_ptr<GameObject>& object) { return object ? object->Get<Brawler>() : nullptr; }

void MoveTo(GameObject& object, glm::vec2 p)
{
    if (auto* transform = object.Transform()) {
        transform->Position.x = p.x;
        transform->Position.y = p.y;
        transform->dirty = true;
    }
}

// Hands back the started instance so that callers can hang parameters and callbacks on it; those
// that do test for null first.
FMOD::Studio::EventInstance* Play(int sound)
{
    auto& audio = GameplayAudio();
    return audio.PlayEvent(audio.GetSoundPath(sound), 1.0f);
}

} // namespace

int PlayerNumberOf(const GameObject& object)
{
    if (const auto* controller = object.Get<ObjectComponent::PlayerController>()) return controller->playerID;
    if (const auto* behavior = object.Get<ObjectComponent::Behavior>()) return behavior->playerID;
    return 0;
}

Level::Level(std::string mapPath, std::vector<std::string> tilesets, float respawnDelay, float gravity)
    : mapPath(std::move(mapPath)), tilesets(std::move(tilesets)), respawnDelay(respawnDelay)
{
    PhysicsManager::Instance().SetGravity(gravity);
}

// The voices, the menu return and the message handler go first, so that nothing can call into a
// half-emptied level. All of these can follow an earlier Stop: the voice handles are null by then
// and the listening flag is off.
Level::~Level()
{
    ReleaseVoices();
    ForgetMenuReturn();
    StopListeningForEffects();
    // The objects they follow go with this level.
    for (const FollowedEmitter& entry : followedEmitters) ParticleSystem::Retire(entry.emitter);
    followedEmitters.clear();
    tileMapObject.reset();
    tileMap.reset();
    spawnSystem = nullptr;
    timerLabel.reset();
    getReadyLabel.reset();
    playerHUD.clear();
    GameObjectManager::DestroyAllObjects();
    TearDownGUI();
}

void Level::CreateTileMap(const std::string& path, const std::vector<std::string>& sheets)
{
    tileMapObject = std::make_shared<GameObject>("TileMap");
    tileMap = std::make_shared<ObjectComponent::TileMapComponent>(path, sheets, tileMapObject, System::ResourceManager::GetTexture("notexture"),
                                                                  System::ResourceManager::GetMesh("regtangle"));
    tileMapObject->AddComponent(tileMap);
    GameObjectManager::AddObject(tileMapObject);

    tileMap->offset = glm::vec3(-static_cast<float>(tileMap->MapWidth()), 1.0f, 1.0f);
    // Borrowed from the tile map component, so it is valid only while tileMap lives; the
    // destructor nulls it along with the map.
    spawnSystem = tileMap->spawnSystem.get();
    // Copies taken at load time, used by CheckOutOfBounds only when there is no tile map to read
    // live.
    boundsCentre = tileMap->bounds.centre;
    boundsSize = tileMap->bounds.size;
    cameraAnchor = boundsCentre * 0.5f;
}

void Level::Start(bool getReady, bool, bool pausable, bool withBackgrounds, bool announcer, bool cameraFollow)
{
    timerCue = 0;
    bGameOver = false;
    bAwaitingGameOverVoice = false;
    bWinnersCircleAsked = false;
    if (!tileMapObject) CreateTileMap(mapPath, tilesets);
    bGetReady = getReady;
    bAnnouncer = announcer;
    bPausable = pausable;
    bShowHUD = true;
    if (withBackgrounds) SetupBackgrounds();
    CreateTimerLabel();
    // A copy of the list, so that placing a brawler cannot disturb the loop if the list changes
    // meanwhile.
    const std::vector<std::shared_ptr<GameObject>> players = GameObjectManager::playerList;
    for (const auto& brawler : players) SpawnPlayer(brawler);
    // Has to precede the announcer: PlayAnnouncerStart may call StartBattle at once, and "Get
    // Ready" shown after that would hold a fight that had already begun.
    if (bGetReady) ShowGetReady();
    if (bAnnouncer) PlayAnnouncerStart();
    bCameraFollow = cameraFollow;
    InstallMenuReturn();
    ListenForEffects();
}

void Level::PlayAnnouncerStart()
{
    auto& audio = GameplayAudio();
    // Silences everything before the music starts; the other way round, it would stop the music
    // too.
    audio.StopAllEvents();
    // Muted music skips the countdown voice as well, so the fight starts immediately.
    if (audio.IsMusicMuted()) {
        StartBattle();
        return;
    }
    FMOD::Studio::EventInstance* music = Play(System::Audio::Music);
    if (!music) {
        StartBattle();
        return;
    }
    FMOD::Studio::EventInstance* voice = Play(System::Audio::VO_GameStarting);
    music->setParameterValue("GameOver", 0.0f);
    // Without the countdown voice nothing would ever end "Get Ready".
    if (!voice) {
        StartBattle();
        return;
    }
    // Both ends are included: nine clips, 1 to 9, equally likely.
    std::uniform_int_distribution<int> clip(1, 9);
    voice->setParameterValue("Clip Select", static_cast<float>(clip(Random::Engine())));
    voice->setCallback(&Level::OnAnnouncerCallback, FMOD_STUDIO_EVENT_CALLBACK_ALL);
    voice->setUserData(this);
    announcerVoice = voice;
    getReadyWaited = 0.0f;
}

void Level::ReleaseVoices()
{
    // The engine keeps one instance per event path: the next level, the next StopAllEvents or a
    // late marker would otherwise reach this level after it is gone.
    for (FMOD::Studio::EventInstance* voice : {announcerVoice, gameOverVoice}) {
        void* owner = nullptr;
        // Three cases are left alone: no voice was set, the handle is stale and getUserData fails,
        // or the instance now carries another owner's pointer, whose callback must stay.
        if (!voice || voice->getUserData(&owner) != FMOD_OK || owner != this) continue;
        voice->setCallback(nullptr, 0);
        voice->setUserData(nullptr);
    }
    announcerVoice = gameOverVoice = nullptr;
    bAwaitingGameOverVoice = false;
}

void Level::Stop()
{
    timerCue = 0;
    ReleaseVoices();
    StopListeningForEffects();
    if (!Renderer::camera) return;
    Renderer::camera->position = glm::vec2(0.0f);
    Renderer::UpdateProjection();
    Renderer::camera->zoom = 1.0f;
    Renderer::UpdateProjection();
    Renderer::camera->UpdateView();
}

void Level::Update()
{
    if (bGameOver) {
        if (bAwaitingGameOverVoice) {
            gameOverWaited += Time::GameDt();
            if (gameOverWaited >= kGameOverVoiceTimeout) {
                Log::Print("GSM", Log::WARNING, "The game-over voice line never reported its end; going on without it.");
                AskForWinnersCircle();
            }
        }
        return;
    }
    if (bShowHUD) UpdateHUD();
    // From here until the return only the countdown's timeout and the camera run, so no clock,
    // pause check or knock-out happens. Even when the timeout starts the battle, the match rules
    // wait for the next frame.
    if (bGetReady && getReadyTimer > 0.0f) {
        getReadyWaited += Time::GameDt();
        if (getReadyWaited >= kGetReadyTimeout) {
            Log::Print("GSM", Log::WARNING, "The countdown voice line never reported its end; the fight starts without it.");
            StartBattle();
        }
        UpdateCamera();
        return;
    }

    // The clock, knock-outs and respawns stand while anything holds the fight.
    if (match && match->mode == MATCH_MODE_TIMED && FightRuns()) {
        const int cue = TimerCue(match->timeLeft, timerCue);
        // Remembering the last cue plays the sound once per change rather than on every frame that
        // the cue stays the same.
        if (cue != timerCue) {
            timerCue = cue;
            Play(System::Audio::Ingame_Timer);
        }
        match->timeLeft -= Time::GameDt();
    }

    CheckPause();
    // Asked again because CheckPause may just have opened the menu and taken its hold; nobody is
    // knocked out on the frame the game is paused.
    if (FightRuns()) {
        const std::vector<std::shared_ptr<GameObject>> players = GameObjectManager::playerList;
        for (const auto& brawler : players) CheckOutOfBounds(brawler);
    }
    UpdateRespawns();
    // EndMatch runs once: it sets bGameOver, and the next Update returns before reaching this
    // test.
    if (CheckWin()) EndMatch();
    RunDebugKeys();
    // Comes after knock-outs and respawns, so that an effect is carried to where its object stands
    // at the end of the frame's moves.
    UpdateFollowedEmitters();
    UpdateCamera();
}

void Level::EndMatch()
{
    bGameOver = true;
    // Without an announcer the match just stands finished; no change of state is asked for here.
    if (!bAnnouncer) return;
    FMOD::Studio::EventInstance* voice = Play(System::Audio::VO_GameOver);
    if (!voice) {
        AskForWinnersCircle();
        return;
    }
    voice->setCallback(&Level::OnGameOverVoiceCallback, FMOD_STUDIO_EVENT_CALLBACK_ALL);
    voice->setUserData(this);
    gameOverVoice = voice;
    bAwaitingGameOverVoice = true;
    gameOverWaited = 0.0f;
}

// Reached from three places: no voice could be played, the voice stopped, or the wait timed out.
// The flag is set even when another request is already waiting, so a later call cannot ask again.
void Level::AskForWinnersCircle()
{
    bAwaitingGameOverVoice = false;
    if (bWinnersCircleAsked) return;
    bWinnersCircleAsked = true;
    if (Engine::stateMachine && Engine::stateMachine->requestedState != GAME_STATE_NONE) {
        // The modulo keeps the index inside GameStateList whatever value was requested.
        Log::Print("GSM", Log::INFO, "%s is already asked for; the match ends there instead of the winners' circle.",
                   GameStateList[Engine::stateMachine->requestedState % GAME_STATE_COUNT].name.c_str());
        return;
    }
    Engine::RequestState(GAME_STATE_WINNERS_CIRCLE);
}

FMOD_RESULT Level::OnGameOverVoiceCallback(FMOD_STUDIO_EVENT_CALLBACK_TYPE type, FMOD::Studio::EventInstance* event, void*)
{
    // The callback is registered for all event types, so everything but the sound's end is dropped
    // here.
    if (type != FMOD_STUDIO_EVENT_CALLBACK_SOUND_STOPPED || !event) return FMOD_OK;
    void* data = nullptr;
    event->getUserData(&data);
    auto* level = static_cast<Level*>(data);
    // A voice that ends after the timeout finds the waiting flag already cleared and does nothing.
    if (level && level->bAwaitingGameOverVoice) level->AskForWinnersCircle();
    return FMOD_OK;
}

void Level::RunDebugKeys()
{
    const auto pressed = [](SDL_Scancode key) { return Engine::keyStates[Engine::KeyCode(key)].pressed != 0; };
    if (!Engine::keyStates[Engine::KeyCode(SDL_SCANCODE_LCTRL)].held) return;
    const std::vector<std::shared_ptr<GameObject>> players = GameObjectManager::playerList;
    const auto each = [&](auto act) {
        for (const auto& object : players)
            if (Brawler* brawler = BrawlerOf(object)) act(object, *brawler);
    };
    if (pressed(SDL_SCANCODE_F2)) each([](const auto&, Brawler& b) { b.bInvulnerable = !b.bInvulnerable; });
    if (pressed(SDL_SCANCODE_F3)) each([](const auto&, Brawler& b) { b.AddUltimateCharge(designerValues.SuperPointThreshold); });
    if (pressed(SDL_SCANCODE_F4)) each([](const auto&, Brawler& b) { b.TakeDamage(200.0f); });
    if (pressed(SDL_SCANCODE_F5)) each([this](const auto& object, Brawler&) { KillPlayer(object); });
    // CheckWin wants less than zero and has already run this frame, so the match ends on a later
    // one: with a 0.016 s step, the clock goes from 0 to -0.016 and the test passes.
    if (pressed(SDL_SCANCODE_F6) && match && match->mode == MATCH_MODE_TIMED) match->timeLeft = 0.0f;
}

void Level::AddPlayer(std::shared_ptr<GameObject> brawler)
{
    if (!brawler) return;
    SpawnPlayer(brawler);
    if (bShowHUD) BuildPlayerHUD(brawler);
}

void Level::SpawnPlayer(const std::shared_ptr<GameObject>& object)
{
    Brawler* brawler = BrawlerOf(object);
    if (!brawler) return;
    const int v = PlayerNumberOf(*object);
    if (IsPlayerNumber(v)) respawnTimer[v] = -1.0f;
    glm::vec2 location(0.0f);
    if (spawnSystem) {
        // The player number doubles as the spawn point type. A map without a point for it leaves
        // the brawler at the origin.
        const auto point = spawnSystem->FindPoint(static_cast<SpawnPointType>(v));
        if (point != spawnSystem->points.end()) location = point->location;
    }
    MoveTo(*object, location);
    brawler->bAlive = true;
    // A brawler already changing state is left to finish; it is placed and alive, but no fall is
    // requested.
    if (!brawler->stateMachine.inTransition) brawler->RequestState(ObjectComponent::BRAWLER_FALL);
    RequestEffect(kRespawnEffect, location);
}

void Level::KillPlayer(const std::shared_ptr<GameObject>& object)
{
    Brawler* brawler = BrawlerOf(object);
    if (!brawler) return;
    const int v = PlayerNumberOf(*object);
    if (match && match->mode == MATCH_MODE_TIMED && IsPlayerNumber(v)) {
        // With no valid attacker the victim is credited too, so the score nets out: player 2
        // falling alone gets -5 and +5. Knocked out by player 3, player 2 loses 5 and player 3
        // gains 5.
        const int k = IsPlayerNumber(brawler->lastAttacker) ? brawler->lastAttacker : v;
        match->score[v] -= 5;
        match->score[k] += 5;
    }
    if (IsPlayerNumber(v)) respawnTimer[v] = 0.0f;
    brawler->Die();
}

void Level::CheckOutOfBounds(const std::shared_ptr<GameObject>& object)
{
    Brawler* brawler = BrawlerOf(object);
    // A brawler waiting to respawn is passed over until SpawnPlayer sets bAlive again, so one fall
    // does not count on every frame.
    if (!brawler || !brawler->bAlive || brawler->CurrentStateId() == ObjectComponent::BRAWLER_ABILITY) return;
    const glm::vec2 p = PositionOf(object.get());
    const glm::vec2 centre = tileMap ? tileMap->bounds.centre : boundsCentre;
    const glm::vec2 size = tileMap ? tileMap->bounds.size : boundsSize;
    const int side = OutOfBoundsSide(p, centre, size);
    if (side == 0) return;

    if (bAnnouncer) Play(System::Audio::VO_MidGame);
    System::InputManager::GetInstance()->Rumble(PlayerNumberOf(*object), designerValues.knockedRumbleStrength,
                                                designerValues.knockedRumbleDuration);
    if (auto flash = GameObjectManager::CreateFromArchetype("VFX", p, 0, 0)) {
        if (auto* vfx = flash->Get<ObjectComponent::VFX>()) vfx->Play("deatheffect", "death");
        const DeathFlash look = DeathFlashFor(side);
        if (auto* sprite = flash->Get<System::Graphics::Sprite>()) {
            sprite->size = glm::vec2(1200.0f, 1200.0f);
            sprite->layer = 3;
            sprite->zOffset = 0.75f;
            // Side 4 keeps the angle the sprite was created with.
            if (side != 4) sprite->Angle = look.angle;
        }
        MoveTo(*flash, p + look.offset);
    }
    RequestEffect(kKnockoutEffect, p);
    KillPlayer(object);
}

void Level::UpdateRespawns()
{
    if (!FightRuns()) return;
    const std::vector<std::shared_ptr<GameObject>> players = GameObjectManager::playerList;
    for (const auto& object : players) {
        if (!object) continue;
        const int v = PlayerNumberOf(*object);
        if (!IsPlayerNumber(v) || respawnTimer[v] < 0.0f) continue;
        // With a delay of 3 s and steps of 0.016 s, the 188th step reaches 3.008 and spawns the
        // brawler. SpawnPlayer resets the entry to -1, which ends the count.
        respawnTimer[v] += Time::GameDt();
        if (respawnTimer[v] >= respawnDelay) SpawnPlayer(object);
    }
}

bool Level::CheckWin()
{
    if (!match) return false;
    // Strictly below zero: a clock at exactly 0 still plays on. Any other mode never ends through
    // this test.
    if (match->mode == MATCH_MODE_TIMED) return match->timeLeft < 0.0f;
    return false;
}

} // namespace Game
