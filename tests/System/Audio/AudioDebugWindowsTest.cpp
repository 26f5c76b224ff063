// The audio debug windows, drawn in a headless ImGui context and driven by pressing their items.
#include "Middleware/Audio/AudioFixtures.h"
#include "System/Audio/AudioEngine.h"
#include "System/Log.h"
#include "debug/DebugMenuRegistry.h"
#include "support/ImGuiProbe.h"

#include <gtest/gtest.h>

using namespace AudioFixtures;
using System::Audio::AudioEngine;
using TestSupport::ImGuiProbe;

namespace {

// SetUp writes an event for each of these five paths, the music into Music.bank and the others
// into Master.bank. The folder parts matter too, because the tests find buttons by folder name and
// by sort order.
const std::string kMenuBack = "event:/SFX/Menu/menu_Back";
const std::string kMenuSelect = "event:/SFX/Menu/menu_Select";
const std::string kGameExit = "event:/SFX/VO/GameExit";
const std::string kGameStarting = "event:/SFX/VO/Game Starting";
const std::string kMainMenuMusic = "event:/Music/Main Menu/music_MainMenu";

// Each string is the full menu path that DebugMenuRegistry::SetOpen looks up, so a renamed or
// moved window must be changed here as well.
const char* const kWindowPaths[] = {"Audio/Setup Events",   "Audio/Visualizers/Spectrum", "Audio/Visualizers/Waveform",
                                    "Audio/Bank List",      "Audio/Event List",           "Audio/Active Event List",
                                    "Audio/Active Channels List"};

// File scope because an event callback is a plain function pointer and cannot capture the fixture.
// SetUp sets it back to zero so that counts do not carry over between tests.
int othersCalls = 0;
// Stands for the callbacks the game sets on its own instances (the quit voice, the announcer).
FMOD_RESULT OthersCallback(FMOD_STUDIO_EVENT_CALLBACK_TYPE, FMOD::Studio::EventInstance*, void*)
{
    ++othersCalls;
    return FMOD_OK;
}

// Gives each test a new folder of banks, an engine reading it and an ImGui probe. Tests pass Frame
// the draw functions and, optionally, the id of an item to press. Frame returns the text drawn,
// and the effect is then checked on the engine itself.
class AudioWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log is emptied and running before the engine exists, so the engine's own start-up
        // messages are captured. The empty sink keeps them off the console.
        Log::ResetForTests();
        Log::SetConsoleSink([](std::string_view) {});
        Log::Start();
        // The amplitude 0.4 is the base of the mix level worked out in the volume test, so the two
        // must change together.
        WriteWav(root.path + "Audio/tone.wav", Sine(440, 0.3, 0.4));
        // The last marker, at 0.2, lies inside the 0.3 long tone. The same list goes on both clips
        // of "Game Starting", so the markers are there whichever clip the parameter selects.
        const std::string markers =
            R"("markers": [{"name": "Battle_Starts", "time": 0}, {"name": "3", "time": 0.05}, {"name": "2", "time": 0.1},)"
            R"( {"name": "1", "time": 0.15}, {"name": "Battle", "time": 0.2}])";
        WriteText(root.path + "Banks/Master.bank",
                  Bank({Event(kMenuBack, R"({"file": "Audio/tone.wav"})"), Event(kMenuSelect, R"({"file": "Audio/tone.wav"})"),
                        Event(kGameExit, R"({"file": "Audio/tone.wav"})"),
                        Event(kGameStarting, R"({"file": "Audio/tone.wav", )" + markers + "}, " + R"({"file": "Audio/tone.wav", )" + markers + "}",
                              R"("parameters": [{"name": "Clip Select", "min": 1, "max": 2, "default": 1}], "clipParameter": "Clip Select")")}));
        // Looping keeps the music sounding through the 120 frames of the volume test, where a
        // single 0.3 tone could run out.
        WriteText(root.path + "Banks/Music.bank", Bank({Event(kMainMenuMusic, R"({"file": "Audio/tone.wav"})", R"("loop": true)")}));
        // A file that cannot load, placed beside the good ones: the bank list must still show it,
        // and "Load All Banks" must report exactly one error for it.
        WriteText(root.path + "Banks/Broken.bank", "not a bank");
        // Comes after the bank files because the engine loads them while it is constructed; no
        // test asks for a first load. The tests move the sound forward themselves through
        // mixBlocks.
        audio = std::make_unique<AudioEngine>(root.path, FMOD_INIT_MIX_ON_DEMAND);
        othersCalls = 0;
    }
    void TearDown() override
    {
        // The engine goes first, while the log still runs and the silent sink is still in place,
        // so that whatever its destruction logs has somewhere to go.
        audio.reset();
        Log::Stop();
        Log::SetConsoleSink(nullptr);
        Log::ResetForTests();
    }

    // What the engine logged since the last call.
    std::string NewLog()
    {
        // Cuts the buffer at the length seen last time: with logSeen 100 and 140 characters now,
        // the last 40 come back. The min covers a buffer that has become shorter, where substr
        // would throw; the result is then empty. Tests also call this just to discard earlier
        // messages before an action.
        const std::string all = Log::GetBufferText("AudioEngine");
        const std::string fresh = all.substr(std::min(logSeen, all.size()));
        logSeen = all.size();
        return fresh;
    }
    // Mixes all the blocks first and updates the middleware once afterwards, not once per block.
    void Advance(int blocks)
    {
        audio->GetBase()->coreSystem->mixBlocks(blocks, nullptr);
        audio->GetBase()->Update();
    }
    static FMOD_STUDIO_EVENT_CALLBACK Callback(FMOD::Studio::EventInstance* i)
    {
        // An instance without a callback reads as null, which is what the marker test expects
        // after the box is cleared.
        FMOD_STUDIO_EVENT_CALLBACK c = nullptr;
        EXPECT_EQ(i->getCallback(&c), FMOD_OK);
        return c;
    }
    // Tells whether the path has an instance in the engine's map, not whether it is playing: a
    // stopped instance can still be listed. Tests assert this before calling at(), which throws
    // for a missing path.
    bool Active(const std::string& path) const { return audio->GetActiveEvents().count(path) > 0; }

    TempRoot root;
    std::unique_ptr<AudioEngine> audio;
    ImGuiProbe probe;
    std::size_t logSeen = 0;
    // These draw functions are built with the fixture, before SetUp has made the engine. That
    // works because they capture the fixture and read audio only when a frame calls them, so none
    // may be drawn after audio is reset.
    std::function<void()> setup = [this] { audio->ShowEventSetup(); };
    std::function<void()> banks = [this] { audio->ShowBankList(); };
    std::function<void()> channels = [this] { audio->ShowActiveChannels(); };
    std::function<void()> events = [this] { audio->ShowEventList(); };
    std::function<void()> active = [this] { audio->ShowActiveEvents(); };
};

TEST_F(AudioWindowsTest, SevenWindowsLiveAsLongAsTheEngineThatDrawsThem)
{
    // Counts repeats in the list of names, so a second set of windows would show up as 2.
    auto count = [](const std::string& name) {
        const auto names = DebugMenuRegistry::Names();
        return std::count(names.begin(), names.end(), name);
    };
    // SetOpen's result serves as the test for registration: true while the path is known, false
    // once it is gone. The open or closed value passed in does not matter here.
    for (const char* path : kWindowPaths) EXPECT_TRUE(DebugMenuRegistry::SetOpen(path, false)) << path;

    // A second engine takes the windows over instead of adding a second set beside the first.
    auto second = std::make_unique<AudioEngine>(root.path, FMOD_INIT_MIX_ON_DEMAND);
    EXPECT_EQ(count("Setup Events"), 1);
    second.reset();
    audio.reset();
    for (const char* path : kWindowPaths) EXPECT_FALSE(DebugMenuRegistry::SetOpen(path, true)) << path << " outlived its engine";
    // The parent menu entry has to go along with its last window, leaving no empty "Audio" menu.
    EXPECT_EQ(count("Audio"), 0);
}

TEST_F(AudioWindowsTest, SoundTableRowsUnbindAndRebindThroughThePopup)
{
    std::string text = probe.Frame({setup});
    // Every row starts bound although the banks hold just five events, so the rows reflect the
    // table's paths and not what is loaded.
    EXPECT_EQ(ImGuiProbe::Count(text, "[ Unbind Event ]"), int(System::Audio::NumSounds));
    EXPECT_EQ(ImGuiProbe::Count(text, "No Event Mapped!"), 0);
    EXPECT_NE(text.find("Menu_Back"), std::string::npos);

    // Buttons count from 1, two per bound row: row 0 holds 1 and 2.
    probe.Frame({setup}, ImGuiProbe::Id("Sound Event Setup", {"Unbind Event##2"}));
    EXPECT_EQ(audio->GetSoundPath(System::Audio::Menu_Back), "");
    EXPECT_EQ(audio->PlayEvent(audio->GetSoundPath(System::Audio::Menu_Back), 1.0f), nullptr) << "an unbound entry plays nothing";
    text = probe.Frame({setup});
    EXPECT_EQ(ImGuiProbe::Count(text, "No Event Mapped!"), 1);
    EXPECT_EQ(ImGuiProbe::Count(text, "[ Unbind Event ]"), int(System::Audio::NumSounds) - 1);
    // Row 0 now has one button, so row 1's are 2 and 3.
    probe.Frame({setup}, ImGuiProbe::Id("Sound Event Setup", {"Unbind Event##3"}));
    EXPECT_EQ(audio->GetSoundPath(System::Audio::Menu_Highlight), "");

    // An ImGui popup is a window of its own, so ids inside it start from the popup's name and not
    // from "Sound Event Setup".
    const std::string popup = ImGuiProbe::PopupWindow("Sound Event Setup", "Set Event");
    const std::vector<std::string> paths = audio->GetEventPaths();
    // The popup numbers its "Set" buttons from 1 in the order of GetEventPaths, hence the + 1
    // below: a path at index 2 has the button "Set##3".
    const auto exitAt = std::find(paths.begin(), paths.end(), kGameExit) - paths.begin();
    text = probe.Frame({setup}, ImGuiProbe::Id("Sound Event Setup", {"Set Event##1"}));
    EXPECT_NE(text.find("Sorted EventList"), std::string::npos) << "the popup opened";
    probe.Frame({setup}, ImGuiProbe::Id(popup, {"Sorted EventList", kGameExit, "Set##" + std::to_string(exitAt + 1)}));
    EXPECT_EQ(audio->GetSoundPath(System::Audio::Menu_Back), kGameExit);
    // Draws one more frame, because the frame that took the press may still contain the popup.
    text = probe.Frame({setup});
    EXPECT_EQ(text.find("Sorted EventList"), std::string::npos) << "choosing closed the popup";

    // "Cancel" leaves the row as it was.
    probe.Frame({setup}, ImGuiProbe::Id("Sound Event Setup", {"Set Event##3"}));
    probe.Frame({setup}, ImGuiProbe::Id(popup, {"Cancel"}));
    EXPECT_EQ(audio->GetSoundPath(System::Audio::Menu_Highlight), "");
    EXPECT_EQ(probe.Frame({setup}).find("Sorted EventList"), std::string::npos);
}

TEST_F(AudioWindowsTest, BankMenuListsTheFilesAndItsButtonsLoadNothingTwice)
{
    const std::string text = probe.Frame({banks, channels});
    for (const char* shown : {"Broken.bank", "Master.bank", "Music.bank", "Active Channels"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown;

    // A copy, not a reference, so the comparison after each press is against the state before any
    // button was used.
    const auto loaded = audio->GetBase()->banks;
    const std::size_t events = audio->GetEventPaths().size();
    struct Case {
        const char* button;
        const char* logged;
        int errors; // the broken bank is tried again, the loaded ones are not
    };
    const Case cases[] = {
        {"Load All Banks", "They are already loaded", 1},
        {"UnLoad All Banks", "not implemented", 0},
        {"ReLoad All Banks", "not implemented", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        NewLog();
        probe.Frame({banks, channels}, ImGuiProbe::Id("BankMenu", {c.button}));
        const std::string log = NewLog();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        // Load All must retry Broken.bank and fail once; an error count above 1 would mean that a
        // loaded bank was tried again.
        EXPECT_EQ(ImGuiProbe::Count(log, "There was an fmod error"), c.errors) << log;
        EXPECT_EQ(log.find("Loaded bank"), std::string::npos);
        EXPECT_EQ(audio->GetBase()->banks, loaded);
        EXPECT_EQ(audio->GetEventPaths().size(), events);
    }
}

TEST_F(AudioWindowsTest, EventBrowserPlaysEventsByTheirRebuiltPaths)
{
    const std::string text = probe.Frame({events});
    EXPECT_NE(text.find("num events: 5"), std::string::npos);

    // Turns folder names into the id of a button in the sorted tree, whose top node is the "event"
    // prefix of the path. For menu_Back the folders below it are SFX and Menu.
    auto sorted = [](std::initializer_list<std::string> below) {
        std::vector<std::string> path{"Sorted EventList", "event"};
        path.insert(path.end(), below);
        return ImGuiProbe::Id("Audio Engine Debug", path);
    };
    // Each folder numbers its events' buttons from 1, three to an event.
    probe.Frame({events}, sorted({"SFX", "Menu", "Play Single##1"}));
    ASSERT_TRUE(Active(kMenuBack));
    FMOD::Studio::EventInstance* back = audio->GetActiveEvents().at(kMenuBack);
    // Nothing has been mixed or updated since the press, so the instance has not yet moved on to
    // playing.
    EXPECT_EQ(StateOf(back), FMOD_STUDIO_PLAYBACK_STARTING);
    probe.Frame({events}, sorted({"SFX", "Menu", "Stop##3"}));
    EXPECT_EQ(StateOf(back), FMOD_STUDIO_PLAYBACK_STOPPED);
    // menu_Back has numbers 1 to 3 and menu_Select 4 to 6, which makes 5 the middle button of
    // menu_Select.
    probe.Frame({events}, sorted({"SFX", "Menu", "Fire&Forget##5"}));
    EXPECT_EQ(audio->GetBase()->oneShots.size(), 1u);
    EXPECT_FALSE(Active(kMenuSelect)) << "a one-shot is not kept as the path's instance";
    probe.Frame({events}, sorted({"Music", "Main Menu", "Play Single##1"}));
    EXPECT_TRUE(Active(kMainMenuMusic)) << "a folder name with a blank";

    // The raw list: one tree node per path.
    probe.Frame({events}, ImGuiProbe::Id("Audio Engine Debug", {"Raw EventList", kGameExit, "Play"}));
    ASSERT_TRUE(Active(kGameExit));
    probe.Frame({events}, ImGuiProbe::Id("Audio Engine Debug", {"Raw EventList", kGameExit, "STOP!"}));
    EXPECT_EQ(StateOf(audio->GetActiveEvents().at(kGameExit)), FMOD_STUDIO_PLAYBACK_STOPPED);
}

TEST_F(AudioWindowsTest, ActiveEventButtonsDriveTheInstance)
{
    FMOD::Studio::EventInstance* back = audio->PlayEvent(kMenuBack, 1.0f);
    // One block and an update take the instance from starting to playing, the state the window
    // text must show.
    Advance(1);
    std::string text = probe.Frame({active});
    for (const char* shown : {"Loaded", "Its a valid event", "Playing", "numForgotten: 0", "Playback Position"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown;

    struct Case {
        const char* button;
        FMOD_STUDIO_PLAYBACK_STATE state;
    };
    // The cases run in order on one instance and build on each other: the restart needs the stop
    // before it, and Resume must leave the starting state as it found it.
    const Case cases[] = {
        {"Stop##3", FMOD_STUDIO_PLAYBACK_STOPPED},
        {"Play/Restart##1", FMOD_STUDIO_PLAYBACK_STARTING},
        {"Resume##2", FMOD_STUDIO_PLAYBACK_STARTING}, // no sustain points to release
        {"Destroy Instance##4", FMOD_STUDIO_PLAYBACK_STOPPED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        probe.Frame({active}, ImGuiProbe::Id("Active Events", {c.button}));
        EXPECT_EQ(StateOf(back), c.state);
    }
    // Destroyed: the middleware retires it at the next update, and the list lets it go at the one after.
    audio->GetBase()->Update();
    audio->GetBase()->Update();
    EXPECT_FALSE(back->isValid());
    EXPECT_FALSE(Active(kMenuBack));
    EXPECT_EQ(probe.Frame({active}).find(kMenuBack), std::string::npos);
}

TEST_F(AudioWindowsTest, VolumeFieldLeavesInstancesAloneUntilItIsChanged)
{
    // A master gain other than 1 exposes a field that writes back what it shows: a music volume
    // scaled by it would become 0.4 instead of 0.8.
    audio->SetMasterVolume(0.5f);
    FMOD::Studio::EventInstance* music = audio->PlayEvent(kMainMenuMusic, 0.8f);
    FMOD::Studio::EventInstance* voice = audio->PlayEvent(kGameExit, 1.0f);
    for (int frame = 0; frame < 120; ++frame) {
        probe.Frame({active});
        Advance(1);
    }
    EXPECT_FLOAT_EQ(VolumeOf(music), 0.8f);
    EXPECT_FLOAT_EQ(VolumeOf(voice), 1.0f);

    // Typing 25 into the music's field (row 0) sets its own volume to 0.25; the master gain still
    // applies once, on the mix.
    voice->stop(FMOD_STUDIO_STOP_IMMEDIATE);
    // ImGui hands typed characters to the active item, so the field is pressed before the typing.
    // The music holds row 0 because "event:/Music" sorts before "event:/SFX".
    probe.Frame({active}, ImGuiProbe::Id("Active Events", {"Volume##5"}), true);
    probe.FrameTyping({active}, "25");
    for (int frame = 0; frame < 10; ++frame) probe.Frame({active});
    EXPECT_FLOAT_EQ(VolumeOf(music), 0.25f);
    EXPECT_FLOAT_EQ(VolumeOf(voice), 1.0f);
    std::vector<float> mixed;
    audio->GetBase()->coreSystem->mixBlocks(4, &mixed);
    // The expected peak is 0.4 * 0.25 * 0.5 = 0.05. Applying the master gain twice would give
    // 0.025 and leaving it out 0.1, both well outside the tolerance.
    EXPECT_NEAR(Peak(mixed), 0.4f * 0.25f * 0.5f, 0.005f);
}

TEST_F(AudioWindowsTest, PrintMusicMarkersLogsMarkersAndLeavesOthersCallbacksAlone)
{
    // As the engine's quit path does: the voice's callback is what ends the game.
    FMOD::Studio::EventInstance* quitVoice = audio->PlayEvent(audio->GetSoundPath(System::Audio::VO_GameExit), 1.0f);
    quitVoice->setCallback(&OthersCallback, FMOD_STUDIO_EVENT_CALLBACK_ALL);
    FMOD::Studio::EventInstance* starting = audio->PlayEvent(audio->GetSoundPath(System::Audio::VO_GameStarting), 1.0f);

    // "Game Starting" sorts first; its checkbox is the sixth number of its row.
    const ImGuiID printMarkers = ImGuiProbe::Id("Active Events", {"Print Music Markers##6"});
    probe.Frame({active}, printMarkers);
    EXPECT_EQ(Callback(starting), &AudioEngine::OnTimelineCallback);
    EXPECT_EQ(Callback(quitVoice), &OthersCallback);
    // Played after the tick, so the window itself has to give this instance the callback while
    // drawing; the frames that follow mix nothing.
    FMOD::Studio::EventInstance* later = audio->PlayEvent(kMenuBack, 1.0f);
    for (int frame = 0; frame < 120; ++frame) probe.Frame({active});
    EXPECT_EQ(Callback(quitVoice), &OthersCallback);
    EXPECT_EQ(Callback(later), &AudioEngine::OnTimelineCallback) << "an instance that turns up while the box is ticked";

    NewLog();
    // The blocks must carry the voice past its last marker at 0.2, or the search below runs out of
    // entries.
    Advance(20);
    const std::string log = NewLog();
    // Each search starts at the previous hit, which enforces the order. The closing quote in the
    // search text keeps 'Battle' from matching 'Battle_Starts'.
    std::size_t at = 0;
    for (const char* marker : {"Battle_Starts", "3", "2", "1", "Battle"}) {
        at = log.find("Named marker '" + std::string(marker) + "'", at);
        ASSERT_NE(at, std::string::npos) << marker << " in order in\n" << log;
    }
    EXPECT_GT(othersCalls, 0) << "the quit voice's own callback still hears its end";

    // One press clears the callback from both instances, so the tick belongs to the window and not
    // to a row. The quit voice must keep its own callback here too.
    probe.Frame({active}, printMarkers);
    EXPECT_EQ(Callback(starting), nullptr);
    EXPECT_EQ(Callback(later), nullptr);
    EXPECT_EQ(Callback(quitVoice), &OthersCallback);
}

TEST_F(AudioWindowsTest, TimelineCallbackLogsMarkersAndBeatsOnly)
{
    FMOD::Studio::EventInstance* instance = audio->PlayEvent(kMenuBack, 1.0f);
    FMOD_STUDIO_TIMELINE_MARKER_PROPERTIES marker{"Outro", 1200};
    // The fields are bar, beat, position, tempo and the two halves of the time signature, so 2 and
    // 3 must come out as "beat 3, bar 2". The position 500 is not part of the expected text.
    FMOD_STUDIO_TIMELINE_BEAT_PROPERTIES beat{2, 3, 500, 120.0f, 4, 4};
    FMOD::Sound* sound = nullptr;
    {
        // A real sound to name: the one the instance started with.
        static FMOD::Sound* heard;
        // The lambda must convert to a plain function pointer and so cannot capture; a static is
        // how it hands the sound out. It is cleared here because a static keeps its value if the
        // test runs again in the same process.
        heard = nullptr;
        // Set before the start and the update, so that the sound-played call cannot be missed. The
        // mask limits the calls to that type, which is what makes the cast of parameters valid.
        instance->setCallback(
            [](FMOD_STUDIO_EVENT_CALLBACK_TYPE, FMOD::Studio::EventInstance*, void* parameters) {
                heard = static_cast<FMOD::Sound*>(parameters);
                return FMOD_OK;
            },
            FMOD_STUDIO_EVENT_CALLBACK_SOUND_PLAYED);
        instance->start();
        audio->GetBase()->Update();
        sound = heard;
        ASSERT_NE(sound, nullptr);
    }
    struct Case {
        FMOD_STUDIO_EVENT_CALLBACK_TYPE type;
        void* parameters;
        const char* logged; // "" for nothing
    };
    // The two sound cases pass a real sound, which must not be read as a marker or a beat. The
    // last case has the marker type but null parameters, and must return FMOD_OK and log nothing.
    const Case cases[] = {
        {FMOD_STUDIO_EVENT_CALLBACK_TIMELINE_MARKER, &marker, "Named marker 'Outro'"},
        {FMOD_STUDIO_EVENT_CALLBACK_TIMELINE_BEAT, &beat, "beat 3, bar 2 (tempo 120.0 4:4)"},
        {FMOD_STUDIO_EVENT_CALLBACK_SOUND_PLAYED, sound, ""},
        {FMOD_STUDIO_EVENT_CALLBACK_SOUND_STOPPED, sound, ""},
        {FMOD_STUDIO_EVENT_CALLBACK_TIMELINE_MARKER, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        NewLog();
        EXPECT_EQ(AudioEngine::OnTimelineCallback(c.type, instance, c.parameters), FMOD_OK);
        const std::string log = NewLog();
        if (*c.logged) EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        else EXPECT_EQ(log, "");
    }
}

} // namespace
