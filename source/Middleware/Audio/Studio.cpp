/*
 * Plays banked events by mixing their clips into the core's audio blocks, and answers the calls
 * made on them. A bank load fills a table of event definitions; creating an instance takes a slot
 * from a process-wide pool and returns an address that encodes the slot and its generation.
 * Instance calls resolve that address under the audio lock and edit the slot, which the mixer
 * reads under the same lock when it renders a block. Callbacks are queued there and delivered by
 * update(), which then frees released instances that have stopped. A system must be created, then
 * initialised, before banks can load or update() can run.
 */
#include "Middleware/Audio/FMODStudio.h"
#include "Middleware/Audio/Mixer.h"
#include "Middleware/Audio/StudioBank.h"
#include "System/Log.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <utility>
#include <vector>

namespace FMOD::Studio::detail {

using FMOD::detail::AudioMutex;
using FMOD::detail::kChannels;
using FMOD::detail::kSampleRate;

namespace {
// How long a clip switch while playing takes to cross over.
constexpr double kCrossfadeSeconds = 0.25;
// At most this many instances live at once; a handle's generation wraps after this many reuses
// of its slot, and slots are reused oldest-freed first.
constexpr std::uint32_t kSlots = 8192;
constexpr std::uint32_t kGenerations = 1024;

// Reports the full length needed even when the copy is cut short, so a caller can pass a null
// buffer to ask for the size first. With "event:/A" (8 characters) and size 5, it writes "even"
// and a nul, sets *retrieved to 9 and gives FMOD_ERR_TRUNCATED; size 9 is the smallest that fits.
void CopyString(const std::string& from, char* to, int size, int* retrieved, FMOD_RESULT* result)
{
    if (retrieved) *retrieved = int(from.size()) + 1;
    *result = FMOD_OK;
    if (!to) return;
    // Without room for even the nul, the buffer is left untouched.
    if (size <= 0) {
        *result = FMOD_ERR_TRUNCATED;
        return;
    }
    const std::size_t n = std::min<std::size_t>(from.size(), std::size_t(size) - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
    if (n < from.size()) *result = FMOD_ERR_TRUNCATED;
}
} // namespace

// A loaded bank and the owner of its event definitions. Unloading clears the flag but keeps the
// memory, so Bank and EventDescription pointers held by callers can still be asked whether they
// are valid.
struct BankImpl {
    std::string path;
    std::vector<std::unique_ptr<EventDef>> events;
    std::unique_ptr<Bank> handle;
    bool loaded = true;
};

// One clip being read. The position is fractional because pitch sets how far it moves per output
// frame; the gain here is the fade alone, apart from the instance's volume and the event's.
struct Voice {
    int clip = 0;
    double pos = 0.0;  // frames into the clip
    float gain = 1.0f; // fade gain
    float step = 0.0f; // fade change per output frame
    bool active = false;
};

// The state behind an instance handle, guarded by the audio lock. Slots are shared by the event
// systems of the process, so each live one records its owner.
struct Slot {
    // Goes up by one when the slot is freed, which makes handles given out before that stale.
    std::uint32_t generation = 0;
    bool live = false;
    StudioImpl* owner = nullptr;
    EventDef* def = nullptr;
    float volume = 1.0f, pitch = 1.0f;
    // One value per parameter of the definition, in the same order, already clamped to its range.
    std::vector<float> params;
    void* userData = nullptr;
    FMOD_STUDIO_EVENT_CALLBACK callback = nullptr;
    FMOD_STUDIO_EVENT_CALLBACK_TYPE mask = 0;
    FMOD_STUDIO_PLAYBACK_STATE state = FMOD_STUDIO_PLAYBACK_STOPPED;
    // Set by release(); the slot stays live until update() finds it stopped.
    bool released = false;
    Voice main, tail; // tail: the clip being crossfaded out
};

// A callback waiting for update(). It holds the handle rather than the slot, so one queued for an
// instance destroyed in the meantime no longer resolves and is dropped.
struct Pending {
    EventInstance* instance;
    FMOD_STUDIO_EVENT_CALLBACK_TYPE type;
    // The marker name and position matter to timeline markers, the sound to the sound played and
    // stopped callbacks.
    std::string marker;
    int position = 0;
    Sound* sound = nullptr;
};

// The system's listener, with the calls on their way to it counted (under the lock), so that
// replacing it can wait until they have been told.
struct ListenerBox {
    explicit ListenerBox(EventListener tell) : tell(std::move(tell)) {}
    // Const because it is called with no lock held, possibly by several threads at once; a new
    // listener gets a new box instead of changing this one.
    const EventListener tell;
    int telling = 0;
};

// The state of one event system. The slot pool and the handle array are static and shared between
// systems; the other fields belong to this one.
struct StudioImpl {
    FMOD::System* core = nullptr;
    bool initialised = false;
    std::vector<std::unique_ptr<BankImpl>> banks; // kept until release, so Bank pointers stay safe
    std::map<std::string, EventDef*> events;
    // Decoded clips by file path, so events that name the same file share one copy. Entries
    // outlive unloadAll(), and loading the bank again finds them here.
    std::map<std::string, std::shared_ptr<Clip>> clips;
    std::vector<std::uint32_t> live; // slots this system owns
    std::vector<Pending> pending;    // callbacks waiting for update()
    std::string lastLoadError;
    // Shared, so a call that took it under the lock can still tell it after the lock is let go.
    std::shared_ptr<ListenerBox> listener;

    // Used for its addresses, not its contents: a handle is a place in this array. EventInstance
    // has no data members and so takes one byte, which makes 8192 * 1024 = 8388608 bytes and lets
    // Resolve treat a byte offset as an index. Adding a field to EventInstance would break that.
    static EventInstance handles[kSlots * kGenerations];
    // Never destroyed: an engine that lives in a static may still release its instances while
    // the program's statics are torn down.
    static std::vector<Slot>& Slots()
    {
        static auto* slots = new std::vector<Slot>(kSlots);
        return *slots;
    }
    // Freed slots join at the back and new instances take from the front, so a slot rests as long
    // as possible before reuse and its generation wraps as late as possible.
    static std::deque<std::uint32_t>& FreeSlots()
    {
        static auto* free = [] {
            auto* d = new std::deque<std::uint32_t>();
            for (std::uint32_t i = 0; i < kSlots; ++i) d->push_back(i);
            return d;
        }();
        return *free;
    }
    // Slot 3 at generation 1026 gives 3 * 1024 + 1026 % 1024 = index 3074; Resolve splits that
    // back into slot 3 and generation 2.
    static EventInstance* HandleOf(std::uint32_t slot)
    {
        return &handles[slot * kGenerations + Slots()[slot].generation % kGenerations];
    }
    // Under the lock: the live slot a handle names, or null for anything stale or foreign.
    static Slot* Resolve(const EventInstance* handle)
    {
        // Compared as integers, since ordering pointers that may lie outside the array is not
        // defined by the language. The handle itself is not read, so a null or unrelated pointer
        // is simply refused.
        const auto p = reinterpret_cast<std::uintptr_t>(handle);
        const auto base = reinterpret_cast<std::uintptr_t>(&handles[0]);
        if (p < base || p >= base + sizeof(handles)) return nullptr;
        const std::uintptr_t index = p - base;
        Slot& s = Slots()[index / kGenerations];
        if (!s.live || s.generation % kGenerations != index % kGenerations) return nullptr;
        return &s;
    }

    // A borrowed pointer; the clip stays owned by the definition and the clip cache.
    Sound* SoundOf(const Slot& s, int clip) const { return s.def->clips[std::size_t(clip)].clip.get(); }

    // Call under the lock, with a reference to the element in Slots() itself and not a copy: the
    // slot number is worked out from its address.
    void Queue(const Slot& s, FMOD_STUDIO_EVENT_CALLBACK_TYPE type, Sound* sound = nullptr, std::string marker = {}, int position = 0)
    {
        const auto slot = std::uint32_t(&s - &Slots()[0]);
        pending.push_back({HandleOf(slot), type, std::move(marker), position, sound});
    }

    // A restart begins a new run: an end still waiting from the old run would reach whoever set
    // the callback for the new one and read as the new run's end.
    void DropPendingEnd(const Slot& s)
    {
        // Only the end callbacks go. Starts and markers of the old run stay queued and are
        // delivered in their order.
        const EventInstance* handle = HandleOf(std::uint32_t(&s - &Slots()[0]));
        const auto ends = FMOD_STUDIO_EVENT_CALLBACK_STOPPED | FMOD_STUDIO_EVENT_CALLBACK_SOUND_STOPPED;
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [&](const Pending& p) { return p.instance == handle && (p.type & ends); }),
                      pending.end());
    }

    // Ends a run at once, whether the clip ran out, a fade reached silence or stop() asked for it.
    // The state check keeps a run from reporting its end twice.
    void Finish(Slot& s)
    {
        if (s.state == FMOD_STUDIO_PLAYBACK_STOPPED) return;
        const int clip = s.main.clip;
        s.state = FMOD_STUDIO_PLAYBACK_STOPPED;
        s.main.active = s.tail.active = false;
        // The sound's end is queued before the event's, and update() delivers them in that order.
        Queue(s, FMOD_STUDIO_EVENT_CALLBACK_SOUND_STOPPED, SoundOf(s, clip));
        Queue(s, FMOD_STUDIO_EVENT_CALLBACK_STOPPED);
    }

    // Queues the markers in [from, to). The open end keeps a marker on a block boundary from
    // firing twice: one at frame 1024 is left out of 0 to 1024 and belongs to the stretch that
    // starts at 1024. The end counts only where the clip runs out, as no later stretch would begin
    // there. Positions are given in milliseconds, so frame 24000 becomes 500.
    void FireMarkers(Slot& s, const ClipDef& clip, double from, double to, bool inclusiveEnd)
    {
        for (const auto& m : clip.markers)
            if (m.frame >= from && (m.frame < to || (inclusiveEnd && m.frame <= to)))
                Queue(s, FMOD_STUDIO_EVENT_CALLBACK_TIMELINE_MARKER, nullptr, m.name, int(m.frame * 1000.0 / kSampleRate));
    }

    // Adds one voice to the block; returns false when a one-time clip has run out.
    static bool Render(const Clip& clip, Voice& v, float gain, float pitch, bool loop, float* out, int frames,
                       const std::function<void(double, double, bool)>& crossed, bool* fadedOut)
    {
        const double length = double(clip.frames());
        const float* data = clip.samples.data();
        // Where the stretch not yet reported to crossed begins; a loop within the block closes one
        // stretch and opens another at 0.
        double segment = v.pos;
        for (int i = 0; i < frames; ++i) {
            if (v.pos >= length) {
                if (crossed) crossed(segment, length, true);
                // An empty clip ends here even when the event loops; going on would take fmod by
                // zero and read samples that do not exist.
                if (!loop || length <= 0.0) return false;
                // Keeps the overshoot so that a loop does not drift: with 1000 frames, position
                // 1000.5 continues at 0.5. fmod also copes with a seek or a high pitch that lands
                // several lengths past the end.
                v.pos = std::fmod(v.pos, length);
                segment = 0.0;
            }
            const auto at = std::size_t(v.pos);
            const float frac = float(v.pos - double(at));
            // The frame to blend towards. The last frame of a loop blends into frame 0, so the
            // seam is smooth; a one-time clip holds its last frame, which avoids reading past the
            // samples.
            const std::size_t next = at + 1 < clip.frames() ? at + 1 : (loop ? 0 : at);
            const float g = gain * v.gain;
            for (int c = 0; c < kChannels; ++c) {
                const float a = data[at * kChannels + std::size_t(c)];
                const float b = next == at && !loop ? a : data[next * kChannels + std::size_t(c)];
                // Linear interpolation, added to what other voices have already put in the block.
                // Position 10.25 takes three quarters of frame 10 and one quarter of frame 11.
                out[i * kChannels + c] += (a + (b - a) * frac) * g;
            }
            v.pos += double(pitch);
            // The fade moves per output frame whatever the pitch, so fades keep their length, and
            // a voice at pitch 0 can still fade out.
            v.gain += v.step;
            if (v.step > 0.0f && v.gain >= 1.0f) {
                v.gain = 1.0f;
                v.step = 0.0f;
            } else if (v.step < 0.0f && v.gain <= 0.0f) {
                v.gain = 0.0f;
                if (crossed) crossed(segment, v.pos, false);
                *fadedOut = true;
                // The rest of the block gets nothing from this voice. True is returned because the
                // clip did not run out; fadedOut carries the difference.
                return true;
            }
        }
        if (crossed) crossed(segment, std::min(v.pos, length), false);
        return true;
    }

    // Renders one instance into the block, under the lock. The state turns from starting to
    // playing with the first block, while a stopping instance keeps its state until its fade ends.
    void MixSlot(Slot& s, float* out, int frames)
    {
        if (s.state == FMOD_STUDIO_PLAYBACK_STOPPED) return;
        if (s.state == FMOD_STUDIO_PLAYBACK_STARTING) s.state = FMOD_STUDIO_PLAYBACK_PLAYING;
        const EventDef& d = *s.def;
        const float gain = s.volume * d.volume;
        if (s.tail.active) {
            bool faded = false;
            // The outgoing clip gets no marker function, so during a crossfade only the new clip's
            // markers fire. Its running out or fading away ends the tail, not the event.
            if (!Render(*d.clips[std::size_t(s.tail.clip)].clip, s.tail, gain, s.pitch, d.loop, out, frames, nullptr, &faded) || faded)
                s.tail.active = false;
        }
        const ClipDef& clip = d.clips[std::size_t(s.main.clip)];
        bool faded = false;
        const bool more = Render(*clip.clip, s.main, gain, s.pitch, d.loop, out, frames,
                                 [&](double from, double to, bool end) { FireMarkers(s, clip, from, to, end); }, &faded);
        // The main voice decides when the event ends: its clip ran out, or the fade set by stop()
        // reached zero. Finish also silences a tail that is still sounding.
        if (!more || (faded && s.state == FMOD_STUDIO_PLAYBACK_STOPPING)) Finish(s);
    }

    // Called by the core for each block through the source that initialize() registers. Finishing
    // a slot leaves the live list alone, so the list can be walked directly.
    void Mix(float* out, int frames)
    {
        for (std::uint32_t slot : live) MixSlot(Slots()[slot], out, frames);
    }

    // Call under the lock. It edits the live list, so a caller that loops over that list must loop
    // over a copy, as update() and unloadAll() do.
    void Destroy(std::uint32_t slot)
    {
        Slot& s = Slots()[slot];
        if (s.def) --s.def->instances;
        // Carried across the reset. Starting again from 0 would let old handles match the slot's
        // next user.
        const std::uint32_t generation = s.generation + 1;
        s = Slot{};
        s.generation = generation;
        FreeSlots().push_back(slot);
        live.erase(std::remove(live.begin(), live.end(), slot), live.end());
    }

    // The new instance is stopped, at volume and pitch 1, with the parameters at their defaults;
    // nothing sounds until start(). When no slot is free the caller gets
    // FMOD_ERR_TOOMANYINSTANCES.
    FMOD_RESULT Create(EventDef* def, EventInstance** out)
    {
        std::lock_guard<std::mutex> lock(AudioMutex());
        if (FreeSlots().empty()) return FMOD_ERR_TOOMANYINSTANCES;
        const std::uint32_t slot = FreeSlots().front();
        FreeSlots().pop_front();
        Slot& s = Slots()[slot];
        s.live = true;
        s.owner = this;
        s.def = def;
        s.params = def->Defaults();
        ++def->instances;
        live.push_back(slot);
        *out = HandleOf(slot);
        return FMOD_OK;
    }

    FMOD_RESULT LoadBank(const std::string& path, BankImpl* bank, std::string* error);
    std::shared_ptr<Clip> ClipFile(const std::string& path);
};

EventInstance StudioImpl::handles[kSlots * kGenerations];

// Gives the cached clip for a path, or decodes it now. A failed read is cached too, as an empty
// clip, so the file is tried and the warning logged once per system.
std::shared_ptr<Clip> StudioImpl::ClipFile(const std::string& path)
{
    auto it = clips.find(path);
    if (it != clips.end()) return it->second;
    std::string error;
    std::shared_ptr<Clip> clip = FMOD::detail::LoadClip(path, &error);
    if (!clip) {
        // The event stays playable: it is silent and ends at once, so callers waiting for its end
        // are not left hanging.
        Log::Print(Log::WARNING, "Audio: clip %s could not be read (%s); its events play silence", path.c_str(), error.c_str());
        clip.reset(new Clip());
        const std::size_t slash = path.find_last_of('/');
        clip->name = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    clips[path] = clip;
    return clip;
}

// Reads the definitions into the bank and gives each its description. Events are moved over even
// when the read failed; the caller then discards the bank along with them.
FMOD_RESULT StudioImpl::LoadBank(const std::string& path, BankImpl* bank, std::string* error)
{
    std::vector<std::unique_ptr<EventDef>> events;
    const FMOD_RESULT read = ReadBank(path, [this](const std::string& file) { return ClipFile(file); }, events, error);
    for (auto& def : events) {
        // Built with new because the constructor is private and open to StudioImpl as a friend,
        // which std::make_unique is not.
        def->description.reset(new EventDescription(this, def.get()));
        bank->events.push_back(std::move(def));
    }
    return read;
}

} // namespace FMOD::Studio::detail

namespace FMOD::Studio {

using detail::Slot;
using detail::StudioImpl;
using FMOD::detail::AudioMutex;

namespace {

// Runs f on the live slot a handle names, under the lock.
template <typename F>
FMOD_RESULT WithSlot(const EventInstance* handle, F&& f)
{
    // The lock is let go when this returns. A Heard declared by the caller before this call is
    // destroyed later still, so the listener is told without the lock.
    std::lock_guard<std::mutex> lock(AudioMutex());
    Slot* s = StudioImpl::Resolve(handle);
    if (!s) return FMOD_ERR_INVALID_HANDLE;
    return f(*s);
}

// An exact, case-sensitive match; -1 for an unknown or null name.
int ParamIndex(const detail::EventDef& d, const char* name)
{
    if (!name) return -1;
    for (std::size_t i = 0; i < d.params.size(); ++i)
        if (d.params[i].name == name) return int(i);
    return -1;
}

// The name handed out points into the definition, which lasts until the system is released.
FMOD_RESULT DescribeParameter(const detail::EventDef& d, int index, FMOD_STUDIO_PARAMETER_DESCRIPTION* out)
{
    if (!out || index < 0 || std::size_t(index) >= d.params.size()) return FMOD_ERR_INVALID_PARAM;
    const auto& p = d.params[std::size_t(index)];
    *out = {p.name.c_str(), index, p.min, p.max, p.def};
    return FMOD_OK;
}

// Stores the clamped value and, for the parameter that selects the clip, may cross over to another
// clip at once. Otherwise the clip choice waits for the next start(), which reads the stored
// values.
FMOD_RESULT SetParameter(Slot& s, int index, float value)
{
    auto& d = *s.def;
    // NaN has to be refused here because std::clamp would pass it through.
    if (index < 0 || std::size_t(index) >= d.params.size() || !std::isfinite(value)) return FMOD_ERR_INVALID_PARAM;
    const auto& p = d.params[std::size_t(index)];
    s.params[std::size_t(index)] = std::clamp(value, p.min, p.max);
    if (index != d.clipParam || !d.switchWhilePlaying) return FMOD_OK;
    const int clip = d.ClipFor(s.params);
    // A stopping event keeps fading out; the new clip would otherwise bring it back.
    if (s.state == FMOD_STUDIO_PLAYBACK_STOPPED || s.state == FMOD_STUDIO_PLAYBACK_STOPPING || !s.main.active ||
        clip == s.main.clip)
        return FMOD_OK;
    // The old clip fades out under the new one, which fades in from its start.
    const float step = float(1.0 / (detail::kCrossfadeSeconds * FMOD::detail::kSampleRate));
    // 0.25 s at 48000 frames per second is 12000 frames, so each moves by 1/12000 per frame. The
    // old voice fades from the gain it has now. There is one tail, so a further switch during a
    // crossfade replaces the clip that was still fading out.
    s.tail = s.main;
    s.tail.step = -step;
    s.main = detail::Voice{clip, 0.0, 0.0f, step, true};
    return FMOD_OK;
}

// Lets a replacement of the listener go on once the calls on their way to the old one are told.
std::condition_variable& ListenerDone()
{
    static auto* done = new std::condition_variable(); // never destroyed, like the lock it waits with
    return *done;
}

// The listeners this thread is telling now, innermost last: a listener that replaces itself cannot
// wait for its own call to end.
std::vector<const detail::ListenerBox*>& TellingHere()
{
    thread_local std::vector<const detail::ListenerBox*> telling;
    return telling;
}

// A call for the system's listener, noted under the lock and told once the lock is let go.
struct Heard {
    std::shared_ptr<detail::ListenerBox> box;
    EventCall call;

    // Under the lock; false when nobody listens, and nothing is then copied.
    bool Note(const Slot& s, EventInstance* instance, EventCall::Kind kind)
    {
        if (!box) {
            box = s.owner->listener;
            if (!box) return false;
            // Counted under the lock in which the box was taken, so setEventListener sees either
            // the count or a call that has not taken the box yet.
            ++box->telling;
        }
        call.kind = kind;
        call.instance = instance;
        call.path = s.def->path;
        const FMOD::detail::CoreImpl* core = s.owner->core ? s.owner->core->impl() : nullptr;
        // Instance volume 0.5, event volume 0.8 and master 0.5 give 0.2. The gain of a running
        // fade is left out.
        call.loudness = s.volume * s.def->volume * (core ? core->masterVolume : 1.0f);
        return true;
    }
    ~Heard()
    {
        if (!box) return;
        TellingHere().push_back(box.get());
        box->tell(call); // a throw here ends the program, as setEventListener says
        TellingHere().pop_back();
        // The count drops under the lock, so a waiting setEventListener cannot check it and then
        // miss the wake-up.
        std::lock_guard<std::mutex> lock(AudioMutex());
        --box->telling;
        ListenerDone().notify_all();
    }
};

// A refused value is not reported. The listener gets the value as asked, while the slot holds the
// clamped one.
FMOD_RESULT SetParameterHeard(Slot& s, EventInstance* instance, int index, float value, Heard& heard)
{
    const FMOD_RESULT result = SetParameter(s, index, value);
    if (result != FMOD_OK || !heard.Note(s, instance, EventCall::PARAMETER_SET)) return result;
    heard.call.parameter = s.def->params[std::size_t(index)].name;
    heard.call.value = value;
    return result;
}

} // namespace

// ---- EventDescription -------------------------------------------------------------------------

FMOD_RESULT EventDescription::getPath(char* path, int size, int* retrieved)
{
    FMOD_RESULT r;
    detail::CopyString(def->path, path, size, retrieved, &r);
    return r;
}

// Whole milliseconds, rounded down: 72001 frames give 1500. A clip that could not be read gives 0.
FMOD_RESULT EventDescription::getLength(int* length)
{
    if (!length) return FMOD_ERR_INVALID_PARAM;
    const auto& clip = *def->clips[std::size_t(def->ClipFor(def->Defaults()))].clip;
    *length = int(clip.frames() * 1000 / FMOD::detail::kSampleRate);
    return FMOD_OK;
}

// After unloadAll() the description still answers, but makes no new instances.
FMOD_RESULT EventDescription::createInstance(EventInstance** instance)
{
    if (!instance) return FMOD_ERR_INVALID_PARAM;
    *instance = nullptr;
    if (!def->valid) return FMOD_ERR_INVALID_HANDLE;
    return studio->Create(def, instance);
}

// Counts released instances too, until they are destroyed. The lock is needed because creating and
// destroying change the count under it.
FMOD_RESULT EventDescription::getInstanceCount(int* count)
{
    if (!count) return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(AudioMutex());
    *count = def->instances;
    return FMOD_OK;
}

FMOD_RESULT EventDescription::getParameterCount(int* count)
{
    if (!count) return FMOD_ERR_INVALID_PARAM;
    *count = int(def->params.size());
    return FMOD_OK;
}

FMOD_RESULT EventDescription::getParameterByIndex(int index, FMOD_STUDIO_PARAMETER_DESCRIPTION* parameter)
{
    return DescribeParameter(*def, index, parameter);
}

// An unknown name gives FMOD_ERR_EVENT_NOTFOUND; a null output with a known name gives
// FMOD_ERR_INVALID_PARAM.
FMOD_RESULT EventDescription::getParameter(const char* name, FMOD_STUDIO_PARAMETER_DESCRIPTION* parameter)
{
    const int index = ParamIndex(*def, name);
    return index < 0 ? FMOD_ERR_EVENT_NOTFOUND : DescribeParameter(*def, index, parameter);
}

FMOD_RESULT EventDescription::isOneshot(bool* oneshot)
{
    if (!oneshot) return FMOD_ERR_INVALID_PARAM;
    *oneshot = !def->loop;
    return FMOD_OK;
}

FMOD_RESULT EventDescription::loadSampleData() { return def->valid ? FMOD_OK : FMOD_ERR_INVALID_HANDLE; }
FMOD_RESULT EventDescription::unloadSampleData() { return def->valid ? FMOD_OK : FMOD_ERR_INVALID_HANDLE; }

FMOD_RESULT EventDescription::getSampleLoadingState(FMOD_STUDIO_LOADING_STATE* state)
{
    if (!state) return FMOD_ERR_INVALID_PARAM;
    *state = def->valid ? FMOD_STUDIO_LOADING_STATE_LOADED : FMOD_STUDIO_LOADING_STATE_UNLOADED;
    return FMOD_OK;
}

bool EventDescription::isValid() { return def->valid; }

// ---- EventInstance ----------------------------------------------------------------------------

FMOD_RESULT EventInstance::start()
{
    Heard heard;
    return WithSlot(this, [&](Slot& s) {
        heard.Note(s, this, EventCall::STARTED);
        const bool restart = s.state != FMOD_STUDIO_PLAYBACK_STOPPED;
        const int clip = s.def->ClipFor(s.params);
        s.state = FMOD_STUDIO_PLAYBACK_STARTING;
        s.main = detail::Voice{clip, 0.0, 1.0f, 0.0f, true};
        s.tail.active = false;
        // Must come before the new callbacks are queued, while what waits for this handle still
        // belongs to earlier runs.
        s.owner->DropPendingEnd(s);
        s.owner->Queue(s, restart ? FMOD_STUDIO_EVENT_CALLBACK_RESTARTED : FMOD_STUDIO_EVENT_CALLBACK_STARTED);
        s.owner->Queue(s, FMOD_STUDIO_EVENT_CALLBACK_SOUND_PLAYED, s.owner->SoundOf(s, clip));
        return FMOD_OK;
    });
}

// Stopping a stopped instance succeeds without telling the listener. An immediate stop, or an
// event without a fade, ends the run within this call; otherwise the mixer ends it when the fade
// is done.
FMOD_RESULT EventInstance::stop(FMOD_STUDIO_STOP_MODE mode)
{
    Heard heard;
    return WithSlot(this, [&](Slot& s) {
        if (s.state == FMOD_STUDIO_PLAYBACK_STOPPED) return FMOD_OK;
        heard.Note(s, this, EventCall::STOPPED);
        heard.call.stopMode = mode;
        const double fade = s.def->fadeOut;
        if (mode == FMOD_STUDIO_STOP_IMMEDIATE || fade <= 0.0) {
            // A second fading stop leaves the fade under way as it is, while an immediate one cuts
            // it short.
            s.owner->Finish(s);
        } else if (s.state != FMOD_STUDIO_PLAYBACK_STOPPING) {
            s.state = FMOD_STUDIO_PLAYBACK_STOPPING;
            // The step is for a fall from full gain: 0.5 s is 24000 frames, so 1/24000 per frame.
            // A voice still fading in at 0.4 therefore reaches silence in 0.4 of that time.
            s.main.step = -float(1.0 / (fade * FMOD::detail::kSampleRate));
        }
        return FMOD_OK;
    });
}

FMOD_RESULT EventInstance::release()
{
    return WithSlot(this, [](Slot& s) {
        // Only a mark. If the instance is started again before update() sees it stopped, it lives
        // on until that run ends.
        s.released = true;
        return FMOD_OK;
    });
}

bool EventInstance::isValid()
{
    std::lock_guard<std::mutex> lock(AudioMutex());
    return StudioImpl::Resolve(this) != nullptr;
}

FMOD_RESULT EventInstance::getDescription(EventDescription** description)
{
    if (!description) return FMOD_ERR_INVALID_PARAM;
    return WithSlot(this, [description](Slot& s) {
        *description = s.def->description.get();
        return FMOD_OK;
    });
}

FMOD_RESULT EventInstance::getPlaybackState(FMOD_STUDIO_PLAYBACK_STATE* state)
{
    if (!state) return FMOD_ERR_INVALID_PARAM;
    return WithSlot(this, [state](Slot& s) {
        *state = s.state;
        return FMOD_OK;
    });
}

FMOD_RESULT EventInstance::setVolume(float volume)
{
    // Written as a negated comparison so that NaN is refused along with negatives. There is no
    // upper limit: values above 1 amplify.
    if (!(volume >= 0.0f) || !std::isfinite(volume)) return FMOD_ERR_INVALID_PARAM;
    Heard heard;
    return WithSlot(this, [&](Slot& s) {
        // Set before Note, which works out the loudness from the slot.
        s.volume = volume;
        heard.Note(s, this, EventCall::VOLUME_SET);
        return FMOD_OK;
    });
}

FMOD_RESULT EventInstance::getVolume(float* volume, float* finalvolume)
{
    return WithSlot(this, [&](Slot& s) {
        if (volume) *volume = s.volume;
        // Includes the fade and the event's volume but not the master volume, unlike the loudness
        // a listener is told. It is 0 when nothing plays.
        if (finalvolume) *finalvolume = s.volume * s.def->volume * (s.main.active ? s.main.gain : 0.0f);
        return FMOD_OK;
    });
}

FMOD_RESULT EventInstance::setPitch(float pitch)
{
    if (!(pitch >= 0.0f) || !std::isfinite(pitch)) return FMOD_ERR_INVALID_PARAM;
    return WithSlot(this, [pitch](Slot& s) {
        // Capped at 16 times the normal rate. At 0 the position stands still and the instance goes
        // on playing.
        s.pitch = std::min(pitch, 16.0f);
        return FMOD_OK;
    });
}

FMOD_RESULT EventInstance::getPitch(float* pitch, float* finalpitch)
{
    return WithSlot(this, [&](Slot& s) {
        if (pitch) *pitch = s.pitch;
        if (finalpitch) *finalpitch = s.pitch;
        return FMOD_OK;
    });
}

FMOD_RESULT EventInstance::getTimelinePosition(int* position)
{
    if (!position) return FMOD_ERR_INVALID_PARAM;
    return WithSlot(this, [position](Slot& s) {
        *position = s.state == FMOD_STUDIO_PLAYBACK_STOPPED ? 0 : int(s.main.pos * 1000.0 / FMOD::detail::kSampleRate);
        return FMOD_OK;
    });
}

FMOD_RESULT EventInstance::setTimelinePosition(int position)
{
    if (position < 0) return FMOD_ERR_INVALID_PARAM;
    return WithSlot(this, [position](Slot& s) {
        // Markers jumped over do not fire, since the next block reports from the new position. A
        // position past the end wraps in a looping event and ends a one-time one at the next
        // block. A tail is not moved.
        s.main.pos = double(position) * FMOD::detail::kSampleRate / 1000.0;
        return FMOD_OK;
    });
}

// Checks the handle and does nothing else.
FMOD_RESULT EventInstance::triggerCue()
{
    return WithSlot(this, [](Slot&) { return FMOD_OK; });
}

FMOD_RESULT EventInstance::setParameterValue(const char* name, float value)
{
    Heard heard;
    return WithSlot(this, [&](Slot& s) {
        const int index = ParamIndex(*s.def, name);
        return index < 0 ? FMOD_ERR_EVENT_NOTFOUND : SetParameterHeard(s, this, index, value, heard);
    });
}

FMOD_RESULT EventInstance::getParameterValue(const char* name, float* value, float* finalvalue)
{
    return WithSlot(this, [&](Slot& s) {
        const int index = ParamIndex(*s.def, name);
        if (index < 0) return FMOD_ERR_EVENT_NOTFOUND;
        // The clamped value. Nothing else modulates parameters, so the final value is the same.
        if (value) *value = s.params[std::size_t(index)];
        if (finalvalue) *finalvalue = s.params[std::size_t(index)];
        return FMOD_OK;
    });
}

FMOD_RESULT EventInstance::setParameterValueByIndex(int index, float value)
{
    Heard heard;
    return WithSlot(this, [&](Slot& s) { return SetParameterHeard(s, this, index, value, heard); });
}

FMOD_RESULT EventInstance::getParameterValueByIndex(int index, float* value, float* finalvalue)
{
    return WithSlot(this, [&](Slot& s) {
        if (index < 0 || std::size_t(index) >= s.params.size()) return FMOD_ERR_INVALID_PARAM;
        if (value) *value = s.params[std::size_t(index)];
        if (finalvalue) *finalvalue = s.params[std::size_t(index)];
        return FMOD_OK;
    });
}

FMOD_RESULT EventInstance::getParameterCount(int* count)
{
    if (!count) return FMOD_ERR_INVALID_PARAM;
    return WithSlot(this, [count](Slot& s) {
        *count = int(s.params.size());
        return FMOD_OK;
    });
}

// The callback and mask are looked up at delivery, so they also apply to what is already queued. A
// null callback clears the mask.
FMOD_RESULT EventInstance::setCallback(FMOD_STUDIO_EVENT_CALLBACK callback, FMOD_STUDIO_EVENT_CALLBACK_TYPE callbackmask)
{
    return WithSlot(this, [&](Slot& s) {
        s.callback = callback;
        s.mask = callback ? callbackmask : 0;
        return FMOD_OK;
    });
}

FMOD_RESULT EventInstance::getCallback(FMOD_STUDIO_EVENT_CALLBACK* callback)
{
    if (!callback) return FMOD_ERR_INVALID_PARAM;
    return WithSlot(this, [callback](Slot& s) {
        *callback = s.callback;
        return FMOD_OK;
    });
}

FMOD_RESULT EventInstance::setUserData(void* userdata)
{
    return WithSlot(this, [userdata](Slot& s) {
        s.userData = userdata;
        return FMOD_OK;
    });
}

FMOD_RESULT EventInstance::getUserData(void** userdata)
{
    if (!userdata) return FMOD_ERR_INVALID_PARAM;
    return WithSlot(this, [userdata](Slot& s) {
        *userdata = s.userData;
        return FMOD_OK;
    });
}

// ---- Bank -------------------------------------------------------------------------------------

FMOD_RESULT Bank::getPath(char* path, int size, int* retrieved)
{
    FMOD_RESULT r;
    detail::CopyString(impl->path, path, size, retrieved, &r);
    return r;
}

FMOD_RESULT Bank::getEventCount(int* count)
{
    if (!count) return FMOD_ERR_INVALID_PARAM;
    if (!impl->loaded) return FMOD_ERR_INVALID_HANDLE;
    *count = int(impl->events.size());
    return FMOD_OK;
}

// *count is the number of entries written, not the bank's total: capacity 3 with 5 events gives 3.
// getEventCount gives the total.
FMOD_RESULT Bank::getEventList(EventDescription** array, int capacity, int* count)
{
    if (!impl->loaded) return FMOD_ERR_INVALID_HANDLE;
    if (capacity < 0 || (!array && capacity > 0)) return FMOD_ERR_INVALID_PARAM;
    const int n = std::min<int>(capacity, int(impl->events.size()));
    for (int i = 0; i < n; ++i) array[i] = impl->events[std::size_t(i)]->description.get();
    if (count) *count = n;
    return FMOD_OK;
}

FMOD_RESULT Bank::getBusCount(int* count)
{
    if (!count) return FMOD_ERR_INVALID_PARAM;
    *count = 0;
    return impl->loaded ? FMOD_OK : FMOD_ERR_INVALID_HANDLE;
}

FMOD_RESULT Bank::getVCACount(int* count) { return getBusCount(count); }

FMOD_RESULT Bank::getStringCount(int* count) { return getEventCount(count); }

FMOD_RESULT Bank::loadSampleData() { return impl->loaded ? FMOD_OK : FMOD_ERR_INVALID_HANDLE; }
FMOD_RESULT Bank::unloadSampleData() { return impl->loaded ? FMOD_OK : FMOD_ERR_INVALID_HANDLE; }

FMOD_RESULT Bank::getSampleLoadingState(FMOD_STUDIO_LOADING_STATE* state)
{
    if (!state) return FMOD_ERR_INVALID_PARAM;
    *state = impl->loaded ? FMOD_STUDIO_LOADING_STATE_LOADED : FMOD_STUDIO_LOADING_STATE_UNLOADED;
    return FMOD_OK;
}

bool Bank::isValid() { return impl->loaded; }

// ---- System -----------------------------------------------------------------------------------

System::System() : studio(std::make_unique<detail::StudioImpl>()) {}
System::~System() = default;

// The system comes back uninitialised and belongs to the caller, who gives it up with release().
FMOD_RESULT System::create(System** system, unsigned int headerversion)
{
    if (!system) return FMOD_ERR_INVALID_PARAM;
    *system = nullptr;
    if (headerversion != FMOD_VERSION) return FMOD_ERR_HEADER_MISMATCH;
    auto* made = new System();
    FMOD::System_Create(&made->studio->core);
    *system = made;
    return FMOD_OK;
}

// Starts the core, then adds this system's voices to its mix. If the core fails to start, nothing
// is registered and the call may be repeated.
FMOD_RESULT System::initialize(int maxchannels, FMOD_STUDIO_INITFLAGS, FMOD_INITFLAGS flags, void* extradriverdata)
{
    if (studio->initialised) return FMOD_ERR_INITIALIZED;
    const FMOD_RESULT r = studio->core->init(maxchannels, flags, extradriverdata);
    if (r != FMOD_OK) return r;
    studio->initialised = true;
    StudioImpl* self = studio.get();
    std::lock_guard<std::mutex> lock(AudioMutex());
    // Added under the lock because the mixer may already be running. The pointer is also the key
    // by which release() finds the entry, and it must be removed before the StudioImpl goes.
    studio->core->impl()->sources.emplace_back(self, [self](float* out, int frames) { self->Mix(out, frames); });
    return FMOD_OK;
}

FMOD_RESULT System::getLowLevelSystem(FMOD::System** core)
{
    if (!core) return FMOD_ERR_INVALID_PARAM;
    *core = studio->core;
    return FMOD_OK;
}

FMOD_RESULT System::loadBankFile(const char* filename, FMOD_STUDIO_LOAD_BANK_FLAGS, Bank** bank)
{
    if (bank) *bank = nullptr;
    if (!filename) return FMOD_ERR_INVALID_PARAM;
    if (!studio->initialised) return FMOD_ERR_UNINITIALIZED;
    // Unloaded banks do not count, so a file can be loaded again after unloadAll().
    for (const auto& b : studio->banks)
        if (b->loaded && b->path == filename) return FMOD_ERR_INITIALIZED;

    auto made = std::make_unique<detail::BankImpl>();
    made->path = filename;
    studio->lastLoadError.clear();
    const FMOD_RESULT r = studio->LoadBank(filename, made.get(), &studio->lastLoadError);
    if (r == FMOD_ERR_FILE_NOTFOUND) studio->lastLoadError = "the file cannot be opened";
    // The bank made so far is dropped here, before its events enter the table, so a failed load
    // leaves the known events as they were.
    if (r != FMOD_OK) return r;
    made->handle.reset(new Bank(made.get()));
    {
        std::lock_guard<std::mutex> lock(AudioMutex());
        // A path already in the table now leads to the new definition. The old one stays in its
        // bank, and instances made from it keep playing.
        for (auto& e : made->events) studio->events[e->path] = e.get();
    }
    if (bank) *bank = made->handle.get();
    studio->banks.push_back(std::move(made));
    return FMOD_OK;
}

FMOD_RESULT System::getEvent(const char* path, EventDescription** description)
{
    if (!path || !description) return FMOD_ERR_INVALID_PARAM;
    *description = nullptr;
    auto it = studio->events.find(path);
    if (it == studio->events.end()) return FMOD_ERR_EVENT_NOTFOUND;
    *description = it->second->description.get();
    return FMOD_OK;
}

FMOD_RESULT System::getBankCount(int* count)
{
    if (!count) return FMOD_ERR_INVALID_PARAM;
    *count = int(std::count_if(studio->banks.begin(), studio->banks.end(), [](const auto& b) { return b->loaded; }));
    return FMOD_OK;
}

FMOD_RESULT System::getLastLoadError(char* text, int size)
{
    FMOD_RESULT r;
    detail::CopyString(studio->lastLoadError, text, size, nullptr, &r);
    return r;
}

FMOD_RESULT System::update()
{
    if (!studio->initialised) return FMOD_ERR_UNINITIALIZED;
    studio->core->update();
    std::vector<detail::Pending> pending;
    {
        std::lock_guard<std::mutex> lock(AudioMutex());
        // Taken out in one swap so that callbacks run without the lock and may call into the
        // layer. What they queue, such as a start from within a stopped callback, waits for the
        // next update().
        pending.swap(studio->pending);
    }
    for (auto& p : pending) {
        FMOD_STUDIO_EVENT_CALLBACK callback = nullptr;
        {
            std::lock_guard<std::mutex> lock(AudioMutex());
            // Resolved afresh for each entry, because a callback delivered just before may have
            // changed this instance's callback or unloaded everything.
            Slot* s = StudioImpl::Resolve(p.instance);
            if (s && (s->mask & p.type)) callback = s->callback;
        }
        if (!callback) continue;
        // The name points into the local list and is good only during the callback.
        FMOD_STUDIO_TIMELINE_MARKER_PROPERTIES marker{p.marker.c_str(), p.position};
        void* parameters = nullptr;
        if (p.type == FMOD_STUDIO_EVENT_CALLBACK_TIMELINE_MARKER) parameters = &marker;
        else if (p.type == FMOD_STUDIO_EVENT_CALLBACK_SOUND_PLAYED || p.type == FMOD_STUDIO_EVENT_CALLBACK_SOUND_STOPPED) parameters = p.sound;
        callback(p.type, p.instance, parameters);
    }
    // Released instances go once they have stopped and their last callbacks are out.
    std::lock_guard<std::mutex> lock(AudioMutex());
    // A copy, since Destroy removes entries from the original.
    const std::vector<std::uint32_t> live = studio->live;
    for (std::uint32_t slot : live) {
        const Slot& s = StudioImpl::Slots()[slot];
        if (s.released && s.state == FMOD_STUDIO_PLAYBACK_STOPPED) studio->Destroy(slot);
    }
    return FMOD_OK;
}

FMOD_RESULT System::setEventListener(EventListener listener)
{
    auto box = listener ? std::make_shared<detail::ListenerBox>(std::move(listener)) : nullptr;
    std::unique_lock<std::mutex> lock(AudioMutex());
    // From here new calls pick up the new listener; the old box is kept alive by this pointer and
    // by the calls still telling it.
    const std::shared_ptr<detail::ListenerBox> old = std::exchange(studio->listener, std::move(box));
    if (!old) return FMOD_OK;
    // A call that took the old listener before this may be telling it on another thread now.
    const auto ownCalls = std::count(TellingHere().begin(), TellingHere().end(), old.get());
    // The wait lets the lock go, which those calls need to count themselves off. Calls on this
    // thread's own stack cannot finish first, so they are expected to remain: a listener that
    // replaces itself from within one call waits for a count of 1, not 0.
    ListenerDone().wait(lock, [&] { return old->telling == ownCalls; });
    return FMOD_OK;
}

// Destroys the instances at once, playing or not. Waiting callbacks are discarded and the listener
// is not told of these stops. Banks and definitions stay in memory, marked invalid, for pointers
// callers still hold.
FMOD_RESULT System::unloadAll()
{
    std::lock_guard<std::mutex> lock(AudioMutex());
    const std::vector<std::uint32_t> live = studio->live;
    for (std::uint32_t slot : live) studio->Destroy(slot);
    studio->pending.clear();
    studio->events.clear();
    for (auto& b : studio->banks) {
        b->loaded = false;
        for (auto& e : b->events) e->valid = false;
    }
    return FMOD_OK;
}

FMOD_RESULT System::release()
{
    unloadAll();
    if (studio->core) {
        {
            std::lock_guard<std::mutex> lock(AudioMutex());
            auto& sources = studio->core->impl()->sources;
            // Must be done before the StudioImpl is deleted below, or the mixer would call into
            // freed memory. The core may have other sources, so only this system's entry goes.
            sources.erase(std::remove_if(sources.begin(), sources.end(), [&](const auto& s) { return s.first == studio.get(); }),
                          sources.end());
        }
        studio->core->release();
    }
    // Frees the banks with their Bank and EventDescription objects, so those pointers and the
    // system's own end here. Instance handles can still be asked, since the slots are static, and
    // answer as invalid.
    delete this;
    return FMOD_OK;
}

} // namespace FMOD::Studio
