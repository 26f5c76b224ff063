#pragma once
// The polylines the "Waveform" and "Spectrum" windows draw, in screen pixels, worked out apart
// from the drawing so they can be checked without a window.
#include "Middleware/Audio/FMODCommon.h"
#include "System/Audio/WaveformCaptureDSP.h"

#include <imgui.h>

#include <vector>

namespace System::Audio::Visualizers {

// Channel 0 of each captured frame, centred on the window's middle and one window height per unit;
// the frames are spread over four window widths, so the trace ends at the first point past the
// right edge. Empty before the first block has been captured.
std::vector<ImVec2> WaveformTrace(const WaveformCaptureDSP::CaptureData& capture, ImVec2 origin, ImVec2 size);

// Channel 0's magnitudes, rising from 30 pixels above the bottom; the entries are spread over
// twenty window widths (the low frequencies fill the window), so the trace ends at the first point
// past the right edge. Empty when the spectrum has no channels.
std::vector<ImVec2> SpectrumTrace(const FMOD_DSP_PARAMETER_FFT& spectrum, ImVec2 origin, ImVec2 size);

} // namespace System::Audio::Visualizers
