/*
 * Makes sounds and event banks from plain values and measures what comes back out of the mixer.
 * Generated samples go into WAV files under a temporary root, and event entries are joined into a
 * JSON bank beside them, so a test knows the exact level and length of what it plays. The
 * measuring helpers take the interleaved floats that a mix returns or that are read back from a
 * raw output file. The root and the environment override undo themselves when they leave scope, so
 * they must outlive the audio system that uses them.
 */
#pragma once
// Small sound fixtures written by the tests themselves: PCM WAV clips and bank manifests in a
// throw-away resource root.
#include "Middleware/Audio/FMODStudio.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace AudioFixtures {

// Channels are interleaved and carry the same value. The length is counted in frames: 0.5 s at
// 24000 Hz in stereo gives 12000 frames and 24000 samples.
inline std::vector<float> Sine(double hz, double seconds, float amplitude, int rate = 48000, int channels = 1)
{
    const auto frames = std::size_t(seconds * rate);
    std::vector<float> s(frames * std::size_t(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) s[i * std::size_t(channels) + std::size_t(c)] = amplitude * float(std::sin(2.0 * M_PI * hz * double(i) / rate));
    return s;
}

// Takes interleaved samples, so their number already includes the channels. Integers are written
// in the machine's own byte order, which must be little-endian for a valid WAV.
inline void WriteWav(const std::string& path, const std::vector<float>& samples, int rate = 48000, int channels = 1)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = std::uint32_t(samples.size() * 2);
    f.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36. With 4800 mono samples, bytes is 9600 and the size 9636.
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    // Format 1 is uncompressed PCM, which goes with the 16 bits per sample written below.
    u16(1);
    u16(std::uint16_t(channels));
    u32(std::uint32_t(rate));
    u32(std::uint32_t(rate * channels * 2));
    u16(std::uint16_t(channels * 2));
    u16(16);
    f.write("data", 4);
    u32(bytes);
    // Clamped before scaling, since a value beyond 1 would wrap round in 16 bits. 0.5 becomes
    // 16383.5 and is rounded to 16384.
    for (float s : samples) u16(std::uint16_t(std::int16_t(std::lround(std::fmax(-1.0f, std::fmin(1.0f, s)) * 32767.0f))));
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh resource root ("<tmp>/.../") removed with the object.
struct TempRoot {
    std::string path;
    TempRoot()
    {
        // mkdtemp writes the chosen letters over the X's in place, so it needs a writable string
        // and not a constant.
        std::string pattern = (std::filesystem::temp_directory_path() / "blastovar-audio-XXXXXX").string();
        path = std::string(mkdtemp(pattern.data())) + "/";
    }
    ~TempRoot() { std::filesystem::remove_all(path); }
};

// from and to count samples, not frames, so a stereo block of 1024 frames spans 2048. The range is
// cut to the data, and an empty one gives 0.
inline float Peak(const std::vector<float>& s, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    float p = 0;
    for (std::size_t i = from; i < std::min(to, s.size()); ++i) p = std::fmax(p, std::fabs(s[i]));
    return p;
}

inline double Rms(const std::vector<float>& s, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = from; i < std::min(to, s.size()); ++i, ++n) sum += double(s[i]) * s[i];
    // An empty range would divide by zero; it reads as silence.
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

// An instance's own volume (-1 when its handle is refused) and its playback state.
inline float VolumeOf(FMOD::Studio::EventInstance* instance)
{
    float v = -1.0f;
    instance->getVolume(&v);
    return v;
}
inline FMOD_STUDIO_PLAYBACK_STATE StateOf(FMOD::Studio::EventInstance* instance)
{
    // Starts from a value that is no real playback state, so a refused call is told apart from a
    // stopped instance.
    FMOD_STUDIO_PLAYBACK_STATE s = FMOD_STUDIO_PLAYBACK_FORCEINT;
    instance->getPlaybackState(&s);
    return s;
}

// Sets an environment variable for the object's lifetime (SDL reads its driver choice there).
struct ScopedEnv {
    std::string name, saved;
    bool had;
    ScopedEnv(const std::string& name, const std::string& value) : name(name)
    {
        const char* old = std::getenv(name.c_str());
        // Kept apart from saved because a variable set to an empty string and one not set at all
        // both leave saved empty, yet must be restored differently.
        had = old != nullptr;
        saved = old ? old : "";
        setenv(name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (had) setenv(name.c_str(), saved.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

// The raw float samples SDL's disk driver wrote.
inline std::vector<float> ReadFloats(const std::string& file)
{
    std::ifstream f(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The division drops a last incomplete float, and the copy below is bounded by the samples,
    // not by the bytes read.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// One event's manifest entry.
inline std::string Event(const std::string& path, const std::string& clips, const std::string& extra = "")
{
    return "{\"path\": \"" + path + "\", " + (extra.empty() ? "" : extra + ", ") + "\"clips\": [" + clips + "]}";
}

inline std::string Bank(const std::vector<std::string>& events)
{
    std::string s = "{\"name\": \"Test\", \"events\": [";
    for (std::size_t i = 0; i < events.size(); ++i) s += (i ? ", " : "") + events[i];
    return s + "]}";
}

} // namespace AudioFixtures
