#pragma once
#include <cstdint>
#include <functional>

// Frame timing: the frame limiter, this frame's duration, the fixed steps due, uptime and an
// average frame time. Every part of the game reads Time::dt and Time::incrementDt from here.
namespace Time {

extern float dt;              // duration of the last frame, after the limiter's sleep (s)
extern float frameCap;        // target frame time (s); 0 = no limiter
extern float incrementDt;     // fixed-step length (s)
extern int incrementFrames;   // fixed steps due in this frame
extern double uptime;         // seconds since Init
extern float averageDt;       // mean of the last complete window of 120 frame times

constexpr int kAverageSamples = 120;
// A frame runs at most this many fixed steps; the rest of a longer frame's time is dropped.
constexpr int kMaxFixedSteps = 4;

// This frame's time as the game counts it: `dt`, but never more than the fixed steps a frame can
// run, which is all the world moves in it. A stall (the load before a match, a dragged window, a
// busy machine, a debugger) would otherwise come off the match clock, the countdowns, the stuns and
// the respawns in one piece. Slow but steady frames (down to 15 a second) count in full.
float GameDt();

// Resets everything and reads the clock: the first Step measures from here.
void Init();
void SetFPSCap(float fps);
// A rate <= 0 would give a zero step and a fixed-step loop that never ends: it is refused.
void SetIncrementFPS(float fps);
void Step();
// Whether the last Step waited for the frame cap: frames come faster than the cap allows.
bool WaitedForCap();
void ShowTimeWindow();

// Averaging on/off ("Toggle Calculate Average Dt").
void ToggleAverageDt();
bool IsAveraging();
float Accumulator();
std::int64_t SleepMarginMs();

// The clock (nanoseconds) and the sleep are replaceable so tests need no real time.
using ClockFn = std::function<std::int64_t()>;
using SleepFn = std::function<void(std::uint32_t milliseconds)>;
void SetClock(ClockFn now, SleepFn sleep);
void UseSystemClock();

} // namespace Time
