#pragma once
#include "ObjectComponent/Behavior.h"

#include <glm/vec2.hpp>

#include <memory>

namespace System::Graphics {
class Sprite;
}

namespace ObjectComponent {

// One of the mines the mine ultimate scatters: it slides off in a random direction at a random
// speed, brakes to a stop, blinks a light in its player's colour, and explodes when a rocket or a
// brawler of another player touches it. Its blast spares its own player's objects.
class Mine : public Behavior {
public:
    static constexpr float kBlinkPeriod = 0.5f;
    static constexpr float kEffectSize = 300.0f;

    Mine(const std::shared_ptr<Game::GameObject>& owner, int playerID);
    ~Mine() override;

    void Init() override;
    void Update(float dt) override;
    std::shared_ptr<Component> Clone(std::shared_ptr<Game::GameObject> newOwner) override;
    void OnExplosion(glm::vec2& force, float, float, int, ExplosionType) override { force = glm::vec2(0.0f); }

    void Explode();

    // Its own sprite, drawn where the mine is, just in front of the backplate.
    std::shared_ptr<System::Graphics::Sprite> light;
    float blinkTimer = 0.0f;
    // Whether the next blink turns the light on. It starts false, so the first blink leaves the
    // light off: dark for the first second, then on and off every half second.
    bool lightOnNext = false;
    glm::vec2 speedRange{0.0f, 0.0f};
    float deceleration = 0.0f;
    glm::vec2 direction{1.0f, 0.0f};
    bool moving = true;

    RTTR_ENABLE(Behavior)

private:
    void Blink(float dt);
    void Brake();
    bool Triggered() const;
};

} // namespace ObjectComponent
