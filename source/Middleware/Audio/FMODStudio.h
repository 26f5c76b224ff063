#pragma once
// The event layer: banks of named events, their descriptions and playing instances.
#include "Middleware/Audio/FMODCore.h"

#include <functional>

namespace FMOD::Studio {

namespace detail {
struct StudioImpl;
struct BankImpl;
struct EventDef;
} // namespace detail

class EventInstance;

class EventDescription {
public:
    // Writes the path ("event:/SFX/Menu/menu_Back"); *retrieved gets the length with the nul.
    FMOD_RESULT getPath(char* path, int size, int* retrieved);
    // The length of the clip selected by the parameters' defaults, in milliseconds.
    FMOD_RESULT getLength(int* length);
    FMOD_RESULT createInstance(EventInstance** instance);
    FMOD_RESULT getInstanceCount(int* count);
    FMOD_RESULT getParameterCount(int* count);
    FMOD_RESULT getParameterByIndex(int index, FMOD_STUDIO_PARAMETER_DESCRIPTION* parameter);
    FMOD_RESULT getParameter(const char* name, FMOD_STUDIO_PARAMETER_DESCRIPTION* parameter);
    FMOD_RESULT isOneshot(bool* oneshot);
    // Clips are decoded when the bank loads, so sample data is always loaded.
    FMOD_RESULT loadSampleData();
    FMOD_RESULT unloadSampleData();
    FMOD_RESULT getSampleLoadingState(FMOD_STUDIO_LOADING_STATE* state);
    bool isValid();

private:
    friend struct detail::StudioImpl;
    EventDescription(detail::StudioImpl* studio, detail::EventDef* def) : studio(studio), def(def) {}
    detail::StudioImpl* studio;
    detail::EventDef* def;
};

// A handle, not an object: the pointer encodes a slot and its generation, and every call checks
// them, so a released or stale instance answers FMOD_ERR_INVALID_HANDLE instead of touching
// freed memory.
class EventInstance {
public:
    // Starting an instance that plays restarts it from the beginning.
    FMOD_RESULT start();
    FMOD_RESULT stop(FMOD_STUDIO_STOP_MODE mode);
    // The instance is destroyed once it has stopped (at the update after that); until then it
    // keeps playing and stays valid.
    FMOD_RESULT release();
    bool isValid();
    FMOD_RESULT getDescription(EventDescription** description);
    FMOD_RESULT getPlaybackState(FMOD_STUDIO_PLAYBACK_STATE* state);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume, float* finalvolume = nullptr);
    // Pitch scales the read rate (2 = an octave up and twice as fast).
    FMOD_RESULT setPitch(float pitch);
    FMOD_RESULT getPitch(float* pitch, float* finalpitch = nullptr);
    FMOD_RESULT getTimelinePosition(int* position);
    FMOD_RESULT setTimelinePosition(int position);
    // Our events have no sustain points, so a cue has nothing to release.
    FMOD_RESULT triggerCue();
    // Values are clamped to the parameter's range.
    FMOD_RESULT setParameterValue(const char* name, float value);
    FMOD_RESULT getParameterValue(const char* name, float* value, float* finalvalue = nullptr);
    FMOD_RESULT setParameterValueByIndex(int index, float value);
    FMOD_RESULT getParameterValueByIndex(int index, float* value, float* finalvalue = nullptr);
    FMOD_RESULT getParameterCount(int* count);
    FMOD_RESULT setCallback(FMOD_STUDIO_EVENT_CALLBACK callback,
                            FMOD_STUDIO_EVENT_CALLBACK_TYPE callbackmask = FMOD_STUDIO_EVENT_CALLBACK_ALL);
    // An instance has one callback: read it before setting one, so as not to replace another's.
    FMOD_RESULT getCallback(FMOD_STUDIO_EVENT_CALLBACK* callback);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

private:
    friend struct detail::StudioImpl;
    EventInstance() = default;
};

class Bank {
public:
    FMOD_RESULT getPath(char* path, int size, int* retrieved);
    FMOD_RESULT getEventCount(int* count);
    FMOD_RESULT getEventList(EventDescription** array, int capacity, int* count);
    FMOD_RESULT getBusCount(int* count); // our banks have no buses: 0
    FMOD_RESULT getVCACount(int* count); // nor VCAs: 0
    FMOD_RESULT getStringCount(int* count); // one path string per event
    FMOD_RESULT loadSampleData();
    FMOD_RESULT unloadSampleData();
    FMOD_RESULT getSampleLoadingState(FMOD_STUDIO_LOADING_STATE* state);
    bool isValid();

private:
    friend struct detail::StudioImpl;
    friend class System;
    explicit Bank(detail::BankImpl* impl) : impl(impl) {}
    detail::BankImpl* impl;
};

// Ours: one request a caller made of an instance, as a system's listener hears it.
struct EventCall {
    enum Kind { STARTED, STOPPED, PARAMETER_SET, VOLUME_SET };
    Kind kind = STARTED;
    EventInstance* instance = nullptr;
    std::string path;
    FMOD_STUDIO_STOP_MODE stopMode = FMOD_STUDIO_STOP_IMMEDIATE; // STOPPED
    std::string parameter;                                      // PARAMETER_SET
    float value = 0.0f;                                         // PARAMETER_SET, as asked (before clamping)
    // Every kind: the gain the mixer plays the instance at once the call has taken effect, its own
    // volume times its event's times the master channel group's (0 is silence).
    float loudness = 0.0f;
};
using EventListener = std::function<void(const EventCall&)>;

class System {
public:
    static FMOD_RESULT create(System** system, unsigned int headerversion = FMOD_VERSION);
    FMOD_RESULT initialize(int maxchannels, FMOD_STUDIO_INITFLAGS studioflags, FMOD_INITFLAGS flags,
                           void* extradriverdata);
    FMOD_RESULT getLowLevelSystem(FMOD::System** core);
    // Reads a bank file (a JSON manifest; its clips are decoded now). Loading the same file twice
    // is refused; a later bank's event replaces an earlier one of the same path.
    FMOD_RESULT loadBankFile(const char* filename, FMOD_STUDIO_LOAD_BANK_FLAGS flags, Bank** bank);
    FMOD_RESULT getEvent(const char* path, EventDescription** description);
    FMOD_RESULT getBankCount(int* count);
    // Ours: why the last loadBankFile failed ("missing value at offset 12"), or "".
    FMOD_RESULT getLastLoadError(char* text, int size);
    // Delivers the queued event callbacks on this thread, then destroys the released instances
    // that have stopped. Call once per frame.
    FMOD_RESULT update();
    FMOD_RESULT unloadAll();
    FMOD_RESULT release();
    // Ours: the one listener told of every start, every stop of an instance that was not already
    // stopped, and every parameter and volume set on this system's instances; an empty function
    // removes it. It hears the calls callers make on instances directly as well as the engine's
    // own, which is how tests hear what the game asked for. It runs on the caller's thread once the
    // call has taken effect, with no lock held, so it may call back into the layer. Replacing or
    // removing it waits until the calls already on their way to it have been told (so what it
    // points at may go once this returns); it must therefore not wait itself for a thread that
    // replaces it, though it may replace itself. A listener that throws ends the program: it is
    // told from a destructor.
    FMOD_RESULT setEventListener(EventListener listener);

    detail::StudioImpl* impl() { return studio.get(); }

private:
    System();
    ~System();
    std::unique_ptr<detail::StudioImpl> studio;
};

} // namespace FMOD::Studio
