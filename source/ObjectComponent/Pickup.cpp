/*
 * Ages an orb while the fight runs and, once its protection is over, tests the players against a
 * box around it. Both ways to end, expiry and collection, set destroyFlag and return at once, so
 * an orb is never both expired and collected in one update.
 */
#include "ObjectComponent/Pickup.h"

#include "Game/DesignerValues.h"
#include "Game/FightHolds.h"
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/GameplayEffects.h"
#include "ObjectComponent/Brawler.h"
#include "ObjectComponent/TransformComponent.h"
#include "Utility/Registration.h"


namespace ObjectComponent {

Pickup::Pickup(const std::shared_ptr<Game::GameObject>& owner, int playerID) : Behavior(owner, BehaviorType::Pickup, playerID)
{
    requiredTypes = {ComponentType::Sprite, ComponentType::Physics};
}

// The clone starts with a timer of zero and the default lifetime; a lifetime changed on this orb
// is not carried over.
std::shared_ptr<Component> Pickup::Clone(std::shared_ptr<Game::GameObject> newOwner)
{
    return std::make_shared<Pickup>(newOwner, playerID);
}

void Pickup::Update(float dt)
{
    Game::GameObject* object = OwnerObject();
    if (!object || !Game::FightRuns()) return; // it neither ages nor is collected
    timer += dt;
    if (timer > lifetime) {
        object->destroyFlag = true;
        return;
    }
    const TransformComponent* transform = object->Transform();
    if (timer <= kProtection || !transform) return;

    const glm::vec2 centre(transform->Position);
    // kReach is added to the full size before halving: a scale of 20 gives a half size of 26, so
    // the box reaches 16 beyond each edge of the orb.
    const glm::vec2 half = (glm::vec2(transform->Scale) + kReach) * 0.5f;
    for (const auto& player : GameObjectManager::playerList) {
        Brawler* brawler = player ? player->Get<Brawler>() : nullptr;
        // A dead brawler's hidden body collects nothing.
        if (!brawler || !brawler->bAlive) continue;
        const glm::vec2 p = brawler->Position();
        // Only the brawler's position point is tested, not its size, and a point right on the
        // border counts as inside.
        if (centre.x - half.x <= p.x && p.x <= centre.x + half.x && centre.y - half.y <= p.y && p.y <= centre.y + half.y) {
            brawler->AddUltimateCharge(Game::designerValues.SuperPointsPerPellet);
            object->destroyFlag = true;
            return;
        }
    }
}

} // namespace ObjectComponent

BLASTOVAR_REGISTRATION
{
    rttr::registration::class_<ObjectComponent::Pickup>("Pickup");
}
