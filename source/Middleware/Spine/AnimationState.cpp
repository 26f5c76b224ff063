/*
 * Plays animations on numbered tracks and blends them into a skeleton's pose. A track holds its
 * current entry, from which `next` leads to queued entries and `mixingFrom` to those still fading
 * out. update moves time on and swaps entries in; apply then samples the tracks from the lowest
 * up, writes the pose and gathers timed events. Events wait in one queue until drain hands them to
 * listeners. An entry belongs to `owned` and is freed only when its DISPOSE event is drained or
 * the state is destroyed, so code before a drain can still use unlinked entries.
 */
#include "Middleware/Spine/AnimationState.h"

#include <algorithm>
#include <cmath>

#include "System/Log.h"

namespace Spine {

namespace {

struct BonePose {
    float rotation, x, y, scaleX, scaleY;
};
struct SlotPose {
    Color color;
    Attachment* attachment;
};
// Everything an animation can key, and which of it a pass keyed: per bone rotate, translate and
// scale, then per slot colour and attachment.
struct Pose {
    // `touched` holds three flags per bone, followed by two per slot. With 2 bones, the attachment
    // flag of slot 1 is at 2 * 3 + 1 * 2 + 1 = 9. Sampling, mixing and writing all depend on this
    // layout.
    std::vector<BonePose> bones;
    std::vector<SlotPose> slots;
    std::vector<char> touched;
    void resetTouched() { touched.assign(bones.size() * 3 + slots.size() * 2, 0); }
};
// These values are offsets into a bone's three flags in Pose::touched, so their order is part of
// that layout.
enum Property { kRotate = 0, kTranslate = 1, kScale = 2 };

float Lerp(float a, float b, float t) { return a + (b - a) * t; }
// Turns the short way round. From 350 to 10 the delta of -340 becomes 20, so halfway gives 360
// rather than 180.
float LerpAngle(float a, float b, float t)
{
    if (t >= 1.f)
        return b; // exact, and never a turn's worth away from the key
    float delta = b - a;
    delta -= 360.f * std::round(delta / 360.f);
    return a + delta * t;
}
Color LerpColor(const Color& a, const Color& b, float t)
{
    return Color{Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

// The rest pose from the skeleton's data, whatever is on screen now. Keys are applied relative to
// it, and track 0 also uses it as its base.
Pose SetupPose(const Skeleton& skeleton)
{
    Pose pose;
    for (const auto& bone : skeleton.bones) {
        const BoneData& d = bone->data;
        pose.bones.push_back({d.rotation, d.x, d.y, d.scaleX, d.scaleY});
    }
    for (const auto& slot : skeleton.slots) {
        Attachment* setup = slot->data.attachmentName.empty()
                                ? nullptr
                                : skeleton.getAttachment(slot->data.index, slot->data.attachmentName);
        pose.slots.push_back({slot->data.color, setup});
    }
    pose.resetTouched();
    return pose;
}

// The live values, including what lower tracks have just written, so that a higher track layers on
// top of them.
Pose CurrentPose(const Skeleton& skeleton)
{
    Pose pose;
    for (const auto& bone : skeleton.bones)
        pose.bones.push_back({bone->rotation, bone->x, bone->y, bone->scaleX, bone->scaleY});
    for (const auto& slot : skeleton.slots)
        pose.slots.push_back({slot->color, slot->attachment});
    pose.resetTouched();
    return pose;
}

// Poses `out` (a copy of `base`) with the entry's keys at its current time, weighted by its alpha.
// Before a timeline's first key, track 0 holds the setup value and higher tracks leave it alone.
void SampleEntry(const TrackEntry& entry, const Pose& base, const Pose& setup, Pose& out)
{
    const float time = entry.getAnimationTime();
    const float alpha = entry.alpha;
    const std::size_t boneCount = base.bones.size();
    for (const Timeline& t : entry.animation->timelines) {
        const bool boneTimeline = t.type == Timeline::Rotate || t.type == Timeline::Translate || t.type == Timeline::Scale;
        const std::size_t limit = boneTimeline ? boneCount : base.slots.size();
        // A timeline aimed at a bone or slot this skeleton lacks is skipped; the indexing below
        // relies on it.
        if (t.target < 0 || static_cast<std::size_t>(t.target) >= limit)
            continue;
        float v[4] = {0, 0, 0, 0};
        Attachment* attachment = nullptr;
        // A false result means the time lies before the timeline's first key, and `v` and
        // `attachment` are then not used.
        const bool keyed = t.sample(time, v, &attachment);
        if (!keyed && entry.trackIndex != 0)
            continue;
        const std::size_t i = static_cast<std::size_t>(t.target);
        if (boneTimeline) {
            const BonePose& s = setup.bones[i];
            const BonePose& b = base.bones[i];
            BonePose& o = out.bones[i];
            switch (t.type) {
            case Timeline::Rotate:
                // Rotation and translation keys are offsets from the setup pose. Setup 30 with key
                // 15 aims at 45, and with alpha 0.5 over a base of 0 the result is 22.5.
                o.rotation = LerpAngle(b.rotation, keyed ? s.rotation + v[0] : s.rotation, alpha);
                out.touched[i * 3 + kRotate] = 1;
                break;
            case Timeline::Translate:
                o.x = Lerp(b.x, keyed ? s.x + v[0] : s.x, alpha);
                o.y = Lerp(b.y, keyed ? s.y + v[1] : s.y, alpha);
                out.touched[i * 3 + kTranslate] = 1;
                break;
            default:
                // Scale keys multiply the setup scale instead of adding to it: setup 2 with key
                // 1.5 aims at 3.
                o.scaleX = Lerp(b.scaleX, keyed ? s.scaleX * v[0] : s.scaleX, alpha);
                o.scaleY = Lerp(b.scaleY, keyed ? s.scaleY * v[1] : s.scaleY, alpha);
                out.touched[i * 3 + kScale] = 1;
                break;
            }
            continue;
        }
        // Slot flags follow all the bone flags, colour first and attachment second.
        const std::size_t p = boneCount * 3 + i * 2;
        if (t.type == Timeline::Color) {
            // A colour key replaces the setup colour outright; it is not an offset or a factor.
            const Color target = keyed ? Color{v[0], v[1], v[2], v[3]} : setup.slots[i].color;
            out.slots[i].color = LerpColor(base.slots[i].color, target, alpha);
            out.touched[p] = 1;
        } else {
            const Attachment* target = keyed ? attachment : setup.slots[i].attachment;
            // Attachments cannot be blended, so the entry's one takes over from half weight. Below
            // that, `out` keeps the base attachment it was copied with, yet the flag is still set.
            if (alpha >= 0.5f)
                out.slots[i].attachment = const_cast<Attachment*>(target);
            out.touched[p + 1] = 1;
        }
    }
}

// The entry's pose crossfaded from the chain of entries it replaced.
void EvaluateEntry(const TrackEntry& entry, const Pose& base, const Pose& setup, Pose& out)
{
    // `out` must start as a full copy of the base, because properties the entry does not key are
    // read from it later. The flags are reset so they describe this entry alone.
    out = base;
    out.resetTouched();
    SampleEntry(entry, base, setup, out);
    const TrackEntry* from = entry.mixingFrom;
    // An entry 0.1 s into a 0.4 s fade has a mix of 0.25. A zero duration counts as finished and
    // avoids the division.
    const float mix = entry.mixDuration > 0 ? std::min(1.f, entry.mixTime / entry.mixDuration) : 1.f;
    if (!from)
        return;
    Pose fromPose;
    // The recursion goes down to the oldest entry, so `fromPose` already contains the older fades.
    // Each level samples against the same base.
    EvaluateEntry(*from, base, setup, fromPose);
    const std::size_t boneCount = base.bones.size();
    for (std::size_t p = 0; p < out.touched.size(); ++p) {
        if (!fromPose.touched[p] && !out.touched[p])
            continue;
        // Where only one side keyed a property, the other side stands at the base value. An
        // outgoing-only property thus fades back to base, and an incoming-only one fades in from
        // it.
        const bool mine = out.touched[p] != 0;
        if (p < boneCount * 3) {
            const std::size_t i = p / 3;
            const BonePose& f = fromPose.bones[i];
            const BonePose& to = mine ? out.bones[i] : base.bones[i];
            BonePose& o = out.bones[i];
            // Each flag blends just its own part of the bone; blending the whole bone for each
            // flag would apply the mix more than once.
            if (p % 3 == kRotate) {
                o.rotation = LerpAngle(f.rotation, to.rotation, mix);
            } else if (p % 3 == kTranslate) {
                o.x = Lerp(f.x, to.x, mix);
                o.y = Lerp(f.y, to.y, mix);
            } else {
                o.scaleX = Lerp(f.scaleX, to.scaleX, mix);
                o.scaleY = Lerp(f.scaleY, to.scaleY, mix);
            }
        } else {
            const std::size_t i = (p - boneCount * 3) / 2;
            // Even offsets are colours, odd ones attachments. An attachment the incoming entry
            // keys stays as SampleEntry left it, whatever the mix.
            if ((p - boneCount * 3) % 2 == 0) {
                out.slots[i].color = LerpColor(fromPose.slots[i].color, mine ? out.slots[i].color : base.slots[i].color, mix);
            } else if (!mine) {
                // An attachment only the outgoing animation keys switches back halfway through.
                out.slots[i].attachment = mix < 0.5f ? fromPose.slots[i].attachment : base.slots[i].attachment;
            }
        }
        // The flags become the union of both sides. The level above needs this to fade these
        // properties, and WritePose needs it to write them.
        out.touched[p] = 1;
    }
}

// Only touched properties are written, so values that no animation keys, such as a bone posed by
// other code, are left alone. The pose must come from this skeleton, since bones and slots are
// matched by index.
void WritePose(const Pose& pose, Skeleton& skeleton)
{
    const std::size_t boneCount = pose.bones.size();
    for (std::size_t i = 0; i < boneCount; ++i) {
        Bone& bone = *skeleton.bones[i];
        const BonePose& b = pose.bones[i];
        if (pose.touched[i * 3 + kRotate])
            bone.rotation = b.rotation;
        if (pose.touched[i * 3 + kTranslate]) {
            bone.x = b.x;
            bone.y = b.y;
        }
        if (pose.touched[i * 3 + kScale]) {
            bone.scaleX = b.scaleX;
            bone.scaleY = b.scaleY;
        }
    }
    for (std::size_t i = 0; i < pose.slots.size(); ++i) {
        Slot& slot = *skeleton.slots[i];
        if (pose.touched[boneCount * 3 + i * 2])
            slot.color = pose.slots[i].color;
        if (pose.touched[boneCount * 3 + i * 2 + 1])
            slot.attachment = pose.slots[i].attachment;
    }
}

} // namespace

bool AnimationStateData::setMixByName(const std::string& from, const std::string& to, float duration)
{
    // Without skeleton data, or with either name unknown, nothing is stored and the result is
    // false.
    const Animation* a = skeletonData ? skeletonData->findAnimation(from) : nullptr;
    const Animation* b = skeletonData ? skeletonData->findAnimation(to) : nullptr;
    if (!a || !b)
        return false;
    setMix(a, b, duration);
    return true;
}

float AnimationStateData::getMix(const Animation* from, const Animation* to) const
{
    // The pair is ordered, so a mix set from A to B does not apply from B to A, which then gets
    // defaultMix.
    const auto it = mixes.find({from, to});
    return it == mixes.end() ? defaultMix : it->second;
}

float TrackEntry::getAnimationTime() const
{
    const float duration = animation ? animation->duration : 0.f;
    // With a duration of 2, a track time of 5 samples at 1 when looping and holds at 2 when not.
    // The duration test keeps fmod from dividing by zero.
    if (loop && duration > 0)
        return std::fmod(trackTime, duration);
    return std::min(trackTime, duration);
}

AnimationState::AnimationState(std::shared_ptr<const AnimationStateData> stateData) : data(std::move(stateData))
{
}

AnimationState::~AnimationState()
{
    // No listener runs from here: whatever they point at may already be gone.
    for (TrackEntry* entry : owned)
        delete entry;
}

// Track numbers size the `tracks` vector in setCurrent, so this limit also bounds how far it can
// grow.
bool AnimationState::validTrack(int trackIndex) const
{
    if (trackIndex >= 0 && trackIndex < kMaxTracks)
        return true;
    Log::Print(Log::WARNING, "Animation track %d is out of range.", trackIndex);
    return false;
}

TrackEntry* AnimationState::newEntry(int trackIndex, const Animation* animation, bool loop, const TrackEntry* last)
{
    auto* entry = new TrackEntry();
    owned.push_back(entry);
    entry->animation = animation;
    entry->trackIndex = trackIndex;
    entry->loop = loop;
    // The fade length is fixed at creation, from the entry this one will follow. The first entry
    // on an empty track has no predecessor and gets 0.
    entry->mixDuration = last && data ? data->getMix(last->animation, animation) : 0.f;
    return entry;
}

TrackEntry* AnimationState::setAnimationByName(int trackIndex, const std::string& name, bool loop)
{
    const Animation* animation = data && data->skeletonData ? data->skeletonData->findAnimation(name) : nullptr;
    if (!animation) {
        Log::Print(Log::WARNING, "Animation not found: %s", name.c_str());
        return nullptr;
    }
    return setAnimation(trackIndex, animation, loop);
}

TrackEntry* AnimationState::addAnimationByName(int trackIndex, const std::string& name, bool loop, float delay)
{
    const Animation* animation = data && data->skeletonData ? data->skeletonData->findAnimation(name) : nullptr;
    if (!animation) {
        Log::Print(Log::WARNING, "Animation not found: %s", name.c_str());
        return nullptr;
    }
    return addAnimation(trackIndex, animation, loop, delay);
}

TrackEntry* AnimationState::setAnimation(int trackIndex, const Animation* animation, bool loop)
{
    if (!animation || !validTrack(trackIndex))
        return nullptr;
    TrackEntry* current = getCurrent(trackIndex);
    if (current)
        disposeQueued(current);
    TrackEntry* entry = newEntry(trackIndex, animation, loop, current);
    setCurrent(trackIndex, entry);
    // Listeners run only once the new entry is in place. Called from inside a listener, this
    // returns at once and the outer drain delivers the events.
    drain();
    return entry;
}

TrackEntry* AnimationState::addAnimation(int trackIndex, const Animation* animation, bool loop, float delay)
{
    if (!animation || !validTrack(trackIndex))
        return nullptr;
    TrackEntry* last = getCurrent(trackIndex);
    // On an empty track the entry starts immediately and `delay` is ignored.
    if (!last) {
        TrackEntry* entry = newEntry(trackIndex, animation, loop, nullptr);
        setCurrent(trackIndex, entry);
        drain();
        return entry;
    }
    while (last->next)
        last = last->next;
    TrackEntry* entry = newEntry(trackIndex, animation, loop, last);
    last->next = entry;
    // A positive delay is measured on the previous entry's track time. Zero or less counts from
    // the end of its present loop, less the fade. With duration 2, a looping entry at time 3
    // completes at 4, so a 0.25 mix and delay 0 give 3.75.
    if (delay <= 0) {
        const float duration = last->animation->duration;
        float complete = duration;
        if (last->loop && duration > 0)
            complete = duration * (std::floor(last->trackTime / duration) + 1);
        delay = std::max(0.f, delay + complete - entry->mixDuration);
    }
    entry->delay = delay;
    return entry;
}

TrackEntry* AnimationState::getCurrent(int trackIndex) const
{
    if (trackIndex < 0 || trackIndex >= static_cast<int>(tracks.size()))
        return nullptr;
    return tracks[trackIndex];
}

// Makes `entry` current and links the old one beneath it for the fade. It only queues events and
// leaves the drain to its callers, so update can switch several tracks before a listener runs.
void AnimationState::setCurrent(int trackIndex, TrackEntry* entry)
{
    if (static_cast<int>(tracks.size()) <= trackIndex)
        tracks.resize(trackIndex + 1, nullptr);
    TrackEntry* old = tracks[trackIndex];
    tracks[trackIndex] = entry;
    entry->mixTime = 0;
    if (old) {
        queueEvent(SP_ANIMATION_INTERRUPT, old);
        old->next = nullptr;
        // A negative lastApplied marks an entry that apply has not yet posed.
        if (old->lastApplied < 0) {
            // Never shown: fade from what was on screen instead of from it.
            entry->mixingFrom = old->mixingFrom;
            old->mixingFrom = nullptr;
            endEntry(old);
        } else {
            entry->mixingFrom = old;
        }
    }
    queueEvent(SP_ANIMATION_START, entry);
}

// END must be queued before DISPOSE, since queueEvent drops whatever comes after a disposal.
void AnimationState::endEntry(TrackEntry* entry)
{
    queueEvent(SP_ANIMATION_END, entry);
    queueEvent(SP_ANIMATION_DISPOSE, entry);
}

// Queued entries have not started, so they get DISPOSE without END. `entry` itself is kept, and
// its `next` is cleared so that nothing leads to the disposed ones.
void AnimationState::disposeQueued(TrackEntry* entry)
{
    TrackEntry* next = entry->next;
    entry->next = nullptr;
    while (next) {
        TrackEntry* after = next->next;
        next->next = nullptr;
        queueEvent(SP_ANIMATION_DISPOSE, next);
        next = after;
    }
}

void AnimationState::clearTrack(int trackIndex)
{
    TrackEntry* current = getCurrent(trackIndex);
    if (!current)
        return;
    // The slot is emptied before any listener can run. The skeleton is not touched and keeps the
    // last pose written to it.
    tracks[trackIndex] = nullptr;
    for (TrackEntry* e = current; e;) {
        TrackEntry* from = e->mixingFrom;
        e->mixingFrom = nullptr;
        endEntry(e);
        e = from;
    }
    // `current` has been marked for disposal but is freed only in drain, so its queue can still be
    // read here.
    disposeQueued(current);
    drain();
}

void AnimationState::clearTracks()
{
    const bool wasHeld = drainHeld;
    // Holding the drain delays listeners until all tracks are gone. Otherwise an animation started
    // by a listener during the loop could be cleared with the rest. The earlier value is restored
    // so that nested holds still work.
    drainHeld = true;
    for (int t = 0; t < static_cast<int>(tracks.size()); ++t)
        clearTrack(t);
    tracks.clear();
    drainHeld = wasHeld;
    drain();
}

void AnimationState::update(float delta)
{
    delta *= timeScale;
    for (int t = 0; t < static_cast<int>(tracks.size()); ++t) {
        TrackEntry* current = tracks[t];
        if (!current)
            continue;
        // Everything on the track moves on: the current entry and those fading out beneath it.
        for (TrackEntry* e = current; e; e = e->mixingFrom) {
            // Track time follows both the state's and the entry's time scale, but fade time
            // follows only the state's, so a slowed entry still fades at the normal rate.
            e->trackTime += delta * e->timeScale;
            if (e->mixingFrom)
                e->mixTime += delta;
        }
        // Queued entries take over once the time before them has passed.
        while (current->next && current->trackTime >= current->next->delay) {
            TrackEntry* next = current->next;
            // The overshoot carries over: with the current entry at 2.3 and a delay of 2.0, the
            // next starts at 0.3 times its own time scale.
            next->trackTime = (current->trackTime - next->delay) * next->timeScale;
            current->next = nullptr;
            setCurrent(t, next);
            next->next = nullptr;
            current = next;
        }
    }
    // Draining after the loop keeps listeners from changing `tracks` or freeing entries while they
    // are being walked.
    drain();
}

bool AnimationState::apply(Skeleton& skeleton)
{
    bool applied = false;
    Pose setup;
    bool haveSetup = false;
    Pose out;
    for (int t = 0; t < static_cast<int>(tracks.size()); ++t) {
        TrackEntry* current = tracks[t];
        if (!current)
            continue;
        // The setup pose is built once per call, and only if some track is in use.
        if (!haveSetup) {
            setup = SetupPose(skeleton);
            haveSetup = true;
        }
        applied = true;
        // Track 0 starts from the setup pose each time, so its blending does not build up from
        // frame to frame. Higher tracks must read the skeleton after lower ones have written to
        // it.
        const Pose base = t == 0 ? setup : CurrentPose(skeleton);
        EvaluateEntry(*current, base, setup, out);
        WritePose(out, skeleton);
        for (TrackEntry* e = current; e; e = e->mixingFrom) {
            // Entries that are fading out still report completions, but only the current one
            // reports its event keys.
            queueTimedEvents(*e, e->lastApplied, e->trackTime, e == current);
            // This closes the interval for the next call and marks the entry as shown, which
            // setCurrent checks when the entry is replaced.
            e->lastApplied = e->trackTime;
        }
        // A finished fade was applied once more at full weight, which put what only the outgoing
        // entries keyed back to the base pose; now they can go.
        for (TrackEntry* e = current; e; e = e->mixingFrom) {
            if (e->mixingFrom && e->mixTime >= e->mixDuration) {
                TrackEntry* from = e->mixingFrom;
                e->mixingFrom = nullptr;
                // Below a finished fade nothing has weight any more, so the whole rest of the
                // chain ends, including fades that were still running.
                while (from) {
                    TrackEntry* deeper = from->mixingFrom;
                    from->mixingFrom = nullptr;
                    endEntry(from);
                    from = deeper;
                }
                break;
            }
        }
    }
    drain();
    return applied;
}

// Queues what lies after `from` and up to and including `to`, so a key on a frame boundary is
// reported once. A negative `from` lets a key at time 0 fire on the first apply.
void AnimationState::queueTimedEvents(TrackEntry& entry, float from, float to, bool withEvents)
{
    if (to <= from)
        return;
    struct Timed {
        float time;
        const Event* event; // null for a completion
    };
    std::vector<Timed> timed;
    const float duration = entry.animation->duration;
    const auto& events = entry.animation->events;
    // A looping animation without length takes the other branch, as there is no loop to count.
    if (entry.loop && duration > 0) {
        // With duration 1, going from 0.9 to 2.1 visits loops 0 to 2. A key at 0.5 fires once, at
        // 1.5, and completions come at 1 and 2. Clamping `from` stops a negative value from adding
        // a loop before the first.
        const double firstLoop = std::floor(std::max(from, 0.f) / duration);
        const double lastLoop = std::floor(to / duration);
        // A huge step over a tiny animation would queue without end; a frame never needs this many.
        const int loops = static_cast<int>(std::min(lastLoop - firstLoop, 1000.0));
        for (int i = 0; i <= loops; ++i) {
            const float n = static_cast<float>(firstLoop + i);
            if (withEvents)
                for (const Event& e : events) {
                    const float at = e.time + n * duration;
                    if (at > from && at <= to)
                        timed.push_back({at, &e});
                }
            const float end = (n + 1) * duration;
            if (end > from && end <= to)
                timed.push_back({end, nullptr});
        }
    } else {
        if (withEvents)
            for (const Event& e : events)
                if (e.time > from && e.time <= to)
                    timed.push_back({e.time, &e});
        // A non-looping entry completes once, on the step that reaches its duration, though its
        // track time runs on.
        if (duration > from && duration <= to)
            timed.push_back({duration, nullptr});
    }
    // Time order; at the same time a loop's own keys come before its completion, which comes before
    // the next loop's first key (the order they were gathered in).
    std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) { return a.time < b.time; });
    for (const Timed& item : timed)
        queueEvent(item.event ? SP_ANIMATION_EVENT : SP_ANIMATION_COMPLETE, &entry, item.event);
}

void AnimationState::queueEvent(EventType type, TrackEntry* entry, const Event* event)
{
    if (entry->disposeQueued)
        return; // nothing reaches an entry after its disposal
    // The flag is set as DISPOSE is queued, so an entry is queued for disposal once and drain
    // deletes it once.
    if (type == SP_ANIMATION_DISPOSE)
        entry->disposeQueued = true;
    queue.push_back({type, entry, event});
}

void AnimationState::drain()
{
    // A nested call from a listener leaves the work to the outer loop, which keeps events in
    // order.
    if (draining || drainHeld)
        return;
    draining = true;
    // Listeners may set or queue animations; what they cause joins the end of this queue.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const Queued q = queue[i];
        TrackEntry& entry = *q.entry;
        if (entry.listener) {
            // The listener is copied before the call, so it may replace or clear itself while it
            // runs.
            const AnimationStateListener entryListener = entry.listener;
            entryListener(*this, q.type, entry, q.event);
        }
        if (listener) {
            const AnimationStateListener stateListener = listener;
            stateListener(*this, q.type, entry, q.event);
        }
        // The entry is freed after both listeners have seen its disposal. No later item in the
        // queue refers to it, because queueEvent refuses events for a disposed entry.
        if (q.type == SP_ANIMATION_DISPOSE) {
            owned.erase(std::remove(owned.begin(), owned.end(), q.entry), owned.end());
            delete q.entry;
        }
    }
    queue.clear();
    draining = false;
}

} // namespace Spine
