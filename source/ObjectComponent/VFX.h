#pragma once
#include "ObjectComponent/Behavior.h"

#include <glm/vec2.hpp>

#include <memory>
#include <string>

namespace System::Graphics {
class Sprite;
}

namespace ObjectComponent {

// Turns its object into a one-shot sprite animation (explosions, the sniper's shot, the level's
// death effect): Play installs the sprite of a sprite-data file and starts one of its animations;
// once the animation has ended the object is flagged for destruction.
class VFX : public Behavior {
public:
    VFX(const std::shared_ptr<Game::GameObject>& owner, int playerID);

    // Does nothing unless both names are given. A missing or broken file still gives a sprite (on
    // "notexture"), which, lacking the animation, ends at the first update.
    void Play(const std::string& spriteDataName, const std::string& animationName);
    // Ends the object when its animation is over, and when it has no animated sprite at all.
    void Update(float dt) override;
    std::shared_ptr<Component> Clone(std::shared_ptr<Game::GameObject> newOwner) override;
    void OnExplosion(glm::vec2& force, float, float, int, ExplosionType) override { force = glm::vec2(0.0f); }

    RTTR_ENABLE(Behavior)
};

// A sprite of the sprite-data file `file` (named from the resource root), made for `owner` (for
// none, its offset is its place in the world), on layer 3 and playing `animation`. Adding it to the
// object is the caller's part.
std::shared_ptr<System::Graphics::Sprite> AnimatedSprite(const std::string& file, const std::string& animation,
                                                         const std::shared_ptr<Game::GameObject>& owner);

// Makes a "VFX" object at a point and plays `animation` of the sprite data `file` on it; returns the
// effect's sprite for the caller to size, or null when there is none.
System::Graphics::Sprite* PlayEffect(glm::vec2 position, const std::string& file, const std::string& animation);

// What an explosion looks like at a point: the particle effect `particleEffect` (an index of the
// particle name list) and the "explode" animation of "explosion", size x size. Returns the
// animation's sprite (on layer 3) for the caller to place in depth, or null when there is none.
System::Graphics::Sprite* PlayExplosion(glm::vec2 position, int particleEffect, float size);

} // namespace ObjectComponent
