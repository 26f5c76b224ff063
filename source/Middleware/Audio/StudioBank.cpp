/*
 * Turns a JSON bank file into checked event definitions. ReadBank drives the work: ParseBank
 * yields a document whose "events" member is known to be an array, ClipRoot derives the folder
 * that clip paths start from, and ReadEvent builds one definition per entry with the help of
 * ReadParameters and ReadMarkers. Structural errors refuse the bank, while a missing or wrongly
 * typed optional value falls back to a default. The helpers write the reason through `error`
 * without testing it, so callers must pass a valid pointer.
 */
#include "Middleware/Audio/StudioBank.h"
#include "Utility/FileIO.h"
#include "Utility/JsonNumbers.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace FMOD::Studio::detail {

using FMOD::detail::kSampleRate;

namespace {

double Number(const rapidjson::Value& o, const char* key, double fallback)
{
    // RapidJSON asserts when operator[] meets a missing member, so HasMember has to come first. A
    // quoted number is a string and gives the fallback.
    return o.HasMember(key) && o[key].IsNumber() ? o[key].GetDouble() : fallback;
}

// Anything but a JSON true counts as false, including 1 and a quoted "true".
bool Flag(const rapidjson::Value& o, const char* key) { return o.HasMember(key) && o[key].IsBool() && o[key].GetBool(); }

// A bank file as a JSON object with an "events" list: FMOD_OK, FMOD_ERR_FILE_NOTFOUND when it cannot
// be read, or FMOD_ERR_FILE_BAD with the reason in *error.
FMOD_RESULT ParseBank(const std::string& path, rapidjson::Document& doc, std::string* error)
{
    std::string json, why;
    // A failed read leaves *error untouched; `why` is dropped and only the result code tells the
    // caller.
    if (!Utility::ReadWholeFile(path, json, why, FMOD::detail::kMaxBankBytes)) return FMOD_ERR_FILE_NOTFOUND;
    // This scans the raw text ahead of the parser, so a number it objects to is never converted.
    if (const auto at = Utility::FindHugeExponent(json)) {
        *error = "a number's exponent is out of range (offset " + std::to_string(*at) + ")";
        return FMOD_ERR_FILE_BAD;
    }
    // Iterative parsing: no nesting depth in a damaged bank can exhaust the stack.
    doc.Parse<rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag | rapidjson::kParseIterativeFlag>(json.c_str(), json.size());
    if (doc.HasParseError()) {
        *error = std::string(rapidjson::GetParseError_En(doc.GetParseError())) + " (offset " + std::to_string(doc.GetErrorOffset()) + ")";
        return FMOD_ERR_FILE_BAD;
    }
    // ReadBank indexes doc["events"] without a check of its own and relies on this one.
    if (!doc.IsObject() || !doc.HasMember("events") || !doc["events"].IsArray()) {
        *error = "no \"events\" list";
        return FMOD_ERR_FILE_BAD;
    }
    return FMOD_OK;
}

// Clip paths are relative to the resource root, the folder that holds Banks/.
std::string ClipRoot(const std::string& bankPath)
{
    // "res/Banks/a.bank" becomes "res/Banks/" here and "res/" below. With no slash at all, npos +
    // 1 wraps to 0 and the root is empty.
    std::string root = bankPath.substr(0, bankPath.find_last_of('/') + 1);
    if (root.size() > 1) {
        // The search starts before the trailing slash, otherwise it would find that one again.
        // "Banks/" has no other slash, so its root is empty.
        const std::size_t up = root.find_last_of('/', root.size() - 2);
        root = up == std::string::npos ? std::string() : root.substr(0, up + 1);
    }
    return root;
}

// An event's "parameters" and its "clipParameter"; false with the reason in *error.
bool ReadParameters(const rapidjson::Value& e, EventDef& def, std::string* error)
{
    if (e.HasMember("parameters") && e["parameters"].IsArray()) {
        for (const auto& p : e["parameters"].GetArray()) {
            if (!p.IsObject() || !p.HasMember("name") || !p["name"].IsString()) {
                *error = def.path + ": a parameter without a name";
                return false;
            }
            ParamDef param;
            param.name = p["name"].GetString();
            // Values are floats: one beyond a float's range would become infinite, and the clip
            // a parameter picks would then be undefined.
            const double min = Number(p, "min", 0.0), max = Number(p, "max", 1.0), start = Number(p, "default", min);
            const auto fits = [](double v) { return std::fabs(v) <= double(std::numeric_limits<float>::max()); };
            if (!fits(min) || !fits(max) || !fits(start)) {
                *error = def.path + ": parameter \"" + param.name + "\" has a value out of range";
                return false;
            }
            param.min = float(min);
            // A max below min is raised to min, because std::clamp needs an ordered range. Min 2,
            // max 1 and default 5 end up as 2, 2 and 2.
            param.max = std::max(param.min, float(max));
            // A missing "default" was read as min, so such a parameter starts at the bottom of its
            // range.
            param.def = std::clamp(float(start), param.min, param.max);
            def.params.push_back(param);
        }
    }
    if (e.HasMember("clipParameter") && e["clipParameter"].IsString()) {
        const std::string name = e["clipParameter"].GetString();
        // The loop runs on after a match, so the last of several parameters with the same name
        // wins. Without a "clipParameter" the index stays -1 and ClipFor picks clip 0.
        for (std::size_t i = 0; i < def.params.size(); ++i)
            if (def.params[i].name == name) def.clipParam = int(i);
        if (def.clipParam < 0) {
            *error = def.path + ": clipParameter \"" + name + "\" is not one of its parameters";
            return false;
        }
    }
    return true;
}

// A clip's "markers", in time order; entries without a name are passed over.
std::vector<MarkerDef> ReadMarkers(const rapidjson::Value& c)
{
    std::vector<MarkerDef> markers;
    if (!c.HasMember("markers") || !c["markers"].IsArray()) return markers;
    for (const auto& m : c["markers"].GetArray()) {
        if (!m.IsObject() || !m.HasMember("name") || !m["name"].IsString()) continue;
        // Seconds become frames: 0.5 s is frame 24000 at 48 kHz. A negative time is moved to the
        // clip's start.
        markers.push_back({m["name"].GetString(), std::max(0.0, Number(m, "time", 0.0)) * kSampleRate});
    }
    // The sort is stable, so markers on the same frame keep their order in the file.
    std::stable_sort(markers.begin(), markers.end(), [](const MarkerDef& a, const MarkerDef& b) { return a.frame < b.frame; });
    return markers;
}

// One entry of a bank's "events" (`where` names it in *error); null when it is refused.
std::unique_ptr<EventDef> ReadEvent(const rapidjson::Value& e, const std::string& where, const std::string& root,
                                    const ClipSource& clipFile, std::string* error)
{
    // The list must not be empty because ClipFor clamps its index to clips.size() - 1.
    if (!e.IsObject() || !e.HasMember("path") || !e["path"].IsString() || !e.HasMember("clips") || !e["clips"].IsArray() ||
        e["clips"].Empty()) {
        *error = where + " needs a \"path\" and a non-empty \"clips\" list";
        return nullptr;
    }
    auto def = std::make_unique<EventDef>();
    def->path = e["path"].GetString();
    def->loop = Flag(e, "loop");
    def->volume = float(std::clamp(Number(e, "volume", 1.0), 0.0, 1.0));
    def->fadeOut = std::max(0.0, Number(e, "fadeOut", 0.0));
    def->switchWhilePlaying = Flag(e, "switchWhilePlaying");
    // Parameters are read before clips, so an event refused for a bad parameter never asks
    // clipFile for anything.
    if (!ReadParameters(e, *def, error)) return nullptr;
    for (const auto& c : e["clips"].GetArray()) {
        if (!c.IsObject() || !c.HasMember("file") || !c["file"].IsString()) {
            *error = def->path + ": a clip without a \"file\"";
            return nullptr;
        }
        ClipDef clip;
        // The root is either empty or ends in a slash, so plain concatenation gives the path.
        clip.clip = clipFile(root + c["file"].GetString());
        clip.markers = ReadMarkers(c);
        def->clips.push_back(std::move(clip));
    }
    return def;
}

} // namespace

FMOD_RESULT ReadBank(const std::string& path, const ClipSource& clipFile, std::vector<std::unique_ptr<EventDef>>& events,
                     std::string* error)
{
    rapidjson::Document doc;
    if (const FMOD_RESULT parsed = ParseBank(path, doc, error); parsed != FMOD_OK) return parsed;
    const std::string root = ClipRoot(path);
    int index = 0;
    for (const auto& e : doc["events"].GetArray()) {
        // Until its path is known an entry is named by its position, counted from 0: the third is
        // "event 2".
        std::unique_ptr<EventDef> def = ReadEvent(e, "event " + std::to_string(index++), root, clipFile, error);
        if (!def) return FMOD_ERR_FILE_BAD;
        events.push_back(std::move(def));
    }
    return FMOD_OK;
}

} // namespace FMOD::Studio::detail
