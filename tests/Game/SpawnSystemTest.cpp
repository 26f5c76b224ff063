/*
 * Checks that a spawn system's points stay unique per type and sorted by type, with FindPoint
 * giving end() for a type without a point.
 */
#include "Game/SpawnSystem.h"

#include <gtest/gtest.h>

namespace {

using Game::SpawnPointType;

TEST(SpawnSystemTest, FirstPointPerTypeWinsAndMissingTypesAreNotFound)
{
    Game::SpawnSystem spawns;
    auto point = [](SpawnPointType type, float x) {
        Game::SpawnPoint p;
        p.type = type;
        p.location = {x, 0};
        return p;
    };
    spawns.points.insert(point(SpawnPointType::Player2, 1));
    spawns.points.insert(point(SpawnPointType::Player1, 2));
    spawns.points.insert(point(SpawnPointType::Player2, 3)); // ignored: Player2 has its point
    spawns.points.insert(point(SpawnPointType::Default, 4));

    // Finds the point at x = 1, from the first Player2 insert, so the later one at x = 3 did not
    // replace it.
    auto p2 = spawns.FindPoint(SpawnPointType::Player2);
    ASSERT_NE(p2, spawns.points.end());
    EXPECT_EQ(p2->location.x, 1);
    EXPECT_EQ(spawns.FindPoint(SpawnPointType::Player3), spawns.points.end());

    // Inserted as Player2, Player1, Player2, Default, the points come out in type order and three
    // in number.
    std::vector<SpawnPointType> order;
    for (const auto& p : spawns.points) order.push_back(p.type);
    EXPECT_EQ(order, (std::vector<SpawnPointType>{SpawnPointType::Default, SpawnPointType::Player1, SpawnPointType::Player2}));
}

} // namespace
