#pragma once
// A pass-through DSP on the master group that keeps the last block it mixed, for the "Waveform"
// debug window.
#include "Middleware/Audio/FMODCommon.h"

namespace System::Audio::WaveformCaptureDSP {

// The most channels one captured block holds.
constexpr int kMaxChannels = 8;

// What the parameter "wave data" hands out: one block, frames interleaved by channel.
struct CaptureData {
    float* buffer = nullptr; // length × kMaxChannels floats
    float volume = 1.0f;     // gain applied on the way through
    int length = 0;          // frames per block (the block size when the DSP was made)
    int channels = 0;        // of the last block; 0 until one has gone through
};

// "My first DSP unit": one input, one output, one data parameter, the callbacks below.
const FMOD_DSP_DESCRIPTION& Description();

FMOD_RESULT Create(FMOD_DSP_STATE* state);
FMOD_RESULT Release(FMOD_DSP_STATE* state);
// On the mixer's thread, under the audio layer's lock.
FMOD_RESULT Read(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer, unsigned int length, int inchannels,
                 int* outchannels);
// Parameter 0 only: a copy of the last block, which the mixer never writes, so the caller may read
// it at leisure until its next call.
FMOD_RESULT GetParameterData(FMOD_DSP_STATE* state, int index, void** data, unsigned int* length, char* valuestr);

} // namespace System::Audio::WaveformCaptureDSP
