/*
 * Plays the game's sounds and music through FMOD Studio, addressing events by path strings such as
 * "event:/SFX/Menu/menu_Back". FMOD_Base holds the FMOD handles and lookup maps, and AudioEngine
 * works on them. At construction the engine loads the files in the Banks folder, and LoadBank
 * files each event's description under its path. PlayEvent then keeps one reusable instance per
 * path, while PlayOneShot creates a fresh instance per call. Update has to run regularly, because
 * it drops dead handles and pushes queued commands to FMOD. Master volume and ducking act on the
 * whole mix, separately from the volume of single events.
 */
#include "System/Audio/AudioEngine.h"

#include "System/Audio/WaveformCaptureDSP.h"

#include "System/FileSystem.h"
#include "System/Log.h"
#include "Utility/Registration.h"


#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace System::Audio {

namespace {

constexpr float kDuckedGain = 0.3f;

// The position in this table is the index GetSoundPath takes, so the order must follow the enum.
// The array is sized by NumSounds: an enum entry added without a path here leaves a null pointer,
// which cannot be turned into a std::string when the engine constructor copies the table.
const char* const kDefaultSoundMap[NumSounds] = {
    "event:/SFX/Menu/menu_Back",
    "event:/SFX/Menu/menu_Highlight",
    "event:/SFX/Menu/menu_Select",
    "event:/SFX/Movement/player_Steam",
    "event:/SFX/Movement/player_Hit",
    "event:/SFX/Movement/player_Jump",
    "event:/SFX/Movement/player_Landing",
    "event:/SFX/Movement/player_Walking",
    "event:/SFX/Rocket/rocket_Hit",
    "event:/SFX/Rocket/rocket_Fire",
    "event:/SFX/Rocket/rocket_Travel",
    "event:/SFX/VO/Game Starting",
    "event:/SFX/VO/Game over",
    "event:/SFX/VO/Mid Game",
    "event:/SFX/VO/Winner screen",
    "event:/Music/Level/music_Level",
    "event:/Music/Main Menu/music_MainMenu",
    "event:/Music/Splash Screen/SplashScreen",
    "event:/Music/Hangar/Hangar",
    "event:/SFX/VO/GameExit",
    "event:/SFX/Ingame/Rocket Boi",
    "event:/SFX/Ingame/Special_Lazer",
    "event:/SFX/Ingame/Timer",
};

} // namespace

// ---- FMOD_Base --------------------------------------------------------------------------------

FMOD_Base::FMOD_Base(FMOD_INITFLAGS coreFlags)
{
    // ErrorCheck only logs, so a failure does not stop this constructor by itself. If no system
    // was created it returns early, and the other methods then run against empty maps and play
    // nothing.
    AudioEngine::ErrorCheck(FMOD::Studio::System::create(&studioSystem, FMOD_VERSION), "creating the audio system");
    if (!studioSystem) return;
    AudioEngine::ErrorCheck(studioSystem->initialize(64, FMOD_STUDIO_INIT_NORMAL, coreFlags, nullptr), "starting the audio system");
    // The core system belongs to the studio system, which is why the destructor does not release
    // it separately.
    AudioEngine::ErrorCheck(studioSystem->getLowLevelSystem(&coreSystem));

    FMOD::ChannelGroup* master = nullptr;
    // The && chain stops at the first failure, so the analyser is configured and attached only
    // once it exists. Master stays null if the core system or its group is unavailable, and that
    // null also skips the capture unit below.
    if (coreSystem && coreSystem->getMasterChannelGroup(&master) == FMOD_OK &&
        coreSystem->createDSPByType(FMOD_DSP_TYPE_FFT, &fftDSP) == FMOD_OK) {
        fftDSP->setParameterInt(FMOD_DSP_FFT_WINDOWTYPE, FMOD_DSP_FFT_WINDOW_HAMMING);
        // The window length sets the frequency resolution: at an output rate of 48000 Hz, 4096
        // samples give bins about 11.7 Hz wide.
        fftDSP->setParameterInt(FMOD_DSP_FFT_WINDOWSIZE, 4096);
        master->addDSP(FMOD_CHANNELCONTROL_DSP_HEAD, fftDSP);
    }
    if (master && coreSystem->createDSP(&WaveformCaptureDSP::Description(), &captureDSP) == FMOD_OK)
        master->addDSP(0, captureDSP);
}

FMOD_Base::~FMOD_Base()
{
    // Any of these handles may be null after a constructor that failed halfway, so each is tested
    // before use. The studio system goes last because the core system goes with it.
    if (captureDSP) captureDSP->release();
    if (fftDSP) fftDSP->release();
    if (!studioSystem) return;
    AudioEngine::ErrorCheck(studioSystem->unloadAll());
    AudioEngine::ErrorCheck(studioSystem->release());
}

// Pruning comes before the FMOD update, so an instance that FMOD destroys during this call is
// dropped by a later one. Erasing goes through the iterator that erase returns, as the erased one
// is no longer valid.
void FMOD_Base::Update()
{
    if (!studioSystem) return;
    for (auto it = instances.begin(); it != instances.end();) {
        if (!it->second || !it->second->isValid()) it = instances.erase(it);
        else ++it;
    }
    // A finished one-shot is destroyed by the middleware; its handle must not linger here.
    oneShots.erase(std::remove_if(oneShots.begin(), oneShots.end(), [](FMOD::Studio::EventInstance* i) { return !i->isValid(); }),
                   oneShots.end());
    // FMOD Studio queues commands such as start and stop until update is called, so without this
    // call they would not take effect.
    AudioEngine::ErrorCheck(studioSystem->update());
}

// ---- AudioEngine ------------------------------------------------------------------------------

AudioEngine* AudioEngine::GetInstance()
{
    // Built on the first call, which therefore pays for starting FMOD and loading the banks. The
    // resource root is read at that moment and not again.
    static AudioEngine engine(System::ResourceRoot());
    return &engine;
}

AudioEngine::AudioEngine(const std::string& resourceRoot, FMOD_INITFLAGS coreFlags) : resourceRoot(resourceRoot)
{
    Subscribe(MESSAGE_PLAY_AUDIO_EVENT, kAudioCallId, [this](std::shared_ptr<System::Message> m) { OnPlayEventMessage(std::move(m)); });
    Subscribe(MESSAGE_PLAY_AUDIO_ONE_SHOT, kAudioCallId, [this](std::shared_ptr<System::Message> m) { OnPlayOneShotMessage(std::move(m)); });
    // The log id is registered before FMOD_Base and the banks are set up, since both log under it.
    Log::RegisterCallID(kAudioCallId, Log::INFO);
    RegisterWindows();
    soundMap.assign(std::begin(kDefaultSoundMap), std::end(kDefaultSoundMap));
    fmodBase = std::make_shared<FMOD_Base>(coreFlags);
    if (fmodBase->studioSystem)
        for (const std::string& file : ListBankFiles()) LoadBank(file);
    ApplyMasterGain();
}

AudioEngine::~AudioEngine()
{
    UnregisterWindows();
    // The handlers point at this engine.
    Unsubscribe(MESSAGE_PLAY_AUDIO_EVENT, kAudioCallId);
    Unsubscribe(MESSAGE_PLAY_AUDIO_ONE_SHOT, kAudioCallId);
}

namespace {
// The returned pointer refers into the message, so it is valid only while the caller holds the
// message. The data type has to be tested before the cast, which does no checking of its own.
const std::string* PathOf(const std::shared_ptr<System::Message>& message)
{
    // An id without payload arrives as null; anything but a string is not a path.
    if (!message || message->dataType != MDT_String) return nullptr;
    return &static_cast<System::MessageType_String*>(message.get())->value;
}
} // namespace

void AudioEngine::OnPlayEventMessage(std::shared_ptr<System::Message> message)
{
    if (const std::string* path = PathOf(message)) PlayEvent(*path, 1.0f);
}

// Repeated one-shot messages for the same path overlap, whereas repeated play messages restart the
// single persistent instance.
void AudioEngine::OnPlayOneShotMessage(std::shared_ptr<System::Message> message)
{
    if (const std::string* path = PathOf(message)) PlayOneShot(*path, 1.0f, 1.0f);
}

// Has to work without an engine object: FMOD_Base calls it while the engine is still being
// constructed, when GetInstance would re-enter its own static initialisation.
void AudioEngine::ErrorCheck(FMOD_RESULT result, const std::string& context)
{
    if (result == FMOD_OK) return;
    const rttr::enumeration names = rttr::type::get<FMOD_RESULT>().get_enumeration();
    std::string name = names.value_to_name(result).to_string();
    // Results left out of the registered enumeration come back with an empty name and fall back to
    // the FMOD helper.
    if (name.empty()) name = FMOD_ErrorName(result);
    if (context.empty()) Log::Print(kAudioCallId, Log::CRITICAL, "%s %s", "There was an fmod error: ", name.c_str());
    else Log::Print(kAudioCallId, Log::CRITICAL, "%s %s (%s)", "There was an fmod error: ", name.c_str(), context.c_str());
}

void AudioEngine::LoadEvent(const std::string& path)
{
    auto& base = *fmodBase;
    // Testing count first keeps operator[] from inserting a null entry for an unknown path.
    if (base.instances.count(path) && base.instances[path]) return;
    auto it = base.descriptions.find(path);
    if (it == base.descriptions.end()) {
        // A bank missing from the pack or refused leaves its events silent; say so once for each.
        static std::set<std::string> reported;
        if (reported.insert(path).second)
            Log::Print(kAudioCallId, Log::WARNING, "Audio event \"%s\" is in no loaded bank; it stays silent.", path.c_str());
        return;
    }
    FMOD::Studio::EventInstance* instance = nullptr;
    ErrorCheck(it->second->createInstance(&instance), path);
    // Nothing is stored when creation fails, so PlayEvent finds no entry and returns null.
    if (instance) base.instances[path] = instance;
}

// Starts the persistent instance for the path, creating it on first use, and returns null if that
// is impossible. The instance stays in the shared map, so a second call for the same path restarts
// the same instance and returns the same pointer.
FMOD::Studio::EventInstance* AudioEngine::PlayEvent(const std::string& path, float volume)
{
    auto& base = *fmodBase;
    auto it = base.instances.find(path);
    if (it == base.instances.end() || !it->second) {
        LoadEvent(path);
        it = base.instances.find(path);
        if (it == base.instances.end()) return nullptr;
    }
    FMOD::Studio::EventInstance* instance = it->second;
    ErrorCheck(instance->start(), path);
    // The master volume is a gain of its own on the mix, so the instance keeps the caller's volume.
    volume = std::isfinite(volume) ? std::max(0.0f, volume) : 1.0f;
    instance->setVolume(volume);
    // Remembered so that SetMusicMuted can restore it: music played at 0.6 goes to 0 when muted
    // and back to 0.6 afterwards.
    playVolumes[path] = volume;
    return instance;
}

void AudioEngine::PlayOneShot(const std::string& path, float volume, float pitch)
{
    // A one-shot gets an instance of its own: the path's persistent instance may be held by a
    // caller that still means to stop it or set its parameters.
    auto it = fmodBase->descriptions.find(path);
    if (it == fmodBase->descriptions.end()) return;
    FMOD::Studio::EventInstance* instance = nullptr;
    ErrorCheck(it->second->createInstance(&instance), path);
    if (!instance) return;
    // The handle is kept only so that StopOneShots can reach the sound while it plays; Update
    // removes it once it is no longer valid.
    fmodBase->oneShots.push_back(instance);
    ErrorCheck(instance->start(), path);
    instance->setVolume(std::isfinite(volume) ? std::max(0.0f, volume) : 1.0f);
    instance->setPitch(std::isfinite(pitch) ? std::max(0.0f, pitch) : 1.0f);
    // Releasing a started instance does not cut it off: FMOD destroys it after it has stopped.
    instance->release();
}

// Persistent instances are stopped but stay in the map, so a later PlayEvent can start them again
// without creating new ones.
void AudioEngine::StopAllEvents()
{
    StopOneShots();
    for (auto& [path, instance] : fmodBase->instances)
        if (instance) ErrorCheck(instance->stop(FMOD_STUDIO_STOP_IMMEDIATE), path);
}

// An instance may have ended since the last Update, hence the validity test before stopping it.
void AudioEngine::StopOneShots()
{
    // They were released when they started; stopping is enough for the middleware to retire them.
    for (FMOD::Studio::EventInstance* instance : fmodBase->oneShots)
        if (instance->isValid()) instance->stop(FMOD_STUDIO_STOP_IMMEDIATE);
    fmodBase->oneShots.clear();
}

// The gain is computed afresh from both fields, so repeated ducking does not compound. With a
// master volume of 0.8, ducking gives 0.8 * 0.3 = 0.24, and lifting it gives 0.8 again.
void AudioEngine::ApplyMasterGain()
{
    FMOD::ChannelGroup* master = nullptr;
    if (fmodBase->coreSystem && fmodBase->coreSystem->getMasterChannelGroup(&master) == FMOD_OK)
        master->setVolume(masterVolume * (ducked ? kDuckedGain : 1.0f));
}

void AudioEngine::SetMasterVolume(float volume)
{
    // NaN is caught first because it fails every comparison and would pass through clamp
    // unchanged. Infinite values are clamped to 0 or 1.
    masterVolume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    ApplyMasterGain();
}

void AudioEngine::SetDucked(bool duck)
{
    ducked = duck;
    ApplyMasterGain();
}

bool AudioEngine::IsMusic(const std::string& path) const
{
    // GetSoundPath answers an empty string for an index outside the map, so without this test an
    // empty path could count as music.
    if (path.empty()) return false;
    for (int entry : {Music, Music_MainMenu, Music_Hangar, Music_SplashScreen})
        if (GetSoundPath(entry) == path) return true;
    return false;
}

void AudioEngine::SetMusicMuted(bool muted)
{
    musicMuted = muted;
    for (auto& [path, instance] : GetActiveEvents()) {
        if (!IsMusic(path)) continue;
        auto played = playVolumes.find(path);
        // Music with no recorded volume returns to full volume.
        instance->setVolume(muted ? 0.0f : (played == playVolumes.end() ? 1.0f : played->second));
    }
}

// Returns a copy of the map holding every non-null persistent instance, whether or not it is
// playing. One-shots are not included, and the pointers still belong to the engine.
std::map<std::string, FMOD::Studio::EventInstance*> AudioEngine::GetActiveEvents() const
{
    std::map<std::string, FMOD::Studio::EventInstance*> active;
    for (const auto& [path, instance] : fmodBase->instances)
        if (instance) active.emplace(path, instance);
    return active;
}

std::vector<std::string> AudioEngine::GetEventPaths() const
{
    std::vector<std::string> paths;
    for (const auto& entry : fmodBase->descriptions)
        if (!entry.first.empty()) paths.push_back(entry.first);
    return paths;
}

// An index outside the map yields a reference to a shared empty string instead of failing. A
// reference into the map becomes invalid if soundMap is reassigned or resized.
const std::string& AudioEngine::GetSoundPath(int entry) const
{
    static const std::string none;
    return entry >= 0 && std::size_t(entry) < soundMap.size() ? soundMap[std::size_t(entry)] : none;
}

std::vector<std::string> AudioEngine::ListBankFiles()
{
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    // The folder name is appended directly, so resourceRoot must end with a separator or be empty.
    const fs::path folder = resourceRoot + "Banks/";
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        if (!reportedMissingBanks)
            Log::Print(kAudioCallId, Log::WARNING, "No bank folder at %s: the game runs without sound", folder.string().c_str());
        reportedMissingBanks = true;
        return files;
    }
    // The error_code overloads do not throw on filesystem errors; a failure midway ends the loop
    // and keeps the names gathered so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        files.push_back(it->path().filename().string());
    // Sorted, so that when two banks hold the same path the same one wins on every machine.
    std::sort(files.begin(), files.end());
    return files;
}

void AudioEngine::LoadBank(const std::string& fileName)
{
    auto& base = *fmodBase;
    // A file that is already loaded is skipped, so asking for it twice is harmless.
    if (!base.studioSystem || base.banks.count(fileName)) return;
    const std::string path = resourceRoot + "Banks/" + fileName;
    FMOD::Studio::Bank* bank = nullptr;
    const FMOD_RESULT result = base.studioSystem->loadBankFile(path.c_str(), FMOD_STUDIO_LOAD_BANK_NORMAL, &bank);
    if (result != FMOD_OK || !bank) {
        // Zeroed so that the message gets no suffix when no further reason is written.
        char why[256] = {};
        base.studioSystem->getLastLoadError(why, sizeof why);
        ErrorCheck(result, "bank " + path + (why[0] ? std::string(": ") + why : std::string()));
        return;
    }
    base.banks[fileName] = bank;

    Log::Print(kAudioCallId, "%s%s", "Loaded bank: ", fileName.c_str());
    // Counts start at zero, so a query that fails is logged as 0 instead of an uninitialised
    // value.
    int buses = 0, events = 0, strings = 0, vcas = 0;
    FMOD_STUDIO_LOADING_STATE state;
    bank->getBusCount(&buses);
    bank->getEventCount(&events);
    bank->getSampleLoadingState(&state);
    bank->getStringCount(&strings);
    bank->getVCACount(&vcas);
    // FMOD loads sample data in the background; starting it here spares the first play of an event
    // the wait.
    bank->loadSampleData();
    Log::Print(kAudioCallId, "%s%s%i", fileName.c_str(), " bank had this many busses: ", buses);
    Log::Print(kAudioCallId, "%s%s%i", fileName.c_str(), " bank had this many events: ", events);
    Log::Print(kAudioCallId, "%s%s%i", fileName.c_str(), " bank had this many strings: ", strings);
    Log::Print(kAudioCallId, "%s%s%i", fileName.c_str(), " bank had this many vca: ", vcas);

    std::vector<FMOD::Studio::EventDescription*> list(std::size_t(std::max(events, 0)));
    int count = 0;
    bank->getEventList(list.data(), int(list.size()), &count);
    for (int i = 0; i < count; ++i) {
        int length = 0;
        // The first getPath call only asks for the length, which includes the terminating zero.
        // For "event:/A" that is 9, and the resize below trims the string to 8 characters. If no
        // length is reported, the one-byte buffer stays empty and the event is skipped.
        list[std::size_t(i)]->getPath(nullptr, 0, &length);
        std::string eventPath(std::size_t(std::max(length, 1)), '\0');
        list[std::size_t(i)]->getPath(eventPath.data(), int(eventPath.size()), nullptr);
        eventPath.resize(std::strlen(eventPath.c_str()));
        if (eventPath.empty()) continue;
        // A later bank overwrites an earlier entry with the same path, so the last file in sorted
        // order wins.
        base.descriptions[eventPath] = list[std::size_t(i)];
        list[std::size_t(i)]->loadSampleData();
        BuildEventTree(eventPath, true);
    }
}

// Records each path segment as a child of the one before it, one level per call. For
// "event:/SFX/Menu/menu_Back" the root is "event", then SFX goes under event, Menu under SFX, and
// menu_Back under Menu. Only the first call cuts at the colon and adds to eventRoots; the
// recursive calls receive the remainder without its leading segment and cut at the slash.
void AudioEngine::BuildEventTree(const std::string& path, bool isRoot)
{
    std::string key;
    if (isRoot) {
        key = path.substr(0, path.find(':'));
        eventRoots.insert(key);
    } else {
        key = path.substr(0, path.find('/'));
    }
    const std::size_t slash = path.find('/');
    if (slash == std::string::npos) return;
    const std::string rest = path.substr(slash + 1);
    const std::size_t next = rest.find('/');
    if (next == std::string::npos) {
        eventTree[key].insert(rest);
    } else {
        eventTree[key].insert(rest.substr(0, next));
        BuildEventTree(rest, false);
    }
}

} // namespace System::Audio

// ErrorCheck looks result names up in the FMOD_RESULT enumeration registered here. The names come
// from FMOD_ErrorName, the same helper it falls back on, so a result that is not listed is logged
// in the same form.
BLASTOVAR_REGISTRATION
{
    using namespace rttr;
    using namespace System::Audio;
    registration::class_<AudioEngine>("Audio Engine").property("soundMap", &AudioEngine::soundMap);
    registration::enumeration<SFX_Events>("Sound Events")(
        value("Menu_Back", Menu_Back), value("Menu_Highlight", Menu_Highlight), value("Menu_Select", Menu_Select),
        value("Player_Steam", Player_Steam), value("Player_Hit", Player_Hit), value("Player_Jump", Player_Jump),
        value("Player_Landing", Player_Landing), value("Player_Walking", Player_Walking), value("Rocket_Hit", Rocket_Hit),
        value("Rocket_Shoot", Rocket_Shoot), value("Rocket_Travel", Rocket_Travel), value("Music", Music),
        value("NumSounds", NumSounds));
    // Errors are logged by name; success is never logged, so it is not listed.
    registration::enumeration<FMOD_RESULT>("FMOD Result")(
#define BLASTOVAR_RESULT(x) value(FMOD_ErrorName(x), x)
        BLASTOVAR_RESULT(FMOD_ERR_BADCOMMAND), BLASTOVAR_RESULT(FMOD_ERR_HEADER_MISMATCH),
        BLASTOVAR_RESULT(FMOD_ERR_INITIALIZED), BLASTOVAR_RESULT(FMOD_ERR_UNINITIALIZED), BLASTOVAR_RESULT(FMOD_ERR_OUTPUT_INIT),
        BLASTOVAR_RESULT(FMOD_ERR_FILE_NOTFOUND), BLASTOVAR_RESULT(FMOD_ERR_FILE_BAD), BLASTOVAR_RESULT(FMOD_ERR_EVENT_NOTFOUND),
        BLASTOVAR_RESULT(FMOD_ERR_INVALID_HANDLE), BLASTOVAR_RESULT(FMOD_ERR_TRUNCATED), BLASTOVAR_RESULT(FMOD_ERR_UNSUPPORTED),
        BLASTOVAR_RESULT(FMOD_ERR_TOOMANYINSTANCES), BLASTOVAR_RESULT(FMOD_ERR_INVALID_PARAM), BLASTOVAR_RESULT(FMOD_ERR_MEMORY),
        BLASTOVAR_RESULT(FMOD_RESULT_FORCEINT)
#undef BLASTOVAR_RESULT
    );
}
