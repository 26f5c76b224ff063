#pragma once
#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace System::Graphics {
class ParticleEmitter;
class ParticleEmitterCPU;
class ParticleTypeManager;
} // namespace System::Graphics

// The live effects and their archetypes. Archetypes are read at start-up, one file each, from the
// names of the particle name list; an effect is a copy of an archetype started at a position and
// kept in a pool of at most 1000 emitters, whose slot is the emitter's id. The pool advances,
// submits and retires its emitters once a frame; a state change empties it.
//
// Whoever keeps an effect beyond the frame it was made in keeps its handle, never the pointer: a
// handle of an emitter that was retired or cleared finds nothing, even when its slot is in use again.
namespace ParticleSystem {

struct EmitterHandle {
    std::int32_t slot = -1;
    std::uint64_t serial = 0; // unique to one emitter's stay in the pool

    bool operator==(const EmitterHandle& o) const { return slot == o.slot && serial == o.serial; }
    bool operator!=(const EmitterHandle& o) const { return !(*this == o); }
};

constexpr int kMaxEmitters = 1000;
constexpr std::size_t kNameListSize = 31;

// Start-up (on the loading worker): the pool's room, every archetype of the name list, and the
// "Graphics/ParticleSystem" debug window.
void Init();
// Empties the pool, releases the archetypes and removes the debug window (engine shutdown, with
// the context still current).
void Shutdown();

// A copy of the archetype `archetypeName` at `position` (null: the origin), in the pool; null when
// the pool is full or no CPU archetype has that name. The caller may change the new emitter's
// emitter module (position, Duration, Spawn Duration) and keeps its handle.
System::Graphics::ParticleEmitterCPU* CreateEmitter(const std::string& archetypeName, const glm::vec2* position);
// Puts an emitter the caller made into the pool (free slot first), which owns it from then on; on
// a full pool it is destroyed and an empty handle returned.
EmitterHandle Adopt(System::Graphics::ParticleEmitter* emitter);

// The handle of an emitter in the pool (empty for any other).
EmitterHandle HandleOf(const System::Graphics::ParticleEmitter* emitter);
// The emitter a handle names while it is in the pool, dead-flagged or not; null once it is gone.
System::Graphics::ParticleEmitter* Find(EmitterHandle handle);
// Flags the emitter dead; the pool's next pass retires it. False when it is already gone.
bool Retire(EmitterHandle handle);
// The pool by slot; empty slots are null. For the editor's lists: iterate, never keep.
const std::vector<System::Graphics::ParticleEmitter*>& ActiveEmitters();
std::uint32_t ActiveCount();
std::size_t FreeSlotCount();

// One frame of the pool: every live emitter, in slot order, updated with Time::dt and submitted;
// the ones found dead are retired after the pass (OnDestroy, deleted, slot freed).
void UpdateEmitters();
// Empties the pool and destroys what it held (state changes, shutdown). Every handle goes stale;
// the next emitter takes slot 0.
void Clear();

// Stores an archetype under `name`, replacing (and destroying) one held under it. The pool owns it.
void AddArchetype(System::Graphics::ParticleEmitter* emitter, const std::string& name);
const std::map<std::string, System::Graphics::ParticleEmitter*>& Archetypes();
// Releases every archetype.
void ReleaseArchetypes();

// Whether `name` may name an archetype file: not empty, and without '/', '\' or "..", so that it
// can only name a file of SaveObjects/Particles/. Logs the refusal.
bool IsValidArchetypeName(const std::string& name);
// resource root + "SaveObjects/Particles/" + name + ".json".
std::string ArchetypePath(const std::string& name);
// Reads one archetype file and stores it under the file's "Name". False, adding nothing, when the
// name is refused or the file cannot be read.
bool LoadEmitter(const std::string& name);
// Reads the name list, then every archetype it names that is not held yet.
void LoadAllArchetypes();
// Writes one archetype to its file; false when the name is refused or the file cannot be written.
bool SaveArchetype(const std::string& name);
// What "Save All" did: how many archetypes reached their files, and the names of those that did
// not (a refused name, or a file that could not be written).
struct SaveAllResult {
    std::size_t saved = 0;
    std::vector<std::string> notSaved;
    bool AllSaved() const { return notSaved.empty(); }
};
// Writes every archetype, in name order. One that cannot be saved is logged and passed over: a
// single bad name must not cost the designer the rest of the session's work.
SaveAllResult SaveAllArchetypes();

// The particle name list: effect number -> archetype name.
System::Graphics::ParticleTypeManager& Names();

// The "Particle System" debug window.
void ShowWindow();

} // namespace ParticleSystem
