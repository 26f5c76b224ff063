// A way llvmpipe draws the same triangles a hair apart, by its reduced program. The screen's picture
// test allows a few pixels for it only while this shows it: when the driver stops showing it, this
// test fails, to say that the allowance can go.
#include "support/DriverQuirks.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

namespace {

// llvmpipe keeps the window's rows top down and turns the screen's viewport upside down for it, so a
// turned, filtered picture samples a hair apart on the screen and in a framebuffer of ours.
TEST(DriverQuirk, TheScreenSamplesATurnedPictureAHairApartFromATarget)
{
    const TestSupport::QuirkDifference d = TestSupport::ScreenRowsQuirkApart();
    if (!d.ran) BLASTOVAR_NO_DISPLAY(d.reason);
    EXPECT_GT(d.pixels, 0) << "the driver no longer differs: the screen picture test's allowance for it can go";
    EXPECT_LE(d.largest, 2) << d.pixels << " pixels apart";
}

} // namespace
