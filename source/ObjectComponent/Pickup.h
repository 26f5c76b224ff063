#pragma once
#include "ObjectComponent/Behavior.h"
#include "System/MessageQueue.h"

namespace ObjectComponent {

// An orb that charges the ultimate: it cannot be taken in its first half second, then the first
// living brawler in the player list standing on it takes it, whoever dropped it; it is gone after
// thirty seconds.
class Pickup : public Behavior, public System::Receiver {
public:
    static constexpr float kProtection = 0.5f;
    // Added to the orb's scale on each side of the box a brawler must stand in.
    static constexpr float kReach = 32.0f;

    Pickup(const std::shared_ptr<Game::GameObject>& owner, int playerID);

    void Update(float dt) override;
    std::shared_ptr<Component> Clone(std::shared_ptr<Game::GameObject> newOwner) override;
    // Blasts do not move orbs.
    void OnExplosion(glm::vec2& force, float, float, int, ExplosionType) override { force = glm::vec2(0.0f); }

    float lifetime = 30.0f;
    float timer = 0.0f;

    RTTR_ENABLE(Behavior)
};

} // namespace ObjectComponent
