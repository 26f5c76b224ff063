/*
 * Supplies the FMOD callbacks of a unit that passes sound through and keeps a copy of it. Create
 * hangs a Capture on the state's plugindata, where Read, GetParameterData and Release find it
 * again. Samples travel from Read into `live`, then on request into `published`, whose address the
 * caller receives. That address stays good only until Release frees the Capture.
 */
#include "System/Audio/WaveformCaptureDSP.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace System::Audio::WaveformCaptureDSP {

namespace {

// `live` is written by Read on the mixer's thread. GetParameterData runs under the same lock as the
// mixer and copies it into `published`, which only the reading thread touches afterwards: a window
// drawing from it never sees a block half-written.
struct Capture {
    CaptureData live;
    CaptureData published;
};

// The trailing () zeroes the samples, and a failed allocation gives null instead of throwing
// through FMOD's callback. A block of 512 frames takes 512 × 8 = 4096 floats, whatever the channel
// count in use.
float* NewBlock(int length) { return new (std::nothrow) float[std::size_t(length) * kMaxChannels](); }

void Free(Capture* capture)
{
    if (!capture) return;
    delete[] capture->live.buffer;
    delete[] capture->published.buffer;
    delete capture;
}

} // namespace

const FMOD_DSP_DESCRIPTION& Description()
{
    // These are static because the description holds pointers to them, which must outlive this
    // call. Each starts zeroed, so copying at most size - 1 characters leaves the name terminated.
    static FMOD_DSP_PARAMETER_DESC waveData = [] {
        FMOD_DSP_PARAMETER_DESC d{};
        d.type = FMOD_DSP_PARAMETER_TYPE_DATA;
        std::strncpy(d.name, "wave data", sizeof d.name - 1);
        d.description = "wave data";
        d.datadesc.datatype = FMOD_DSP_PARAMETER_DATA_TYPE_USER;
        return d;
    }();
    static FMOD_DSP_PARAMETER_DESC* parameters[] = {&waveData};
    static const FMOD_DSP_DESCRIPTION description = [] {
        FMOD_DSP_DESCRIPTION d{};
        d.pluginsdkversion = 0;
        std::strncpy(d.name, "My first DSP unit", sizeof d.name - 1);
        d.version = 0x00010000;
        d.numinputbuffers = 1;
        d.numoutputbuffers = 1;
        d.create = &Create;
        d.release = &Release;
        d.read = &Read;
        d.numparameters = 1;
        d.paramdesc = parameters;
        d.getparameterdata = &GetParameterData;
        return d;
    }();
    return description;
}

FMOD_RESULT Create(FMOD_DSP_STATE* state)
{
    if (!state || !state->functions || !state->functions->getblocksize) return FMOD_ERR_INVALID_PARAM;
    unsigned int blockSize = 0;
    const FMOD_RESULT asked = state->functions->getblocksize(state, &blockSize);
    if (asked != FMOD_OK) return asked;
    auto* capture = new (std::nothrow) Capture();
    if (!capture) return FMOD_ERR_MEMORY;
    capture->live.length = capture->published.length = int(blockSize);
    capture->live.buffer = NewBlock(int(blockSize));
    capture->published.buffer = NewBlock(int(blockSize));
    // Either buffer may be null here; Free copes, as delete[] ignores null. The state's plugindata
    // is set only once everything has succeeded.
    if (!capture->live.buffer || !capture->published.buffer) {
        Free(capture);
        return FMOD_ERR_MEMORY;
    }
    state->plugindata = capture;
    return FMOD_OK;
}

FMOD_RESULT Release(FMOD_DSP_STATE* state)
{
    if (!state) return FMOD_OK;
    Free(static_cast<Capture*>(state->plugindata));
    // Cleared so that a repeated Release finds null and frees nothing.
    state->plugindata = nullptr;
    return FMOD_OK;
}

FMOD_RESULT Read(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer, unsigned int length, int inchannels,
                 int* outchannels)
{
    if (!state || !inbuffer || !outbuffer || !outchannels || inchannels <= 0) return FMOD_ERR_INVALID_PARAM;
    auto* capture = static_cast<Capture*>(state->plugindata);
    const int channels = *outchannels;
    const float volume = capture ? capture->live.volume : 1.0f;
    // The block passes through whole; only what fits the buffer is kept.
    const int kept = std::min(channels, kMaxChannels);
    // Frames past the buffer's length still reach the output but are not stored; without a Capture
    // nothing is stored and the gain is 1.
    const unsigned int keptFrames = capture ? std::min(length, unsigned(capture->live.length)) : 0u;
    for (unsigned int s = 0; s < length; ++s) {
        for (int c = 0; c < channels; ++c) {
            // Output channels with no matching input get silence: mono into stereo leaves channel
            // 1 at zero.
            const float x = c < inchannels ? inbuffer[s * unsigned(inchannels) + unsigned(c)] * volume : 0.0f;
            outbuffer[s * unsigned(channels) + unsigned(c)] = x;
            // Frames are packed by `kept`, not by kMaxChannels: in stereo, frame 3's channel 1
            // lands at 3 × 2 + 1 = 7. Readers must step by `channels` to match.
            if (s < keptFrames && c < kept) capture->live.buffer[s * unsigned(kept) + unsigned(c)] = x;
        }
    }
    if (capture && keptFrames > 0) capture->live.channels = kept;
    return FMOD_OK;
}

FMOD_RESULT GetParameterData(FMOD_DSP_STATE* state, int index, void** data, unsigned int* length, char*)
{
    if (index != 0 || !state || !data) return FMOD_ERR_INVALID_PARAM;
    auto* capture = static_cast<Capture*>(state->plugindata);
    if (!capture) return FMOD_ERR_UNINITIALIZED;
    unsigned int blockSize = 0;
    if (state->functions && state->functions->getblocksize) state->functions->getblocksize(state, &blockSize);

    CaptureData& copy = capture->published;
    const CaptureData& live = capture->live;
    // Copies only the packed part, 512 × 2 = 1024 floats for stereo, and nothing while `channels`
    // is still 0. Read's cap on the channels keeps this within the buffer.
    std::copy(live.buffer, live.buffer + std::size_t(live.length) * std::size_t(std::max(live.channels, 0)), copy.buffer);
    copy.volume = live.volume;
    copy.channels = live.channels;
    *data = &copy;
    // Two channels of floats per frame.
    if (length) *length = blockSize * 8;
    return FMOD_OK;
}

} // namespace System::Audio::WaveformCaptureDSP
