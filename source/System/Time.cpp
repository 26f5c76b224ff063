#include "System/Time.h"

#include "System/Log.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace Time {

float dt = 0.0f;
float frameCap = 0.0f;
float incrementDt = 0.0f;
int incrementFrames = 0;
double uptime = 0.0;
float averageDt = 0.0f;

namespace {

std::int64_t sleepMargin = 2;
float accumulator = 0.0f;
int sampleCounter = 0;
float samples[kAverageSamples] = {};
std::int64_t startTime = 0, previousTime = 0, currentTime = 0;
bool waited = false;

// The time window edits its own copies, 60 at start.
float windowFpsCap = 60.0f;
float windowIncrementFps = 60.0f;

std::int64_t SystemNow()
{
    // Whole seconds and the remainder are scaled separately so the product cannot overflow.
    const std::uint64_t counter = SDL_GetPerformanceCounter();
    const std::uint64_t frequency = SDL_GetPerformanceFrequency();
    return static_cast<std::int64_t>((counter / frequency) * 1000000000ull +
                                     (counter % frequency) * 1000000000ull / frequency);
}

void SystemSleep(std::uint32_t ms) { SDL_Delay(ms); }

ClockFn clockFn = SystemNow;
SleepFn sleepFn = SystemSleep;

float StepLength(float fps)
{
    // Microseconds truncated to a 32-bit count, so 60 gives exactly 0.016666.
    const auto micros = static_cast<std::uint32_t>(1000000.0f / fps);
    return static_cast<float>(micros) / 1000000.0f;
}

} // namespace

void Init()
{
    startTime = previousTime = currentTime = clockFn();
    dt = frameCap = incrementDt = averageDt = 0.0f;
    uptime = 0.0;
    waited = false;
    accumulator = 0.0f;
    incrementFrames = 0;
    sampleCounter = 0;
    std::fill(std::begin(samples), std::end(samples), 0.0f);
    windowFpsCap = windowIncrementFps = 60.0f;
    SetFPSCap(60.0f);
    incrementDt = 16666.0f / 1000000.0f;
}

void SetFPSCap(float fps)
{
    if (fps <= 0.0f) {
        frameCap = 0.0f;
        sleepMargin = 0;
        return;
    }
    sleepMargin = 2;
    frameCap = StepLength(fps);
}

void SetIncrementFPS(float fps)
{
    if (!(fps > 0.0f)) {
        Log::Print("Error", Log::WARNING, "Refused a fixed-step rate of %f: the rate must be positive.", fps);
        return;
    }
    incrementFrames = 0;
    accumulator = 0.0f;
    incrementDt = StepLength(fps);
}

void Step()
{
    previousTime = currentTime;
    currentTime = clockFn();
    // A clock that went back gives a frame of no time, not a debt of fixed steps.
    dt = std::max(0.0f, static_cast<float>(currentTime - previousTime) / 1e9f);

    waited = frameCap * 1000.0f - static_cast<float>(sleepMargin) > dt * 1000.0f;
    if (waited) {
        sleepFn(static_cast<std::uint32_t>((frameCap - dt) * 1000.0f));
        currentTime = clockFn();
        dt = std::max(0.0f, static_cast<float>(currentTime - previousTime) / 1e9f);
    }

    accumulator += dt;
    incrementFrames = 0;
    uptime = static_cast<double>(currentTime - startTime) / 1e9;

    // The whole debt is counted; the frame runs at most four of these steps.
    if (incrementDt > 0.0f) {
        while (accumulator >= incrementDt) {
            accumulator -= incrementDt;
            ++incrementFrames;
        }
    }

    if (sampleCounter != -1) {
        // A stall counts as the game counts it: the average steers the sniper's clock.
        samples[sampleCounter++] = GameDt();
        if (sampleCounter == kAverageSamples) {
            float sum = 0.0f;
            for (float s : samples) sum += s;
            averageDt = sum / kAverageSamples;
            sampleCounter = 0;
        }
    }
}

bool WaitedForCap() { return waited; }

float GameDt()
{
    // Without a step length there is no bound to take.
    if (!(incrementDt > 0.0f)) return dt;
    return std::min(dt, static_cast<float>(kMaxFixedSteps) * incrementDt);
}

void ToggleAverageDt() { sampleCounter = sampleCounter == -1 ? 0 : -1; }
bool IsAveraging() { return sampleCounter != -1; }
float Accumulator() { return accumulator; }
std::int64_t SleepMarginMs() { return sleepMargin; }

void SetClock(ClockFn now, SleepFn sleep)
{
    clockFn = std::move(now);
    sleepFn = std::move(sleep);
    // Each clock counts from its own zero: the next frame is measured from the change, never from
    // a reading of the old clock (hours apart either way), and the uptime goes on from where it was.
    const std::int64_t elapsed = currentTime - startTime;
    previousTime = currentTime = clockFn();
    startTime = currentTime - elapsed;
}

void UseSystemClock() { SetClock(SystemNow, SystemSleep); }

void ShowTimeWindow()
{
    ImGui::SetNextWindowSize(ImVec2(225, 200), ImGuiCond_Always);
    if (ImGui::Begin("Time Info", nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::Text("FPS: %.2f", dt > 0.0f ? 1.0f / dt : 0.0f);
        ImGui::Text("Average FPS: %.2f", averageDt > 0.0f ? 1.0f / averageDt : 0.0f);
        ImGui::Text("Uptime: %.2f", uptime);
        ImGui::Text("Increment Frames: %d", incrementFrames);
        if (ImGui::DragFloat("FPS Cap", &windowFpsCap, 1.0f, 0.0f, 0.0f, "%.3f")) {
            windowFpsCap = std::max(windowFpsCap, 3.0f);
            SetFPSCap(windowFpsCap);
        }
        if (ImGui::DragFloat("Increment FPS", &windowIncrementFps, 1.0f, 0.0f, 0.0f, "%.3f")) {
            windowIncrementFps = std::max(windowIncrementFps, 3.0f);
            SetIncrementFPS(windowIncrementFps);
        }
        if (ImGui::Button("Disable FPS Cap")) SetFPSCap(0.0f);
        if (ImGui::Button("Toggle Calculate Average Dt")) ToggleAverageDt();
    }
    ImGui::End();
}

} // namespace Time
