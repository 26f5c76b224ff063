#pragma once
#include <cstdint>
#include <random>

namespace Random {

// One program-wide generator, seeded once from the platform's random device.
std::mt19937_64& Engine();

// range[0] + (range[1] - range[0]) * u with u uniform in [0, 1); a reversed range is fine.
float Float(const float range[2]);
// Uniform over [min, max], both ends included; a reversed range is treated as [max, min].
int Int(int min, int max);
// Makes the sequence repeatable (tests, replays).
void Seed(std::uint64_t seed);

} // namespace Random
