#pragma once
#include <rttr/type>

#include <vector>

namespace Types {

// One point of a curve: at `index`, the curve has `value`.
template <typename I, typename V>
struct DataPoint {
    I index{};
    V value{};
};

// A piecewise-linear lookup from one number to another, as the designers tune knockback and damage.
// The points are used in the order they are stored, which is expected to be ascending by index;
// nothing sorts them.
template <typename I, typename V>
class LinearRelationship {
public:
    using Point = DataPoint<I, V>;

    virtual ~LinearRelationship() = default;

    // Below the first index the first value holds, beyond the last the last value; an empty curve
    // is 0 everywhere. A NaN input finds no index at or above it and gets the last value.
    V Evaluate(I x) const
    {
        std::size_t i = 0;
        while (i < dataPoints.size() && !(dataPoints[i].index >= x)) ++i;
        if (i == dataPoints.size()) return dataPoints.empty() ? V{} : dataPoints.back().value;
        const Point& p = dataPoints[i];
        if (p.index == x || i == 0) return p.value;
        const Point& q = dataPoints[i - 1];
        return q.value + (q.value - p.value) / (q.index - p.index) * (x - q.index);
    }

    std::vector<Point> dataPoints;

    RTTR_ENABLE()
};

using LinearRelationshipF = LinearRelationship<float, float>;

} // namespace Types
