#pragma once
#include <glm/vec2.hpp>

#include <memory>

namespace Game {

class GameObject;

// The row and column of the response matrix. Groups in use: 1 disabled (dead or sniping brawler),
// 2 brawler, 3 knocked-back brawler and generic boxes, 4 rocket, 5 floor, 6 homing rocket, 7 mine,
// 8 pickup orb, 9 the probe group of a swept move. 0 is given to no collider.
enum CollisionGroup : int {
    CollisionGroup_None = 0,
    CollisionGroup_Disabled = 1,
    CollisionGroup_Brawler = 2,
    CollisionGroup_Knockback = 3,
    CollisionGroup_Rocket = 4,
    CollisionGroup_Floor = 5,
    CollisionGroup_Homing = 6,
    CollisionGroup_Mine = 7,
    CollisionGroup_Pickup = 8,
    CollisionGroup_Probe = 9,
};
constexpr int kCollisionGroups = 10;

// A group made safe to index the matrix with.
constexpr int ClampGroup(int group) { return group < 0 ? 0 : (group >= kCollisionGroups ? kCollisionGroups - 1 : group); }

enum CollisionResponse : int { CR_None = 0, CR_Trigger = 1, CR_Push = 2, CR_Bounce = 3, CR_Block = 4, CR_Solid = 5 };

enum CollisionEventKind : int { CollisionStarted = 37, CollisionPersisted = 38, CollisionEnded = 39 };

const char* CollisionEventKindName(CollisionEventKind kind);

// One entry of a collider's contact list: what it touched in the last fixed step.
struct CollisionContact {
    glm::vec2 normal{0.0f, 0.0f};
    GameObject* other = nullptr;
    CollisionEventKind kind = CollisionStarted;
};

// One record of the engine; a is the object whose collider was tested, b the one it was tested
// against. The records keep both objects alive until they age out.
struct CollisionEvent {
    CollisionEventKind kind = CollisionStarted;
    std::shared_ptr<GameObject> a;
    std::shared_ptr<GameObject> b;
    glm::vec2 normal{0.0f, 0.0f};
};

} // namespace Game
