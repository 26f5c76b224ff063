#pragma once
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <rttr/type>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace System::Graphics {

// A keyed curve over a particle's age: points (key, value) in ascending key order, evaluated by
// linear interpolation.
template <class T> class Slider {
public:
    Slider() = default;
    Slider(const T& value, float key) : values{value}, Points{key} {}

    // Inserts before the first point with a greater key (after any equal ones).
    void AddPoint(const T& value, float key)
    {
        // A hand-edited file may have left the two lists of different lengths: keep the pairs.
        const std::size_t pairs = std::min(values.size(), Points.size());
        values.resize(pairs);
        Points.resize(pairs);
        const auto at = std::upper_bound(Points.begin(), Points.end(), key);
        const auto i = at - Points.begin();
        Points.insert(at, key);
        values.insert(values.begin() + i, value);
    }

    // Whether the curve has a value for every key it lists, and at least one.
    bool Usable() const { return !Points.empty() && values.size() >= Points.size(); }

    // The points as plain arrays, to read the curve at many ages in a row; no points when the
    // curve is not usable.
    struct Curve {
        const float* keys = nullptr;
        const T* values = nullptr;
        std::size_t count = 0;
        float lowerBound = 0.0f;

        T At(float x) const
        {
            if (x < lowerBound || x < keys[0]) return values[0];
            for (std::size_t i = 1; i < count; ++i) {
                if (keys[i] > x) return values[i - 1] + (values[i] - values[i - 1]) * (x - keys[i - 1]) / (keys[i] - keys[i - 1]);
            }
            return values[count - 1];
        }
    };
    Curve View() const { return Usable() ? Curve{Points.data(), values.data(), Points.size(), lowerBound} : Curve{}; }

    // The curve at x; false, leaving `out` alone, when the curve is not usable.
    bool TryEvaluate(float x, T& out) const
    {
        const Curve curve = View();
        if (curve.count == 0) return false;
        out = curve.At(x);
        return true;
    }

    // The curve at x, or T() when it is not usable.
    T Evaluate(float x) const
    {
        T out{};
        TryEvaluate(x, out);
        return out;
    }

    std::vector<T> values;
    std::vector<float> Points;
    float lowerBound = 0.0f; // ages below it take the first value
};

} // namespace System::Graphics
