#include "System/Random.h"

#include <utility>

namespace Random {

std::mt19937_64& Engine()
{
    static std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

float Float(const float range[2])
{
    const float u = std::generate_canonical<float, 24>(Engine());
    return range[0] + (range[1] - range[0]) * u;
}

int Int(int min, int max)
{
    // The standard distribution is undefined for min > max; the reversed range is what callers mean.
    if (min > max) std::swap(min, max);
    std::uniform_int_distribution<int> dist(min, max);
    return dist(Engine());
}

void Seed(std::uint64_t seed) { Engine().seed(seed); }

} // namespace Random
