#pragma once
#include "Game/GameplayEffects.h"
#include "ObjectComponent/Behavior.h"
#include "System/MessageQueue.h"

#include <glm/vec2.hpp>

namespace ObjectComponent {

// The rocket ultimate's projectile: every frame it turns at a fixed rate towards the nearest living
// brawler of another player and flies along its heading at a fixed speed. It bursts on touching
// another player's object that is not a basic rocket, and after kMaxFlightTime in any case.
class HomingBullet : public Behavior, public System::Receiver {
public:
    // Without a target it would fly through walls for ever, and it can circle a target inside its
    // turning circle without touching it.
    static constexpr float kMaxFlightTime = 10.0f;
    static constexpr float kTrailSeconds = 120.0f;

    HomingBullet(const std::shared_ptr<Game::GameObject>& owner, int playerID);

    void Init() override;
    void Update(float dt) override;
    void Shutdown() override;
    std::shared_ptr<Component> Clone(std::shared_ptr<Game::GameObject> newOwner) override;
    void OnExplosion(glm::vec2& force, float, float, int, ExplosionType) override { force = glm::vec2(0.0f); }

    // From `position` to the nearest living, touchable brawler of another player (the earlier one
    // in the player list on a tie); (0, 0) when there is none.
    glm::vec2 FindTargetDirection(glm::vec2 position) const;
    void Explode();

    // The one sound of every homing rocket in flight.
    static Game::FlightSound& TravelSound();

    bool exploded = false;
    float flightTime = 0.0f;

    RTTR_ENABLE(Behavior)

private:
    Game::FlightTicket travel; // its part in the travel sound
};

// The homing rocket's explosion effect at a point, sized by the designer values' blast radius.
void SpawnHomingExplosionEffect(glm::vec2 position);

} // namespace ObjectComponent
