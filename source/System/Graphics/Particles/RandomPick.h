#pragma once
// The particle modules' random values, all from the program-wide engine.
#include "System/Random.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <algorithm>

namespace System::Graphics {

// Uniform in [min, max).
inline float RandomIn(float min, float max)
{
    const float range[2] = {min, max};
    return ::Random::Float(range);
}

// Uniform between the two, whichever is smaller: [min(value, range), max(value, range)).
inline float RangePick(float value, float range) { return RandomIn(std::min(value, range), std::max(value, range)); }
// Per component, x before y.
inline glm::vec2 RangePick(const glm::vec2& value, const glm::vec2& range)
{
    const float x = RangePick(value.x, range.x);
    const float y = RangePick(value.y, range.y);
    return glm::vec2(x, y);
}
// Per component: red, green, blue, alpha.
inline glm::vec4 RangePick(const glm::vec4& value, const glm::vec4& range)
{
    const float r = RangePick(value.x, range.x);
    const float g = RangePick(value.y, range.y);
    const float b = RangePick(value.z, range.z);
    const float a = RangePick(value.w, range.w);
    return glm::vec4(r, g, b, a);
}

} // namespace System::Graphics
