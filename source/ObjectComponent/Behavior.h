#pragma once
#include "ObjectComponent/Component.h"

#include <cstdint>

#include <glm/vec2.hpp>

namespace ObjectComponent {

enum class BehaviorType : int { Brawler = 0, Rocket = 1, HomingBullet = 2, Mine = 3, Pickup = 4, VFX = 5 };

// Where a blast came from, as the exploding object reports it.
enum ExplosionType : int { EXPLOSION_ROCKET = 1, EXPLOSION_HOMING = 3, EXPLOSION_MINE = 5 };

// The base of the scripted behaviours: brawlers, rockets, mines, pickups and effects.
class Behavior : public Component {
public:
    static constexpr ComponentType kType = ComponentType::Behavior;

    Behavior(const std::shared_ptr<Game::GameObject>& owner, BehaviorType kind, int playerID);

    std::shared_ptr<Component> Clone(std::shared_ptr<Game::GameObject> newOwner) override;

    // A blast reached the object. On entry `force` is the unit direction from the blast centre to
    // the object; on return it is the direction (not yet scaled by strength) that will be applied.
    virtual void OnExplosion(glm::vec2& force, float distance, float radius, int sourcePlayerID, ExplosionType type) {}

    // Called when an object is made from an archetype with an ultimate chosen; only the brawler
    // has an ultimate to set.
    virtual void SetUltimate(int ultimateType) {}

    BehaviorType kind;
    int playerID;

    RTTR_ENABLE(Component)
};

} // namespace ObjectComponent
