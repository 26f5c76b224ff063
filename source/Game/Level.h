#pragma once
#include "Game/Backdrop.h"
#include "Game/FightHolds.h"
#include "Game/LevelRules.h"
#include "Middleware/Audio/FMODCommon.h"
#include "System/Graphics/Particles/ParticleSystem.h"
#include "System/MessageQueue.h"

#include <glm/vec2.hpp>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace FMOD::Studio {
class EventInstance;
}

namespace ObjectComponent {
class TileMapComponent;
}

namespace System::Graphics::GUI {
class GUINode;
class GUILabel;
class GUIPicture;
class GUIDial_Widget;
} // namespace System::Graphics::GUI

namespace Game {

class GameObject;
class SpawnSystem;

// One arena in play: the tile map, the brawlers of the player list placed on it, and the rules
// that run while they fight (knock-outs, respawns, the match clock and its end), with the HUD,
// the camera script, the announcer's countdown, the parallax backdrop, the effects that follow
// objects, and the pause menu.
//
// The registration room builds it (every option off, or only the camera for the match it hands
// on); the match state starts it again with every option on and owns it until the match ends.
// All of it runs on the main thread, except the match's Start, which the state's enter runs on the
// loading worker. The audio layer delivers the announcer's callbacks on the main thread, in its
// update, so they act on the level directly.
class Level : public System::Receiver {
public:
    // The game-over voice is waited for at most this long before the winners' circle is asked
    // for anyway (a voice that never ends must not freeze the match); the countdown voice, a 6 s
    // line, at most this long before the fight starts without it.
    static constexpr float kGameOverVoiceTimeout = 5.0f;
    static constexpr float kGetReadyTimeout = 10.0f;

    Level(std::string mapPath, std::vector<std::string> tilesets, float respawnDelay, float gravity);
    // Destroys every game object and empties both GUI trees; lets go of everything that still
    // points back at this level (audio callbacks, the message handler, the menu-return callback).
    ~Level();
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    // The second flag is not used. A level started again keeps its map.
    void Start(bool bGetReady, bool ignored, bool bPausable, bool bBackgrounds, bool bAnnouncer, bool bCameraFollow);
    // Puts the camera back home and stops listening; everything else stays.
    void Stop();
    // Once per frame from the owning state.
    void Update();

    // Places a brawler at its spawn point and gives it its HUD panel.
    void AddPlayer(std::shared_ptr<GameObject> brawler);
    void SpawnPlayer(const std::shared_ptr<GameObject>& brawler);
    // Credits the knock-out (timed match only), starts the respawn wait, and kills the brawler.
    void KillPlayer(const std::shared_ptr<GameObject>& brawler);
    // Knocks out a living brawler (not in its ultimate) that has left the map's bounds.
    void CheckOutOfBounds(const std::shared_ptr<GameObject>& brawler);
    void UpdateRespawns();
    bool CheckWin();
    void CreateTileMap(const std::string& mapPath, const std::vector<std::string>& tilesets);

    // Presentation.
    void BuildPlayerHUD(const std::shared_ptr<GameObject>& brawler);
    void UpdateHUD();
    void CreateTimerLabel();
    void ShowGetReady();
    void StartBattle();
    void UpdateCamera();
    void SetupBackgrounds();
    void UpdateBackgrounds();

    // Pause.
    void CheckPause();
    void Resume();
    void OnResumeButton(std::shared_ptr<System::Graphics::GUI::GUINode> node);
    void ShowPauseMenu(std::shared_ptr<System::Graphics::GUI::GUINode> node);
    void ConfirmQuitGame(std::shared_ptr<System::Graphics::GUI::GUINode> node);
    void ConfirmQuitToMainMenu(std::shared_ptr<System::Graphics::GUI::GUINode> node);
    void OnQuitGameYes(std::shared_ptr<System::Graphics::GUI::GUINode> node);
    void OnQuitToMainMenuYes(std::shared_ptr<System::Graphics::GUI::GUINode> node);

    // Effect requests (MESSAGE_SPAWN_PARTICLE, under the receiver name "Level" from Start to Stop):
    // the effect starts at the request's place, and one that follows an object is carried along by
    // UpdateFollowedEmitters, once a frame, until the object goes, the effect ends, or (for the
    // knockback trail and the ultimate-ready glow) the brawler's condition ends.
    void OnParticleMessage(std::shared_ptr<System::Message> message);
    void UpdateFollowedEmitters();

    // Audio callbacks, set on the countdown voice and the game-over voice with the level as the
    // instance's user data.
    static FMOD_RESULT OnAnnouncerCallback(FMOD_STUDIO_EVENT_CALLBACK_TYPE type, FMOD::Studio::EventInstance* event, void* parameters);
    static FMOD_RESULT OnGameOverVoiceCallback(FMOD_STUDIO_EVENT_CALLBACK_TYPE type, FMOD::Studio::EventInstance* event,
                                               void* parameters);

    // One player's HUD panel. The nodes belong to the GUI manager's HUD tree, which the "GUI Debug"
    // window can empty at any time: the level only watches them.
    struct PlayerHUD {
        int player = 0;
        std::weak_ptr<System::Graphics::GUI::GUINode> panel;
        std::weak_ptr<System::Graphics::GUI::GUIPicture> meter;
        std::weak_ptr<System::Graphics::GUI::GUINode> meterFrame;
        std::weak_ptr<System::Graphics::GUI::GUINode> prompt;
        std::weak_ptr<System::Graphics::GUI::GUIDial_Widget> dial;
        std::weak_ptr<System::Graphics::GUI::GUILabel> respawnLabel;
    };

    bool bShowHUD = true;
    bool bPausable = true;
    bool bAnnouncer = false;
    bool bGetReady = false;
    bool bCameraFollow = false;
    bool bGameOver = false;
    MatchRecord* match = nullptr; // the match state's record, not owned; null in the registration room
    std::string mapPath;
    std::vector<std::string> tilesets;
    std::shared_ptr<GameObject> tileMapObject;
    std::shared_ptr<ObjectComponent::TileMapComponent> tileMap; // its bounds are read live
    SpawnSystem* spawnSystem = nullptr;
    std::vector<Backdrop::BackgroundRecord> backgrounds;
    // An effect that follows an object. The pool's handle, never its pointer or slot: the pool may
    // retire the emitter, or a state change empty it, between two frames.
    struct FollowedEmitter {
        ParticleSystem::EmitterHandle emitter;
        std::shared_ptr<GameObject> follow;
    };
    std::vector<FollowedEmitter> followedEmitters;
    std::array<float, 5> respawnTimer{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f}; // by player number; < 0: not waiting
    float respawnDelay = 0.0f;
    glm::vec2 boundsCentre{0.0f, 0.0f};
    glm::vec2 boundsSize{1.0f, 1.0f};
    glm::vec2 cameraAnchor{0.0f, 0.0f};
    int timerCue = 0;
    int bPaused = 0; // the pause menu is open; it holds the fight meanwhile (pauseHold)
    std::shared_ptr<System::Graphics::GUI::GUILabel> getReadyLabel;
    // A flag, despite its name: 3 from "Get Ready" (or the match's end) until the fight starts, 0
    // otherwise; nothing counts it down. The time waited meanwhile is getReadyWaited.
    float getReadyTimer = 0.0f;
    std::shared_ptr<System::Graphics::GUI::GUILabel> timerLabel;
    std::vector<PlayerHUD> playerHUD;

    // The two announcer lines this level set its callback on (handles: a stale one is refused).
    FMOD::Studio::EventInstance* announcerVoice = nullptr;
    FMOD::Studio::EventInstance* gameOverVoice = nullptr;
    // The time, in seconds of play, that getReadyTimer has stood set waiting for the voice line.
    float getReadyWaited = 0.0f;
    bool bAwaitingGameOverVoice = false;
    float gameOverWaited = 0.0f;
    bool bWinnersCircleAsked = false;

private:
    bool bListeningForEffects = false;
    // The level's own holds on the fight: its pause menu, and its countdown before "Battle!".
    FightHolder pauseHold{FightHold::PauseMenu};
    FightHolder getReadyHold{FightHold::GetReady};

    // The winners' circle, unless another change is already waiting (a quit asked for meanwhile
    // must not be overwritten): there is only one request slot.
    void AskForWinnersCircle();
    // The shared menu-return callback leads to this level's pause menu while the level lives.
    void InstallMenuReturn();
    void ForgetMenuReturn();
    void ListenForEffects();
    void StopListeningForEffects();
    void PlayAnnouncerStart();
    void EndMatch();
    void ReleaseVoices();
    void RunDebugKeys();
    void CameraDebugShapes(const CameraOutput& frame);
    std::vector<glm::vec2> FramedBrawlers() const;
    const PlayerHUD* HUDOf(int player) const;
};

// The player number of a brawler object (from its player controller, else its behaviour); 0 when
// it has neither.
int PlayerNumberOf(const GameObject& object);

} // namespace Game
