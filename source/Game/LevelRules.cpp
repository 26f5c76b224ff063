#include "Game/LevelRules.h"

#include "Game/DesignerValues.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Game {

namespace {

// A lerp factor past 1 overshoots the target, and one below 0 runs away from it: the first frame after
// a load carries the whole load in its dt.
float LerpFactor(float speed, float dt)
{
    const float f = speed * dt;
    return f > 0.0f ? std::min(f, 1.0f) : 0.0f;
}

// One axis of the edge correction: brawlers past the framed area's low or high edge (the area being
// centre + offset +- half) pull the centre their way and zoom out by a quarter of the overlap; past
// both, the centre goes to their midpoint less the offset and the zoom frames their spread. On the
// vertical axis that spread ratio is multiplied by the zoom, on the horizontal one it is not.
struct AxisCorrection {
    float centre;
    float zoom;
    bool fired;
};
AxisCorrection CorrectAxis(float lo, float hi, float centre, float offset, float half, float zoom, bool spreadTimesZoom)
{
    const float low = centre + offset - half, high = centre + offset + half;
    if (lo < low && hi > high) {
        const float s = (hi - lo) * 0.5f;
        return {lo - offset + s, std::max((spreadTimesZoom ? zoom : 1.0f) * s / half, zoom), true};
    }
    if (lo < low) {
        const float d = low - lo;
        return {centre - d, ((d * 0.25f + half) / half) * zoom, true};
    }
    if (hi > high) {
        const float d = hi - high;
        return {centre + d, ((d * 0.25f + half) / half) * zoom, true};
    }
    return {centre, zoom, false};
}

// Bounded by the designer's limits; a maximum below the minimum wins.
float ClampZoom(float zoom, const DesignerValues& v) { return std::min(std::max(zoom, v.MinZoom), v.MaxZoom); }

} // namespace

int TimerCue(float t, int current)
{
    if (t >= 180.0f) return 1;
    struct Window {
        float low, high;
        int cue;
    };
    static const Window kWindows[] = {{119.1f, 120.1f, 2}, {59.1f, 60.1f, 3}, {29.1f, 30.1f, 4}, {19.1f, 20.1f, 5}};
    for (const Window& w : kWindows)
        if (w.low < t && t < w.high) return w.cue;
    for (int n = 9; n >= 0; --n) {
        const float low = static_cast<float>(n) + 0.1f;
        if (low < t && t < low + 1.0f) return 15 - n;
    }
    return current;
}

int OutOfBoundsSide(glm::vec2 p, glm::vec2 c, glm::vec2 s)
{
    if (std::isnan(p.x) || std::isnan(p.y)) return 1;
    if (p.x < c.x - s.x * 0.5f) return 1;
    if (p.y > c.y + s.y * 0.5f) return 2;
    if (p.x > c.x + s.x * 0.5f) return 3;
    if (p.y < c.y - s.y * 0.5f) return 4;
    return 0;
}

DeathFlash DeathFlashFor(int side)
{
    switch (side) {
    case 2: return {kPi, {0.0f, -600.0f}};
    case 3: return {kPi * 0.5f, {-600.0f, 0.0f}};
    case 4: return {0.0f, {0.0f, 600.0f}};
    default: return {kPi * 1.5f, {600.0f, 0.0f}};
    }
}

std::string DamageText(float damage)
{
    char text[64];
    std::snprintf(text, sizeof text, "%3.0f", static_cast<double>(damage));
    for (int i = 0; i < 3 && text[i]; ++i)
        if (text[i] == ' ') text[i] = '0';
    return text;
}

float DialAngle(float damage) { return 90.0f - damage * 0.0025f * 180.0f; }

MeterLook UltimateMeterLook(float charge, float threshold)
{
    if (!(threshold > 0.0f)) return {3u, true};
    // Multiplied before dividing: two thirds of the threshold then lands on cell 2, not 1.999.
    const float cells = charge * 3.0f / threshold;
    MeterLook look;
    look.frame = cells >= 3.0f ? 3u : cells >= 0.0f ? static_cast<unsigned>(cells) : 0u;
    look.full = charge / threshold >= 1.0f;
    return look;
}

std::string RespawnText(float respawnDelay, float timer)
{
    if (!(timer >= 0.0f)) return "";
    char text[64];
    std::snprintf(text, sizeof text, "Respawn %0.1f", static_cast<double>(respawnDelay - timer));
    return text;
}

glm::vec2 FramedHalfSize(float zoom, glm::vec2 padding)
{
    return glm::vec2(std::max(640.0f * zoom * (1.0f - padding.x), 1.0f), std::max(360.0f * zoom * (1.0f - padding.y), 1.0f));
}

CameraOutput StepCamera(const CameraInput& in, const DesignerValues& v)
{
    CameraOutput out;
    float z = in.zoom;
    glm::vec2 p = in.position;

    // 1. The players' rectangle.
    constexpr float kInf = std::numeric_limits<float>::infinity();
    glm::vec2 lo(kInf), hi(-kInf);
    for (const glm::vec2& b : in.brawlers) {
        lo = glm::min(lo, b);
        hi = glm::max(hi, b);
    }
    const bool framed = !in.brawlers.empty();
    out.framed = framed;
    out.playersMin = lo;
    out.playersMax = hi;
    glm::vec2 half = FramedHalfSize(z, v.CameraScreenPadding); // (Hw, Hh) at the zoom before this frame

    // 2. Zoom.
    const float zoomStep = LerpFactor(v.CameraZoomLerpSpeed, in.dt);
    if (!framed) {
        z += (v.DefaultZoom - z) * zoomStep;
    } else {
        const float r = std::max(((hi.y - lo.y) * 0.5f) / half.y, ((hi.x - lo.x) * 0.5f) / half.x);
        z += (r * z - z) * zoomStep;
        z = ClampZoom(z, v);
    }

    // 3. Position.
    const glm::vec2 A = in.anchor;
    glm::vec2 target = A * 0.5f;
    if (framed) {
        const glm::vec2 c = (lo + hi) * 0.5f;
        const float weights = v.CenterWeight + v.PlayerWeight;
        const bool anchorInside = lo.x < A.x && A.x < hi.x && lo.y < A.y && A.y < hi.y;
        // Weights summing to nothing would divide by zero: the players' centre alone then.
        if (anchorInside && weights != 0.0f)
            target = (v.PlayerWeight * c + v.CenterWeight * A) / (2.0f * weights);
        else
            target = c * 0.5f;
    }
    p += (target - p) * LerpFactor(v.CameraMoveLerpSpeed, in.dt);
    const float limit = std::max(500.0f + v.CameraAnchorDistance, 0.0f);
    const float away = glm::length(p - A);
    if (away > limit && away > 0.0f) p = A + (p - A) * (limit / away);

    half = FramedHalfSize(z, v.CameraScreenPadding);
    const glm::vec2 offset(640.0f * z * v.CameraScreenPaddingOffset.x, 360.0f * z * v.CameraScreenPaddingOffset.y);
    out.framedCentre = 2.0f * p + offset;
    out.framedSize = 2.0f * half;

    // 4. Edge correction: a brawler past the framed area pulls the centre its way and zooms out.
    if (framed) {
        const glm::vec2 before = 2.0f * p;
        const AxisCorrection x = CorrectAxis(lo.x, hi.x, before.x, offset.x, half.x, z, false);
        const AxisCorrection y = CorrectAxis(lo.y, hi.y, before.y, offset.y, half.y, x.zoom, true);
        if (x.fired || y.fired) {
            const glm::vec2 C(x.centre, y.centre);
            out.corrected = true;
            out.lineFrom = C;
            out.lineTo = before;
            p = C * 0.5f;
            z = ClampZoom(y.zoom, v);
        }
    }

    out.position = p;
    out.zoom = z;
    return out;
}

} // namespace Game
