/*
 * Loads a WAV file into float samples of one fixed rate and channel count, and supplies a Fourier
 * transform and its window weights. LoadClip returns a shared clip, or null with the reason in
 * error; FFT works in its caller's arrays and FFTWindow returns a new table. They share no state.
 */
#include "Middleware/Audio/Mixer.h"
#include "Utility/FileIO.h"

#include <cmath>
#include <cstring>

namespace FMOD::detail {

std::shared_ptr<Clip> LoadClip(const std::string& path, std::string* error)
{
    std::string bytes, why;
    if (!Utility::ReadWholeFile(path, bytes, why, kMaxClipBytes)) {
        if (error) *error = why;
        return nullptr;
    }
    SDL_AudioSpec clipFormat{};
    Uint8* data = nullptr;
    Uint32 length = 0;
    // SDL reads bytes in place here, so they must stay until the load is over; the 1 has SDL close
    // the memory stream, on failure too.
    if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1, &clipFormat, &data, &length)) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    std::string().swap(bytes); // SDL holds its own copy of the samples now
    std::shared_ptr<Clip> clip(new Clip());
    const std::size_t slash = path.find_last_of('/');
    clip->name = slash == std::string::npos ? path : path.substr(slash + 1);

    SDL_AudioStream* stream = SDL_NewAudioStream(clipFormat.format, clipFormat.channels, clipFormat.freq, AUDIO_F32SYS, kChannels, kSampleRate);
    // The flush pushes out samples the converter still holds back; without it the clip's end could
    // be missing from the count below.
    bool ok = stream && SDL_AudioStreamPut(stream, data, int(length)) == 0 && SDL_AudioStreamFlush(stream) == 0;
    if (ok) {
        const int available = SDL_AudioStreamAvailable(stream);
        clip->samples.resize(std::size_t(available) / sizeof(float));
        const int got = SDL_AudioStreamGet(stream, clip->samples.data(), available);
        ok = got >= 0;
        // Rounded down to whole frames: with two channels, 7 floats would become 7 / 2 * 2 = 6.
        if (ok) clip->samples.resize(std::size_t(got) / sizeof(float) / kChannels * kChannels);
    }
    if (!ok && error) *error = SDL_GetError();
    if (stream) SDL_FreeAudioStream(stream);
    SDL_FreeWAV(data);
    return ok ? clip : nullptr;
}

// A forward, unscaled radix-2 transform in place. The length must be a power of two, and im as
// long as re.
void FFT(std::vector<float>& re, std::vector<float>& im)
{
    const std::size_t n = re.size();
    // Puts the entries in the bit-reversed order the stages below need. j is i with its bits
    // mirrored: for n = 8, entry 1 changes places with 4. Testing i < j keeps a pair from being
    // swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    // One table of twiddle factors serves every stage (stage len uses every n/len-th entry).
    std::vector<float> cosTable(n / 2), sinTable(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) {
        cosTable[k] = float(std::cos(-2.0 * M_PI * double(k) / double(n)));
        sinTable[k] = float(std::sin(-2.0 * M_PI * double(k) / double(n)));
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        // For n = 8 and len = 4 the stride is 2, so table entries 0 and 2 are used.
        const std::size_t stride = n / len;
        for (std::size_t i = 0; i < n; i += len) {
            for (std::size_t k = 0; k < len / 2; ++k) {
                const float wr = cosTable[k * stride], wi = sinTable[k * stride];
                const std::size_t a = i + k, b = i + k + len / 2;
                const float xr = re[b] * wr - im[b] * wi, xi = re[b] * wi + im[b] * wr;
                // Entry b is written first, since it needs the old value of a.
                re[b] = re[a] - xr;
                im[b] = im[a] - xi;
                re[a] += xr;
                im[a] += xi;
            }
        }
    }
}

// Weighs n points with x running from 0 to 1, so n must be at least 2. Hanning with n = 5 gives 0,
// 0.5, 1, 0.5, 0; a type not listed keeps the weight 1.
std::vector<float> FFTWindow(int type, int n)
{
    std::vector<float> w(std::size_t(n), 1.0f);
    const double m = double(n - 1);
    for (int i = 0; i < n; ++i) {
        const double x = double(i) / m;
        double v = 1.0;
        switch (type) {
        case FMOD_DSP_FFT_WINDOW_TRIANGLE: v = 1.0 - std::fabs(2.0 * x - 1.0); break;
        case FMOD_DSP_FFT_WINDOW_HAMMING: v = 0.54 - 0.46 * std::cos(2.0 * M_PI * x); break;
        case FMOD_DSP_FFT_WINDOW_HANNING: v = 0.5 - 0.5 * std::cos(2.0 * M_PI * x); break;
        case FMOD_DSP_FFT_WINDOW_BLACKMAN: v = 0.42 - 0.5 * std::cos(2.0 * M_PI * x) + 0.08 * std::cos(4.0 * M_PI * x); break;
        case FMOD_DSP_FFT_WINDOW_BLACKMANHARRIS:
            v = 0.35875 - 0.48829 * std::cos(2.0 * M_PI * x) + 0.14128 * std::cos(4.0 * M_PI * x) -
                0.01168 * std::cos(6.0 * M_PI * x);
            break;
        default: break;
        }
        w[std::size_t(i)] = float(v);
    }
    return w;
}

} // namespace FMOD::detail
