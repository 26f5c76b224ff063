/*
 * Gives gameplay code shared access to particle effects, player colours and sounds. Effects travel
 * as messages: RequestEffect queues one, and a subscriber's handler passes it to
 * StartRequestedEffect to create the emitter. Sounds go through GameplayAudio, which picks the
 * engine. A looping flight sound is shared by its projectiles: FlightSound counts them, and each
 * FlightTicket adds and removes its holder once.
 */
#include "Game/GameplayEffects.h"

#include "Game/GameObject.h"
#include "System/Graphics/Particles/ParticleSystem.h"
#include "System/Graphics/Particles/ParticleTypeManager.h"
#include "System/Message.h"
#include "System/MessageQueue.h"

#include <string>
#include <utility>

namespace Game {

namespace {
System::Audio::AudioEngine* audioOverride = nullptr;
}

bool PlayerColour(int player, glm::vec3& colour)
{
    static const glm::vec3 kColours[4] = {{0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 1.0f}};
    // Players are numbered from 1; for other numbers, such as the tie's 0, the caller's colour is
    // left untouched.
    if (player < 1 || player > 4) return false;
    colour = kColours[player - 1];
    return true;
}

void RequestEffect(int index, glm::vec2 position, float duration, std::shared_ptr<GameObject> follow)
{
    MessageQueue::GetInstance()->Send(MESSAGE_SPAWN_PARTICLE,
                                      std::make_shared<System::MessageType_ParticleMessage>(position, index, duration, std::move(follow)));
}

StartedEffect StartRequestedEffect(const std::shared_ptr<System::Message>& message)
{
    StartedEffect started;
    // The cast gives null for a null message or another type. The result points into the message,
    // so it is usable only while the message lives.
    started.request = dynamic_cast<const System::MessageType_ParticleMessage*>(message.get());
    if (!started.request) return started;
    const std::string& name = ParticleSystem::Names().Name(started.request->particleIndex);
    if (!name.empty()) started.emitter = ParticleSystem::CreateEmitter(name, &started.request->position);
    return started;
}

System::Audio::AudioEngine& GameplayAudio()
{
    return audioOverride ? *audioOverride : *System::Audio::AudioEngine::GetInstance();
}

// The engine is borrowed and must outlive its use here; null returns to the singleton.
void UseGameplayAudio(System::Audio::AudioEngine* engine) { audioOverride = engine; }

void PlaySound(System::Audio::SFX_Events entry)
{
    auto& audio = GameplayAudio();
    audio.PlayOneShot(audio.GetSoundPath(entry), 1.0f, 1.0f);
}

FMOD::Studio::EventInstance* FlightSound::Instance() const
{
    auto& audio = GameplayAudio();
    const auto* base = audio.GetBase();
    if (!base) return nullptr;
    const auto it = base->instances.find(audio.GetSoundPath(entry));
    return it == base->instances.end() ? nullptr : it->second;
}

bool FlightSound::Playing() const
{
    FMOD::Studio::EventInstance* instance = Instance();
    if (!instance || !instance->isValid()) return false;
    FMOD_STUDIO_PLAYBACK_STATE state = FMOD_STUDIO_PLAYBACK_STOPPED;
    instance->getPlaybackState(&state);
    // Starting counts as playing, so a Continue call right after a launch does not start the event
    // again.
    return state == FMOD_STUDIO_PLAYBACK_PLAYING || state == FMOD_STUDIO_PLAYBACK_STARTING || state == FMOD_STUDIO_PLAYBACK_SUSTAINING;
}

void FlightSound::Launched()
{
    ++inFlight;
    Continue();
}

void FlightSound::Continue()
{
    // Restarts a sound that ended while something is still flying.
    if (inFlight <= 0 || Playing()) return;
    auto& audio = GameplayAudio();
    audio.PlayEvent(audio.GetSoundPath(entry), 1.0f);
}

void FlightSound::Gone()
{
    if (inFlight > 0) --inFlight;
    // With two in flight, the first Gone leaves the sound running and the second fades it out.
    if (inFlight == 0 && Playing()) Instance()->stop(FMOD_STUDIO_STOP_ALLOWFADEOUT);
}

void FlightTicket::Launch(FlightSound& of)
{
    if (sound) return;
    sound = &of;
    sound->Launched();
}

void FlightTicket::Fly()
{
    if (sound) sound->Continue();
}

void FlightTicket::Gone()
{
    if (!sound) return;
    // The ticket is emptied before the count drops, so a repeated Gone cannot remove another
    // projectile's share.
    std::exchange(sound, nullptr)->Gone();
}

} // namespace Game
