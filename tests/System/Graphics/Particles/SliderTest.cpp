/*
 * Checks a curve held as two parallel lists, keys in Points and numbers in values, paired by
 * index. The constructor and AddPoint both take the value first and the key second. The cases
 * build small curves, read them through Evaluate or TryEvaluate, and then break the pairing by
 * hand to see what a lookup gives.
 */
#include "System/Graphics/Particles/Slider.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using System::Graphics::Slider;

namespace {

TEST(Slider, AddPointKeepsKeysInOrderWithEqualKeysAfterTheOthers)
{
    Slider<float> s(0.0f, 0.0f);
    s.AddPoint(0.5f, 0.5f);
    // Value 1 at key 0 goes behind the first point, which has the same key, and ahead of key 0.5,
    // so the values read 0, 1, 0.5.
    s.AddPoint(1.0f, 0.0f);
    EXPECT_EQ(s.Points, (std::vector<float>{0.0f, 0.0f, 0.5f}));
    EXPECT_EQ(s.values, (std::vector<float>{0.0f, 1.0f, 0.5f}));
}

struct EvaluateCase {
    const char* name;
    float x;
    float expected;
};
void PrintTo(const EvaluateCase& c, std::ostream* os) { *os << c.name; }

class SliderEvaluate : public ::testing::TestWithParam<EvaluateCase> {};

TEST_P(SliderEvaluate, InterpolatesBetweenPointsAndHoldsTheEnds)
{
    Slider<float> s(0.0f, 0.0f);
    s.AddPoint(10.0f, 1.0f);
    EXPECT_FLOAT_EQ(s.Evaluate(GetParam().x), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SliderEvaluate,
                         ::testing::Values(EvaluateCase{"Quarter", 0.25f, 2.5f}, EvaluateCase{"LastPoint", 1.0f, 10.0f},
                                           EvaluateCase{"Beyond", 2.0f, 10.0f}, EvaluateCase{"Before", -1.0f, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Slider, OnePointCurveIsConstantAndVectorsInterpolatePerComponent)
{
    const Slider<glm::vec2> one(glm::vec2(3.0f, -4.0f), 0.5f);
    for (float x : {-10.0f, 0.0f, 0.5f, 0.7f, 10.0f}) EXPECT_EQ(one.Evaluate(x), glm::vec2(3.0f, -4.0f)) << x;

    Slider<glm::vec4> colour(glm::vec4(1.0f, 0.0f, 0.0f, 1.0f), 0.0f);
    colour.AddPoint(glm::vec4(0.0f, 1.0f, 0.5f, 0.0f), 0.5f);
    // 0.25 is halfway between the keys 0 and 0.5, so z, for one, is (0 + 0.5) / 2 = 0.25.
    const glm::vec4 mid = colour.Evaluate(0.25f);
    EXPECT_FLOAT_EQ(mid.x, 0.5f);
    EXPECT_FLOAT_EQ(mid.y, 0.5f);
    EXPECT_FLOAT_EQ(mid.z, 0.25f);
    EXPECT_FLOAT_EQ(mid.w, 0.5f);
}

TEST(Slider, AgesBelowTheLowerBoundTakeTheFirstValue)
{
    Slider<float> s(0.0f, 0.0f);
    s.AddPoint(10.0f, 1.0f);
    s.lowerBound = 0.5f;
    // Without the bound this would interpolate to 2.5. Above the bound nothing is rescaled: 0.75
    // still gives 7.5.
    EXPECT_EQ(s.Evaluate(0.25f), 0.0f);
    EXPECT_FLOAT_EQ(s.Evaluate(0.75f), 7.5f);
}

// Only a hand-edited file makes these; they must give nothing rather than read past a list.
TEST(Slider, ACurveWithoutAUsablePointGivesNothing)
{
    Slider<float> empty;
    Slider<float> short_values;
    short_values.values = {1.0f};
    short_values.Points = {0.0f, 0.5f, 1.0f};
    for (const Slider<float>* s : {&empty, &short_values}) {
        // A marker value, so that a failed lookup writing to out would show.
        float out = 42.0f;
        EXPECT_FALSE(s->Usable());
        EXPECT_FALSE(s->TryEvaluate(0.75f, out));
        EXPECT_EQ(out, 42.0f);
        EXPECT_EQ(s->Evaluate(0.75f), 0.0f);
    }
    // Extra values beyond the keys are simply not reached.
    Slider<float> extra;
    extra.values = {1.0f, 2.0f, 3.0f};
    extra.Points = {0.0f, 1.0f};
    EXPECT_FLOAT_EQ(extra.Evaluate(0.5f), 1.5f);
    // Adding a point to an uneven curve keeps the pairs it has.
    short_values.AddPoint(5.0f, 0.25f);
    // Keys 0.5 and 1 had no value to go with them and are dropped; the pair (0, 1) stays ahead of
    // the new one.
    EXPECT_EQ(short_values.Points, (std::vector<float>{0.0f, 0.25f}));
    EXPECT_EQ(short_values.values, (std::vector<float>{1.0f, 5.0f}));
}

} // namespace
