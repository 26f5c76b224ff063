/*
 * Tests the FMOD-style audio layer by playing generated clips and measuring the result. The
 * fixture loads a bank of five events into a system that mixes on demand, so time passes for its
 * sounds just when a test asks for blocks, and durations can be checked exactly. Callbacks are
 * queued by the mixing and delivered by update, which is why tests mix first, then update, then
 * look at the Recorder. A second group of tests starts a system on SDL's disk and dummy drivers,
 * where the device does the mixing.
 */
#include "Middleware/Audio/AudioFixtures.h"
#include "Middleware/Audio/FMODStudio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

using namespace AudioFixtures;

namespace {

constexpr int kBlock = 1024; // frames per mixed block
// One block is 1024 / 48000 s, or 21.3 ms, which turns the durations in the tests into block
// counts: 0.1 s is 4.7 blocks.
constexpr int kRate = 48000;

// One callback as it arrived, with names copied out so that they can be checked long after the
// callback returned. Callbacks that are not markers keep an empty marker and position -1.
struct Heard {
    FMOD_STUDIO_EVENT_CALLBACK_TYPE type;
    std::string marker;
    int position;
    std::string sound;
    std::thread::id thread;
};

// Collects callbacks in order of arrival. Instances hold a bare pointer to it as user data, so it
// has to outlive their callbacks; it takes no lock, so a test that updates on another thread joins
// that thread before reading.
struct Recorder {
    std::vector<Heard> heard;
    std::vector<std::string> Markers() const
    {
        std::vector<std::string> m;
        for (const auto& h : heard)
            if (h.type == FMOD_STUDIO_EVENT_CALLBACK_TIMELINE_MARKER) m.push_back(h.marker);
        return m;
    }
    int Count(FMOD_STUDIO_EVENT_CALLBACK_TYPE type) const
    {
        int n = 0;
        for (const auto& h : heard) n += h.type == type;
        return n;
    }
};

// Finds its Recorder through the instance's user data, which must therefore be set before a
// callback can arrive. What parameters points to depends on type: marker properties for a marker,
// the sound itself for a sound played or stopped, so the cast has to follow the type.
FMOD_RESULT Record(FMOD_STUDIO_EVENT_CALLBACK_TYPE type, FMOD::Studio::EventInstance* event, void* parameters)
{
    void* user = nullptr;
    event->getUserData(&user);
    Heard h{type, "", -1, "", std::this_thread::get_id()};
    if (type == FMOD_STUDIO_EVENT_CALLBACK_TIMELINE_MARKER) {
        auto* p = static_cast<FMOD_STUDIO_TIMELINE_MARKER_PROPERTIES*>(parameters);
        h.marker = p->name;
        h.position = p->position;
    }
    if (type == FMOD_STUDIO_EVENT_CALLBACK_SOUND_PLAYED || type == FMOD_STUDIO_EVENT_CALLBACK_SOUND_STOPPED) {
        char name[64] = {};
        static_cast<FMOD::Sound*>(parameters)->getName(name, sizeof name);
        h.sound = name;
    }
    static_cast<Recorder*>(user)->heard.push_back(h);
    return FMOD_OK;
}

// Gives each test a fresh system, with the bank loaded and nothing playing. The files stay until
// after TearDown, because root is a member and is destroyed later than the system is released.
class StudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clips differ in level, 0.5, 0.25 and 0.8, so the peak of a mix tells which one is
        // sounding.
        WriteWav(root.path + "Audio/sine.wav", Sine(1000, 1.0, 0.5));
        WriteWav(root.path + "Audio/short.wav", Sine(440, 0.1, 0.25));
        // Stereo at another rate: the mixer must resample it.
        WriteWav(root.path + "Audio/low.wav", Sine(200, 0.5, 0.8, 24000, 2), 24000, 2);
        // Tests reach events by their place in this list as well as by path, so the order matters.
        // The markers of the first event are out of time order on purpose of the order test, and
        // Audio/missing.wav is not written, which gives one clip that cannot be loaded.
        WriteText(root.path + "Banks/Test.bank",
                  Bank({Event("event:/Test/Sine",
                              R"({"file": "Audio/sine.wav", "markers": [{"name": "a", "time": 0.0}, {"name": "c", "time": 0.5}, {"name": "b", "time": 0.25}]})",
                              R"("fadeOut": 0.1)"),
                        Event("event:/Test/Short", R"({"file": "Audio/short.wav"})"),
                        Event("event:/Test/Loop", R"({"file": "Audio/short.wav", "markers": [{"name": "top", "time": 0}]})", R"("loop": true)"),
                        Event("event:/Test/Select", R"({"file": "Audio/short.wav"}, {"file": "Audio/low.wav"}, {"file": "Audio/missing.wav"})",
                              R"("parameters": [{"name": "Clip Select", "min": 1, "max": 3, "default": 1}], "clipParameter": "Clip Select")"),
                        Event("event:/Test/Music", R"({"file": "Audio/sine.wav"}, {"file": "Audio/short.wav", "markers": [{"name": "outro", "time": 0}]})",
                              R"("loop": true, "parameters": [{"name": "GameOver", "min": 0, "max": 1}], "clipParameter": "GameOver", "switchWhilePlaying": true)")}));
        ASSERT_EQ(FMOD::Studio::System::create(&studio), FMOD_OK);
        // With mixing on demand no device runs: playback moves on through mixBlocks alone, and a
        // slow machine cannot change a result.
        ASSERT_EQ(studio->initialize(64, FMOD_STUDIO_INIT_NORMAL, FMOD_INIT_MIX_ON_DEMAND, nullptr), FMOD_OK);
        ASSERT_EQ(studio->getLowLevelSystem(&core), FMOD_OK);
        ASSERT_EQ(studio->loadBankFile((root.path + "Banks/Test.bank").c_str(), FMOD_STUDIO_LOAD_BANK_NORMAL, &bank), FMOD_OK);
    }
    void TearDown() override
    {
        if (studio) studio->release();
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The user data
    // is set before the callback, so Record finds its Recorder from the first call on.
    FMOD::Studio::EventInstance* Make(const char* path, Recorder* recorder = nullptr)
    {
        FMOD::Studio::EventDescription* d = nullptr;
        EXPECT_EQ(studio->getEvent(path, &d), FMOD_OK);
        FMOD::Studio::EventInstance* i = nullptr;
        EXPECT_EQ(d->createInstance(&i), FMOD_OK);
        if (recorder) {
            i->setUserData(recorder);
            i->setCallback(&Record);
        }
        return i;
    }
    // Returns interleaved stereo, so each block adds 2048 samples.
    std::vector<float> Mix(int blocks)
    {
        std::vector<float> out;
        EXPECT_EQ(core->mixBlocks(blocks, &out), FMOD_OK);
        return out;
    }
    // Unlike StateOf, it fails the test when the handle is refused.
    FMOD_STUDIO_PLAYBACK_STATE State(FMOD::Studio::EventInstance* i)
    {
        FMOD_STUDIO_PLAYBACK_STATE s = FMOD_STUDIO_PLAYBACK_FORCEINT;
        EXPECT_EQ(i->getPlaybackState(&s), FMOD_OK);
        return s;
    }

    TempRoot root;
    FMOD::Studio::System* studio = nullptr;
    FMOD::System* core = nullptr;
    FMOD::Studio::Bank* bank = nullptr;
};

TEST_F(StudioTest, BankListsItsEventsWithPathsLengthsAndParameters)
{
    int count = 0;
    ASSERT_EQ(bank->getEventCount(&count), FMOD_OK);
    ASSERT_EQ(count, 5);
    std::vector<FMOD::Studio::EventDescription*> list(8);
    ASSERT_EQ(bank->getEventList(list.data(), 8, &count), FMOD_OK);
    char path[16];
    int needed = 0;
    // A 16-byte buffer takes 15 characters and the terminator, which cuts the last letter off the
    // 16-character path. The size reported back is the full need, 16 + 1 = 17.
    EXPECT_EQ(list[0]->getPath(path, sizeof path, &needed), FMOD_ERR_TRUNCATED);
    EXPECT_STREQ(path, "event:/Test/Sin");
    EXPECT_EQ(needed, 17);
    // Lengths are in milliseconds, so the 1 s clip reads 1000.
    int length = 0;
    list[0]->getLength(&length);
    EXPECT_EQ(length, 1000);
    list[3]->getLength(&length); // the default selects the first clip
    EXPECT_EQ(length, 100);

    FMOD_STUDIO_PARAMETER_DESCRIPTION p{};
    ASSERT_EQ(list[3]->getParameter("Clip Select", &p), FMOD_OK);
    EXPECT_EQ(p.minimum, 1.0f);
    EXPECT_EQ(p.maximum, 3.0f);
    // A parameter that does not exist gives the same code as an event that does not.
    EXPECT_EQ(list[3]->getParameter("nope", &p), FMOD_ERR_EVENT_NOTFOUND);
    FMOD::Studio::EventDescription* none = nullptr;
    EXPECT_EQ(studio->getEvent("event:/Test/None", &none), FMOD_ERR_EVENT_NOTFOUND);
    EXPECT_EQ(none, nullptr);
}

TEST_F(StudioTest, ClipPlaysAtItsLevelScaledByVolumeAndMasterGain)
{
    auto* e = Make("event:/Test/Sine");
    ASSERT_EQ(e->start(), FMOD_OK);
    // Ten blocks are 0.21 s, well inside the 1 s clip, so no silence after its end lowers the rms.
    const auto full = Mix(10);
    // A mono sine of amplitude 0.5 reaches both channels at 0.5 (rms 0.354).
    EXPECT_NEAR(Peak(full), 0.5f, 0.01f);
    EXPECT_NEAR(Rms(full), 0.5 / std::sqrt(2.0), 0.01);

    e->setVolume(0.5f);
    FMOD::ChannelGroup* master = nullptr;
    core->getMasterChannelGroup(&master);
    master->setVolume(0.5f);
    // The gains multiply: 0.5 of amplitude times 0.5 for the instance times 0.5 for the master is
    // 0.125.
    EXPECT_NEAR(Peak(Mix(10)), 0.125f, 0.01f);
    EXPECT_EQ(e->setVolume(-1.0f), FMOD_ERR_INVALID_PARAM);
    // The refused negative volume must leave the earlier 0.5 in place.
    float v = 0;
    e->getVolume(&v);
    EXPECT_EQ(v, 0.5f);
}

TEST_F(StudioTest, StereoClipAtAnotherRateIsResampledAndPitchScalesTheReadRate)
{
    auto* e = Make("event:/Test/Select");
    e->setParameterValue("Clip Select", 2.4f); // round(2.4 - 1) = clip 1
    e->start();
    // The peak of 0.8 belongs to low.wav, so the clip was chosen by rounding, and resampling from
    // 24000 to 48000 Hz kept its level.
    const auto out = Mix(5);
    EXPECT_NEAR(Peak(out), 0.8f, 0.02f);
    // 0.5 s of clip at pitch 2 lasts 0.25 s = 11.7 blocks.
    e->start();
    // The pitch is set after the restart and still covers the whole run: 12000 frames are needed,
    // so after 11 blocks (11264) it plays and after 12 (12288) it is over.
    e->setPitch(2.0f);
    Mix(11);
    EXPECT_EQ(State(e), FMOD_STUDIO_PLAYBACK_PLAYING);
    Mix(1);
    EXPECT_EQ(State(e), FMOD_STUDIO_PLAYBACK_STOPPED);
}

TEST_F(StudioTest, MarkersFireInOrderAtTheirTimesThenStopCallbacksOnTheUpdatingThread)
{
    Recorder r;
    auto* e = Make("event:/Test/Sine", &r);
    e->start();
    // 12 blocks are 12288 frames, just past marker b at 12000, while c at 0.5 s is still to come.
    Mix(12); // 0.256 s: a and b crossed
    EXPECT_TRUE(r.heard.empty()) << "callbacks wait for update";
    studio->update();
    EXPECT_EQ(r.Markers(), (std::vector<std::string>{"a", "b"}));
    // 52 blocks in all make 1.11 s. The state is stopped at once, but the callbacks for c and the
    // end still wait for the update.
    Mix(40); // past the 1 s end
    EXPECT_EQ(State(e), FMOD_STUDIO_PLAYBACK_STOPPED);
    // Delivered on whatever thread calls update.
    std::thread([&] { studio->update(); }).join();
    EXPECT_EQ(r.Markers(), (std::vector<std::string>{"a", "b", "c"}));
    std::vector<int> positions;
    for (const auto& h : r.heard)
        if (!h.marker.empty()) positions.push_back(h.position);
    EXPECT_EQ(positions, (std::vector<int>{0, 250, 500}));
    // Guards the two reads from the end of the list below.
    ASSERT_GE(r.heard.size(), 4u);
    // The sound's end is told before the event's own, which closes the list.
    EXPECT_EQ(r.heard[r.heard.size() - 2].type, FMOD_STUDIO_EVENT_CALLBACK_SOUND_STOPPED);
    EXPECT_EQ(r.heard[r.heard.size() - 2].sound, "sine.wav");
    EXPECT_EQ(r.heard.back().type, FMOD_STUDIO_EVENT_CALLBACK_STOPPED);
    EXPECT_NE(r.heard.back().thread, std::this_thread::get_id());
    EXPECT_EQ(r.Count(FMOD_STUDIO_EVENT_CALLBACK_SOUND_PLAYED), 1);
}

TEST_F(StudioTest, CallbackMaskFiltersAndALoopRefiresItsMarkers)
{
    Recorder r;
    // Made without a recorder, because Make would install the callback without a mask.
    auto* e = Make("event:/Test/Loop");
    e->setUserData(&r);
    e->setCallback(&Record, FMOD_STUDIO_EVENT_CALLBACK_TIMELINE_MARKER);
    e->start();
    // 24 blocks are 24576 frames, or five full passes of 4800 and the start of a sixth.
    Mix(24); // 0.51 s of a 0.1 s loop: the top marker at 0, .1, .2, .3, .4, .5
    studio->update();
    EXPECT_EQ(r.Markers().size(), 6u);
    EXPECT_EQ(r.heard.size(), 6u) << "only markers pass the mask";
    EXPECT_EQ(State(e), FMOD_STUDIO_PLAYBACK_PLAYING);
}

TEST_F(StudioTest, StartingAPlayingInstanceRestartsIt)
{
    Recorder r;
    auto* e = Make("event:/Test/Sine", &r);
    e->start();
    Mix(20);
    int ms = 0;
    e->getTimelinePosition(&ms);
    // 20 blocks are 426.67 ms; the tolerance of 1 accepts it rounded either way.
    EXPECT_NEAR(ms, 426, 1);
    e->start();
    e->getTimelinePosition(&ms);
    EXPECT_EQ(ms, 0);
    // The restarted run needs one block to cross the marker at 0 again.
    Mix(1);
    studio->update();
    EXPECT_EQ(r.Count(FMOD_STUDIO_EVENT_CALLBACK_RESTARTED), 1);
    // The first run passed a and b but ended before c at 500 ms; its markers are still delivered,
    // ahead of those of the second run.
    EXPECT_EQ(r.Markers(), (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(State(e), FMOD_STUDIO_PLAYBACK_PLAYING);

    // Stopped and started again before an update: the new run does not hear the old run's end.
    r.heard.clear();
    e->stop(FMOD_STUDIO_STOP_IMMEDIATE);
    e->start();
    studio->update();
    EXPECT_EQ(r.Count(FMOD_STUDIO_EVENT_CALLBACK_STOPPED), 0);
    EXPECT_EQ(r.Count(FMOD_STUDIO_EVENT_CALLBACK_STARTED), 1);
}

TEST_F(StudioTest, StopImmediateSilencesAtOnceAndFadeOutTakesItsTime)
{
    Recorder r;
    auto* e = Make("event:/Test/Sine", &r);
    e->start();
    Mix(2);
    e->stop(FMOD_STUDIO_STOP_IMMEDIATE);
    EXPECT_EQ(State(e), FMOD_STUDIO_PLAYBACK_STOPPED);
    // No block is mixed between the stop and this one, so there is no tail or short fade.
    EXPECT_EQ(Peak(Mix(1)), 0.0f);
    studio->update();
    EXPECT_EQ(r.Count(FMOD_STUDIO_EVENT_CALLBACK_SOUND_STOPPED), 1);
    EXPECT_EQ(r.Count(FMOD_STUDIO_EVENT_CALLBACK_STOPPED), 1);

    e->start();
    Mix(2);
    e->stop(FMOD_STUDIO_STOP_ALLOWFADEOUT); // 0.1 s fade = 4.7 blocks
    EXPECT_EQ(State(e), FMOD_STUDIO_PLAYBACK_STOPPING);
    const auto fade = Mix(4);
    // The first 2048 samples are one block, where the fade has barely begun; the last 2048 cover
    // frames 3072 to 4096, where the gain starts at 1 - 3072 / 4800 = 0.36 and the peak at 0.18.
    EXPECT_GT(Peak(fade, 0, 2048), 0.4f);
    EXPECT_LT(Peak(fade, fade.size() - 2048), 0.2f); // gain under 0.36 by then
    EXPECT_EQ(State(e), FMOD_STUDIO_PLAYBACK_STOPPING);
    // The fifth block reaches frame 5120, past the 4800 of the fade.
    Mix(1);
    EXPECT_EQ(State(e), FMOD_STUDIO_PLAYBACK_STOPPED);
    EXPECT_EQ(e->stop(FMOD_STUDIO_STOP_IMMEDIATE), FMOD_OK) << "stopping a stopped event is harmless";
    studio->update();
    // One for the immediate stop and one for the fade; stopping the stopped instance added none.
    EXPECT_EQ(r.Count(FMOD_STUDIO_EVENT_CALLBACK_STOPPED), 2);
}

TEST_F(StudioTest, ReleasedInstanceLivesUntilItStopsThenItsHandleIsRefused)
{
    Recorder r;
    auto* e = Make("event:/Test/Short", &r);
    e->start();
    // Releasing a playing instance marks it to go once it has stopped, so the handle goes on
    // working for now.
    ASSERT_EQ(e->release(), FMOD_OK);
    EXPECT_EQ(e->release(), FMOD_OK) << "a second release before it is gone changes nothing";
    studio->update();
    EXPECT_TRUE(e->isValid()) << "still playing";
    // 5 blocks are 5120 frames, past the clip's 4800. The update after it both reports the end and
    // gives up the instance, in that order, or the callback would be lost.
    Mix(5);
    studio->update();
    EXPECT_EQ(r.Count(FMOD_STUDIO_EVENT_CALLBACK_STOPPED), 1) << "a released instance still reports its end";
    EXPECT_FALSE(e->isValid());
    EXPECT_EQ(e->start(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(e->release(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(e->setParameterValue("x", 1), FMOD_ERR_INVALID_HANDLE);

    // Reusing the slot must not make the stale handle control the newcomer.
    std::vector<FMOD::Studio::EventInstance*> fresh;
    // Enough new instances that a freed slot is likely to be used again.
    for (int i = 0; i < 50; ++i) fresh.push_back(Make("event:/Test/Short"));
    for (auto* f : fresh) EXPECT_NE(f, e);
    EXPECT_FALSE(e->isValid());

    // A pointer the system did not hand out is refused as well.
    int notAnInstance = 0;
    EXPECT_FALSE(reinterpret_cast<FMOD::Studio::EventInstance*>(&notAnInstance)->isValid());
}

// The system's listener hears every start, the stop of a sounding instance (with its mode) and
// every parameter set as asked, in order, once each call has taken effect; not a stop of a stopped
// instance, a refused call, nor anything once it is removed. It may call back into the layer.
TEST_F(StudioTest, ListenerHearsStartsStopsAndParametersAsAsked)
{
    using Call = FMOD::Studio::EventCall;
    std::vector<Call> calls;
    std::vector<FMOD_STUDIO_PLAYBACK_STATE> statesSeen;
    // The listener asks the instance for its state from inside the call, which would hang if the
    // layer still held a lock that the question needs.
    ASSERT_EQ(studio->setEventListener([&](const Call& call) {
        calls.push_back(call);
        FMOD_STUDIO_PLAYBACK_STATE state = FMOD_STUDIO_PLAYBACK_FORCEINT;
        call.instance->getPlaybackState(&state);
        statesSeen.push_back(state);
    }),
              FMOD_OK);
    auto* sine = Make("event:/Test/Sine");
    auto* select = Make("event:/Test/Select");
    sine->start();
    select->setParameterValue("Clip Select", 7.0f); // clamped to 3, heard as asked
    select->setParameterValueByIndex(0, 2.0f);
    EXPECT_EQ(select->setParameterValue("No Such", 1.0f), FMOD_ERR_EVENT_NOTFOUND);
    EXPECT_EQ(select->setParameterValueByIndex(5, 1.0f), FMOD_ERR_INVALID_PARAM);
    // Nothing was mixed since the start, yet the fade still counts as stopping a sounding
    // instance.
    sine->stop(FMOD_STUDIO_STOP_ALLOWFADEOUT);
    select->stop(FMOD_STUDIO_STOP_IMMEDIATE); // never started: nothing to stop
    // Started again while it is still fading out, which is heard as another start.
    sine->start();
    sine->stop(FMOD_STUDIO_STOP_IMMEDIATE);
    sine->stop(FMOD_STUDIO_STOP_IMMEDIATE);

    // Ten calls were made after the listener was set and four go unheard: the two refused
    // parameters, the stop of select and the second stop of sine. Asserted because the loop below
    // indexes arrays of six.
    ASSERT_EQ(calls.size(), 6u);
    const Call::Kind kinds[] = {Call::STARTED, Call::PARAMETER_SET, Call::PARAMETER_SET, Call::STOPPED, Call::STARTED, Call::STOPPED};
    const FMOD::Studio::EventInstance* instances[] = {sine, select, select, sine, sine, sine};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].kind, kinds[i]) << i;
        EXPECT_EQ(calls[i].instance, instances[i]) << i;
        EXPECT_EQ(calls[i].path, instances[i] == sine ? "event:/Test/Sine" : "event:/Test/Select") << i;
    }
    EXPECT_EQ(calls[1].parameter, "Clip Select");
    EXPECT_EQ(calls[1].value, 7.0f);
    EXPECT_EQ(calls[2].value, 2.0f);
    EXPECT_EQ(calls[3].stopMode, FMOD_STUDIO_STOP_ALLOWFADEOUT);
    EXPECT_EQ(calls[5].stopMode, FMOD_STUDIO_STOP_IMMEDIATE);
    EXPECT_EQ(statesSeen[0], FMOD_STUDIO_PLAYBACK_STARTING) << "told after the start took effect";
    EXPECT_EQ(statesSeen[3], FMOD_STUDIO_PLAYBACK_STOPPING);

    // The listener refers to local variables of this test, while the system lives on until
    // TearDown, so it must be removed before they go.
    ASSERT_EQ(studio->setEventListener(nullptr), FMOD_OK);
    sine->start();
    EXPECT_EQ(calls.size(), 6u) << "removed";
}

// With each call the listener hears the gain the mixer then plays the instance at: its own volume,
// its event's and the master channel group's together. A set volume is heard too, so a sound
// started and then set silent, or played under a master volume of 0, is heard as silent.
TEST_F(StudioTest, ListenerHearsTheLoudnessTheMixerPlaysAt)
{
    using Call = FMOD::Studio::EventCall;
    // The fixture's bank sets no event volume, so the factor of 0.5 comes from a bank of its own.
    WriteText(root.path + "Banks/Half.bank", Bank({Event("event:/Test/Half", R"({"file": "Audio/sine.wav"})", R"("volume": 0.5)")}));
    ASSERT_EQ(studio->loadBankFile((root.path + "Banks/Half.bank").c_str(), FMOD_STUDIO_LOAD_BANK_NORMAL, nullptr), FMOD_OK);
    std::vector<Call> calls;
    ASSERT_EQ(studio->setEventListener([&](const Call& call) { calls.push_back(call); }), FMOD_OK);
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(core->getMasterChannelGroup(&master), FMOD_OK);
    struct Case {
        const char* path;
        float eventVolume, volume, masterVolume;
    };
    // For example, the third case gives 0.5 * 0.5 * 1 = 0.25, and the mixed sine then peaks at
    // 0.125. The two cases with a zero must be heard as 0 and mix to silence.
    for (const Case c : {Case{"event:/Test/Sine", 1.0f, 1.0f, 1.0f}, Case{"event:/Test/Sine", 1.0f, 0.5f, 1.0f}, Case{"event:/Test/Half", 0.5f, 0.5f, 1.0f},
                         Case{"event:/Test/Sine", 1.0f, 1.0f, 0.0f}, Case{"event:/Test/Half", 0.5f, 0.0f, 1.0f}, Case{"event:/Test/Half", 0.5f, 1.0f, 0.5f}}) {
        SCOPED_TRACE(std::string(c.path) + " at " + std::to_string(c.volume) + " under " + std::to_string(c.masterVolume));
        master->setVolume(c.masterVolume);
        auto* e = Make(c.path);
        // Leaves just the start and the volume change to be counted.
        calls.clear();
        e->start();
        e->setVolume(c.volume);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].kind, Call::STARTED);
        EXPECT_FLOAT_EQ(calls[0].loudness, c.eventVolume * c.masterVolume); // an instance starts at volume 1
        EXPECT_EQ(calls[1].kind, Call::VOLUME_SET);
        EXPECT_EQ(calls[1].instance, e);
        const float loudness = c.volume * c.eventVolume * c.masterVolume;
        EXPECT_FLOAT_EQ(calls[1].loudness, loudness);
        // The mixer agrees: the sine of amplitude 0.5 peaks at half the loudness.
        EXPECT_NEAR(Peak(Mix(4)), 0.5f * loudness, 0.01f);
        // Stopped before the next case, whose peak would otherwise include this sine too.
        e->stop(FMOD_STUDIO_STOP_IMMEDIATE);
        e->release();
    }
    ASSERT_EQ(studio->setEventListener(nullptr), FMOD_OK);
}

// A call may be on its way to the listener on another thread (a state's enter plays its music on
// the loading worker) while the listener is removed: the removal returns only once that call has
// been told, so what the listener points at may go as soon as it returns. A listener may also
// remove itself from inside a call without waiting for itself.
TEST_F(StudioTest, RemovingTheListenerWaitsForTheCallsOnTheirWayToIt)
{
    using Call = FMOD::Studio::EventCall;
    // entered tells the test that a call is inside the listener; letGo holds it there until the
    // test has tried the removal.
    std::promise<void> entered, letGo;
    std::shared_future<void> go = letGo.get_future().share();
    std::atomic<int> told{0};
    ASSERT_EQ(studio->setEventListener([&](const Call&) {
        // Just the first call signals and waits: a promise can be set once, and a second set_value
        // would throw.
        if (++told == 1) {
            entered.set_value();
            go.wait();
        }
    }),
              FMOD_OK);
    auto* e = Make("event:/Test/Sine");
    std::thread worker([&] { e->start(); });
    // Without this wait the removal could come before the worker's call, and there would be
    // nothing for it to wait for.
    entered.get_future().wait();
    // launch::async forces a thread of its own. A deferred task would not run until get, and the
    // wait below would report deferred, not timeout.
    auto removed = std::async(std::launch::async, [&] { return studio->setEventListener(nullptr); });
    // The wait only gives a removal that does not wait the time to come back; one that waits cannot
    // come back before the call is let go, however long this takes.
    EXPECT_EQ(removed.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the listener was removed while a call was still telling it";
    // Reached even if the check above failed, since EXPECT goes on: leaving the test early would
    // destroy a joinable thread, which ends the program, with the worker still held in the
    // listener.
    letGo.set_value();
    EXPECT_EQ(removed.get(), FMOD_OK);
    worker.join();
    e->start();
    EXPECT_EQ(told, 1) << "heard after its removal";

    int heardBySelfRemover = 0;
    // Removes itself during its first call, so the second start goes unheard. A removal that
    // waited for every running call would wait here for its own.
    ASSERT_EQ(studio->setEventListener([&](const Call&) {
        ++heardBySelfRemover;
        EXPECT_EQ(studio->setEventListener(nullptr), FMOD_OK);
    }),
              FMOD_OK);
    e->start();
    e->start();
    EXPECT_EQ(heardBySelfRemover, 1);
}

TEST_F(StudioTest, ClipParameterPicksTheClipAndCanCrossfadeWhilePlaying)
{
    auto* select = Make("event:/Test/Select");
    float v = 0;
    // Clamped to 3, the value picks clip 3 - 1 = 2, the missing file.
    select->setParameterValue("Clip Select", 9.0f);
    select->getParameterValue("Clip Select", &v);
    EXPECT_EQ(v, 3.0f) << "clamped to the range";
    Recorder r;
    select->setUserData(&r);
    select->setCallback(&Record);
    select->start(); // the third clip's file is missing: silence that ends at once
    EXPECT_EQ(Peak(Mix(2)), 0.0f);
    EXPECT_EQ(State(select), FMOD_STUDIO_PLAYBACK_STOPPED);
    studio->update();
    EXPECT_EQ(r.Count(FMOD_STUDIO_EVENT_CALLBACK_STOPPED), 1);

    Recorder m;
    auto* music = Make("event:/Test/Music", &m);
    music->start();
    Mix(5);
    // Changing the parameter of a sounding event moves to the other clip at once, because this
    // event has switchWhilePlaying; a new start is not needed.
    music->setParameterValue("GameOver", 1.0f);
    Mix(24); // past the 0.25 s crossfade; the short outro loops
    studio->update();
    EXPECT_EQ(State(music), FMOD_STUDIO_PLAYBACK_PLAYING);
    ASSERT_FALSE(m.Markers().empty());
    // The sine has no markers in this event, so the first one heard shows that the second clip has
    // taken over.
    EXPECT_EQ(m.Markers().front(), "outro");
    const auto after = Mix(2);
    EXPECT_NEAR(Peak(after), 0.25f, 0.02f) << "only the outro clip sounds now";
}

TEST_F(StudioTest, BrokenBanksAreRefusedWithAReason)
{
    // In turn: JSON cut short, no event list, an event without clips, and a clipParameter that
    // names no declared parameter. 1e39 is past the largest float, about 3.4e38.
    const struct {
        std::string text;
        FMOD_RESULT result;
    } cases[] = {
        {"{\"events\": [", FMOD_ERR_FILE_BAD},
        {"{\"name\": \"x\"}", FMOD_ERR_FILE_BAD},
        {"{\"events\": [{\"path\": \"event:/x\", \"clips\": []}]}", FMOD_ERR_FILE_BAD},
        {"{\"events\": [{\"path\": \"event:/x\", \"clipParameter\": \"p\", \"clips\": [{\"file\": \"a.wav\"}]}]}", FMOD_ERR_FILE_BAD},
        // Parameter values beyond a float: the clip they pick would be undefined.
        {"{\"events\": [{\"path\": \"event:/x\", \"parameters\": [{\"name\": \"p\", \"min\": 1e39}], \"clipParameter\": \"p\", "
         "\"clips\": [{\"file\": \"a.wav\"}]}]}",
         FMOD_ERR_FILE_BAD},
        {"{\"events\": [{\"path\": \"event:/x\", \"parameters\": [{\"name\": \"p\", \"default\": -1e300}], \"clips\": [{\"file\": "
         "\"a.wav\"}]}]}",
         FMOD_ERR_FILE_BAD},
        // Nesting deeper than any stack would hold.
        {std::string(4000000, '['), FMOD_ERR_FILE_BAD},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string file = root.path + "Banks/Bad" + std::to_string(n++) + ".bank";
        WriteText(file, c.text);
        // Starts from a made-up non-null pointer, so the null below proves that a failed load
        // clears the output.
        FMOD::Studio::Bank* b = reinterpret_cast<FMOD::Studio::Bank*>(1);
        // The text is cut to 200 characters for the message, since one case is 4 million long.
        EXPECT_EQ(studio->loadBankFile(file.c_str(), FMOD_STUDIO_LOAD_BANK_NORMAL, &b), c.result) << c.text.substr(0, 200);
        EXPECT_EQ(b, nullptr);
        char why[128] = {};
        studio->getLastLoadError(why, sizeof why);
        EXPECT_STRNE(why, "") << c.text.substr(0, 200);
    }
    // A file that is not there and a bank already loaded by SetUp have codes of their own, apart
    // from bad contents. A null output pointer is accepted.
    EXPECT_EQ(studio->loadBankFile((root.path + "Banks/None.bank").c_str(), 0, nullptr), FMOD_ERR_FILE_NOTFOUND);
    EXPECT_EQ(studio->loadBankFile((root.path + "Banks/Test.bank").c_str(), 0, nullptr), FMOD_ERR_INITIALIZED);
    int banks = 0;
    studio->getBankCount(&banks);
    // The one from SetUp: the refused files left no half-loaded bank behind.
    EXPECT_EQ(banks, 1);
}

TEST_F(StudioTest, VersionMismatchIsRefused)
{
    // A non-null start value again, to see that a refused create sets the pointer to null.
    FMOD::Studio::System* other = reinterpret_cast<FMOD::Studio::System*>(1);
    EXPECT_EQ(FMOD::Studio::System::create(&other, FMOD_VERSION + 1), FMOD_ERR_HEADER_MISMATCH);
    EXPECT_EQ(other, nullptr);
}

TEST_F(StudioTest, FFTOfA1kHzSinePeaksInItsBin)
{
    FMOD::DSP* fft = nullptr;
    ASSERT_EQ(core->createDSPByType(FMOD_DSP_TYPE_FFT, &fft), FMOD_OK);
    // 1000 is not a power of two and is refused; 4096 is.
    EXPECT_EQ(fft->setParameterInt(FMOD_DSP_FFT_WINDOWSIZE, 1000), FMOD_ERR_INVALID_PARAM);
    ASSERT_EQ(fft->setParameterInt(FMOD_DSP_FFT_WINDOWSIZE, 4096), FMOD_OK);
    ASSERT_EQ(fft->setParameterInt(FMOD_DSP_FFT_WINDOWTYPE, FMOD_DSP_FFT_WINDOW_HAMMING), FMOD_OK);
    FMOD::ChannelGroup* master = nullptr;
    core->getMasterChannelGroup(&master);
    ASSERT_EQ(master->addDSP(FMOD_CHANNELCONTROL_DSP_HEAD, fft), FMOD_OK);

    void* data = nullptr;
    // The data can be asked for before a mix, and then reports no channels, so a reader has to
    // check numchannels before touching the spectrum.
    ASSERT_EQ(fft->getParameterData(FMOD_DSP_FFT_SPECTRUMDATA, &data, nullptr, nullptr, 0), FMOD_OK);
    EXPECT_EQ(static_cast<FMOD_DSP_PARAMETER_FFT*>(data)->numchannels, 0) << "nothing mixed yet";

    Make("event:/Test/Sine")->start();
    // 8 blocks are 8192 frames, enough to fill the window of 4096 twice.
    Mix(8);
    ASSERT_EQ(fft->getParameterData(FMOD_DSP_FFT_SPECTRUMDATA, &data, nullptr, nullptr, 0), FMOD_OK);
    const auto* spectrum = static_cast<FMOD_DSP_PARAMETER_FFT*>(data);
    // Half the window size, as a real signal has no more separate bins than that.
    ASSERT_EQ(spectrum->length, 2048);
    ASSERT_EQ(spectrum->numchannels, 2);
    for (int c = 0; c < 2; ++c) {
        const float* m = spectrum->spectrum[c];
        const int peak = int(std::max_element(m, m + spectrum->length) - m);
        // A bin is 48000 / 4096 = 11.7 Hz wide, so 1000 Hz falls at 85.3. Lying off the bin's
        // middle costs some height, hence the tolerance of 0.1 below.
        EXPECT_EQ(peak, int(std::lround(1000.0 * 4096 / kRate))) << "channel " << c; // bin 85
        EXPECT_NEAR(m[peak], 0.5f, 0.1f);
        EXPECT_LT(m[400], 0.01f);
    }
    EXPECT_EQ(fft->getParameterData(7, &data, nullptr, nullptr, 0), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(fft->release(), FMOD_OK);
    // Releasing the unit also took it out of the master's chain.
    int count = -1;
    master->getNumDSPs(&count);
    EXPECT_EQ(count, 0);
}

// The state of a test effect that halves the signal: the block size reported to it at creation and
// the number of reads, both checked from outside.
struct Halver {
    unsigned int blockSize = 0;
    int reads = 0;
};

// Allocates the state and hands it to the unit through plugindata. It belongs to the unit until
// HalverRelease deletes it.
FMOD_RESULT HalverCreate(FMOD_DSP_STATE* state)
{
    auto* h = new Halver();
    state->functions->getblocksize(state, &h->blockSize);
    state->plugindata = h;
    return FMOD_OK;
}

FMOD_RESULT HalverRelease(FMOD_DSP_STATE* state)
{
    delete static_cast<Halver*>(state->plugindata);
    return FMOD_OK;
}

FMOD_RESULT HalverRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inchannels, int* outchannels)
{
    ++static_cast<Halver*>(state->plugindata)->reads;
    // length counts frames, so the loop runs over length times the channels of interleaved
    // samples.
    for (unsigned int i = 0; i < length * unsigned(inchannels); ++i) out[i] = in[i] * 0.5f;
    *outchannels = inchannels;
    return FMOD_OK;
}

// Hands out the live state, not a copy, so the pointer is good until the unit is released.
FMOD_RESULT HalverData(FMOD_DSP_STATE* state, int index, void** data, unsigned int* length, char*)
{
    if (index != 0) return FMOD_ERR_INVALID_PARAM;
    *data = state->plugindata;
    *length = sizeof(Halver);
    return FMOD_OK;
}

TEST_F(StudioTest, CustomDSPReadCallbackShapesTheMix)
{
    // Zeroed first, so the callbacks not set below are null.
    FMOD_DSP_DESCRIPTION d{};
    std::snprintf(d.name, sizeof d.name, "Halver");
    d.numinputbuffers = d.numoutputbuffers = 1;
    d.create = &HalverCreate;
    d.release = &HalverRelease;
    d.read = &HalverRead;
    // One parameter, at index 0; the test asks for index 1 further down and must be refused.
    d.numparameters = 1;
    d.getparameterdata = &HalverData;
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(core->createDSP(&d, &dsp), FMOD_OK);
    FMOD::ChannelGroup* master = nullptr;
    core->getMasterChannelGroup(&master);
    master->addDSP(0, dsp);

    Make("event:/Test/Sine")->start();
    EXPECT_NEAR(Peak(Mix(4)), 0.25f, 0.01f);
    void* data = nullptr;
    unsigned int length = 0;
    ASSERT_EQ(dsp->getParameterData(0, &data, &length, nullptr, 0), FMOD_OK);
    EXPECT_EQ(static_cast<Halver*>(data)->blockSize, unsigned(kBlock));
    // One read for each of the 4 blocks mixed, each of kBlock frames.
    EXPECT_EQ(static_cast<Halver*>(data)->reads, 4);
    EXPECT_EQ(dsp->getParameterData(1, &data, &length, nullptr, 0), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(dsp->release(), FMOD_OK); // its release callback frees the plug-in data
    // The same sine is still playing; with the unit gone its level is back to 0.5. data points to
    // freed memory from here on.
    EXPECT_NEAR(Peak(Mix(2)), 0.5f, 0.01f);
}

// The 0.2 s beep of a bank in `root`, loaded into `studio` and started; `*stopped` turns true when
// its stopped callback arrives.
FMOD::Studio::EventInstance* StartBeep(FMOD::Studio::System* studio, const TempRoot& root, bool* stopped)
{
    EXPECT_EQ(studio->loadBankFile((root.path + "Banks/B.bank").c_str(), 0, nullptr), FMOD_OK);
    FMOD::Studio::EventDescription* d = nullptr;
    studio->getEvent("event:/Beep", &d);
    FMOD::Studio::EventInstance* e = nullptr;
    if (!d || d->createInstance(&e) != FMOD_OK || !e) {
        ADD_FAILURE() << "no beep event";
        return nullptr;
    }
    *stopped = false;
    // The lambda captures nothing, as it must convert to a plain function pointer, so the flag
    // travels as user data. The mask lets just the stopped callback through, which is why the type
    // is not looked at.
    e->setUserData(stopped);
    e->setCallback([](FMOD_STUDIO_EVENT_CALLBACK_TYPE, FMOD::Studio::EventInstance* event, void*) {
        void* flag = nullptr;
        event->getUserData(&flag);
        *static_cast<bool*>(flag) = true;
        return FMOD_OK;
    }, FMOD_STUDIO_EVENT_CALLBACK_STOPPED);
    e->start();
    return e;
}

// The real output path, end to end: SDL's disk driver writes what the device would play.
TEST(AudioDeviceTest, DiskDriverWritesTheEventToTheFile)
{
    TempRoot root;
    WriteWav(root.path + "Audio/beep.wav", Sine(440, 0.2, 0.5));
    WriteText(root.path + "Banks/B.bank", Bank({Event("event:/Beep", R"({"file": "Audio/beep.wav"})")}));
    const std::string output = root.path + "out.raw";
    // Set before the system is initialized, since SDL picks its driver when the device is opened.
    ScopedEnv driverChoice("SDL_AUDIODRIVER", "disk"), diskFile("SDL_DISKAUDIOFILE", output);

    FMOD::Studio::System* studio = nullptr;
    ASSERT_EQ(FMOD::Studio::System::create(&studio), FMOD_OK);
    ASSERT_EQ(studio->initialize(64, 0, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    FMOD::System* core = nullptr;
    studio->getLowLevelSystem(&core);
    char driver[32] = {};
    core->getOutputName(driver, sizeof driver);
    EXPECT_STREQ(driver, "disk");
    bool stopped = false;
    ASSERT_NE(StartBeep(studio, root, &stopped), nullptr);
    // The device mixes in its own time, but callbacks arrive through update, so it has to be
    // called in the loop. 500 rounds of 10 ms allow some 5 s for a beep of 0.2 s.
    for (int i = 0; i < 500 && !stopped; ++i) {
        SDL_Delay(10);
        studio->update();
    }
    EXPECT_TRUE(stopped) << "the stopped callback arrives while the device plays";
    // Closes the device first, so that the file is complete when it is read.
    studio->release();

    const std::vector<float> samples = ReadFloats(output);
    // 0.2 s at 48000 Hz in stereo is 19200 floats. It is a lower bound, as the device also writes
    // silence around the beep.
    ASSERT_GE(samples.size(), std::size_t(0.2 * kRate * 2));
    EXPECT_NEAR(Peak(samples), 0.5f, 0.02f);
}

// A system playing on a device can be taken off it and mixed on demand, where a clip lasts as many
// blocks as it is long however much time passes, and put back on a device after.
TEST(AudioDeviceTest, MixingMovesFromTheDeviceToDemandAndBack)
{
    TempRoot root;
    WriteWav(root.path + "Audio/beep.wav", Sine(440, 0.2, 0.5));
    WriteText(root.path + "Banks/B.bank", Bank({Event("event:/Beep", R"({"file": "Audio/beep.wav"})")}));
    // Has to stay set for the whole test: the driver is chosen again when the system goes back to
    // a device.
    ScopedEnv driverChoice("SDL_AUDIODRIVER", "dummy");

    FMOD::Studio::System* studio = nullptr;
    ASSERT_EQ(FMOD::Studio::System::create(&studio), FMOD_OK);
    ASSERT_EQ(studio->initialize(64, 0, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    FMOD::System* core = nullptr;
    studio->getLowLevelSystem(&core);
    auto driver = [core] {
        char name[32] = {};
        core->getOutputName(name, sizeof name);
        return std::string(name);
    };
    EXPECT_EQ(driver(), "dummy");
    EXPECT_EQ(core->mixBlocks(1, nullptr), FMOD_ERR_BADCOMMAND) << "never while a device mixes";

    // Closes the device, after which the output is named "none" and mixBlocks is allowed.
    ASSERT_EQ(core->setMixOnDemand(true), FMOD_OK);
    EXPECT_EQ(driver(), "none");
    bool stopped = false;
    ASSERT_NE(StartBeep(studio, root, &stopped), nullptr);
    // 0.2 s is 9.4 blocks of 1024 at 48 kHz: still playing after 9, however long the wait.
    std::vector<float> mixed;
    ASSERT_EQ(core->mixBlocks(9, &mixed), FMOD_OK);
    // Longer than the whole beep, to show that real time no longer moves playback.
    SDL_Delay(300);
    studio->update();
    EXPECT_FALSE(stopped);
    EXPECT_NEAR(Peak(mixed), 0.5f, 0.02f);
    // 11 blocks are 11264 frames, past the beep's 9600. The null output throws the samples away
    // but still moves time on.
    ASSERT_EQ(core->mixBlocks(2, nullptr), FMOD_OK);
    studio->update();
    EXPECT_TRUE(stopped) << "over once its length is mixed";

    // Back on a device, mixing by hand is refused again, as it was at the start.
    ASSERT_EQ(core->setMixOnDemand(false), FMOD_OK);
    EXPECT_EQ(driver(), "dummy");
    EXPECT_EQ(core->mixBlocks(1, nullptr), FMOD_ERR_BADCOMMAND);
    studio->release();
}

} // namespace
