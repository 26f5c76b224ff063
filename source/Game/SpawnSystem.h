#pragma once
#include "System/MessageQueue.h"

#include <glm/vec2.hpp>
#include <rttr/type>

#include <set>

namespace Game {

enum class SpawnPointType : int { Default = 0, Player1 = 1, Player2 = 2, Player3 = 3, Player4 = 4, NumPointTypes = 5 };

// Where something of a type appears in the arena (world units, y up).
struct SpawnPoint {
    SpawnPointType type = SpawnPointType::Default;
    glm::vec2 location{0.0f, 0.0f};

    // Points are ordered by type alone, so a set keeps one point per type.
    bool operator<(const SpawnPoint& other) const { return type < other.type; }
    virtual ~SpawnPoint() = default;

    RTTR_ENABLE()
};

// The spawn points of the current arena, at most one per type; the first point inserted for a
// type wins. It listens to no message.
class SpawnSystem : public System::Receiver {
public:
    virtual ~SpawnSystem() = default;

    std::set<SpawnPoint>::const_iterator FindPoint(SpawnPointType type) const;

    std::set<SpawnPoint> points;

    RTTR_ENABLE()
};

} // namespace Game
