// The level's arithmetic on its own: the clock's cues, the knock-out sides, the HUD's numbers and
// the camera's framing.
#include "Game/DesignerValues.h"
#include "Game/LevelRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Game;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(LevelRulesTest, ClockCues)
{
    struct Case {
        float t;
        int current;
        int cue;
    };
    const Case cases[] = {
        {180.0f, 0, 1},   {181.0f, 7, 1},  {150.0f, 1, 1},  {120.1f, 1, 1}, {119.5f, 1, 2}, {119.1f, 2, 2},
        {60.0f, 2, 3},    {30.0f, 3, 4},   {20.5f, 4, 4},   {20.0f, 4, 5},  {20.1f, 4, 4},  {15.0f, 5, 5},  {10.1f, 5, 5},
        {10.5f, 5, 5},    {9.5f, 5, 6},    {8.5f, 6, 7},    {1.5f, 13, 14}, {1.05f, 14, 15}, {0.5f, 14, 15},
        {0.1f, 15, 15},   {-0.5f, 15, 15},
        {kNaN, 4, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(TimerCue(c.t, c.current), c.cue) << c.t << " from " << c.current;
}

// Walks the clock down from 180 in 1/60 s frames: the cue changes (and the tick sounds) at the start,
// at two minutes, one minute, 30 s and 20 s, and once in each of the last ten seconds.
TEST(LevelRulesTest, ClockTicksOncePerCueOverAMatch)
{
    float t = 180.0f;
    int cue = 0;
    std::vector<int> ticks;
    while (t >= 0.0f) {
        const int next = TimerCue(t, cue);
        if (next != cue) ticks.push_back(next);
        cue = next;
        t -= 1.0f / 60.0f;
    }
    EXPECT_EQ(ticks, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST(LevelRulesTest, OutOfBoundsSides)
{
    const glm::vec2 c(100.0f, -50.0f), s(400.0f, 200.0f); // x -100..300, y -150..50
    struct Case {
        const char* name;
        glm::vec2 p;
        int side;
    };
    const Case cases[] = {
        {"inside", {0.0f, 0.0f}, 0},
        {"left", {-101.0f, 0.0f}, 1},
        {"top", {0.0f, 51.0f}, 2},
        {"right", {301.0f, 0.0f}, 3},
        {"bottom", {0.0f, -151.0f}, 4},
        {"left and top", {-101.0f, 51.0f}, 1},
        {"top and right", {301.0f, 51.0f}, 2},
        {"right and bottom", {301.0f, -151.0f}, 3},
        {"on the left edge", {-100.0f, 0.0f}, 0},
        {"on the top right corner", {300.0f, 50.0f}, 0},
        {"NaN x", {kNaN, 0.0f}, 1},
        {"NaN y", {0.0f, kNaN}, 1},
    };
    for (const Case& e : cases) EXPECT_EQ(OutOfBoundsSide(e.p, c, s), e.side) << e.name;
}

TEST(LevelRulesTest, DeathFlashFansBackIntoTheArena)
{
    const float pi = 3.14159265f;
    struct Case {
        int side;
        float angle;
        glm::vec2 offset;
    };
    const Case cases[] = {{1, 1.5f * pi, {600.0f, 0.0f}}, {2, pi, {0.0f, -600.0f}}, {3, 0.5f * pi, {-600.0f, 0.0f}}, {4, 0.0f, {0.0f, 600.0f}}};
    for (const Case& c : cases) {
        const DeathFlash flash = DeathFlashFor(c.side);
        EXPECT_NEAR(flash.angle, c.angle, 1e-5f) << c.side;
        EXPECT_EQ(flash.offset, c.offset) << c.side;
    }
}

TEST(LevelRulesTest, HUDNumbers)
{
    struct Damage {
        float damage;
        const char* text;
        float dial;
    };
    const Damage damages[] = {{0.0f, "000", 90.0f}, {7.4f, "007", 86.67f}, {5.0f, "005", 87.75f}, {120.0f, "120", 36.0f}, {400.0f, "400", -90.0f}};
    for (const Damage& d : damages) {
        EXPECT_EQ(DamageText(d.damage), d.text) << d.damage;
        EXPECT_NEAR(DialAngle(d.damage), d.dial, 1e-3f) << d.damage;
    }

    struct Meter {
        float charge, threshold;
        unsigned frame;
        bool full;
    };
    const Meter meters[] = {
        {0.0f, 100.0f, 0, false},       {100.0f / 3.0f, 100.0f, 1, false}, {200.0f / 3.0f, 100.0f, 2, false},
        {99.0f, 100.0f, 2, false},      {100.0f, 100.0f, 3, true},          {250.0f, 100.0f, 3, true},
        {-5.0f, 100.0f, 0, false},      {kNaN, 100.0f, 0, false},           {0.0f, 0.0f, 3, true}, // a threshold edited to 0 counts as full
        {40.0f, -10.0f, 3, true},
    };
    for (const Meter& m : meters) {
        const MeterLook look = UltimateMeterLook(m.charge, m.threshold);
        EXPECT_EQ(look.frame, m.frame) << m.charge << " of " << m.threshold;
        EXPECT_EQ(look.full, m.full) << m.charge << " of " << m.threshold;
    }

    EXPECT_EQ(RespawnText(1.9f, 0.3f), "Respawn 1.6");
    EXPECT_EQ(RespawnText(1.9f, 0.0f), "Respawn 1.9");
    EXPECT_EQ(RespawnText(1.9f, -1.0f), "");
}

// ---- camera ---------------------------------------------------------------------------------------

class LevelCameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        v.CameraScreenPadding = {0.1f, 0.1f};
        v.CameraScreenPaddingOffset = {0.0f, 0.0f};
        v.MinZoom = 1.0f;
        v.MaxZoom = 10.0f;
        v.DefaultZoom = 2.0f;
        v.PlayerWeight = 1.0f;
        v.CenterWeight = 1.0f;
        v.CameraAnchorDistance = 300.0f;
        v.CameraMoveLerpSpeed = 3.0f;
        v.CameraZoomLerpSpeed = 1.5f;
    }
    DesignerValues v;
};

TEST_F(LevelCameraTest, WithoutBrawlersDriftsTowardsTheDefaultZoomAndHalfTheAnchor)
{
    CameraInput in;
    in.position = {40.0f, 0.0f};
    in.zoom = 1.0f;
    in.anchor = {100.0f, 60.0f};
    in.dt = 0.1f;
    const CameraOutput out = StepCamera(in, v);
    EXPECT_FALSE(out.framed);
    EXPECT_FALSE(out.corrected);
    EXPECT_NEAR(out.zoom, 1.0f + (2.0f - 1.0f) * 0.15f, 1e-5f);
    EXPECT_NEAR(out.position.x, 40.0f + (50.0f - 40.0f) * 0.3f, 1e-4f);
    EXPECT_NEAR(out.position.y, 0.0f + 30.0f * 0.3f, 1e-4f);
}

// The first frame after a load carries the whole load in its dt: neither the zoom nor the position
// may pass their targets, and the zoom never turns negative.
TEST_F(LevelCameraTest, LongFramesNeverOvershoot)
{
    for (float dt : {0.5f, 3.0f, 1000.0f}) {
        CameraInput in;
        in.position = {200.0f, -100.0f};
        in.zoom = 1.0f;
        in.anchor = {100.0f, 60.0f};
        in.dt = dt;
        const CameraOutput lone = StepCamera(in, v);
        // 1.5 and 3 per second: half a second goes three quarters of the zoom's way, all of the move's.
        EXPECT_NEAR(lone.zoom, dt < 1.0f ? 1.75f : 2.0f, 1e-5f) << dt;
        EXPECT_NEAR(lone.position.x, 50.0f, 1e-3f) << dt;
        EXPECT_NEAR(lone.position.y, 30.0f, 1e-3f) << dt;

        in.brawlers = {{0.0f, 0.0f}, {200.0f, 100.0f}};
        const CameraOutput framed = StepCamera(in, v);
        EXPECT_GT(framed.zoom, 0.0f) << dt;
        EXPECT_TRUE(std::isfinite(framed.position.x) && std::isfinite(framed.position.y)) << dt;
    }
}

TEST_F(LevelCameraTest, BrawlersPastBothSidesAreFramedFromTheirMidpoint)
{
    v.CameraScreenPaddingOffset = {0.05f, 0.0f};
    CameraInput in;
    in.zoom = 1.0f;
    in.anchor = {0.0f, 0.0f};
    in.dt = 1.0f / 60.0f;
    in.brawlers = {{-2000.0f, 10.0f}, {1600.0f, 20.0f}};
    const CameraOutput out = StepCamera(in, v);
    ASSERT_TRUE(out.corrected);
    // The zoom of step 2 decides the framed half width of the correction.
    const float spread = (1600.0f + 2000.0f) * 0.5f;
    const float z2 = std::min(std::max(1.0f + (spread / (640.0f * 0.9f) - 1.0f) * 1.5f / 60.0f, 1.0f), 10.0f);
    const float hw = 640.0f * z2 * 0.9f;
    const float ox = 640.0f * z2 * 0.05f;
    EXPECT_NEAR(2.0f * out.position.x, -200.0f - ox, 0.05f);
    EXPECT_GE(out.zoom, spread / hw - 1e-4f);
    // The debug line runs from the corrected centre back to the centre the framing had aimed at:
    // a twentieth of the way (3 per second for 1/60 s) from the origin to the brawlers' midpoint.
    // Vertically the brawlers fit, so both ends keep that height.
    const glm::vec2 aimed = glm::vec2(-200.0f, 15.0f) * (3.0f / 60.0f);
    EXPECT_NEAR(out.lineFrom.x, -200.0f - ox, 0.05f);
    EXPECT_NEAR(out.lineFrom.y, aimed.y, 1e-4f);
    EXPECT_NEAR(out.lineTo.x, aimed.x, 1e-4f);
    EXPECT_NEAR(out.lineTo.y, aimed.y, 1e-4f);
}

TEST_F(LevelCameraTest, OneSideOnlyShiftsAndZoomsByAQuarterOfTheOverlap)
{
    v.MinZoom = 1.0f;
    CameraInput in;
    in.zoom = 1.0f;
    in.anchor = {0.0f, 0.0f};
    in.dt = 0.0f; // only the correction moves the camera
    in.brawlers = {{700.0f, 0.0f}};
    const CameraOutput out = StepCamera(in, v);
    const float hw = 640.0f * 0.9f, d = 700.0f - hw;
    ASSERT_TRUE(out.corrected);
    EXPECT_NEAR(2.0f * out.position.x, d, 1e-3f);
    EXPECT_NEAR(out.zoom, (d * 0.25f + hw) / hw, 1e-5f);

    in.brawlers = {{0.0f, 0.0f}};
    EXPECT_FALSE(StepCamera(in, v).corrected);
}

// Values the "Design Values" window can set that the framing divides by.
TEST_F(LevelCameraTest, EditedDivisorsKeepTheCameraFinite)
{
    struct Case {
        const char* name;
        glm::vec2 padding;
        float centreWeight, playerWeight, anchorDistance;
    };
    const Case cases[] = {
        {"padding 1", {1.0f, 1.0f}, 1.0f, 1.0f, 300.0f},
        {"padding past 1", {1.5f, 2.0f}, 1.0f, 1.0f, 300.0f},
        {"weights cancel", {0.1f, 0.1f}, 1.0f, -1.0f, 300.0f},
        {"anchor distance below -500", {0.1f, 0.1f}, 1.0f, 1.0f, -900.0f},
    };
    for (const Case& c : cases) {
        v.CameraScreenPadding = c.padding;
        v.CenterWeight = c.centreWeight;
        v.PlayerWeight = c.playerWeight;
        v.CameraAnchorDistance = c.anchorDistance;
        CameraInput in;
        in.zoom = 2.0f;
        in.anchor = {10.0f, 10.0f};
        in.dt = 1.0f / 60.0f;
        in.brawlers = {{-300.0f, -200.0f}, {400.0f, 300.0f}};
        const CameraOutput out = StepCamera(in, v);
        EXPECT_TRUE(std::isfinite(out.zoom) && out.zoom > 0.0f) << c.name;
        EXPECT_TRUE(std::isfinite(out.position.x) && std::isfinite(out.position.y)) << c.name;
    }
    const glm::vec2 half = FramedHalfSize(0.0f, {0.0f, 0.0f});
    EXPECT_GT(half.x, 0.0f);
    EXPECT_GT(half.y, 0.0f);
}

TEST_F(LevelCameraTest, AnchorInsideThePlayersWeighsBoth)
{
    CameraInput in;
    in.zoom = 2.0f;
    in.anchor = {100.0f, 0.0f};
    in.dt = 1000.0f; // reaches the target at once
    in.brawlers = {{-300.0f, -100.0f}, {700.0f, 100.0f}};
    v.PlayerWeight = 3.0f;
    v.CenterWeight = 1.0f;
    const CameraOutput out = StepCamera(in, v);
    // c = (200, 0); T = (3c + A) / (2 * 4) = (87.5, 0), within the anchor's reach.
    EXPECT_FALSE(out.corrected);
    EXPECT_NEAR(out.position.x, 87.5f, 1e-3f);
    EXPECT_NEAR(out.position.y, 0.0f, 1e-3f);

    in.anchor = {100.0f, 500.0f}; // outside the players: half their centre
    EXPECT_NEAR(StepCamera(in, v).position.x, 100.0f, 1e-3f);
    EXPECT_NEAR(StepCamera(in, v).position.y, 0.0f, 1e-3f);
}

// The camera stays within 500 + CameraAnchorDistance of the anchor.
TEST_F(LevelCameraTest, AnchorHoldsTheCameraWithinReach)
{
    CameraInput in;
    in.zoom = 2.0f;
    in.anchor = {2000.0f, 0.0f};
    in.dt = 1000.0f; // the target, half the anchor, lies 1000 away from it
    const CameraOutput out = StepCamera(in, v);
    EXPECT_NEAR(out.position.x, 1200.0f, 1e-2f);
    EXPECT_NEAR(out.position.y, 0.0f, 1e-3f);
}

} // namespace
