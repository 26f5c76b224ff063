#pragma once
// Blastovar's own audio middleware: a small Studio-style event system over SDL2 audio. The names
// follow the interface the game code was written against, so callers read naturally; everything
// behind them is ours (see Mixer.h for how it works).
#include <cstdint>

// The interface revision the game code expects; System::create refuses any other.
#define FMOD_VERSION 0x00011005u

enum FMOD_RESULT : int {
    FMOD_OK = 0,
    FMOD_ERR_BADCOMMAND = 1,       // the call makes no sense in the object's current state
    FMOD_ERR_HEADER_MISMATCH = 2,  // created for another interface revision
    FMOD_ERR_INITIALIZED = 3,      // initialise called twice
    FMOD_ERR_UNINITIALIZED = 4,    // used before initialise
    FMOD_ERR_OUTPUT_INIT = 5,      // no audio device could be opened at all
    FMOD_ERR_FILE_NOTFOUND = 6,
    FMOD_ERR_FILE_BAD = 7,         // a bank or clip that could not be parsed
    FMOD_ERR_EVENT_NOTFOUND = 8,   // no such event path, parameter or bank
    FMOD_ERR_INVALID_HANDLE = 9,   // a released, stale or foreign object
    FMOD_ERR_TRUNCATED = 10,       // a string did not fit the caller's buffer (it is cut)
    FMOD_ERR_UNSUPPORTED = 11,
    FMOD_ERR_TOOMANYINSTANCES = 12,
    FMOD_ERR_INVALID_PARAM = 31,
    FMOD_ERR_MEMORY = 38,
    FMOD_RESULT_FORCEINT = 65536
};

// Printable name of a result ("FMOD_ERR_FILE_BAD"); "FMOD_RESULT_UNKNOWN" for other values.
const char* FMOD_ErrorName(FMOD_RESULT result);

typedef unsigned int FMOD_INITFLAGS;
#define FMOD_INIT_NORMAL 0x00000000u
// Ours: open no device; the mixer runs only when System::mixBlocks is called (tests use it to
// drive the audio deterministically).
#define FMOD_INIT_MIX_ON_DEMAND 0x80000000u

typedef unsigned int FMOD_STUDIO_INITFLAGS;
#define FMOD_STUDIO_INIT_NORMAL 0x00000000u

typedef unsigned int FMOD_STUDIO_LOAD_BANK_FLAGS;
#define FMOD_STUDIO_LOAD_BANK_NORMAL 0x00000000u

enum FMOD_STUDIO_STOP_MODE { FMOD_STUDIO_STOP_ALLOWFADEOUT = 0, FMOD_STUDIO_STOP_IMMEDIATE = 1 };

enum FMOD_STUDIO_PLAYBACK_STATE {
    FMOD_STUDIO_PLAYBACK_PLAYING = 0,
    FMOD_STUDIO_PLAYBACK_SUSTAINING = 1,
    FMOD_STUDIO_PLAYBACK_STOPPED = 2,
    FMOD_STUDIO_PLAYBACK_STARTING = 3,
    FMOD_STUDIO_PLAYBACK_STOPPING = 4,
    FMOD_STUDIO_PLAYBACK_FORCEINT = 65536
};

enum FMOD_STUDIO_LOADING_STATE {
    FMOD_STUDIO_LOADING_STATE_UNLOADING = 0,
    FMOD_STUDIO_LOADING_STATE_UNLOADED = 1,
    FMOD_STUDIO_LOADING_STATE_LOADING = 2,
    FMOD_STUDIO_LOADING_STATE_LOADED = 3,
    FMOD_STUDIO_LOADING_STATE_ERROR = 4
};

typedef unsigned int FMOD_STUDIO_EVENT_CALLBACK_TYPE;
#define FMOD_STUDIO_EVENT_CALLBACK_STARTED 0x00000008u
#define FMOD_STUDIO_EVENT_CALLBACK_RESTARTED 0x00000010u
#define FMOD_STUDIO_EVENT_CALLBACK_STOPPED 0x00000020u
#define FMOD_STUDIO_EVENT_CALLBACK_TIMELINE_MARKER 0x00000800u
#define FMOD_STUDIO_EVENT_CALLBACK_TIMELINE_BEAT 0x00001000u
#define FMOD_STUDIO_EVENT_CALLBACK_SOUND_PLAYED 0x00002000u
#define FMOD_STUDIO_EVENT_CALLBACK_SOUND_STOPPED 0x00004000u
#define FMOD_STUDIO_EVENT_CALLBACK_ALL 0xFFFFFFFFu

// Passed with TIMELINE_MARKER: the marker's name and its time in milliseconds.
struct FMOD_STUDIO_TIMELINE_MARKER_PROPERTIES {
    const char* name;
    int position;
};

// Passed with TIMELINE_BEAT. Our banks carry no tempo map, so no event sends beats yet.
struct FMOD_STUDIO_TIMELINE_BEAT_PROPERTIES {
    int bar;
    int beat;
    int position;
    float tempo;
    int timesignatureupper;
    int timesignaturelower;
};

struct FMOD_STUDIO_PARAMETER_DESCRIPTION {
    const char* name; // valid while the bank is loaded
    int index;
    float minimum;
    float maximum;
    float defaultvalue;
};

namespace FMOD {
class System;
class ChannelGroup;
class DSP;
class Sound;
namespace Studio {
class System;
class Bank;
class EventDescription;
class EventInstance;
} // namespace Studio
} // namespace FMOD

// Event callbacks are delivered on the thread that calls Studio::System::update, never on the
// mixer's thread. parameters: FMOD_STUDIO_TIMELINE_MARKER_PROPERTIES* for markers, FMOD::Sound*
// for sound played / stopped, null otherwise.
typedef FMOD_RESULT (*FMOD_STUDIO_EVENT_CALLBACK)(FMOD_STUDIO_EVENT_CALLBACK_TYPE type,
                                                   FMOD::Studio::EventInstance* event, void* parameters);

// ---- DSPs -------------------------------------------------------------------------------------

enum FMOD_DSP_TYPE { FMOD_DSP_TYPE_UNKNOWN = 0, FMOD_DSP_TYPE_FFT = 1 };

// The built-in FFT's parameters.
enum FMOD_DSP_FFT {
    FMOD_DSP_FFT_WINDOWSIZE = 0, // int, a power of two from 128 to 16384 (default 2048)
    FMOD_DSP_FFT_WINDOWTYPE = 1, // int, FMOD_DSP_FFT_WINDOW (default Hamming)
    FMOD_DSP_FFT_SPECTRUMDATA = 2 // data, FMOD_DSP_PARAMETER_FFT
};

enum FMOD_DSP_FFT_WINDOW {
    FMOD_DSP_FFT_WINDOW_RECT = 0,
    FMOD_DSP_FFT_WINDOW_TRIANGLE = 1,
    FMOD_DSP_FFT_WINDOW_HAMMING = 2,
    FMOD_DSP_FFT_WINDOW_HANNING = 3,
    FMOD_DSP_FFT_WINDOW_BLACKMAN = 4,
    FMOD_DSP_FFT_WINDOW_BLACKMANHARRIS = 5
};

// Spectrum of the last window: `length` magnitudes per channel (window size / 2; entry i covers
// i × sample rate / window size Hz), normalised so that a full-scale sine peaks near 1.
struct FMOD_DSP_PARAMETER_FFT {
    int length;
    int numchannels;
    float* spectrum[32];
};

struct FMOD_DSP_STATE;
typedef FMOD_RESULT (*FMOD_DSP_CREATE_CALLBACK)(FMOD_DSP_STATE* state);
typedef FMOD_RESULT (*FMOD_DSP_RELEASE_CALLBACK)(FMOD_DSP_STATE* state);
typedef FMOD_RESULT (*FMOD_DSP_RESET_CALLBACK)(FMOD_DSP_STATE* state);
// Runs on the mixer's thread for every block: writes `length` frames of `*outchannels` channels
// (interleaved) to outbuffer from inbuffer; *outchannels arrives equal to inchannels.
typedef FMOD_RESULT (*FMOD_DSP_READ_CALLBACK)(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer,
                                              unsigned int length, int inchannels, int* outchannels);
// The parameter callbacks run under the mixer's lock too, so they never overlap a read.
typedef FMOD_RESULT (*FMOD_DSP_SETPARAM_FLOAT_CALLBACK)(FMOD_DSP_STATE* state, int index, float value);
typedef FMOD_RESULT (*FMOD_DSP_SETPARAM_INT_CALLBACK)(FMOD_DSP_STATE* state, int index, int value);
typedef FMOD_RESULT (*FMOD_DSP_GETPARAM_FLOAT_CALLBACK)(FMOD_DSP_STATE* state, int index, float* value, char* valuestr);
typedef FMOD_RESULT (*FMOD_DSP_GETPARAM_INT_CALLBACK)(FMOD_DSP_STATE* state, int index, int* value, char* valuestr);
typedef FMOD_RESULT (*FMOD_DSP_GETPARAM_DATA_CALLBACK)(FMOD_DSP_STATE* state, int index, void** data,
                                                      unsigned int* length, char* valuestr);

struct FMOD_DSP_STATE_FUNCTIONS {
    FMOD_RESULT (*getblocksize)(FMOD_DSP_STATE* state, unsigned int* blocksize);
    FMOD_RESULT (*getsamplerate)(FMOD_DSP_STATE* state, int* rate);
};

// What a custom DSP's callbacks receive: plugindata is theirs to fill (usually in create).
struct FMOD_DSP_STATE {
    FMOD::DSP* instance;
    void* plugindata;
    FMOD_DSP_STATE_FUNCTIONS* functions;
    FMOD::System* systemobject;
};

enum FMOD_DSP_PARAMETER_TYPE {
    FMOD_DSP_PARAMETER_TYPE_FLOAT = 0,
    FMOD_DSP_PARAMETER_TYPE_INT = 1,
    FMOD_DSP_PARAMETER_TYPE_BOOL = 2,
    FMOD_DSP_PARAMETER_TYPE_DATA = 3
};

#define FMOD_DSP_PARAMETER_DATA_TYPE_USER 0

struct FMOD_DSP_PARAMETER_DESC_DATA {
    int datatype;
};

struct FMOD_DSP_PARAMETER_DESC {
    FMOD_DSP_PARAMETER_TYPE type;
    char name[16];
    char label[16];
    const char* description;
    FMOD_DSP_PARAMETER_DESC_DATA datadesc;
};

struct FMOD_DSP_DESCRIPTION {
    unsigned int pluginsdkversion;
    char name[32];
    unsigned int version;
    int numinputbuffers;
    int numoutputbuffers;
    FMOD_DSP_CREATE_CALLBACK create;
    FMOD_DSP_RELEASE_CALLBACK release;
    FMOD_DSP_RESET_CALLBACK reset;
    FMOD_DSP_READ_CALLBACK read;
    int numparameters;
    FMOD_DSP_PARAMETER_DESC** paramdesc;
    FMOD_DSP_SETPARAM_FLOAT_CALLBACK setparameterfloat;
    FMOD_DSP_SETPARAM_INT_CALLBACK setparameterint;
    FMOD_DSP_GETPARAM_FLOAT_CALLBACK getparameterfloat;
    FMOD_DSP_GETPARAM_INT_CALLBACK getparameterint;
    FMOD_DSP_GETPARAM_DATA_CALLBACK getparameterdata;
    void* userdata;
};

// Where DSPs go in a channel group: the head is the output end (processed last).
#define FMOD_CHANNELCONTROL_DSP_HEAD (-1)
#define FMOD_CHANNELCONTROL_DSP_TAIL (-2)
