/*
 * Owns the running emitters and the archetypes they are cloned from. CreateEmitter copies an
 * archetype into a slot, UpdateEmitters then steps and submits it on each pass, and an emitter
 * flagged dead is deleted when a later pass reaches it. Slots are reused, so code that keeps a
 * reference should hold a handle, whose serial tells one occupant of a slot from the next.
 */
#include "System/Graphics/Particles/ParticleSystem.h"

#include "System/Graphics/Particles/ParticleEmitterCPU.h"
#include "System/Graphics/Particles/ParticleTypeManager.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Time.h"
#include "debug/DebugMenuRegistry.h"

#include <algorithm>

using System::Graphics::ParticleEmitter;
using System::Graphics::ParticleEmitterCPU;

namespace ParticleSystem {

namespace {

constexpr const char* kWindowPath = "Graphics/ParticleSystem";

// Owns the emitters in both containers through raw pointers. Between passes, a null entry in
// activeEmitters has its index in freeSlots, and activeCount is the number of non-null entries.
struct Pool {
    std::map<std::string, ParticleEmitter*> archetypes;
    std::vector<ParticleEmitter*> activeEmitters; // by slot; null = free
    std::vector<unsigned> freeSlots;              // oldest first
    std::vector<unsigned> destroyList;
    std::uint32_t activeCount = 0;
    int maxEmitters = kMaxEmitters;
    int nextId = 0; // always the size of activeEmitters
    // Never reset, not even by Clear: a handle from before a Clear must not name what comes after.
    std::uint64_t nextSerial = 1;
    System::Graphics::ParticleTypeManager names;
};

// Built on the first call, so it can be used during static initialisation whatever the order of
// the source files.
Pool& P()
{
    static Pool pool;
    return pool;
}

// Takes the emitter off this frame's draw list, where it may still be waiting to be drawn.
void Unsubmit(const ParticleEmitter* emitter)
{
    auto& list = Renderer::particleList;
    list.erase(std::remove(list.begin(), list.end(), emitter), list.end());
}

// OnDestroy runs while the object is still whole, and the draw list lets go of it before the
// delete, or it would keep a dangling pointer. Null is accepted because Clear also passes free
// slots.
void Destroy(ParticleEmitter* emitter)
{
    if (!emitter) return;
    emitter->OnDestroy();
    Unsubmit(emitter);
    delete emitter;
}

// Free slot first (the oldest freed), else a new one at the end.
void Place(ParticleEmitter* emitter)
{
    Pool& p = P();
    if (!p.freeSlots.empty()) {
        const unsigned slot = p.freeSlots.front();
        p.freeSlots.erase(p.freeSlots.begin());
        p.activeEmitters[slot] = emitter;
        emitter->id = static_cast<int>(slot);
    } else {
        p.activeEmitters.push_back(emitter);
        emitter->id = p.nextId++;
    }
    // A reused slot gets a new serial: if slot 2 held serial 5 and now holds 9, a handle {2, 5} no
    // longer matches.
    emitter->serial = p.nextSerial++;
    ++p.activeCount;
}

} // namespace

void Init()
{
    Pool& p = P();
    p.maxEmitters = kMaxEmitters;
    p.nextId = 0;
    p.activeCount = 0;
    p.activeEmitters.reserve(kMaxEmitters);
    p.freeSlots.reserve(kMaxEmitters);
    p.destroyList.reserve(kMaxEmitters);
    LoadAllArchetypes();
    DebugMenuRegistry::Register(kWindowPath, &ShowWindow);
}

void Shutdown()
{
    Clear();
    ReleaseArchetypes();
    DebugMenuRegistry::Unregister(kWindowPath);
}

// Returns null when the pool is full, the name is unknown or the archetype is not a CPU emitter.
// The pool owns the result, and the position is copied once, not followed.
ParticleEmitterCPU* CreateEmitter(const std::string& archetypeName, const glm::vec2* position)
{
    Pool& p = P();
    if (p.activeCount >= static_cast<std::uint32_t>(p.maxEmitters)) return nullptr;
    const auto found = p.archetypes.find(archetypeName);
    if (found == p.archetypes.end() || !found->second) return nullptr;
    const auto* archetype = dynamic_cast<const ParticleEmitterCPU*>(found->second);
    if (!archetype || archetype->Type != System::Graphics::PET_CPU) return nullptr;
    ParticleEmitterCPU* copy = archetype->Clone();
    copy->emitterModule->position = position ? *position : glm::vec2(0.0f);
    copy->Reset();
    copy->Name = archetypeName;
    Place(copy);
    return copy;
}

// Takes ownership even on failure: with the pool full the emitter is deleted, so the caller must
// not touch its pointer afterwards.
EmitterHandle Adopt(ParticleEmitter* emitter)
{
    if (!emitter) return {};
    if (P().activeCount >= static_cast<std::uint32_t>(P().maxEmitters)) {
        delete emitter;
        return {};
    }
    Place(emitter);
    return HandleOf(emitter);
}

EmitterHandle HandleOf(const ParticleEmitter* emitter)
{
    if (!emitter || emitter->id < 0) return {};
    const Pool& p = P();
    const auto slot = static_cast<std::size_t>(emitter->id);
    // An emitter that was never placed, such as an archetype, fails this test whatever its id
    // says.
    if (slot >= p.activeEmitters.size() || p.activeEmitters[slot] != emitter) return {};
    return {emitter->id, emitter->serial};
}

ParticleEmitter* Find(EmitterHandle handle)
{
    const Pool& p = P();
    // The bounds test matters after Clear, when the slot list may be shorter than it was when the
    // handle was made.
    if (handle.slot < 0 || static_cast<std::size_t>(handle.slot) >= p.activeEmitters.size()) return nullptr;
    ParticleEmitter* emitter = p.activeEmitters[static_cast<std::size_t>(handle.slot)];
    return emitter && emitter->serial == handle.serial ? emitter : nullptr;
}

// Only sets the flag; the emitter stays valid until UpdateEmitters next reaches its slot and
// deletes it.
bool Retire(EmitterHandle handle)
{
    ParticleEmitter* emitter = Find(handle);
    if (!emitter) return false;
    emitter->dead = true;
    return true;
}

const std::vector<ParticleEmitter*>& ActiveEmitters() { return P().activeEmitters; }
std::uint32_t ActiveCount() { return P().activeCount; }
std::size_t FreeSlotCount() { return P().freeSlots.size(); }

void UpdateEmitters()
{
    Pool& p = P();
    const float dt = Time::dt;
    // Indexing and reading the size anew each turn keep the loop valid even if an emitter is
    // placed during it and the vector reallocates.
    for (std::size_t j = 0; j < p.activeEmitters.size(); ++j) {
        ParticleEmitter* emitter = p.activeEmitters[j];
        if (!emitter) continue;
        if (emitter->dead) {
            p.destroyList.push_back(static_cast<unsigned>(j));
            continue;
        }
        // Flagged dead here, it is still drawn this frame and retired at the next pass.
        emitter->Update(dt);
        emitter->Submit();
    }
    // Dead emitters count towards the limit until this loop. Their slots join the end of
    // freeSlots, so Place hands out those freed earlier first.
    for (const unsigned slot : p.destroyList) {
        Destroy(p.activeEmitters[slot]);
        p.activeEmitters[slot] = nullptr;
        p.freeSlots.push_back(slot);
        --p.activeCount;
    }
    p.destroyList.clear();
}

void Clear()
{
    Pool& p = P();
    for (ParticleEmitter*& emitter : p.activeEmitters) {
        Destroy(emitter);
        emitter = nullptr;
    }
    p.activeEmitters.clear();
    p.freeSlots.clear();
    p.destroyList.clear();
    p.activeCount = 0;
    // Goes back to 0 together with the emptied vector, because Place uses nextId as the index of
    // the entry it has just appended.
    p.nextId = 0;
}

void AddArchetype(ParticleEmitter* emitter, const std::string& name)
{
    Pool& p = P();
    auto found = p.archetypes.find(name);
    if (found != p.archetypes.end()) {
        // Without this return, adding the same emitter again would delete it and then store the
        // dead pointer. A different emitter replaces the old one, which is deleted.
        if (found->second == emitter) return;
        delete found->second;
        found->second = emitter;
        return;
    }
    p.archetypes.emplace(name, emitter);
}

const std::map<std::string, ParticleEmitter*>& Archetypes() { return P().archetypes; }

void ReleaseArchetypes()
{
    for (auto& [name, emitter] : P().archetypes) delete emitter;
    P().archetypes.clear();
}

System::Graphics::ParticleTypeManager& Names() { return P().names; }

} // namespace ParticleSystem
