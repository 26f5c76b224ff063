/*
 * Checks the bounds and repeatability of Random, the rttr registrations of the glm vectors, and
 * the text carried by Utility::Exception. Random draws from shared state, so a test that compares
 * exact draws seeds it first.
 */
#include "System/Random.h"
#include "Utility/Exception.h"

#include <glm/vec2.hpp>
#include <gtest/gtest.h>
#include <rttr/type>

#include <set>

namespace {

TEST(RandomTest, IntRanges)
{
    Random::Seed(42);
    EXPECT_EQ(Random::Int(3, 3), 3);
    std::set<int> seen, reversed;
    for (int i = 0; i < 200; ++i) {
        seen.insert(Random::Int(0, 1));
        // Bounds given high first still cover 2 to 5 with both ends included. In 200 draws over
        // four values, one that never turns up points to a wrong range, not to bad luck.
        reversed.insert(Random::Int(5, 2));
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1}));
    EXPECT_EQ(reversed, (std::set<int>{2, 3, 4, 5}));
}

TEST(RandomTest, FloatRanges)
{
    const float same[2] = {2.5f, 2.5f};
    EXPECT_EQ(Random::Float(same), 2.5f);
    const float reversed[2] = {1.0f, -1.0f};
    for (int i = 0; i < 100; ++i) {
        const float v = Random::Float(reversed);
        // With reversed bounds the second value is excluded and the first allowed: -1.0 must not
        // come back, 1.0 may.
        EXPECT_GT(v, -1.0f);
        EXPECT_LE(v, 1.0f);
    }
}

TEST(RandomTest, SeedRepeats)
{
    Random::Seed(7);
    const int a = Random::Int(0, 1000000);
    Random::Seed(7);
    EXPECT_EQ(Random::Int(0, 1000000), a);
}

// Registrations live in the engine's object files; this proves the linker kept them.
TEST(ReflectionTest, VectorsAreRegistered)
{
    const rttr::type t = rttr::type::get_by_name("vec2");
    ASSERT_TRUE(t.is_valid());
    EXPECT_EQ(t, rttr::type::get<glm::vec2>());
    glm::vec2 v{1, 2};
    EXPECT_TRUE(t.get_property("y").set_value(v, 5.0f));
    EXPECT_EQ(v.y, 5.0f);
    EXPECT_TRUE(rttr::type::get_by_name("vec4").get_property("w").is_valid());
}

TEST(ExceptionTest, CarriesItsMessage)
{
    try {
        throw Utility::Exception("Failed to create window! no display");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Failed to create window! no display");
    }
}

} // namespace
