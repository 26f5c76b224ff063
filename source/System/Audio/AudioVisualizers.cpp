#include "System/Audio/AudioVisualizers.h"

#include <cmath>

namespace System::Audio::Visualizers {

namespace {

// Points (x0 + i × step, baseline − height × value(i)) for i from 0 until one lies past the right edge.
template <typename Value>
std::vector<ImVec2> Trace(int count, float step, float baseline, ImVec2 origin, ImVec2 size, Value value)
{
    std::vector<ImVec2> points;
    for (int i = 0; i < count; ++i) {
        float v = value(i);
        if (!std::isfinite(v)) v = 0.0f; // one bad sample must not throw the whole line off
        points.emplace_back(origin.x + float(i) * step, baseline - size.y * v);
        if (points.back().x > origin.x + size.x) break;
    }
    return points;
}

} // namespace

std::vector<ImVec2> WaveformTrace(const WaveformCaptureDSP::CaptureData& capture, ImVec2 origin, ImVec2 size)
{
    if (capture.channels <= 0 || capture.length <= 0 || !capture.buffer) return {};
    const float step = size.x / float(capture.length) * 4.0f;
    return Trace(capture.length, step, origin.y + size.y - 0.5f * size.y, origin, size,
                 [&](int i) { return capture.buffer[std::size_t(i) * std::size_t(capture.channels)]; });
}

std::vector<ImVec2> SpectrumTrace(const FMOD_DSP_PARAMETER_FFT& spectrum, ImVec2 origin, ImVec2 size)
{
    if (spectrum.numchannels <= 0 || spectrum.length <= 0 || !spectrum.spectrum[0]) return {};
    const float step = size.x / float(spectrum.length) * 20.0f;
    return Trace(spectrum.length, step, origin.y + size.y - 30.0f, origin, size,
                 [&](int i) { return spectrum.spectrum[0][i]; });
}

} // namespace System::Audio::Visualizers
