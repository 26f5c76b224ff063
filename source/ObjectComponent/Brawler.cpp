#include "ObjectComponent/Brawler.h"

#include "Game/DesignerValues.h"
#include "Game/GameObject.h"
#include "Game/GameplayEffects.h"
#include "ObjectComponent/TransformComponent.h"

#include <rttr/registration>

namespace ObjectComponent {

namespace {
constexpr int kEffectCharge = 18;
constexpr int kEffectFullCharge = 19;
} // namespace

Brawler::Brawler(const std::shared_ptr<Game::GameObject>& owner) : Behavior(owner, BehaviorType::Brawler, 0) {}

std::shared_ptr<Component> Brawler::Clone(std::shared_ptr<Game::GameObject> newOwner)
{
    auto copy = std::make_shared<Brawler>(newOwner);
    copy->playerID = playerID;
    return copy;
}

void Brawler::AddUltimateCharge(float amount)
{
    const float threshold = Game::designerValues.SuperPointThreshold;
    const float sum = ultimateCharge + amount;
    const float charge = sum < 0.0f ? 0.0f : std::min(threshold, sum);
    if (charge != ultimateCharge) {
        Game::GameObject* object = OwnerObject();
        const auto* transform = object ? object->Transform() : nullptr;
        const glm::vec2 at = transform ? glm::vec2(transform->Position) : glm::vec2(0.0f);
        if (charge != threshold)
            Game::RequestEffect(kEffectCharge, at);
        else
            Game::RequestEffect(kEffectFullCharge, at, -1.0f, GetOwner());
    }
    ultimateCharge = charge;
}

} // namespace ObjectComponent

RTTR_REGISTRATION
{
    rttr::registration::class_<ObjectComponent::Brawler>("Brawler");
}
