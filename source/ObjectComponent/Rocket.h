#pragma once
#include "Game/GameplayEffects.h"
#include "ObjectComponent/Behavior.h"
#include "System/MessageQueue.h"

#include <glm/vec2.hpp>

namespace ObjectComponent {

// The basic rocket a brawler fires. It never steers: it turns along its velocity and ends in one
// explosion, when its lifetime has run out, when it touches something that is neither a brawler nor
// a mine, or on a direct hit on another player's brawler. It flies through its own player's brawler
// and mines, and leaves other players' mines to set themselves off.
class Rocket : public Behavior, public System::Receiver {
public:
    static constexpr float kLifetime = 8.0f / 3.0f;
    static constexpr float kBlastRadius = 150.0f;
    static constexpr float kBlastStrength = 1000.0f;
    // From this share of its life on, the rocket blinks white and red.
    static constexpr float kBlinkFrom = 0.75f;

    Rocket(const std::shared_ptr<Game::GameObject>& owner, int playerID);

    void Init() override;
    void Update(float dt) override;
    void Shutdown() override;
    std::shared_ptr<Component> Clone(std::shared_ptr<Game::GameObject> newOwner) override;
    // No blast moves a rocket.
    void OnExplosion(glm::vec2& force, float, float, int, ExplosionType) override { force = glm::vec2(0.0f); }

    void Explode();

    // The one travel sound of every rocket in flight.
    static Game::FlightSound& TravelSound();

    bool exploded = false;
    float timer = 0.0f;
    float lifetime = kLifetime;
    bool blink = false;

    RTTR_ENABLE(Behavior)

private:
    void Blink();
    Game::FlightTicket travel; // its part in the travel sound
};

// The rocket's explosion effect at a point: the particle effect and a 300 x 300 explosion sprite.
void SpawnExplosionEffect(glm::vec2 position);

} // namespace ObjectComponent
