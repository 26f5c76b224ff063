// The audio engine's debug windows: the sound table, the banks, an event browser, the live
// instances, and the two visualisers of what the master group plays.
#include "System/Audio/AudioEngine.h"

#include "System/Audio/AudioVisualizers.h"
#include "System/Audio/WaveformCaptureDSP.h"
#include "System/Log.h"
#include "debug/DebugMenuRegistry.h"

#include <imgui.h>
#include <rttr/type>

#include <algorithm>
#include <string>

namespace System::Audio {

namespace {

const ImVec2 kWindowSize(540, 400);
// FMOD calls OnTimelineCallback only for the types in this mask. A new branch there needs its type
// added here, or it is never reached.
constexpr FMOD_STUDIO_EVENT_CALLBACK_TYPE kMarkerCallbackMask =
    FMOD_STUDIO_EVENT_CALLBACK_TIMELINE_MARKER | FMOD_STUDIO_EVENT_CALLBACK_TIMELINE_BEAT |
    FMOD_STUDIO_EVENT_CALLBACK_SOUND_PLAYED | FMOD_STUDIO_EVENT_CALLBACK_SOUND_STOPPED;

// One debug menu entry: the menu path it is registered under, and the engine method that draws its
// window.
struct Window {
    const char* path;
    void (AudioEngine::*draw)();
};
// RegisterWindows and UnregisterWindows both walk this table, so a window added here is registered
// and removed with the others.
const Window kWindows[] = {
    {"Audio/Setup Events", &AudioEngine::ShowEventSetup},
    {"Audio/Visualizers/Spectrum", &AudioEngine::ShowSpectrum},
    {"Audio/Visualizers/Waveform", &AudioEngine::ShowWaveform},
    {"Audio/Bank List", &AudioEngine::ShowBankList},
    {"Audio/Event List", &AudioEngine::ShowEventList},
    {"Audio/Active Event List", &AudioEngine::ShowActiveEvents},
    {"Audio/Active Channels List", &AudioEngine::ShowActiveChannels},
};

// The engine whose windows are in the debug menu. A newer engine takes them over (tests make their
// own beside the game's), so no entry is ever left calling into an engine that is gone.
AudioEngine* windowOwner = nullptr;

// ImGui tells widgets apart by label, and hides what follows "##". "Set Event##" with 3 gives "Set
// Event##3", drawn as "Set Event" but distinct from the button of the next row.
std::string Numbered(const char* label, int n) { return label + std::to_string(n); }

const char* LoadingStateName(FMOD_STUDIO_LOADING_STATE state)
{
    switch (state) {
    case FMOD_STUDIO_LOADING_STATE_UNLOADING: return "Unloading";
    case FMOD_STUDIO_LOADING_STATE_UNLOADED: return "Unloaded";
    case FMOD_STUDIO_LOADING_STATE_LOADING: return "Loading";
    case FMOD_STUDIO_LOADING_STATE_LOADED: return "Loaded";
    default: return "Has an error";
    }
}

const char* PlaybackStateName(FMOD_STUDIO_PLAYBACK_STATE state)
{
    switch (state) {
    case FMOD_STUDIO_PLAYBACK_PLAYING: return "Playing";
    case FMOD_STUDIO_PLAYBACK_SUSTAINING: return "Sustaining";
    case FMOD_STUDIO_PLAYBACK_STOPPED: return "Stopped";
    case FMOD_STUDIO_PLAYBACK_STARTING: return "Starting";
    case FMOD_STUDIO_PLAYBACK_STOPPING: return "Stopping";
    default: return "ForceINt?!?!?!";
    }
}

// Stops without the fade-out an event may have; a null instance is ignored. `path` only tells
// ErrorCheck which event the result belongs to.
void StopNow(FMOD::Studio::EventInstance* instance, const std::string& path)
{
    if (instance) AudioEngine::ErrorCheck(instance->stop(FMOD_STUDIO_STOP_IMMEDIATE), path);
}

// The trace's points are drawn as they are, in screen coordinates; `origin` and `size` serve only
// the cross drawn for an empty trace.
void DrawTrace(const std::vector<ImVec2>& trace, ImVec2 origin, ImVec2 size, ImU32 colour)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (trace.empty()) {
        // Nothing to show yet: a cross says so.
        draw->AddLine(origin, ImVec2(origin.x + size.x, origin.y + size.y), colour, 1.0f);
        draw->AddLine(ImVec2(origin.x + size.x, origin.y), ImVec2(origin.x, origin.y + size.y), colour, 1.0f);
        return;
    }
    draw->AddPolyline(trace.data(), int(trace.size()), colour, ImDrawFlags_None, 2.0f);
}

} // namespace

// Takes the menu entries over from whichever engine holds them. The callbacks capture a bare
// `this`, so UnregisterWindows has to run before this engine is destroyed.
void AudioEngine::RegisterWindows()
{
    // The earlier owner's entries use the same paths, so they go before the new ones are
    // registered.
    if (windowOwner)
        for (const Window& w : kWindows) DebugMenuRegistry::Unregister(w.path);
    for (const Window& w : kWindows) DebugMenuRegistry::Register(w.path, [this, draw = w.draw] { (this->*draw)(); });
    windowOwner = this;
}

void AudioEngine::UnregisterWindows()
{
    // An engine that has been superseded must leave the menu alone: the paths now belong to the
    // newer one, and removing them would take away its windows.
    if (windowOwner != this) return;
    for (const Window& w : kWindows) DebugMenuRegistry::Unregister(w.path);
    windowOwner = nullptr;
}

// ---- "Sound Event Setup" ----------------------------------------------------------------------

void AudioEngine::ShowEventSetup()
{
    ImGui::SetNextWindowSize(kWindowSize, ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Sound Event Setup")) {
        const rttr::enumeration names = rttr::type::get<SFX_Events>().get_enumeration();
        ImGui::Columns(4);
        ImGui::SetColumnWidth(0, 130.0f);
        // Numbers the buttons so their IDs differ. A bound row uses two numbers, an unbound one
        // uses one: for rows bound, unbound, bound the buttons are Set 1, Unbind 2, then Set 3,
        // then Set 4, Unbind 5.
        int n = 1;
        for (int entry = 0; entry < NumSounds; ++entry) {
            const std::string name = names.value_to_name(SFX_Events(entry)).to_string();
            ImGui::TextUnformatted(name.c_str());
            ImGui::NextColumn();
            // Read once, before the buttons, so that the row's layout and its step of `n` agree
            // even in the frame in which Unbind clears the path.
            const bool bound = !GetSoundPath(entry).empty();
            ImGui::TextUnformatted(bound ? GetSoundPath(entry).c_str() : "No Event Mapped!");
            ImGui::NextColumn();
            if (ImGui::Button(Numbered("Set Event##", n).c_str())) {
                ImGui::OpenPopup("Set Event");
                // The popup is drawn once, after all the rows, and stays open over many frames, so
                // the row it was opened for has to be remembered in the engine.
                setEventEntry = entry;
            }
            ImGui::NextColumn();
            if (bound && ImGui::Button(Numbered("Unbind Event##", n + 1).c_str()) && std::size_t(entry) < soundMap.size())
                soundMap[std::size_t(entry)].clear();
            ImGui::NextColumn();
            n += bound ? 2 : 1;
        }
        ImGui::Columns(1);
        DrawSetEventPopup();
    }
    ImGui::End();
}

// Picks an event path for the entry in `setEventEntry`. The choice goes straight into `soundMap`,
// so the table shows it from the next frame; Cancel changes nothing. EndPopup may be called only
// when BeginPopup returned true, hence the early return.
void AudioEngine::DrawSetEventPopup()
{
    if (!ImGui::BeginPopup("Set Event", ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize)) return;
    if (ImGui::TreeNode("Sorted EventList")) {
        int n = 1;
        for (const std::string& path : GetEventPaths()) {
            if (ImGui::TreeNode(path.c_str())) {
                if (ImGui::Button(Numbered("Set##", n).c_str())) {
                    // Both ends are checked, as the entry is a signed number kept from an earlier
                    // frame.
                    if (setEventEntry >= 0 && std::size_t(setEventEntry) < soundMap.size())
                        soundMap[std::size_t(setEventEntry)] = path;
                    // This only marks the popup as closed; the rest of it is still drawn this
                    // frame, so the tree nodes must still be popped.
                    ImGui::CloseCurrentPopup();
                }
                ImGui::TreePop();
            }
            ++n;
        }
        ImGui::TreePop();
    }
    if (ImGui::Button("Cancel")) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// ---- "BankMenu" -------------------------------------------------------------------------------

void AudioEngine::ShowBankList()
{
    ImGui::SetNextWindowSize(kWindowSize, ImGuiCond_FirstUseEver);
    if (ImGui::Begin("BankMenu")) {
        // Listed anew in each frame the window is open, so the names shown and the files the
        // button loads come from the same list.
        const std::vector<std::string> files = ListBankFiles();
        for (const std::string& file : files) ImGui::TextUnformatted(file.c_str());
        if (ImGui::Button("Load All Banks")) {
            Log::Print(kAudioCallId, Log::ATTENTION, "%s", "They are already loaded");
            for (const std::string& file : files) LoadBank(file);
        }
        if (ImGui::Button("UnLoad All Banks")) Log::Print(kAudioCallId, Log::ATTENTION, "%s", "not implemented");
        if (ImGui::Button("ReLoad All Banks")) Log::Print(kAudioCallId, Log::ATTENTION, "%s", "not implemented");
        ImGui::Separator();
    }
    ImGui::End();
}

void AudioEngine::ShowActiveChannels()
{
    // Shares its window with the bank list. Every sound plays through an event, so the engine holds
    // no channels of its own to list.
    ImGui::SetNextWindowSize(kWindowSize, ImGuiCond_FirstUseEver);
    if (ImGui::Begin("BankMenu") && ImGui::TreeNode("Active Channels")) ImGui::TreePop();
    ImGui::End();
}

// ---- "Audio Engine Debug" ---------------------------------------------------------------------

void AudioEngine::ShowEventList()
{
    ImGui::SetNextWindowSize(kWindowSize, ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Audio Engine Debug")) {
        if (ImGui::TreeNode("Sorted EventList")) {
            // A named empty set lets both arms of the conditional below be references, so a root's
            // names are passed on without copying the set.
            static const std::set<std::string> none;
            for (const std::string& root : eventRoots) {
                if (!ImGui::TreeNode(root.c_str())) continue;
                const auto below = eventTree.find(root);
                // The colon is added here and the slashes in DrawEventTree: root "event" with
                // "music" and "theme" below it gives "event:/music/theme", the form in which FMOD
                // paths are looked up.
                DrawEventTree(root + ":", below == eventTree.end() ? none : below->second, eventTree);
                ImGui::TreePop();
            }
            ImGui::TreePop();
        }
        if (ImGui::TreeNode("Raw EventList")) {
            const std::vector<std::string> paths = GetEventPaths();
            ImGui::Text("num events: %d", int(paths.size()));
            for (const std::string& path : paths) {
                if (!ImGui::TreeNode(path.c_str())) continue;
                if (ImGui::Button("Play")) PlayEvent(path, 1.0f);
                ImGui::SameLine();
                if (ImGui::Button("Fire&FORGET")) PlayOneShot(path, 1.0f, 1.0f);
                ImGui::SameLine();
                if (ImGui::Button("STOP!")) {
                    // Looks only among the instances kept by path; a path without one makes the
                    // button do nothing.
                    const auto it = fmodBase->instances.find(path);
                    if (it != fmodBase->instances.end()) StopNow(it->second, path);
                }
                ImGui::TreePop();
            }
            ImGui::TreePop();
        }
    }
    ImGui::End();
}

// Draws one level of the event tree and calls itself for each opened folder. `tree` maps a name to
// the names below it: one with children becomes a folder, one without is an event that gets the
// three buttons. `prefix` grows by one name per level, so at a leaf `full` is the whole event
// path.
void AudioEngine::DrawEventTree(const std::string& prefix, const std::set<std::string>& names,
                                const std::map<std::string, std::set<std::string>>& tree)
{
    // Each leaf takes three numbers: 1 to 3 for the first, 4 to 6 for the second. The count may
    // restart at every level because an open TreeNode puts its own ID in front of those inside it.
    int k = 1;
    for (const std::string& name : names) {
        const std::string full = prefix + "/" + name;
        const auto below = tree.find(name);
        if (below != tree.end() && !below->second.empty()) {
            if (ImGui::TreeNode(name.c_str())) {
                DrawEventTree(full, below->second, tree);
                ImGui::TreePop();
            }
            continue;
        }
        ImGui::TextUnformatted(name.c_str());
        ImGui::SameLine();
        if (ImGui::Button(Numbered("Play Single##", k).c_str())) PlayEvent(full, 1.0f);
        ImGui::SameLine();
        if (ImGui::Button(Numbered("Fire&Forget##", k + 1).c_str())) PlayOneShot(full, 1.0f, 1.0f);
        ImGui::SameLine();
        if (ImGui::Button(Numbered("Stop##", k + 2).c_str())) {
            const auto it = fmodBase->instances.find(full);
            if (it != fmodBase->instances.end()) StopNow(it->second, full);
        }
        k += 3;
    }
}

// ---- "Active Events" --------------------------------------------------------------------------

void AudioEngine::ShowActiveEvents()
{
    ImGui::SetNextWindowSize(kWindowSize, ImGuiCond_FirstUseEver);
    // Fetched even when the window is collapsed, since the marker callbacks below are updated from
    // the same list.
    const std::map<std::string, FMOD::Studio::EventInstance*> active = GetActiveEvents();
    if (ImGui::Begin("Active Events")) {
        if (ImGui::Button("KillForgotton")) StopOneShots();
        ImGui::SameLine();
        ImGui::Text("numForgotten: %d", int(fmodBase->oneShots.size()));
        int m = 0;
        // Each row returns the last number it used and the next one counts on from there, which
        // keeps the widget IDs of all rows apart.
        for (const auto& [path, instance] : active) m = DrawActiveEvent(path, instance, m);
    }
    ImGui::End();
    UpdateMarkerCallbacks(active);
}

// Draws one instance's state and controls, and returns the highest widget number used. With m = 0
// a row without a timeline uses 1 to 5 and returns 5. One with a timeline adds 6 for the checkbox,
// 7 for the parameter node, one per parameter shown, and one for the slider: with two parameters
// open these are 8, 9 and 10, and it returns 10.
int AudioEngine::DrawActiveEvent(const std::string& path, FMOD::Studio::EventInstance* instance, int m)
{
    ImGui::TextUnformatted(path.c_str());
    ImGui::Separator();

    int length = 0;
    const auto known = fmodBase->descriptions.find(path);
    FMOD::Studio::EventDescription* description = known == fmodBase->descriptions.end() ? nullptr : known->second;
    if (description) {
        // Starts as the error state, so a failed query reads "Has an error" rather than some state
        // left to chance.
        FMOD_STUDIO_LOADING_STATE loading = FMOD_STUDIO_LOADING_STATE_ERROR;
        description->getSampleLoadingState(&loading);
        ImGui::TextUnformatted("The Event Sample data is: ");
        ImGui::SameLine();
        ImGui::TextUnformatted(LoadingStateName(loading));
        description->getLength(&length);
    }
    ImGui::TextUnformatted(instance->isValid() ? "Its a valid event" : "Its NOT a valid event");

    if (ImGui::Button(Numbered("Play/Restart##", m + 1).c_str())) ErrorCheck(instance->start(), path);
    ImGui::SameLine();
    // A cue lets an event that is held at a sustain point play on; it does not undo a pause.
    if (ImGui::Button(Numbered("Resume##", m + 2).c_str())) ErrorCheck(instance->triggerCue(), path);
    ImGui::SameLine();
    if (ImGui::Button(Numbered("Stop##", m + 3).c_str())) StopNow(instance, path);
    ImGui::SameLine();
    if (ImGui::Button(Numbered("Destroy Instance##", m + 4).c_str())) {
        // Stopped before the release, because FMOD destroys a released instance only once it has
        // stopped.
        StopNow(instance, path);
        ErrorCheck(instance->release(), path);
    }

    // If the query fails, this value remains and falls to the default text of PlaybackStateName.
    FMOD_STUDIO_PLAYBACK_STATE state = FMOD_STUDIO_PLAYBACK_FORCEINT;
    instance->getPlaybackState(&state);
    ImGui::TextUnformatted("Its state is....: ");
    ImGui::SameLine();
    ImGui::TextUnformatted(PlaybackStateName(state));

    // The master volume is a gain of its own on the mix, so the field is the instance's own volume;
    // it is written only when it changes, so an untouched field leaves the instance alone.
    float volume = 0.0f;
    instance->getVolume(&volume);
    float percent = volume * 100.0f;
    // Shown in percent, stored as a gain: 50 is written as 0.5. A number typed into the field can
    // pass the drag limits, so it is clamped first; 120 becomes 100 and is written as 1.0.
    if (ImGui::DragFloat(Numbered("Volume##", m + 5).c_str(), &percent, 0.2f, 0.0f, 100.0f, "%.3f"))
        instance->setVolume(std::clamp(percent, 0.0f, 100.0f) / 100.0f);
    int n = m + 5;

    // A non-zero length also proves that `description` is set, since only its query changes
    // `length`. The parameter loop dereferences it without a check of its own.
    if (length != 0) {
        int position = 0;
        instance->getTimelinePosition(&position);
        // One flag for the whole engine: ticking it in any row ticks it in all. The callbacks
        // themselves change after the rows, in UpdateMarkerCallbacks.
        ImGui::Checkbox(Numbered("Print Music Markers##", m + 6).c_str(), &printMarkers);
        n = m + 7;
        if (ImGui::TreeNode(Numbered("Parameters##", n).c_str())) {
            int count = 0;
            instance->getParameterCount(&count);
            for (int p = 0; p < count; ++p) {
                FMOD_STUDIO_PARAMETER_DESCRIPTION parameter{};
                float value = 0.0f;
                // The name and range come from the description, the present value from the
                // instance, both by the same index. A parameter that fails either query is left
                // out and uses no widget number.
                if (description->getParameterByIndex(p, &parameter) != FMOD_OK ||
                    instance->getParameterValueByIndex(p, &value) != FMOD_OK)
                    continue;
                const std::string label = std::string(parameter.name) + "##" + std::to_string(++n);
                if (ImGui::DragFloat(label.c_str(), &value, 0.01f, parameter.minimum, parameter.maximum, "%.3f"))
                    ErrorCheck(instance->setParameterValueByIndex(p, value), path);
            }
            ImGui::TreePop();
        }
        // Position and length are in milliseconds. The position is clamped again because a typed
        // value may lie outside the slider.
        if (ImGui::SliderInt(Numbered("Playback Position##", ++n).c_str(), &position, 0, length, "%d"))
            ErrorCheck(instance->setTimelinePosition(std::clamp(position, 0, length)), path);
    }
    ImGui::Separator();
    return n;
}

void AudioEngine::UpdateMarkerCallbacks(const std::map<std::string, FMOD::Studio::EventInstance*>& active)
{
    // An instance has a single callback, and others set theirs (the quit voice, the announcer): ours
    // goes only where none is set and comes off only where it is ours. Each instance is decided once
    // per change of the flag, so a callback set later by its owner is never fought over.
    if (printMarkers != markersShown) {
        markersShown = printMarkers;
        // Forgetting the decisions makes the loop below look at every instance once more, to add
        // our callback when the flag went on or to take it off when it went off.
        markerCallbackDecided.clear();
    }
    std::set<FMOD::Studio::EventInstance*> stillActive;
    for (const auto& [path, instance] : active) {
        const auto known = fmodBase->descriptions.find(path);
        int length = 0;
        if (known != fmodBase->descriptions.end()) known->second->getLength(&length);
        if (length == 0) continue; // its row has no checkbox
        stillActive.insert(instance);
        // A failed insert means the instance was already decided under the present flag. It is
        // recorded before its callback is read, so a failed read is not tried again until the flag
        // changes.
        if (!markerCallbackDecided.insert(instance).second) continue;
        FMOD_STUDIO_EVENT_CALLBACK current = nullptr;
        if (instance->getCallback(&current) != FMOD_OK) continue;
        if (printMarkers && !current) ErrorCheck(instance->setCallback(&OnTimelineCallback, kMarkerCallbackMask), path);
        else if (!printMarkers && current == &OnTimelineCallback) ErrorCheck(instance->setCallback(nullptr, 0), path);
    }
    // Instances that are gone are dropped from the set. Otherwise a later instance given the same
    // address would pass for one already decided and never get the callback.
    for (auto it = markerCallbackDecided.begin(); it != markerCallbackDecided.end();)
        it = stillActive.count(*it) ? std::next(it) : markerCallbackDecided.erase(it);
}

// Called by FMOD, possibly on its own update thread, for the types in `kMarkerCallbackMask`. What
// `parameters` points to depends on `type`, so each branch casts it only after testing the type.
// It returns FMOD_OK on every path, so a failed query in here is not passed back to FMOD.
FMOD_RESULT AudioEngine::OnTimelineCallback(FMOD_STUDIO_EVENT_CALLBACK_TYPE type, FMOD::Studio::EventInstance* event,
                                            void* parameters)
{
    if (!event) return FMOD_OK;
    void* userData = nullptr;
    ErrorCheck(event->getUserData(&userData));
    if (!parameters) return FMOD_OK;
    if (type == FMOD_STUDIO_EVENT_CALLBACK_TIMELINE_MARKER) {
        const auto* marker = static_cast<const FMOD_STUDIO_TIMELINE_MARKER_PROPERTIES*>(parameters);
        Log::Print(kAudioCallId, Log::ATTENTION, "Named marker '%s'", marker->name ? marker->name : "");
    } else if (type == FMOD_STUDIO_EVENT_CALLBACK_TIMELINE_BEAT) {
        const auto* beat = static_cast<const FMOD_STUDIO_TIMELINE_BEAT_PROPERTIES*>(parameters);
        Log::Print(kAudioCallId, Log::ATTENTION, "beat %d, bar %d (tempo %.1f %d:%d)", beat->beat, beat->bar, double(beat->tempo),
                   beat->timesignatureupper, beat->timesignaturelower);
    } else if (type == FMOD_STUDIO_EVENT_CALLBACK_SOUND_PLAYED || type == FMOD_STUDIO_EVENT_CALLBACK_SOUND_STOPPED) {
        char name[256] = {};
        ErrorCheck(static_cast<FMOD::Sound*>(parameters)->getName(name, sizeof name));
    }
    return FMOD_OK;
}

// ---- Visualisers ------------------------------------------------------------------------------

void AudioEngine::ShowWaveform()
{
    ImGui::SetNextWindowSize(kWindowSize, ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Waveform")) {
        WaveformCaptureDSP::CaptureData none;
        const WaveformCaptureDSP::CaptureData* capture = &none;
        void* data = nullptr;
        if (fmodBase->captureDSP) {
            const FMOD_RESULT r = fmodBase->captureDSP->getParameterData(0, &data, nullptr, nullptr, 0);
            ErrorCheck(r, "reading the waveform");
            // The DSP owns this memory; it is only read, within this frame, and never kept or
            // freed.
            if (r == FMOD_OK && data) capture = static_cast<const WaveformCaptureDSP::CaptureData*>(data);
        }
        // Position and size are those of the whole window, title bar included, and WaveformTrace
        // lays its points out for the same rectangle.
        const ImVec2 origin = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
        DrawTrace(Visualizers::WaveformTrace(*capture, origin, size), origin, size, ImGui::GetColorU32(ImVec4(0, 1, 0, 1)));
    }
    ImGui::End();
}

void AudioEngine::ShowSpectrum()
{
    ImGui::SetNextWindowSize(kWindowSize, ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Spectrum")) {
        // Zeroed, so that without an analyser SpectrumTrace is given a spectrum with no channels
        // and no bins.
        FMOD_DSP_PARAMETER_FFT none{};
        const FMOD_DSP_PARAMETER_FFT* spectrum = &none;
        void* data = nullptr;
        // The order matters: the DSP is tested before it is called, and `data` only after a
        // successful call. Unlike the waveform, a failure here is not reported; the empty spectrum
        // is used instead.
        if (fmodBase->fftDSP &&
            fmodBase->fftDSP->getParameterData(FMOD_DSP_FFT_SPECTRUMDATA, &data, nullptr, nullptr, 0) == FMOD_OK && data)
            spectrum = static_cast<const FMOD_DSP_PARAMETER_FFT*>(data);
        const ImVec2 origin = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
        DrawTrace(Visualizers::SpectrumTrace(*spectrum, origin, size), origin, size,
                  ImGui::GetColorU32(ImVec4(0.4f, 0.7f, 0.89f, 1.0f)));
    }
    ImGui::End();
}

} // namespace System::Audio
