#pragma once
// Inside the audio layer: what a bank file holds, read apart from the events that play it. A bank is
// JSON: an "events" list, each event with its "path", its "clips" (a "file" under the resource root
// and the clip's timeline "markers") and the "parameters" that steer it.
#include "Middleware/Audio/FMODStudio.h"
#include "Middleware/Audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace FMOD::Studio::detail {

using FMOD::detail::Clip;

struct MarkerDef {
    std::string name;
    double frame; // in the clip's 48 kHz frames
};

struct ClipDef {
    std::shared_ptr<Clip> clip;
    std::vector<MarkerDef> markers;
};

struct ParamDef {
    std::string name;
    float min = 0, max = 1, def = 0;
};

struct EventDef {
    std::string path;
    bool loop = false;
    float volume = 1.0f;
    double fadeOut = 0.0;
    std::vector<ParamDef> params;
    int clipParam = -1;
    bool switchWhilePlaying = false;
    std::vector<ClipDef> clips;
    std::unique_ptr<EventDescription> description;
    bool valid = true;
    int instances = 0;

    int ClipFor(const std::vector<float>& values) const
    {
        if (clipParam < 0) return 0;
        const double index = std::round(double(values[std::size_t(clipParam)]) - double(params[std::size_t(clipParam)].min));
        return int(std::clamp(index, 0.0, double(clips.size() - 1)));
    }
    std::vector<float> Defaults() const
    {
        std::vector<float> v;
        for (const auto& p : params) v.push_back(p.def);
        return v;
    }
};

// The clip a bank names by its file's path; the studio shares one read of each file.
using ClipSource = std::function<std::shared_ptr<Clip>(const std::string& path)>;

// The events of the bank at `path`, in the file's order, each with its clips from `clipFile`:
// FMOD_OK; FMOD_ERR_FILE_NOTFOUND when the file cannot be read; FMOD_ERR_FILE_BAD with the reason in
// *error when it, or one of its events, is refused (the events read before that one are kept).
FMOD_RESULT ReadBank(const std::string& path, const ClipSource& clipFile, std::vector<std::unique_ptr<EventDef>>& events,
                     std::string* error);

} // namespace FMOD::Studio::detail
