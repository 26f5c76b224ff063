#pragma once
#include "System/Audio/AudioEngine.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <memory>

namespace System {
class Message;
class MessageType_ParticleMessage;
namespace Graphics {
class ParticleEmitterCPU;
}
} // namespace System

namespace Game {

class GameObject;

// Particle effects gameplay asks for, by their place in the particle name list.
enum GameplayEffect : int {
    EFFECT_FOOTSTEP_LEFT = 0,
    EFFECT_FOOTSTEP_RIGHT = 1,
    EFFECT_JUMP = 2,
    EFFECT_LANDING = 3,
    EFFECT_HIT = 4,
    EFFECT_MUZZLE = 5,
    EFFECT_ROCKET_TRAIL = 6,
    EFFECT_ROCKET_EXPLOSION = 7,
    EFFECT_SHOT_SMOKE = 8,
    EFFECT_HOMING_TRAIL = 9,
    EFFECT_HOMING_EXPLOSION = 10,
    EFFECT_KNOCKBACK_TRAIL = 11,
    EFFECT_WALL_IMPACT = 12,
    EFFECT_DAMAGE_SMOKE = 14,
    EFFECT_CHARGE_GAIN = 18,
    EFFECT_ULTIMATE_READY = 19,
    EFFECT_BEAM_CHARGE = 21,
    EFFECT_BEAM_HIT = 22,
    EFFECT_MINE_DEPLOY = 23,
    EFFECT_MINE_EXPLOSION = 24,
    EFFECT_SNIPER_START = 25,
    EFFECT_SNIPER_HIT = 26,
};

// The tint of a player number 1..4; false (and `colour` untouched) for any other number.
bool PlayerColour(int player, glm::vec3& colour);

// Asks for particle effect `index` at `position` (MESSAGE_SPAWN_PARTICLE); a duration of -1 keeps
// the effect's own, and a followed object carries the effect along while it lives.
void RequestEffect(int index, glm::vec2 position, float duration = -1.0f, std::shared_ptr<GameObject> follow = nullptr);

// The receiving end of RequestEffect: the effect a MESSAGE_SPAWN_PARTICLE message names, started at
// its place with the effect's own length. Nothing is started (a null emitter) when the message is no
// effect request, its index names no effect, or the pool has no room; the request is set whenever
// the message is one, for its length and followed object.
struct StartedEffect {
    System::Graphics::ParticleEmitterCPU* emitter = nullptr;
    const System::MessageType_ParticleMessage* request = nullptr;
};
StartedEffect StartRequestedEffect(const std::shared_ptr<System::Message>& message);

// The audio engine gameplay plays through: the program's own unless a test put another in place.
System::Audio::AudioEngine& GameplayAudio();
void UseGameplayAudio(System::Audio::AudioEngine* engine); // null: the program's own again

// A one-shot of a sound-table entry at volume 1 and pitch 1.
void PlaySound(System::Audio::SFX_Events entry);

// One continuous sound for a kind of projectile: it starts when the first one appears, is started
// again only once the clip has ended while any still fly, and fades out when the last one is gone.
// Restarting the engine's one instance of the path on every update would replay the clip's first
// frame over and over.
class FlightSound {
public:
    explicit FlightSound(System::Audio::SFX_Events entry) : entry(entry) {}

    void Launched(); // a projectile appeared
    void Continue(); // a projectile in flight updated
    void Gone();     // a projectile exploded or was destroyed (once per Launched)

    int InFlight() const { return inFlight; }
    // The engine's instance of the sound's path, looked up afresh: the engine may have been
    // replaced or have let it go; null when there is none.
    FMOD::Studio::EventInstance* Instance() const;
    bool Playing() const;

private:
    System::Audio::SFX_Events entry;
    int inFlight = 0;
};

// One projectile's part in its kind's FlightSound: counted in from its launch and out once, whether
// it explodes or its object goes with the level. A copy holds no part.
class FlightTicket {
public:
    FlightTicket() = default;
    FlightTicket(const FlightTicket&) {}
    FlightTicket& operator=(const FlightTicket&) { return *this; }

    void Launch(FlightSound& sound); // counts the projectile in (once)
    void Fly();                      // an update of the projectile: keeps the sound going
    void Gone();                     // counts it out; nothing after the first time

private:
    FlightSound* sound = nullptr;
};

} // namespace Game
