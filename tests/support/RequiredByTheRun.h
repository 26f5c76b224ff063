#pragma once
// Some tests need something of the machine: a display, the Tiled editor, private mount namespaces,
// the GL driver's counters. Without it such a test is skipped, unless the run requires it
// (./test.sh sets BLASTOVAR_REQUIRE_DISPLAY, BLASTOVAR_REQUIRE_TILED, BLASTOVAR_REQUIRE_NAMESPACES
// and BLASTOVAR_REQUIRE_GL_EXTENSIONS to 1): there a missing one fails the test, so that a check the
// run claims to make is never skipped in it. What the machine has decides a skip, never what a test
// counted: a count of nothing is a failure like any other wrong count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace TestSupport {

// Whether the environment variable is set to 1.
inline bool RequiredByTheRun(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && std::strcmp(value, "1") == 0;
}

} // namespace TestSupport

// Ends the current test for want of what `variable` requires: a failure when the run requires it,
// a skip otherwise.
#define BLASTOVAR_MISSING(variable, reason)                                                    \
    do {                                                                                       \
        if (TestSupport::RequiredByTheRun(variable)) FAIL() << (reason);                       \
        else GTEST_SKIP() << (reason);                                                         \
    } while (0)
