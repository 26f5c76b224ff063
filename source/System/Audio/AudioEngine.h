#pragma once
#include "Middleware/Audio/FMODStudio.h"
#include "System/MessageQueue.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace System::Audio {

// Indexes of the sound table: the event paths the game plays, editable at run time.
enum SFX_Events : int {
    Menu_Back = 0,
    Menu_Highlight,
    Menu_Select,
    Player_Steam,
    Player_Hit,
    Player_Jump,
    Player_Landing,
    Player_Walking,
    Rocket_Hit,
    Rocket_Shoot,
    Rocket_Travel,
    VO_GameStarting,
    VO_GameOver,
    VO_MidGame,
    VO_WinnerScreen,
    Music,
    Music_MainMenu,
    Music_SplashScreen,
    Music_Hangar,
    VO_GameExit,
    Ingame_RocketBoi,
    Ingame_SpecialLazer,
    Ingame_Timer,
    NumSounds
};

// The middleware objects the engine holds.
class FMOD_Base {
public:
    explicit FMOD_Base(FMOD_INITFLAGS coreFlags);
    ~FMOD_Base();
    FMOD_Base(const FMOD_Base&) = delete;
    FMOD_Base& operator=(const FMOD_Base&) = delete;

    // Once per frame: forgets the instances that are gone, then lets the middleware deliver its
    // callbacks (on this thread) and retire finished instances.
    void Update();

    FMOD::Studio::System* studioSystem = nullptr;
    FMOD::System* coreSystem = nullptr;
    std::map<std::string, FMOD::Studio::Bank*> banks;               // by bank file name
    std::vector<FMOD::Studio::EventInstance*> oneShots;             // released, still sounding
    std::map<std::string, FMOD::Studio::EventInstance*> instances;  // one persistent instance per path
    std::map<std::string, FMOD::Studio::EventDescription*> descriptions;
    FMOD::DSP* fftDSP = nullptr;     // read by the "Spectrum" window
    FMOD::DSP* captureDSP = nullptr; // read by the "Waveform" window
};

// The log's Call ID of the audio engine and of its debug windows.
inline constexpr const char* kAudioCallId = "AudioEngine";

// Plays the game's sound events; also on MESSAGE_PLAY_AUDIO_EVENT / _ONE_SHOT with a string path.
class AudioEngine : public System::Receiver {
public:
    // The game's one audio engine, made on first use with the resource root of the file system.
    static AudioEngine* GetInstance();

    // Loads every bank of <resourceRoot>Banks/. Tests pass FMOD_INIT_MIX_ON_DEMAND to drive the
    // mixer themselves.
    explicit AudioEngine(const std::string& resourceRoot, FMOD_INITFLAGS coreFlags = FMOD_INIT_NORMAL);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Starts (or restarts) the path's persistent instance; null when no bank holds the path.
    FMOD::Studio::EventInstance* PlayEvent(const std::string& path, float volume);
    // Fire and forget: a fresh instance each call, so calls overlap.
    void PlayOneShot(const std::string& path, float volume, float pitch);
    void LoadEvent(const std::string& path);
    void StopAllEvents();
    void StopOneShots();

    void SetMasterVolume(float volume);
    float GetMasterVolume() const { return masterVolume; }
    void SetMusicMuted(bool muted);
    bool IsMusicMuted() const { return musicMuted; }
    void SetDucked(bool ducked);
    bool IsDucked() const { return ducked; }

    std::map<std::string, FMOD::Studio::EventInstance*> GetActiveEvents() const;
    std::vector<std::string> GetEventPaths() const;
    // The sound table's path for an entry ("" for an unbound or unknown entry).
    const std::string& GetSoundPath(int entry) const;

    void LoadBank(const std::string& fileName);
    std::vector<std::string> ListBankFiles();

    // Logs a failed middleware call on "AudioEngine" at CRITICAL; `context` says what failed.
    static void ErrorCheck(FMOD_RESULT result, const std::string& context = {});
    void BuildEventTree(const std::string& path, bool isRoot);

    FMOD_Base* GetBase() { return fmodBase.get(); }

    void OnPlayEventMessage(std::shared_ptr<System::Message> message);
    void OnPlayOneShotMessage(std::shared_ptr<System::Message> message);

    // Debug windows, drawn by the debug menu while they are open.
    void ShowEventSetup();
    void ShowBankList();
    void ShowEventList();
    void ShowActiveEvents();
    void ShowActiveChannels();
    void ShowWaveform();
    void ShowSpectrum();
    // One level of the event browser: folders as tree nodes, events with their play buttons.
    // `prefix` is the path so far ("event:" at the root), so each event plays by its full path.
    void DrawEventTree(const std::string& prefix, const std::set<std::string>& names,
                       const std::map<std::string, std::set<std::string>>& tree);
    // Logs timeline markers and beats of the instances "Print Music Markers" is on for.
    static FMOD_RESULT OnTimelineCallback(FMOD_STUDIO_EVENT_CALLBACK_TYPE type, FMOD::Studio::EventInstance* event,
                                          void* parameters);

    std::map<std::string, std::set<std::string>> eventTree;
    std::set<std::string> eventRoots;
    std::shared_ptr<FMOD_Base> fmodBase;
    std::vector<std::string> soundMap;

private:
    bool IsMusic(const std::string& path) const;
    void ApplyMasterGain();
    void RegisterWindows();
    void UnregisterWindows();
    void DrawSetEventPopup();
    // Returns the last id number used.
    int DrawActiveEvent(const std::string& path, FMOD::Studio::EventInstance* instance, int m);
    void UpdateMarkerCallbacks(const std::map<std::string, FMOD::Studio::EventInstance*>& active);

    std::string resourceRoot;
    float masterVolume = 1.0f;
    bool musicMuted = false;
    bool ducked = false;
    bool reportedMissingBanks = false;
    std::map<std::string, float> playVolumes; // what each persistent instance was last played at

    int setEventEntry = 0;     // the sound-table entry the "Set Event" popup binds
    bool printMarkers = false; // "Print Music Markers", one flag for every row
    bool markersShown = false; // the flag as the instances were last given or cleared our callback
    // Instances already given (or not given) the marker callback since the flag last changed.
    std::set<FMOD::Studio::EventInstance*> markerCallbackDecided;
};

} // namespace System::Audio
