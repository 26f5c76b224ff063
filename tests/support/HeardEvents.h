#pragma once
// What the game asked of an audio engine, heard on its event system: every start, every stop of a
// sounding instance and every parameter and volume set, in the order they were made, each with the
// loudness the mixer then gives the instance and stamped with where the test stood (a frame number,
// a clock reading) when it was made. The real event path runs: the engine's own calls and those
// callers make on instances directly are heard alike. It listens from its making until it goes
// (its going waits for calls still on their way to it), and must go before the engine does.
#include "Middleware/Audio/FMODStudio.h"
#include "System/Audio/AudioEngine.h"

#include <mutex>
#include <string>
#include <vector>

namespace TestSupport {

class HeardEvents {
public:
    using Call = FMOD::Studio::EventCall;
    struct Entry {
        Call call;
        double stamp = 0.0;
    };

    explicit HeardEvents(System::Audio::AudioEngine& engine) : engine(engine)
    {
        system = engine.GetBase() ? engine.GetBase()->studioSystem : nullptr;
        // A state's enter plays its music on the loading worker: entries may come from there.
        if (system) system->setEventListener([this](const Call& call) {
            std::lock_guard<std::mutex> lock(mutex);
            entries.push_back({call, stamp});
        });
    }
    ~HeardEvents()
    {
        if (system) system->setEventListener(nullptr);
    }
    HeardEvents(const HeardEvents&) = delete;
    HeardEvents& operator=(const HeardEvents&) = delete;

    // What the calls from here on are stamped with.
    void At(double now)
    {
        std::lock_guard<std::mutex> lock(mutex);
        stamp = now;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.clear();
    }
    std::vector<Entry> All() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }

    // The path the engine's sound table gives an entry, as the game looks it up.
    std::string PathOf(int sound) const { return engine.GetSoundPath(sound); }

    // The entries of one kind on the sound's path, in order.
    std::vector<Entry> Of(int sound, Call::Kind kind) const
    {
        const std::string path = PathOf(sound);
        std::vector<Entry> found;
        for (const Entry& e : All())
            if (e.call.kind == kind && e.call.path == path) found.push_back(e);
        return found;
    }
    // The stamps at which the sound was started (or stopped).
    std::vector<double> Starts(int sound) const { return Stamps(Of(sound, Call::STARTED)); }
    std::vector<double> Stops(int sound) const { return Stamps(Of(sound, Call::STOPPED)); }
    // Where in the whole record the first call of the kind on the sound stands; -1 when there is none.
    int FirstIndex(int sound, Call::Kind kind) const
    {
        const std::string path = PathOf(sound);
        const std::vector<Entry> all = All();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].call.kind == kind && all[i].call.path == path) return static_cast<int>(i);
        return -1;
    }

    // How loud each start played: the loudness of the last call on its instance under the start's
    // stamp, up to the instance's next start or stop. A caller sets the volume just after starting,
    // and what stands when the frame is done is what the mixer plays. One "<path> at <stamp>" per
    // start that played silent.
    std::vector<std::string> SilentStarts() const
    {
        const std::vector<Entry> all = All();
        std::vector<std::string> silent;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].call.kind != Call::STARTED) continue;
            float loudness = all[i].call.loudness;
            for (std::size_t j = i + 1; j < all.size() && all[j].stamp == all[i].stamp; ++j) {
                if (all[j].call.instance != all[i].call.instance) continue;
                if (all[j].call.kind == Call::STARTED || all[j].call.kind == Call::STOPPED) break;
                loudness = all[j].call.loudness;
            }
            if (!(loudness > 0.0f)) silent.push_back(all[i].call.path + " at " + std::to_string(all[i].stamp));
        }
        return silent;
    }

    static std::vector<double> Stamps(const std::vector<Entry>& found)
    {
        std::vector<double> stamps;
        for (const Entry& e : found) stamps.push_back(e.stamp);
        return stamps;
    }

private:
    System::Audio::AudioEngine& engine;
    FMOD::Studio::System* system = nullptr;
    mutable std::mutex mutex;
    std::vector<Entry> entries;
    double stamp = 0.0;
};

} // namespace TestSupport
