#pragma once
#include "System/Graphics/Particles/ParticleModule.h"

#include <glm/vec2.hpp>
#include <rttr/type>

#include <cstdint>
#include <string>
#include <vector>

namespace System::Graphics {

class Sprite;

enum ParticleEmitterTypes : std::int32_t { PET_CPU = 0, PET_GPU = 1, PET_Trail = 2, PET_Beam = 3, PET_Group = 4 };

// One effect: a row of 26 module slots, one per kind, and the cycle that spawns particles.
// Invariants: Modules has 26 entries; slot k holds a module whose Module is k; a kind is listed in
// at most one of the three kind lists, and only while its slot is filled; slot 0 always holds the
// PMEmitter and is never listed. The emitter owns its modules.
class ParticleEmitter {
public:
    virtual ~ParticleEmitter();
    ParticleEmitter& operator=(const ParticleEmitter&) = delete;

    virtual void Reset() = 0;
    virtual void Update(float dt) = 0;
    virtual void OnDestroy() = 0; // the pool calls it just before deleting a dead emitter
    virtual void Submit() = 0;
    // A deep copy: every module cloned, fresh particle storage and GL objects.
    virtual ParticleEmitter* Clone() const = 0;

    // Puts a module into its slot. False, leaving the module to the caller, when the slot is
    // taken or the module is the required one.
    bool AddModule(ParticleModule* module);
    // A module of `kind` with its defaults, added to the emitter; kinds without a module and
    // numbers above 25 do nothing.
    static void CreateModule(ParticleEmitter* emitter, unsigned kind);
    // Removes the kinds queued in pendingRemovals (the editors queue them; the removal waits for
    // the end of the next update, outside their drawing).
    void RemovePendingModules();

    int id = 0; // the emitter's pool slot
    bool dead = false;
    ParticleEmitterTypes Type = PET_CPU;
    std::vector<ParticleModule*> Modules;
    std::vector<int> spawnerModules;
    std::vector<int> updaterModules;
    std::vector<int> killerModules; // no killer module exists; kept like the others
    std::vector<int> pendingRemovals;
    PMEmitter* emitterModule = nullptr;
    float elapsed = 0.0f;
    bool emitting = true;
    bool paused = false;
    std::string Name;
    // Told apart from every other emitter the pool ever held: what a pool handle checks.
    std::uint64_t serial = 0;

    RTTR_ENABLE()

protected:
    ParticleEmitter(const Sprite* sprite, const glm::vec2* position, float spawnRate, float duration);
    // Copies the settings of `other` but no module: every slot starts empty. CloneModulesFrom
    // fills them.
    ParticleEmitter(const ParticleEmitter& other);
    void CloneModulesFrom(const ParticleEmitter& other);
};

} // namespace System::Graphics
