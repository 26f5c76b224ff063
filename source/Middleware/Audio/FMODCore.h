#pragma once
// The core layer: the mixer, its output device, the master channel group and the DSPs on it.
#include "Middleware/Audio/FMODCommon.h"

#include <memory>
#include <string>
#include <vector>

namespace FMOD {

namespace detail {
struct CoreImpl;
struct DSPImpl;
struct Clip;
} // namespace detail

// A decoded clip (48 kHz stereo float). Owned by the system that loaded it.
class Sound {
public:
    FMOD_RESULT getName(char* name, int namelen);
    FMOD_RESULT getLength(unsigned int* milliseconds);

private:
    friend struct detail::Clip;
    Sound() = default;
};

// A chain of DSPs with a gain. The system has exactly one: the master group that every event
// plays through.
class ChannelGroup {
public:
    // index 0 or FMOD_CHANNELCONTROL_DSP_HEAD: output end; FMOD_CHANNELCONTROL_DSP_TAIL or a
    // number past the end: input end. A DSP sits in at most one place.
    FMOD_RESULT addDSP(int index, DSP* dsp);
    FMOD_RESULT removeDSP(DSP* dsp);
    FMOD_RESULT getNumDSPs(int* count);
    FMOD_RESULT getDSP(int index, DSP** dsp);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);

private:
    friend struct detail::CoreImpl;
    explicit ChannelGroup(detail::CoreImpl* core) : core(core) {}
    detail::CoreImpl* core;
};

class DSP {
public:
    FMOD_RESULT setParameterInt(int index, int value);
    FMOD_RESULT getParameterInt(int index, int* value, char* valuestr, int valuestrlen);
    FMOD_RESULT setParameterFloat(int index, float value);
    FMOD_RESULT getParameterFloat(int index, float* value, char* valuestr, int valuestrlen);
    // For the FFT's spectrum the data stays valid until the next call on this DSP.
    FMOD_RESULT getParameterData(int index, void** data, unsigned int* length, char* valuestr, int valuestrlen);
    FMOD_RESULT getNumParameters(int* count);
    FMOD_RESULT setBypass(bool bypass);
    FMOD_RESULT getBypass(bool* bypass);
    FMOD_RESULT getType(FMOD_DSP_TYPE* type);
    // Takes the DSP out of its group, calls a custom DSP's release callback and frees it.
    FMOD_RESULT release();

private:
    friend struct detail::CoreImpl;
    friend class System;
    explicit DSP(std::unique_ptr<detail::DSPImpl> impl);
    ~DSP();
    std::unique_ptr<detail::DSPImpl> impl;
};

class System {
public:
    FMOD_RESULT init(int maxchannels, FMOD_INITFLAGS flags, void* extradriverdata);
    FMOD_RESULT close();
    FMOD_RESULT release();
    FMOD_RESULT update();

    FMOD_RESULT getMasterChannelGroup(ChannelGroup** group);
    FMOD_RESULT createDSPByType(FMOD_DSP_TYPE type, DSP** dsp);
    FMOD_RESULT createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp);
    FMOD_RESULT getDSPBufferSize(unsigned int* blocklength, int* numbuffers);
    FMOD_RESULT getSoftwareFormat(int* samplerate, int* numchannels);
    // The SDL driver in use ("pulseaudio", "dummy", "disk", ...) or "none" when mixing on demand.
    FMOD_RESULT getOutputName(char* name, int namelen);

    // Ours, for tests and tools: mixes `blocks` blocks of the DSP block size right now, on the
    // calling thread, and appends them (interleaved stereo) to `out` when it is given. Only for a
    // system initialised with FMOD_INIT_MIX_ON_DEMAND, so it never races a device.
    FMOD_RESULT mixBlocks(int blocks, std::vector<float>* out);
    // Ours, for tests: true closes the device (a callback in progress finishes first) and from then
    // on the system mixes only in mixBlocks, as if initialised with FMOD_INIT_MIX_ON_DEMAND, so a
    // test can play the game's sound on the game's clock instead of the wall's; false opens a
    // device again as init does.
    FMOD_RESULT setMixOnDemand(bool onDemand);

    detail::CoreImpl* impl() { return core.get(); }

private:
    friend FMOD_RESULT System_Create(System** system);
    friend class Studio::System;
    System();
    ~System();
    std::unique_ptr<detail::CoreImpl> core;
};

FMOD_RESULT System_Create(System** system);

} // namespace FMOD
