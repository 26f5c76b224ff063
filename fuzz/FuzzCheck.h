#pragma once
#include <cstdio>
#include <cstdlib>

namespace FuzzCheck {

// A broken promise is a crash for libFuzzer to keep the input of.
inline void Check(bool condition, const char* what)
{
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace FuzzCheck
