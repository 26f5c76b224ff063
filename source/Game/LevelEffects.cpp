// The level's side of the particle effects: gameplay asks for an effect with a message, the level
// starts it, and carries the ones that belong to an object along with it.
#include "Game/Level.h"

#include "Game/DesignerValues.h"
#include "Game/GameObject.h"
#include "Game/GameplayEffects.h"
#include "ObjectComponent/Brawler.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Graphics/Particles/ParticleEmitterCPU.h"
#include "System/Graphics/Particles/ParticleTypeManager.h"
#include "System/Log.h"

#include <cmath>

namespace Game {

using ObjectComponent::Brawler;
using System::Graphics::ParticleEmitter;

namespace {

constexpr const char* kLevelEffectsReceiver = "Level";

// Whether the emitter was made from effect `index` of the name list.
bool IsEffect(const ParticleEmitter& emitter, int index)
{
    const std::string& name = ParticleSystem::Names().Name(index);
    return !name.empty() && emitter.Name == name;
}

} // namespace

void Level::ListenForEffects()
{
    if (bListeningForEffects) return;
    Subscribe(MESSAGE_SPAWN_PARTICLE, kLevelEffectsReceiver, [this](std::shared_ptr<System::Message> m) { OnParticleMessage(std::move(m)); });
    bListeningForEffects = true;
}

void Level::StopListeningForEffects()
{
    if (!bListeningForEffects) return;
    Unsubscribe(MESSAGE_SPAWN_PARTICLE, kLevelEffectsReceiver);
    bListeningForEffects = false;
}

void Level::OnParticleMessage(std::shared_ptr<System::Message> message)
{
    const StartedEffect started = StartRequestedEffect(message);
    System::Graphics::ParticleEmitterCPU* emitter = started.emitter;
    if (!emitter) return;
    const System::MessageType_ParticleMessage* request = started.request;
    if (request->duration != -1.0f) {
        // An endless cycle would hold its pool slot for good: such a length keeps the effect's own.
        if (std::isfinite(request->duration)) {
            emitter->emitterModule->duration = request->duration;
            emitter->emitterModule->spawnDuration = request->duration;
        } else {
            Log::Print("GSM", Log::WARNING, "Effect \"%s\" asked for with a length of %f; it keeps its own.", emitter->Name.c_str(),
                       static_cast<double>(request->duration));
        }
    }
    if (request->follow) followedEmitters.push_back({ParticleSystem::HandleOf(emitter), request->follow});
}

void Level::UpdateFollowedEmitters()
{
    std::vector<std::size_t> finished;
    for (std::size_t i = 0; i < followedEmitters.size(); ++i) {
        const FollowedEmitter& entry = followedEmitters[i];
        ParticleEmitter* emitter = ParticleSystem::Find(entry.emitter);
        // An emitter the pool retired, or a state change cleared, is not looked at again.
        if (!emitter || !entry.follow || entry.follow->destroyFlag) {
            finished.push_back(i);
            continue;
        }
        bool keep = true;
        if (Brawler* brawler = entry.follow->Get<Brawler>()) {
            System::Graphics::PMEmitter& cycle = *emitter->emitterModule;
            if (IsEffect(*emitter, EFFECT_KNOCKBACK_TRAIL)) {
                keep = brawler->knockbackTime > 0.0f;
                // A wall stun is shorter than a blast's: the flight goes on after it, so does the trail.
                const float stun = designerValues.stunDuration;
                if (keep && brawler->CurrentStateId() == ObjectComponent::BRAWLER_HIT && stun > brawler->stunTime) {
                    cycle.duration += stun;
                    cycle.spawnDuration += stun;
                }
            } else if (IsEffect(*emitter, EFFECT_ULTIMATE_READY)) {
                keep = UltimateMeterLook(brawler->ultimateCharge, designerValues.SuperPointThreshold).full;
                if (keep) {
                    cycle.duration += 1.0f;
                    cycle.spawnDuration = cycle.duration + 10.0f;
                }
            }
        }
        if (!keep) {
            finished.push_back(i);
            continue;
        }
        if (const auto* transform = entry.follow->Transform())
            emitter->emitterModule->position = glm::vec2(transform->Position.x, transform->Position.y);
    }
    for (auto i = finished.rbegin(); i != finished.rend(); ++i) {
        ParticleSystem::Retire(followedEmitters[*i].emitter);
        followedEmitters.erase(followedEmitters.begin() + static_cast<std::ptrdiff_t>(*i));
    }
}

} // namespace Game
