#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Middleware/Spine/Skeleton.h"

// Plays animations on tracks, crossfades between them and tells listeners what happened.
//
// Each track has a current entry, possibly a chain of entries it is fading in from, and a queue of
// entries waiting to follow it. Lower tracks are applied first; track 0 poses the keyed values from
// the setup pose, higher tracks from whatever the tracks below left. Listener calls are queued and
// delivered at the end of each call into the state (setAnimation, addAnimation, update, apply,
// clearTracks), in the order they happened; a listener may call back into the state.
namespace Spine {

enum EventType {
    SP_ANIMATION_START = 0,     // the entry became current
    SP_ANIMATION_INTERRUPT = 1, // another entry replaced it; it still fades out
    SP_ANIMATION_END = 2,       // it will never be applied again
    SP_ANIMATION_COMPLETE = 3,  // it reached the end of a loop, or the end of a one-shot
    SP_ANIMATION_DISPOSE = 4,   // its last call: the entry is freed afterwards
    SP_ANIMATION_EVENT = 5,     // an event key was crossed
};

class AnimationState;
struct TrackEntry;

using AnimationStateListener = std::function<void(AnimationState& state, EventType type, TrackEntry& entry, const Event* event)>;

// Default crossfade time, and times for chosen pairs of animations.
class AnimationStateData {
public:
    explicit AnimationStateData(std::shared_ptr<const SkeletonData> skeletonData, float defaultMix = 0)
        : skeletonData(std::move(skeletonData)), defaultMix(defaultMix) {}
    std::shared_ptr<const SkeletonData> skeletonData;
    float defaultMix;

    void setMix(const Animation* from, const Animation* to, float duration) { mixes[{from, to}] = duration; }
    bool setMixByName(const std::string& from, const std::string& to, float duration);
    float getMix(const Animation* from, const Animation* to) const;

private:
    std::map<std::pair<const Animation*, const Animation*>, float> mixes;
};

struct TrackEntry {
    const Animation* animation = nullptr;
    int trackIndex = 0;
    bool loop = false;
    float delay = 0;          // track time of the previous entry at which a queued entry starts
    float trackTime = 0;      // seconds since the entry started
    float timeScale = 1;
    float alpha = 1;          // how strongly the entry poses the skeleton
    float mixTime = 0;        // seconds spent fading in
    float mixDuration = 0;    // length of the fade-in from the entry it replaced
    AnimationStateListener listener;
    void* userData = nullptr;

    TrackEntry* next = nullptr;       // queued to follow this one
    TrackEntry* mixingFrom = nullptr; // fading out beneath this one
    // Animation time of the pose, looped or held at the end.
    float getAnimationTime() const;

private:
    friend class AnimationState;
    float lastApplied = -1;  // track time at the last apply; negative before the first
    bool disposeQueued = false;
};

class AnimationState {
public:
    static constexpr int kMaxTracks = 16;

    explicit AnimationState(std::shared_ptr<const AnimationStateData> data);
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    std::shared_ptr<const AnimationStateData> data;
    float timeScale = 1;
    AnimationStateListener listener; // called for every entry, after the entry's own listener
    void* userData = nullptr;

    // Replaces the track's animation; the old one fades out over the new entry's mix duration.
    // Null (with a log line) for a bad track index or a missing animation.
    TrackEntry* setAnimation(int trackIndex, const Animation* animation, bool loop);
    TrackEntry* setAnimationByName(int trackIndex, const std::string& name, bool loop);
    // Queues after the last entry of the track, or plays at once on an empty track. A delay of 0 or
    // less starts it when the entry before it ends (at the end of its current loop when looping),
    // early by the mix duration so the fade is done by then.
    TrackEntry* addAnimation(int trackIndex, const Animation* animation, bool loop, float delay);
    TrackEntry* addAnimationByName(int trackIndex, const std::string& name, bool loop, float delay);
    TrackEntry* getCurrent(int trackIndex) const;
    int getTrackCount() const { return static_cast<int>(tracks.size()); }

    void clearTrack(int trackIndex);
    // Ends every entry of every track; the calls are held back until all tracks are empty.
    void clearTracks();

    void update(float delta);
    // Poses the skeleton (local values only: call updateWorldTransform afterwards). False when no
    // track had an entry.
    bool apply(Skeleton& skeleton);

private:
    struct Queued {
        EventType type;
        TrackEntry* entry;
        const Event* event;
    };
    std::vector<TrackEntry*> tracks;
    std::vector<Queued> queue;
    std::vector<TrackEntry*> owned; // every entry not yet disposed
    bool draining = false;
    bool drainHeld = false;

    TrackEntry* newEntry(int trackIndex, const Animation* animation, bool loop, const TrackEntry* last);
    void setCurrent(int trackIndex, TrackEntry* entry);
    void endEntry(TrackEntry* entry);  // END then DISPOSE
    void disposeQueued(TrackEntry* entry); // DISPOSE for every entry queued after `entry`
    void queueEvent(EventType type, TrackEntry* entry, const Event* event = nullptr);
    void drain();
    // EVENT and COMPLETE for the track time (from, to]; a fading-out entry only completes.
    void queueTimedEvents(TrackEntry& entry, float from, float to, bool withEvents);
    bool validTrack(int trackIndex) const;
};

} // namespace Spine
