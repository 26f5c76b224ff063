#pragma once
#include "ObjectComponent/Behavior.h"
#include "System/MessageQueue.h"

namespace ObjectComponent {

// A player's fighter.
class Brawler : public Behavior, public System::Receiver {
public:
    Brawler(const std::shared_ptr<Game::GameObject>& owner);

    std::shared_ptr<Component> Clone(std::shared_ptr<Game::GameObject> newOwner) override;

    // Charges the ultimate, clamped to 0..SuperPointThreshold; a change asks for the charge effect,
    // reaching the threshold for the full-charge effect.
    void AddUltimateCharge(float amount);

    float ultimateCharge = 0.0f;

    RTTR_ENABLE(Behavior)
};

} // namespace ObjectComponent
