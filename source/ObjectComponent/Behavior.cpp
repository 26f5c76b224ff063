/*
 * Stores which kind of behaviour an object has and which player it belongs to, hands both to the
 * new owner on Clone, and registers the class with RTTR.
 */
#include "ObjectComponent/Behavior.h"
#include "Utility/Registration.h"


namespace ObjectComponent {

Behavior::Behavior(const std::shared_ptr<Game::GameObject>& owner, BehaviorType kind, int playerID)
    : Component(ComponentType::Behavior, owner), kind(kind), playerID(playerID)
{
}

std::shared_ptr<Component> Behavior::Clone(std::shared_ptr<Game::GameObject> newOwner)
{
    return std::make_shared<Behavior>(newOwner, kind, playerID);
}

} // namespace ObjectComponent

BLASTOVAR_REGISTRATION
{
    rttr::registration::class_<ObjectComponent::Behavior>("Behavior");
}
