/*
 * Sets off a weapon: pushes what is around it, plays the hit sound, shows the effect and flags the
 * object.
 */
#include "ObjectComponent/Blast.h"

#include "Game/GameObject.h"
#include "Game/GameplayEffects.h"
#include "Game/PhysicsManager.h"
#include "ObjectComponent/TransformComponent.h"

namespace ObjectComponent {

void Detonate(Game::GameObject* object, int playerID, const BlastReach& reach, void (*effect)(glm::vec2 centre))
{
    // Taken once, so that the push and the effect share the same point.
    const glm::vec2 centre = PositionOf(object);
    Game::PhysicsManager::Instance().ApplyRadialForce(centre, reach.radius, reach.strength, playerID, reach.sparesOwnPlayer, reach.type);
    Game::PlaySound(System::Audio::Rocket_Hit);
    effect(centre);
    if (object) object->destroyFlag = true;
}

} // namespace ObjectComponent
