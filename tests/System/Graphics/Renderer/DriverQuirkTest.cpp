// The two ways llvmpipe draws the same triangles a hair apart, each by its reduced program. The
// arena's picture test allows a few pixels for the first and the screen's picture test some for the
// second, only while these show them: when the driver stops showing one, its test here fails, to say
// that the allowance can go.
#include "support/DriverQuirks.h"
#include "support/GLTestContext.h"

#include "System/ResourceManager.h"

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

// The renderer draws a picture's parts that show between others under several scissor boxes in one
// call, through a program that sends each instance to a viewport of its own with that box: llvmpipe
// draws some of those boxes a hair apart from the same boxes drawn one a call through the plain
// program. One box under viewport 0 draws the same pixels both ways; spread over viewports 0 to 15,
// a few boxes of the grid come out apart, single pixels by up to a dozen levels.
TEST(DriverQuirk, BoxesSharingACallDrawSomePixelsApartFromBoxesDrawnAlone)
{
    const TestSupport::QuirkDifference d = TestSupport::ViewportIndexQuirkApart(System::ResourceManager::ShaderFolder());
    if (!d.ran) BLASTOVAR_NO_DISPLAY(d.reason);
    EXPECT_GT(d.pixels, 0) << "the driver no longer differs: the arena picture test's allowance for it can go";
}

} // namespace
