#pragma once
// Inside the audio layer. One process-wide lock guards every piece of playback state: the mixer
// takes it for each block it renders, API calls for the few fields they touch. Custom DSP read and
// parameter callbacks run while it is held, so they must not call back into the layer (the state
// functions they are given are safe: they take no lock).
#include "Middleware/Audio/FMODCore.h"

#include <SDL.h>

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace FMOD::detail {

constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;
constexpr unsigned int kBlockSize = 1024;
// The largest bank file read (the pack's are 10 KB of JSON): a larger one is refused unread past it.
constexpr std::size_t kMaxBankBytes = std::size_t{4} << 20;
// The largest clip file read: three minutes of 48 kHz 16-bit stereo (the pack's longest is 1.2 MB).
// A bank may name any file, and SDL reads a WAV file whole, however long it says its samples are.
constexpr std::size_t kMaxClipBytes = std::size_t{32} << 20;

std::mutex& AudioMutex();

// A clip decoded to 48 kHz interleaved stereo float.
struct Clip : Sound {
    std::string name;
    std::vector<float> samples;
    std::size_t frames() const { return samples.size() / kChannels; }
};

// Reads a PCM WAV file and converts it to the mixer's format; null (with *error set) on failure.
std::shared_ptr<Clip> LoadClip(const std::string& path, std::string* error);

// In-place radix-2 FFT of n = re.size() points (a power of two).
void FFT(std::vector<float>& re, std::vector<float>& im);
// Window weights of the given type for n points.
std::vector<float> FFTWindow(int type, int n);

struct DSPImpl {
    FMOD_DSP_TYPE type = FMOD_DSP_TYPE_UNKNOWN;
    CoreImpl* core = nullptr;
    bool bypass = false;

    // FFT: the newest windowSize frames per channel, kept as a ring the mixer writes.
    int windowSize = 2048;
    int windowType = FMOD_DSP_FFT_WINDOW_HAMMING;
    std::vector<float> history[kChannels];
    std::size_t historyPos = 0;
    int channelsSeen = 0;
    std::vector<float> spectrum[kChannels];
    FMOD_DSP_PARAMETER_FFT fftData{};

    // Custom DSPs.
    FMOD_DSP_DESCRIPTION description{};
    FMOD_DSP_STATE state{};
    FMOD_DSP_STATE_FUNCTIONS functions{};
    std::vector<float> output;

    void Process(float* buffer, int frames); // under the lock
};

struct CoreImpl {
    FMOD::System* owner = nullptr;
    bool initialised = false;
    bool onDemand = false;  // FMOD_INIT_MIX_ON_DEMAND
    bool selfPaced = false; // no SDL driver at all: update() mixes what wall time asks for
    Uint64 pacedSince = 0;
    double pacedFrames = 0;
    SDL_AudioDeviceID device = 0;
    bool ownsAudioSubsystem = false;
    std::string driver = "none";

    ChannelGroup master{this};
    float masterVolume = 1.0f;
    std::vector<DSP*> chain; // [0] is the head (output end)
    std::vector<DSP*> dsps;  // every DSP this system made and has not released
    // Event systems add their voices into the block through these.
    std::vector<std::pair<void*, std::function<void(float*, int)>>> sources;

    void MixLocked(float* out, int frames);
    FMOD_RESULT OpenDevice();
    void CloseDevice();
    void Unlink(DSP* dsp);
};

} // namespace FMOD::detail
