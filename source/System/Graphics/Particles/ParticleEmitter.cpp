/*
 * Manages the modules an emitter owns: it creates, adds, clones, removes and deletes them. A
 * module sits in the slot numbered by its kind, and its kind number also goes into the spawner,
 * updater or killer list, so the slots and the lists must change together. Removal is deferred:
 * kinds wait in pendingRemovals until RemovePendingModules drops them. Copying takes two steps,
 * the copy constructor for the settings and then CloneModulesFrom for the modules.
 */
#include "System/Graphics/Particles/ParticleEmitter.h"

#include "System/Graphics/Particles/ModuleFactory.h"
#include "System/Graphics/Sprite.h"
#include "Utility/Registration.h"


#include <algorithm>
#include <memory>

namespace System::Graphics {

namespace {

// Null means the type belongs to no list, as with the required module in slot 0.
std::vector<int>* ListOf(ParticleEmitter& emitter, ParticleModule::ModuleTypes type)
{
    switch (type) {
    case ParticleModule::MT_Spawner: return &emitter.spawnerModules;
    case ParticleModule::MT_Updater: return &emitter.updaterModules;
    case ParticleModule::MT_Killer: return &emitter.killerModules;
    default: return nullptr;
    }
}

} // namespace

ParticleEmitter::ParticleEmitter(const Sprite* sprite, const glm::vec2* position, float spawnRate, float duration)
    : Modules(kModuleSlots, nullptr)
{
    const Sprite blank(nullptr, nullptr);
    emitterModule = new PMEmitter(this, sprite ? *sprite : blank, position ? *position : glm::vec2(0.0f), spawnRate, duration);
    Modules[PM_Emitter] = emitterModule;
}

// The queued removals are copied too, so a clone drops its own copies of those modules.
// emitterModule stays null until CloneModulesFrom runs, which the derived copy constructor has to
// call.
ParticleEmitter::ParticleEmitter(const ParticleEmitter& other)
    : id(other.id), dead(other.dead), Type(other.Type), Modules(kModuleSlots, nullptr), pendingRemovals(other.pendingRemovals),
      elapsed(other.elapsed), emitting(other.emitting), paused(other.paused), Name(other.Name)
{
}

void ParticleEmitter::CloneModulesFrom(const ParticleEmitter& other)
{
    // The slots must still be empty here: a pointer already in one would be overwritten and
    // leaked.
    for (std::size_t k = 0; k < kModuleSlots && k < other.Modules.size(); ++k) {
        if (other.Modules[k]) Modules[k] = other.Modules[k]->Clone(this);
    }
    // The lists hold kind numbers, not pointers, so plain copies fit the cloned slots.
    spawnerModules = other.spawnerModules;
    updaterModules = other.updaterModules;
    killerModules = other.killerModules;
    emitterModule = static_cast<PMEmitter*>(Modules[PM_Emitter]);
}

ParticleEmitter::~ParticleEmitter()
{
    // Every filled slot, listed or not: under the invariants that is the same set.
    for (ParticleModule*& module : Modules) {
        delete module;
        module = nullptr;
    }
    spawnerModules.clear();
    updaterModules.clear();
    killerModules.clear();
}

bool ParticleEmitter::AddModule(ParticleModule* module)
{
    if (!module || module->Module < 0 || static_cast<std::size_t>(module->Module) >= kModuleSlots) return false;
    if (Modules[module->Module]) return false;
    std::vector<int>* list = ListOf(*this, module->Type);
    if (!list) return false; // the required module is never added: slot 0 has one from the start
    // Listing comes first: if push_back throws, the slot is still empty and the caller still owns
    // the module.
    list->push_back(module->Module);
    Modules[module->Module] = module;
    return true;
}

void ParticleEmitter::CreateModule(ParticleEmitter* emitter, unsigned kind)
{
    if (!emitter) return;
    std::unique_ptr<ParticleModule> module(MakeDefaultModule(kind, emitter));
    // Ownership passes only on success; a refused module is deleted by the unique_ptr.
    if (module && emitter->AddModule(module.get())) module.release();
}

void ParticleEmitter::RemovePendingModules()
{
    for (const int kind : pendingRemovals) {
        // Slot 0 keeps its module for the emitter's whole life: a queued 0 is ignored.
        if (kind <= PM_Emitter || static_cast<std::size_t>(kind) >= kModuleSlots) continue;
        ParticleModule*& slot = Modules[static_cast<std::size_t>(kind)];
        // A kind queued twice, say {3, 3}, is removed once: the second pass finds slot 3 empty.
        if (!slot) continue;
        // Unlisted before the delete, because the list is chosen by the module's own Type.
        if (std::vector<int>* list = ListOf(*this, slot->Type)) {
            const auto at = std::find(list->begin(), list->end(), kind);
            if (at != list->end()) list->erase(at);
        }
        delete slot;
        slot = nullptr;
    }
    pendingRemovals.clear();
}

} // namespace System::Graphics

// Reflection finds these properties by their string names, so renaming one breaks lookups by the
// old name.
BLASTOVAR_REGISTRATION
{
    using namespace rttr;
    using namespace System::Graphics;
    registration::enumeration<ParticleEmitterTypes>("Particle Types")(value("PET_CPU", PET_CPU), value("PET_GPU", PET_GPU),
                                                                      value("PET_Trail", PET_Trail), value("PET_Beam", PET_Beam),
                                                                      value("PET_Group", PET_Group));
    // "Modules" is read by the archetype loader slot by slot, never by the generic reader, which
    // would resize it to whatever the file holds.
    registration::class_<ParticleEmitter>("Particle Emitter")
        .property("Type", &ParticleEmitter::Type)
        .property_readonly("Modules", &ParticleEmitter::Modules)
        .property("Name", &ParticleEmitter::Name);
}
