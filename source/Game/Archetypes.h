#pragma once

namespace Game {

// Builds the prototypes every gameplay object is cloned from (GameObjectManager::CreateFromArchetype)
// and stores them in the archetype list: "Reticle", "Brawler", "Rocket", "HomingBullet", "beam",
// "Generic Box", "Mine" and "VFX". Run once during the initial load, after the texture aliases and
// the skeleton file; the prototypes themselves are never initialised or updated.
void CreateArchetypes();

} // namespace Game
