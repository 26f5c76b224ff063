#pragma once
#include "ObjectComponent/Behavior.h"

#include <glm/vec2.hpp>

namespace ObjectComponent {

// How far a weapon's blast reaches and how hard it pushes, whom it leaves alone, and what kind of
// blast the objects it reaches are told it is.
struct BlastReach {
    float radius;
    float strength;
    bool sparesOwnPlayer; // the mine's: its own player's objects are neither pushed nor hurt
    ExplosionType type;
};

// A weapon's object goes off where it stands (the origin for none, or one without a transform):
// the blast reaches what is around it on behalf of `playerID`, it is heard, `effect` shows it at
// that point, and the object is flagged for destruction.
void Detonate(Game::GameObject* object, int playerID, const BlastReach& reach, void (*effect)(glm::vec2 centre));

} // namespace ObjectComponent
