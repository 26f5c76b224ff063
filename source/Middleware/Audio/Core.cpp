/*
 * Mixes audio in blocks of interleaved float and runs each block through a chain of effects,
 * exposed to callers through thin handle classes that return result codes. An SDL callback, the
 * frame clock in System::update or an explicit System::mixBlocks call drives CoreImpl::MixLocked,
 * which gathers the sources, applies the master volume and passes the buffer along the DSP chain.
 * One process-wide mutex guards the chain, the DSP list, the volume and DSP parameters, so control
 * calls never overlap a block being mixed. A system must be initialised before it can mix, and a
 * DSP must be created by the same system before its channel group accepts it.
 */
#include "Middleware/Audio/Mixer.h"
#include "System/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace FMOD {

namespace {

// Always terminates what it writes and cuts text that does not fit: with size 8, a 12-character
// name gives 7 characters and the terminator. A null target or a size of zero or less writes
// nothing, so callers may pass optional buffers straight through.
void CopyName(const std::string& from, char* to, int size)
{
    if (!to || size <= 0) return;
    const std::size_t n = std::min<std::size_t>(from.size(), std::size_t(size) - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// Clearing the lowest set bit of a power of two leaves zero: 128 & 127 is 0, while 96 & 95 is 64.
// The v > 0 test keeps zero and negatives out.
bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

FMOD_RESULT GetBlockSize(FMOD_DSP_STATE*, unsigned int* size)
{
    if (!size) return FMOD_ERR_INVALID_PARAM;
    *size = detail::kBlockSize;
    return FMOD_OK;
}

FMOD_RESULT GetSampleRate(FMOD_DSP_STATE*, int* rate)
{
    if (!rate) return FMOD_ERR_INVALID_PARAM;
    *rate = detail::kSampleRate;
    return FMOD_OK;
}

// SDL calls this on its own audio thread. len is in bytes, so 8192 bytes of stereo float are 1024
// frames. Requests longer than kBlockSize are split, because DSPs are told through getblocksize
// that a block is that long; the last piece may be shorter. The lock is held for the whole
// request, so control calls wait until it is filled.
void AudioCallback(void* user, Uint8* stream, int len)
{
    auto* core = static_cast<detail::CoreImpl*>(user);
    auto* out = reinterpret_cast<float*>(stream);
    int frames = len / int(sizeof(float) * detail::kChannels);
    std::lock_guard<std::mutex> lock(detail::AudioMutex());
    while (frames > 0) {
        const int n = std::min<int>(frames, detail::kBlockSize);
        core->MixLocked(out, n);
        out += n * detail::kChannels;
        frames -= n;
    }
}

} // namespace


namespace detail {

// One mutex serves every system in the process. It is not recursive: code that runs under it,
// including a custom DSP's read and parameter callbacks, must not call methods that take it again.
std::mutex& AudioMutex()
{
    static auto* mutex = new std::mutex(); // never destroyed, like the slot table
    return *mutex;
}

// Works in place on one interleaved block, called from MixLocked with the mutex held. Returning
// early leaves the buffer as it was, so a bypassed DSP or one without a read callback passes the
// signal through.
void DSPImpl::Process(float* buffer, int frames)
{
    if (bypass) return;
    if (type == FMOD_DSP_TYPE_FFT) {
        // A changed window size takes effect here, at the next block: the ring is resized and
        // cleared, so the spectrum builds up again from silence.
        for (int c = 0; c < kChannels; ++c)
            if (history[c].size() != std::size_t(windowSize)) history[c].assign(windowSize, 0.0f);
        // Brings the position back inside a ring that has shrunk: 3000 in a window of 1024 becomes
        // 952.
        historyPos %= std::size_t(windowSize);
        for (int i = 0; i < frames; ++i) {
            for (int c = 0; c < kChannels; ++c) history[c][historyPos] = buffer[i * kChannels + c];
            // Advances once per frame, not per sample, so the channels stay aligned. After the
            // step the position names the oldest sample, which is where getParameterData starts
            // reading.
            historyPos = (historyPos + 1) % std::size_t(windowSize);
        }
        channelsSeen = kChannels;
        return;
    }
    if (!description.read) return;
    // The callback writes to a separate, zeroed buffer that is copied back only on FMOD_OK. A
    // failing read therefore leaves the block unprocessed instead of half written.
    output.assign(std::size_t(frames) * kChannels, 0.0f);
    int outChannels = kChannels;
    if (description.read(&state, buffer, output.data(), unsigned(frames), kChannels, &outChannels) == FMOD_OK)
        std::memcpy(buffer, output.data(), output.size() * sizeof(float));
}

// The caller must hold AudioMutex. The volume is applied before the chain, so DSPs receive the
// scaled signal: at volume 0.5 the FFT reports half the magnitudes. With no sources the block is
// silent, but the chain still runs.
void CoreImpl::MixLocked(float* out, int frames)
{
    std::fill(out, out + std::size_t(frames) * kChannels, 0.0f);
    for (auto& source : sources) source.second(out, frames);
    if (masterVolume != 1.0f)
        for (int i = 0; i < frames * kChannels; ++i) out[i] *= masterVolume;
    // The signal enters at the tail and leaves at the head.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->impl->Process(out, frames);
}

// Tries the real device, then SDL's dummy driver, then falls back to pacing from System::update.
// Every path returns FMOD_OK, so a machine without sound still gets a working system.
FMOD_RESULT CoreImpl::OpenDevice()
{
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = kBlockSize;
    want.callback = &AudioCallback;
    want.userdata = this;

    // Starts SDL's audio subsystem only if nobody has, and records that in ownsAudioSubsystem so
    // that CloseDevice shuts down only what was started here. Passing 0 for the allowed changes
    // makes SDL convert to the requested format, so the callback can rely on float stereo at
    // kSampleRate.
    auto tryOpen = [&]() -> bool {
        if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
            ownsAudioSubsystem = true;
        }
        SDL_AudioSpec have{};
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        return device != 0;
    };

    if (!tryOpen()) {
        // Copied at once, because the SDL calls below may replace the error text before it is
        // logged.
        const std::string reason = SDL_GetError();
        if (ownsAudioSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsAudioSubsystem = false;
        // No sound card is no reason to stop the game: the dummy driver consumes the mix at the
        // speed a device would, so markers and stopped callbacks still arrive on time.
        const char* previous = SDL_GetCurrentAudioDriver();
        // Read after the subsystem started here has been shut down, so true means that another
        // part of the program holds it.
        const bool audioWasUp = SDL_WasInit(SDL_INIT_AUDIO) != 0;
        // The running driver has to be stopped directly. SDL_InitSubSystem on a subsystem that is
        // already up only raises its reference count and would keep the driver that just failed.
        if (audioWasUp && previous) SDL_AudioQuit();
        // Override priority lets the hint win over a driver chosen through the environment. The
        // tryOpen branch below depends on it, since SDL_InitSubSystem picks its driver from this
        // hint.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        bool opened = false;
        if (audioWasUp) {
            opened = SDL_AudioInit("dummy") == 0 && (device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0)) != 0;
        } else {
            opened = tryOpen();
        }
        if (!opened) {
            Log::Print(Log::WARNING, "Audio: no sound device (%s) and no dummy driver (%s); mixing on the frame clock",
                       reason.c_str(), SDL_GetError());
            // From here System::update does the mixing, measuring elapsed time from this moment.
            selfPaced = true;
            pacedSince = SDL_GetTicks64();
            driver = "none";
            return FMOD_OK;
        }
        Log::Print(Log::WARNING, "Audio: no sound device (%s); playing on the silent dummy driver", reason.c_str());
    }
    const char* name = SDL_GetCurrentAudioDriver();
    driver = name ? name : "unknown";
    // SDL opens devices paused; callbacks begin only with this call.
    SDL_PauseAudioDevice(device, 0);
    return FMOD_OK;
}

// Must be called without AudioMutex held: closing waits for a running callback, and that callback
// may itself be waiting for the mutex. Clearing device and ownsAudioSubsystem makes a second call
// do nothing.
void CoreImpl::CloseDevice()
{
    if (device) SDL_CloseAudioDevice(device); // waits for a callback in progress
    device = 0;
    if (ownsAudioSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ownsAudioSubsystem = false;
}

// The caller holds AudioMutex. A DSP that is not in the chain is ignored, so addDSP and release
// need not check first.
void CoreImpl::Unlink(DSP* dsp)
{
    chain.erase(std::remove(chain.begin(), chain.end(), dsp), chain.end());
}

} // namespace detail

// ---- Sound ------------------------------------------------------------------------------------

FMOD_RESULT Sound::getName(char* name, int namelen)
{
    if (!name || namelen <= 0) return FMOD_ERR_INVALID_PARAM;
    const auto* clip = static_cast<const detail::Clip*>(this);
    CopyName(clip->name, name, namelen);
    return int(clip->name.size()) < namelen ? FMOD_OK : FMOD_ERR_TRUNCATED;
}

// Rounds down to whole milliseconds: at 48 kHz, 72000 frames give 1500 and 47 frames give 0.
FMOD_RESULT Sound::getLength(unsigned int* milliseconds)
{
    if (!milliseconds) return FMOD_ERR_INVALID_PARAM;
    *milliseconds = unsigned(static_cast<const detail::Clip*>(this)->frames() * 1000 / detail::kSampleRate);
    return FMOD_OK;
}

// ---- ChannelGroup -----------------------------------------------------------------------------

FMOD_RESULT ChannelGroup::addDSP(int index, DSP* dsp)
{
    if (!dsp) return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(detail::AudioMutex());
    // Compares pointers only, so a DSP of another system, or one already released, is refused
    // without being dereferenced.
    if (std::find(core->dsps.begin(), core->dsps.end(), dsp) == core->dsps.end()) return FMOD_ERR_INVALID_HANDLE;
    // Taking the DSP out first keeps it in at most one place and turns the call into a move. The
    // index then counts the remaining entries: moving A to index 1 in [A, B, C] gives [B, A, C].
    core->Unlink(dsp);
    std::size_t at = core->chain.size();
    if (index == FMOD_CHANNELCONTROL_DSP_HEAD) at = 0;
    else if (index >= 0) at = std::min<std::size_t>(std::size_t(index), core->chain.size());
    else if (index != FMOD_CHANNELCONTROL_DSP_TAIL) return FMOD_ERR_INVALID_PARAM;
    core->chain.insert(core->chain.begin() + std::ptrdiff_t(at), dsp);
    return FMOD_OK;
}

// Only detaches. The DSP stays in the system's list, so it can be added again and must still be
// released.
FMOD_RESULT ChannelGroup::removeDSP(DSP* dsp)
{
    std::lock_guard<std::mutex> lock(detail::AudioMutex());
    if (std::find(core->chain.begin(), core->chain.end(), dsp) == core->chain.end()) return FMOD_ERR_INVALID_PARAM;
    core->Unlink(dsp);
    return FMOD_OK;
}

// Counts the DSPs in the chain, not those that were created but never added.
FMOD_RESULT ChannelGroup::getNumDSPs(int* count)
{
    if (!count) return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(detail::AudioMutex());
    *count = int(core->chain.size());
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getDSP(int index, DSP** dsp)
{
    if (!dsp) return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(detail::AudioMutex());
    if (index < 0 || std::size_t(index) >= core->chain.size()) return FMOD_ERR_INVALID_PARAM;
    *dsp = core->chain[std::size_t(index)];
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setVolume(float volume)
{
    // The negated comparison also rejects NaN, and isfinite rejects infinity. There is no upper
    // limit, so values above 1 amplify.
    if (!(volume >= 0.0f) || !std::isfinite(volume)) return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(detail::AudioMutex());
    core->masterVolume = volume;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getVolume(float* volume)
{
    if (!volume) return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(detail::AudioMutex());
    *volume = core->masterVolume;
    return FMOD_OK;
}

// ---- DSP --------------------------------------------------------------------------------------

DSP::DSP(std::unique_ptr<detail::DSPImpl> impl) : impl(std::move(impl)) {}
// Defined here because the header only forward-declares DSPImpl, and unique_ptr needs the complete
// type to delete it.
DSP::~DSP() = default;

FMOD_RESULT DSP::setParameterInt(int index, int value)
{
    if (impl->type == FMOD_DSP_TYPE_FFT) {
        std::lock_guard<std::mutex> lock(detail::AudioMutex());
        if (index == FMOD_DSP_FFT_WINDOWSIZE) {
            if (!IsPowerOfTwo(value) || value < 128 || value > 16384) return FMOD_ERR_INVALID_PARAM;
            // Only the number changes here; Process resizes the history at the next block it
            // handles. Until then getParameterData sees the size mismatch and reports silence.
            impl->windowSize = value;
            return FMOD_OK;
        }
        if (index == FMOD_DSP_FFT_WINDOWTYPE) {
            if (value < FMOD_DSP_FFT_WINDOW_RECT || value > FMOD_DSP_FFT_WINDOW_BLACKMANHARRIS) return FMOD_ERR_INVALID_PARAM;
            impl->windowType = value;
            return FMOD_OK;
        }
        return FMOD_ERR_INVALID_PARAM;
    }
    if (index < 0 || index >= impl->description.numparameters) return FMOD_ERR_INVALID_PARAM;
    if (!impl->description.setparameterint) return FMOD_ERR_UNSUPPORTED;
    std::lock_guard<std::mutex> lock(detail::AudioMutex());
    // Runs under the lock, so the plug-in never sees a parameter change in the middle of a read.
    return impl->description.setparameterint(&impl->state, index, value);
}

FMOD_RESULT DSP::getParameterInt(int index, int* value, char* valuestr, int valuestrlen)
{
    if (!value) return FMOD_ERR_INVALID_PARAM;
    if (impl->type == FMOD_DSP_TYPE_FFT) {
        std::lock_guard<std::mutex> lock(detail::AudioMutex());
        if (index == FMOD_DSP_FFT_WINDOWSIZE) *value = impl->windowSize;
        else if (index == FMOD_DSP_FFT_WINDOWTYPE) *value = impl->windowType;
        else return FMOD_ERR_INVALID_PARAM;
        if (valuestr) CopyName(std::to_string(*value), valuestr, valuestrlen);
        return FMOD_OK;
    }
    if (index < 0 || index >= impl->description.numparameters) return FMOD_ERR_INVALID_PARAM;
    if (!impl->description.getparameterint) return FMOD_ERR_UNSUPPORTED;
    // The callback is given no buffer length, so it writes to this local array and must stay
    // within 32 bytes. CopyName then cuts the text to the caller's real size.
    char text[32] = {};
    FMOD_RESULT r;
    {
        std::lock_guard<std::mutex> lock(detail::AudioMutex());
        r = impl->description.getparameterint(&impl->state, index, value, text);
    }
    if (valuestr) CopyName(text, valuestr, valuestrlen);
    return r;
}

FMOD_RESULT DSP::setParameterFloat(int index, float value)
{
    // The FFT's settable parameters are both integers.
    if (impl->type == FMOD_DSP_TYPE_FFT) return FMOD_ERR_INVALID_PARAM;
    if (index < 0 || index >= impl->description.numparameters) return FMOD_ERR_INVALID_PARAM;
    if (!impl->description.setparameterfloat) return FMOD_ERR_UNSUPPORTED;
    std::lock_guard<std::mutex> lock(detail::AudioMutex());
    return impl->description.setparameterfloat(&impl->state, index, value);
}

FMOD_RESULT DSP::getParameterFloat(int index, float* value, char* valuestr, int valuestrlen)
{
    if (!value || impl->type == FMOD_DSP_TYPE_FFT) return FMOD_ERR_INVALID_PARAM;
    if (index < 0 || index >= impl->description.numparameters) return FMOD_ERR_INVALID_PARAM;
    if (!impl->description.getparameterfloat) return FMOD_ERR_UNSUPPORTED;
    char text[32] = {};
    FMOD_RESULT r;
    {
        std::lock_guard<std::mutex> lock(detail::AudioMutex());
        r = impl->description.getparameterfloat(&impl->state, index, value, text);
    }
    if (valuestr) CopyName(text, valuestr, valuestrlen);
    return r;
}

FMOD_RESULT DSP::getParameterData(int index, void** data, unsigned int* length, char* valuestr, int valuestrlen)
{
    if (!data) return FMOD_ERR_INVALID_PARAM;
    if (impl->type != FMOD_DSP_TYPE_FFT) {
        if (index < 0 || index >= impl->description.numparameters) return FMOD_ERR_INVALID_PARAM;
        if (!impl->description.getparameterdata) return FMOD_ERR_UNSUPPORTED;
        // Gives the callback a valid place for the length even when the caller passes null.
        unsigned int len = 0;
        char text[32] = {};
        FMOD_RESULT r;
        {
            // The plug-in's state is what its read callback writes on the mixer's thread; under
            // the lock the callback can copy it out whole.
            std::lock_guard<std::mutex> lock(detail::AudioMutex());
            r = impl->description.getparameterdata(&impl->state, index, data, &len, text);
        }
        if (length) *length = len;
        if (valuestr) CopyName(text, valuestr, valuestrlen);
        return r;
    }
    if (index != FMOD_DSP_FFT_SPECTRUMDATA) return FMOD_ERR_INVALID_PARAM;

    // The transform runs here, on the caller's thread; the mixer only keeps the newest samples.
    int n = 0, channels = 0, type = 0;
    // Samples are copied under the lock and transformed after it is dropped, so a large window
    // does not hold up the audio callback.
    std::vector<float> windowed[detail::kChannels];
    {
        std::lock_guard<std::mutex> lock(detail::AudioMutex());
        n = impl->windowSize;
        type = impl->windowType;
        channels = impl->channelsSeen;
        for (int c = 0; c < channels; ++c) {
            const auto& h = impl->history[c];
            windowed[c].resize(std::size_t(n));
            // Unrolls the ring into time order, oldest first: with n = 2048 and historyPos = 5 the
            // copy reads 5 to 2047, then 0 to 4. If the ring does not match the window size yet,
            // zeros are used instead.
            const std::size_t start = h.size() == std::size_t(n) ? impl->historyPos % std::size_t(n) : 0;
            for (int i = 0; i < n; ++i)
                windowed[c][std::size_t(i)] = h.size() == std::size_t(n) ? h[(start + std::size_t(i)) % std::size_t(n)] : 0.0f;
        }
    }
    const std::vector<float> weights = detail::FFTWindow(type, n);
    float weightSum = 0.0f;
    // The sum of the weights is the window's gain, and dividing by it keeps levels comparable
    // between window types. A full-scale sine centred on a bin with a rectangular window of 2048
    // has magnitude 1024, and 2 * 1024 / 2048 gives 1.
    for (float w : weights) weightSum += w;
    auto& out = impl->fftData;
    // Resets every spectrum pointer to null, so only the first numchannels entries can be
    // followed. They point into buffers owned by this DSP, which the next spectrum request
    // overwrites.
    out = FMOD_DSP_PARAMETER_FFT{};
    out.length = n / 2;
    out.numchannels = channels;
    for (int c = 0; c < channels; ++c) {
        std::vector<float> re = windowed[c], im(std::size_t(n), 0.0f);
        for (int i = 0; i < n; ++i) re[std::size_t(i)] *= weights[std::size_t(i)];
        detail::FFT(re, im);
        auto& mags = impl->spectrum[c];
        mags.resize(std::size_t(n / 2));
        // Only the lower half is kept, because for real input the upper half mirrors it.
        for (int k = 0; k < n / 2; ++k)
            mags[std::size_t(k)] = 2.0f * std::hypot(re[std::size_t(k)], im[std::size_t(k)]) / weightSum;
        out.spectrum[c] = mags.data();
    }
    *data = &out;
    // This is the size of the descriptor structure; the number of magnitudes per channel is in its
    // length field.
    if (length) *length = sizeof(out);
    if (valuestr && valuestrlen > 0) valuestr[0] = '\0';
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumParameters(int* count)
{
    if (!count) return FMOD_ERR_INVALID_PARAM;
    *count = impl->type == FMOD_DSP_TYPE_FFT ? 3 : impl->description.numparameters;
    return FMOD_OK;
}

// A bypassed FFT stops recording, so its spectrum stays at the last window captured before the
// bypass.
FMOD_RESULT DSP::setBypass(bool bypass)
{
    std::lock_guard<std::mutex> lock(detail::AudioMutex());
    impl->bypass = bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::getBypass(bool* bypass)
{
    if (!bypass) return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(detail::AudioMutex());
    *bypass = impl->bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::getType(FMOD_DSP_TYPE* type)
{
    if (!type) return FMOD_ERR_INVALID_PARAM;
    *type = impl->type;
    return FMOD_OK;
}

// The DSP leaves both lists under the lock, so no later block can reach it, and only then is its
// state torn down. The release callback runs after the lock is dropped, and the pointer is invalid
// once this returns FMOD_OK.
FMOD_RESULT DSP::release()
{
    detail::CoreImpl* core = impl->core;
    {
        std::lock_guard<std::mutex> lock(detail::AudioMutex());
        auto it = std::find(core->dsps.begin(), core->dsps.end(), this);
        if (it == core->dsps.end()) return FMOD_ERR_INVALID_HANDLE;
        core->dsps.erase(it);
        core->Unlink(this);
    }
    if (impl->description.release) impl->description.release(&impl->state);
    delete this;
    return FMOD_OK;
}

// ---- System -----------------------------------------------------------------------------------

System::System() : core(std::make_unique<detail::CoreImpl>()) { core->owner = this; }

System::~System() = default;

// The caller ends the system with release(), as the destructor is private.
FMOD_RESULT System_Create(System** system)
{
    if (!system) return FMOD_ERR_INVALID_PARAM;
    *system = new System();
    return FMOD_OK;
}

// With FMOD_INIT_MIX_ON_DEMAND no device is opened and only mixBlocks produces sound.
FMOD_RESULT System::init(int maxchannels, FMOD_INITFLAGS flags, void*)
{
    if (maxchannels < 0) return FMOD_ERR_INVALID_PARAM;
    if (core->initialised) return FMOD_ERR_INITIALIZED;
    core->onDemand = (flags & FMOD_INIT_MIX_ON_DEMAND) != 0;
    core->initialised = true;
    if (core->onDemand) return FMOD_OK;
    return core->OpenDevice();
}

// DSPs and their chain survive, so the system can be initialised again with them in place.
FMOD_RESULT System::close()
{
    if (!core->initialised) return FMOD_ERR_UNINITIALIZED;
    core->CloseDevice();
    core->initialised = false;
    return FMOD_OK;
}

FMOD_RESULT System::release()
{
    // The device goes first, so no callback is mixing while the DSPs are destroyed. Each DSP's
    // release removes it from the list, which is what ends the loop below; it also takes the lock
    // itself, so the lock must not be held here.
    if (core->initialised) close();
    while (!core->dsps.empty()) core->dsps.back()->release();
    delete this;
    return FMOD_OK;
}

// Mixes only when neither a device nor the dummy driver could be opened; otherwise the callback
// does the work.
FMOD_RESULT System::update()
{
    if (!core->initialised) return FMOD_ERR_UNINITIALIZED;
    if (!core->selfPaced) return FMOD_OK;
    // Without any driver the frame clock drives the mixer, so playback still moves on.
    const Uint64 now = SDL_GetTicks64();
    // Turns elapsed milliseconds into frames owed: 16 ms at 48 kHz adds 768. Only whole blocks are
    // mixed below, and the remainder carries over to the next call, so no time is lost to
    // rounding.
    core->pacedFrames += double(now - core->pacedSince) * detail::kSampleRate / 1000.0;
    core->pacedSince = now;
    // After a stall of 5 seconds, the 240000 frames owed are cut to 48000, one second's worth, so
    // a single update cannot mix without bound.
    core->pacedFrames = std::min(core->pacedFrames, double(detail::kSampleRate)); // a long stall skips ahead
    std::vector<float> block(std::size_t(detail::kBlockSize) * detail::kChannels);
    std::lock_guard<std::mutex> lock(detail::AudioMutex());
    while (core->pacedFrames >= detail::kBlockSize) {
        // The samples are discarded; mixing matters here because it advances the sources.
        core->MixLocked(block.data(), detail::kBlockSize);
        core->pacedFrames -= detail::kBlockSize;
    }
    return FMOD_OK;
}

FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** group)
{
    if (!group) return FMOD_ERR_INVALID_PARAM;
    *group = &core->master;
    return FMOD_OK;
}

// Builds only the FFT. The new DSP belongs to the system but hears nothing until addDSP puts it in
// the chain. On an unsupported type the caller's pointer is set to null.
FMOD_RESULT System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp)
{
    if (!dsp) return FMOD_ERR_INVALID_PARAM;
    *dsp = nullptr;
    if (type != FMOD_DSP_TYPE_FFT) return FMOD_ERR_UNSUPPORTED;
    auto impl = std::make_unique<detail::DSPImpl>();
    impl->type = type;
    impl->core = core.get();
    *dsp = new DSP(std::move(impl));
    std::lock_guard<std::mutex> lock(detail::AudioMutex());
    core->dsps.push_back(*dsp);
    return FMOD_OK;
}

FMOD_RESULT System::createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    if (!description || !dsp) return FMOD_ERR_INVALID_PARAM;
    *dsp = nullptr;
    auto impl = std::make_unique<detail::DSPImpl>();
    impl->core = core.get();
    // Copied by value, so the caller's description structure need not outlive this call.
    impl->description = *description;
    impl->functions.getblocksize = &GetBlockSize;
    impl->functions.getsamplerate = &GetSampleRate;
    auto* made = new DSP(std::move(impl));
    made->impl->state.instance = made;
    // Points into the DSP's own heap-allocated implementation, so the table stays valid for as
    // long as the DSP exists.
    made->impl->state.functions = &made->impl->functions;
    made->impl->state.systemobject = this;
    if (description->create) {
        // Runs before the DSP is listed and without the lock, when no other thread can reach it.
        // If it fails, the DSP is deleted without its release callback, so create must clean up
        // after itself.
        const FMOD_RESULT r = description->create(&made->impl->state);
        if (r != FMOD_OK) {
            delete made;
            return r;
        }
    }
    std::lock_guard<std::mutex> lock(detail::AudioMutex());
    core->dsps.push_back(made);
    *dsp = made;
    return FMOD_OK;
}

// Either pointer may be null when the caller wants just one of the values.
FMOD_RESULT System::getDSPBufferSize(unsigned int* blocklength, int* numbuffers)
{
    if (blocklength) *blocklength = detail::kBlockSize;
    if (numbuffers) *numbuffers = 1;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareFormat(int* samplerate, int* numchannels)
{
    if (samplerate) *samplerate = detail::kSampleRate;
    if (numchannels) *numchannels = detail::kChannels;
    return FMOD_OK;
}

FMOD_RESULT System::getOutputName(char* name, int namelen)
{
    if (!name || namelen <= 0) return FMOD_ERR_INVALID_PARAM;
    CopyName(core->driver, name, namelen);
    return FMOD_OK;
}

// The lock is taken per block, so control calls from other threads can get in between, and
// appending to out happens outside it. With a null out the audio is dropped, but sources and DSPs
// still advance.
FMOD_RESULT System::mixBlocks(int blocks, std::vector<float>* out)
{
    if (!core->initialised) return FMOD_ERR_UNINITIALIZED;
    if (!core->onDemand) return FMOD_ERR_BADCOMMAND;
    if (blocks < 0) return FMOD_ERR_INVALID_PARAM;
    std::vector<float> block(std::size_t(detail::kBlockSize) * detail::kChannels);
    for (int b = 0; b < blocks; ++b) {
        {
            std::lock_guard<std::mutex> lock(detail::AudioMutex());
            core->MixLocked(block.data(), detail::kBlockSize);
        }
        if (out) out->insert(out->end(), block.begin(), block.end());
    }
    return FMOD_OK;
}

FMOD_RESULT System::setMixOnDemand(bool onDemand)
{
    if (!core->initialised) return FMOD_ERR_UNINITIALIZED;
    if (core->onDemand == onDemand) return FMOD_OK;
    if (onDemand) {
        // Comes before onDemand is set, because closing waits for the last callback; once
        // mixBlocks is allowed, no device is mixing alongside it.
        core->CloseDevice();
        core->selfPaced = false;
        core->driver = "none";
        core->onDemand = true;
        return FMOD_OK;
    }
    core->onDemand = false;
    return core->OpenDevice();
}

} // namespace FMOD

const char* FMOD_ErrorName(FMOD_RESULT result)
{
    switch (result) {
// Each use expands to a case that returns the enumerator's own spelling, so name and value cannot
// drift apart. A new result code needs a line in this list, or it falls through to the unknown
// name below.
#define BLASTOVAR_RESULT_NAME(x) \
    case x: return #x;
        BLASTOVAR_RESULT_NAME(FMOD_OK)
        BLASTOVAR_RESULT_NAME(FMOD_ERR_BADCOMMAND)
        BLASTOVAR_RESULT_NAME(FMOD_ERR_HEADER_MISMATCH)
        BLASTOVAR_RESULT_NAME(FMOD_ERR_INITIALIZED)
        BLASTOVAR_RESULT_NAME(FMOD_ERR_UNINITIALIZED)
        BLASTOVAR_RESULT_NAME(FMOD_ERR_OUTPUT_INIT)
        BLASTOVAR_RESULT_NAME(FMOD_ERR_FILE_NOTFOUND)
        BLASTOVAR_RESULT_NAME(FMOD_ERR_FILE_BAD)
        BLASTOVAR_RESULT_NAME(FMOD_ERR_EVENT_NOTFOUND)
        BLASTOVAR_RESULT_NAME(FMOD_ERR_INVALID_HANDLE)
        BLASTOVAR_RESULT_NAME(FMOD_ERR_TRUNCATED)
        BLASTOVAR_RESULT_NAME(FMOD_ERR_UNSUPPORTED)
        BLASTOVAR_RESULT_NAME(FMOD_ERR_TOOMANYINSTANCES)
        BLASTOVAR_RESULT_NAME(FMOD_ERR_INVALID_PARAM)
        BLASTOVAR_RESULT_NAME(FMOD_ERR_MEMORY)
        BLASTOVAR_RESULT_NAME(FMOD_RESULT_FORCEINT)
#undef BLASTOVAR_RESULT_NAME
    }
    return "FMOD_RESULT_UNKNOWN";
}
