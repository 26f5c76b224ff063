#pragma once
#include "ObjectComponent/BrawlerState.h"

#include <glm/vec2.hpp>

#include <memory>
#include <vector>

namespace System::Graphics {
class Sprite;
}

namespace ObjectComponent {

// The ultimate: the brawler's state 3, made by Brawler::SetUltimate from its ultimate type.
class BrawlerStateAbility : public BrawlerState {
public:
    using BrawlerState::BrawlerState;
};

// A beam to both sides that holds the brawlers it touches, then launches them.
class BrawlerStateAbilityBeam : public BrawlerStateAbility {
public:
    using BrawlerStateAbility::BrawlerStateAbility;
    void OnEnter(Types::StateData data) override;
    Types::StateData OnExit() override;
    void Update(Types::FiniteStateMachine* machine) override;
    bool HoldsBody() const override { return true; }
    // The beam stays on the screen, where it was, while the match is paused.
    void PausedFrame() override;

    // The living brawlers of other players whose position lies in a box (edges included), in
    // player-list order.
    std::vector<Brawler*> Targets(glm::vec2 centre, glm::vec2 size) const;
    // Launches a target away from the beam's end it stands by; one exactly on it goes straight up.
    void Launch(Brawler& target, glm::vec2 anchor) const;

    float elapsed = 0.0f;
    glm::vec2 leftEnd{0.0f, 0.0f};
    glm::vec2 rightEnd{0.0f, 0.0f};
    std::shared_ptr<System::Graphics::Sprite> bodySprite;
    std::shared_ptr<System::Graphics::Sprite> startSprite;

private:
    void Draw(glm::vec2 p) const;
    void Hold(Brawler& target) const;
};

// One homing rocket from the hand; lasts as long as the arm animation.
class BrawlerStateAbilityRocket : public BrawlerStateAbility {
public:
    using BrawlerStateAbility::BrawlerStateAbility;
    void OnEnter(Types::StateData data) override;
    void Update(Types::FiniteStateMachine* machine) override;

private:
    bool armAnimating = false;
};

// A spread of mines around the brawler; lasts as long as the flail animation.
class BrawlerStateAbilityMine : public BrawlerStateAbility {
public:
    using BrawlerStateAbility::BrawlerStateAbility;
    void OnEnter(Types::StateData data) override;
    void Update(Types::FiniteStateMachine* machine) override;

private:
    bool flailing = false;
};

// The brawler vanishes and steers a reticle; a shot hits the first brawler under it.
class BrawlerStateAbilitySniper : public BrawlerStateAbility {
public:
    // Keyboard keys that steer the reticle (key codes: scancode + 5): W, A, S, D.
    static constexpr int kKeyUp = 31, kKeyLeft = 9, kKeyDown = 27, kKeyRight = 12;
    // The shot's box is this many times the reticle's scale.
    static constexpr float kShotBox = 1.75f;

    using BrawlerStateAbility::BrawlerStateAbility;
    void OnEnter(Types::StateData data) override;
    Types::StateData OnExit() override;
    void Update(Types::FiniteStateMachine* machine) override;
    void OnShoot() override;
    bool HoldsBody() const override { return true; }

    std::shared_ptr<Game::GameObject> reticle;
    glm::vec2 savedPosition{0.0f, 0.0f};
    float elapsed = 0.0f;

private:
    // The player's steering: the left stick, or W/A/S/D for the keyboard's slot.
    glm::vec2 Steering() const;
};

} // namespace ObjectComponent
