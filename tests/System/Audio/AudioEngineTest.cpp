/*
 * Runs the audio engine on small WAV files and bank texts written to a temporary folder, then
 * checks what it plays, how loud the mix is and what it logs. Banks must be written before Start,
 * because the engine loads them while it is constructed. Sound moves on when a test calls Mix,
 * which makes positions and peaks repeatable; the last test lets a device consume the mix in real
 * time instead. Console text gathers in one string, whose line count shows whether a fault is
 * reported once.
 */
#include "System/Audio/AudioEngine.h"
#include "Middleware/Audio/AudioFixtures.h"
#include "System/Log.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace AudioFixtures;
using System::Audio::AudioEngine;

namespace {

// Owns the temporary folder, the engine under test and the console text. TearDown destroys the
// engine first, while the log and the folder still exist.
class AudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log::ResetForTests();
        Log::SetConsoleSink([this](std::string_view line) { console += line; });
        Log::Start();
        // Printed before the clear, so that anything the log sends to the console as it starts is
        // left out of the exact line counts below.
        Log::Print("Default", "x");
        console.clear();
        WriteWav(root.path + "Audio/tone.wav", Sine(1000, 1.0, 0.5));
    }
    void TearDown() override
    {
        engine.reset();
        Log::Stop();
        Log::SetConsoleSink(nullptr);
        Log::ResetForTests();
    }
    // A bank holding the given paths, each a one-second tone.
    void WriteBank(const std::string& file, const std::vector<std::string>& paths, const std::string& extra = "")
    {
        std::vector<std::string> events;
        for (const auto& p : paths) events.push_back(Event(p, R"({"file": "Audio/tone.wav"})", extra));
        WriteText(root.path + "Banks/" + file, Bank(events));
    }
    AudioEngine& Start()
    {
        engine = std::make_unique<AudioEngine>(root.path, FMOD_INIT_MIX_ON_DEMAND);
        return *engine;
    }
    std::vector<float> Mix(int blocks)
    {
        std::vector<float> out;
        EXPECT_EQ(engine->GetBase()->coreSystem->mixBlocks(blocks, &out), FMOD_OK);
        return out;
    }
    static bool Playing(FMOD::Studio::EventInstance* i)
    {
        const FMOD_STUDIO_PLAYBACK_STATE s = StateOf(i);
        return s == FMOD_STUDIO_PLAYBACK_PLAYING || s == FMOD_STUDIO_PLAYBACK_STARTING;
    }
    static int Lines(const std::string& text)
    {
        return int(std::count(text.begin(), text.end(), '\n'));
    }

    TempRoot root;
    std::unique_ptr<AudioEngine> engine;
    std::string console;
};

TEST_F(AudioEngineTest, PlayEventRestartsOneInstanceAndPlayOneShotOverlapsFreshOnes)
{
    WriteBank("Main.bank", {"event:/SFX/a"});
    auto& audio = Start();
    EXPECT_EQ(audio.PlayEvent("event:/SFX/none", 1.0f), nullptr);
    audio.PlayOneShot("event:/SFX/none", 1, 1);
    EXPECT_TRUE(audio.GetBase()->oneShots.empty());

    auto* first = audio.PlayEvent("event:/SFX/a", 1.0f);
    ASSERT_NE(first, nullptr);
    // Five blocks move the timeline off zero; without them the position check below would pass
    // even if the second PlayEvent restarted nothing.
    Mix(5);
    EXPECT_EQ(audio.PlayEvent("event:/SFX/a", 1.0f), first);
    int ms = -1;
    first->getTimelinePosition(&ms);
    EXPECT_EQ(ms, 0) << "restarted";

    audio.PlayOneShot("event:/SFX/a", 1.0f, 1.0f);
    audio.PlayOneShot("event:/SFX/a", 1.0f, 1.0f);
    // A copy of the list, as the handles are needed after the engine has dropped them: isValid is
    // asked of shots[0] once it has been released.
    const auto shots = audio.GetBase()->oneShots;
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_NE(shots[0], shots[1]);
    EXPECT_NE(shots[0], first) << "the persistent instance a caller holds is not taken over";
    EXPECT_EQ(audio.GetActiveEvents().at("event:/SFX/a"), first);
    // Three tones of 0.5 in phase.
    EXPECT_NEAR(Peak(Mix(2)), 1.5f, 0.02f);

    // Finished one-shots leave the list; the persistent one stays while valid.
    Mix(50);
    // With the 2 blocks above, 52 blocks of 1024 frames have been mixed, 53,248 in all. A
    // one-second tone at 48 kHz has 48,000, so all three sounds have ended.
    audio.GetBase()->Update();
    audio.GetBase()->Update();
    EXPECT_TRUE(audio.GetBase()->oneShots.empty());
    EXPECT_FALSE(shots[0]->isValid());
    EXPECT_TRUE(first->isValid());
    EXPECT_EQ(audio.PlayEvent("event:/SFX/a", 1.0f), first);
}

TEST_F(AudioEngineTest, StopAllStopsEverythingWithoutDoubleReleaseOrErrors)
{
    WriteBank("Main.bank", {"event:/SFX/a", "event:/SFX/b"});
    auto& audio = Start();
    auto* a = audio.PlayEvent("event:/SFX/a", 1.0f);
    audio.PlayOneShot("event:/SFX/b", 1.0f, 1.0f);
    Mix(1);
    audio.StopAllEvents();
    EXPECT_TRUE(audio.GetBase()->oneShots.empty());
    EXPECT_FALSE(Playing(a));
    EXPECT_EQ(Peak(Mix(1)), 0.0f);
    audio.GetBase()->Update();
    // A second stop meets instances that are already stopped or released. Releasing one again
    // would show as an fmod error in the log, which the last check looks for.
    audio.StopAllEvents();
    EXPECT_TRUE(a->isValid()) << "persistent instances stay";
    EXPECT_EQ(Log::GetBufferText("AudioEngine").find("There was an fmod error"), std::string::npos);
}

TEST_F(AudioEngineTest, MasterVolumeIsClampedAndAppliedAsItsOwnGain)
{
    WriteBank("Main.bank", {"event:/SFX/a"});
    auto& audio = Start();
    // Values outside 0 to 1 go to the nearer end, and NAN is stored as 0.
    for (auto [in, stored] : {std::pair{1.5f, 1.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}, {NAN, 0.0f}}) {
        audio.SetMasterVolume(in);
        EXPECT_EQ(audio.GetMasterVolume(), stored) << in;
    }
    audio.SetMasterVolume(0.5f);
    auto* a = audio.PlayEvent("event:/SFX/a", 0.8f);
    // Tone 0.5, event volume 0.8 and master 0.5 multiply to 0.2. With the master at 1 the peak is
    // 0.4, and ducking brings it to 0.4 * 0.3 = 0.12.
    EXPECT_NEAR(Peak(Mix(4)), 0.5f * 0.8f * 0.5f, 0.01f);
    audio.SetMasterVolume(1.0f);
    EXPECT_EQ(VolumeOf(a), 0.8f) << "the instance keeps its own volume";
    EXPECT_NEAR(Peak(Mix(4)), 0.4f, 0.01f);
    audio.SetDucked(true);
    EXPECT_NEAR(Peak(Mix(4)), 0.4f * 0.3f, 0.01f);
    audio.SetDucked(false);
    EXPECT_NEAR(Peak(Mix(4)), 0.4f, 0.01f);
}

TEST_F(AudioEngineTest, MuteSilencesExactlyTheFourMusicEventsAndUnmuteRestoresThem)
{
    // An engine on a folder without banks is enough to read soundMap, whose paths the real bank
    // must hold before Start is called.
    AudioEngine probe(root.path + "nothing/", FMOD_INIT_MIX_ON_DEMAND);
    std::vector<std::string> paths = probe.soundMap;
    WriteBank("Main.bank", paths);
    auto& audio = Start();
    std::map<std::string, FMOD::Studio::EventInstance*> played;
    for (const auto& p : paths) played[p] = audio.PlayEvent(p, 0.7f);
    audio.SetMusicMuted(true);
    EXPECT_TRUE(audio.IsMusicMuted());
    int silenced = 0;
    // The enum value doubles as the index into soundMap, and the music events must be neighbours
    // in it. The separate count catches an entry slipped into that range: muted with the rest, it
    // would make 5.
    for (int e = 0; e < System::Audio::NumSounds; ++e) {
        const bool music = e >= System::Audio::Music && e <= System::Audio::Music_Hangar;
        EXPECT_EQ(VolumeOf(played[paths[std::size_t(e)]]), music ? 0.0f : 0.7f) << paths[std::size_t(e)];
        silenced += VolumeOf(played[paths[std::size_t(e)]]) == 0.0f;
    }
    EXPECT_EQ(silenced, 4);
    audio.SetDucked(true);
    audio.SetDucked(false);
    audio.SetMasterVolume(0.9f);
    EXPECT_EQ(VolumeOf(played[paths[System::Audio::Music]]), 0.0f) << "un-ducking or a new master volume leaves muted music muted";
    audio.SetMusicMuted(false);
    EXPECT_EQ(VolumeOf(played[paths[System::Audio::Music_Hangar]]), 0.7f);
}

TEST_F(AudioEngineTest, BanksLoadInSortedOrderAndBadOnesCostOneLineEach)
{
    WriteBank("B.bank", {"event:/Music/Level/music_Level", "event:/SFX/Menu/menu_Back"}, R"("volume": 0.5)");
    WriteBank("A.bank", {"event:/Music/Level/music_Level"}, R"("volume": 1.0)");
    WriteText(root.path + "Banks/C.bank", "{ not json");
    auto& audio = Start();
    const std::string log = Log::GetBufferText("AudioEngine");
    EXPECT_EQ(audio.ListBankFiles(), (std::vector<std::string>{"A.bank", "B.bank", "C.bank"}));
    EXPECT_EQ(audio.GetBase()->banks.size(), 2u);
    EXPECT_EQ(Lines(console), 1) << console;
    EXPECT_NE(console.find("There was an fmod error:  FMOD_ERR_FILE_BAD"), std::string::npos);
    EXPECT_NE(console.find("C.bank"), std::string::npos);
    EXPECT_EQ(log.find("C.bank bank had"), std::string::npos) << "a failed bank is not counted";
    EXPECT_NE(log.find("Loaded bank: A.bank"), std::string::npos);
    EXPECT_NE(log.find("B.bank bank had this many events: 2"), std::string::npos);
    // The later bank in sorted order supplies the shared path.
    audio.PlayEvent("event:/Music/Level/music_Level", 1.0f);
    // B.bank's volume 0.5 times the tone's 0.5 gives 0.25; had A.bank won, the peak would be 0.5.
    EXPECT_NEAR(Peak(Mix(2)), 0.25f, 0.01f);

    EXPECT_EQ(audio.GetEventPaths(), (std::vector<std::string>{"event:/Music/Level/music_Level", "event:/SFX/Menu/menu_Back"}));
    EXPECT_EQ(audio.eventRoots, (std::set<std::string>{"event"}));
    // The tree maps a path part to the set of parts directly below it. Keys are bare names and not
    // whole paths, so folders of the same name under different parents would share one entry.
    EXPECT_EQ(audio.eventTree["event"], (std::set<std::string>{"Music", "SFX"}));
    EXPECT_EQ(audio.eventTree["Menu"], (std::set<std::string>{"menu_Back"}));
    EXPECT_EQ(audio.eventTree["Level"], (std::set<std::string>{"music_Level"}));

    // Loading a loaded bank does nothing; a failed one is tried again (and fails again).
    const std::string before = Log::GetBufferText("AudioEngine");
    audio.LoadBank("A.bank");
    EXPECT_EQ(Log::GetBufferText("AudioEngine"), before);
    audio.LoadBank("C.bank");
    EXPECT_EQ(Lines(console), 2);
}

TEST_F(AudioEngineTest, MissingBankFolderIsOneLineAndNothingPlays)
{
    auto& audio = Start();
    EXPECT_EQ(Lines(console), 1) << console;
    EXPECT_NE(console.find("No bank folder at " + root.path + "Banks/"), std::string::npos);
    EXPECT_TRUE(audio.ListBankFiles().empty());
    EXPECT_EQ(Lines(console), 1) << "said once";
    EXPECT_EQ(audio.PlayEvent(audio.soundMap[0], 1.0f), nullptr);
    audio.GetBase()->Update();
}

TEST_F(AudioEngineTest, PlayMessagesTakeStringPathsOnly)
{
    WriteBank("Main.bank", {"event:/SFX/a", "event:/SFX/b"});
    auto& audio = Start();
    auto* queue = MessageQueue::GetInstance();
    queue->Send(MESSAGE_PLAY_AUDIO_EVENT, std::make_shared<System::MessageType_String>("event:/SFX/a"));
    queue->Send(MESSAGE_PLAY_AUDIO_ONE_SHOT, std::make_shared<System::MessageType_String>("event:/SFX/b"));
    // A number or a missing payload must be passed over: neither may add an active event or keep
    // the valid messages from being handled.
    queue->Send(MESSAGE_PLAY_AUDIO_EVENT, std::make_shared<System::MessageType_I32>(3));
    queue->Send(MESSAGE_PLAY_AUDIO_EVENT);
    queue->Dispatch();
    ASSERT_EQ(audio.GetActiveEvents().size(), 1u);
    EXPECT_TRUE(Playing(audio.GetActiveEvents().at("event:/SFX/a")));
    EXPECT_EQ(audio.GetBase()->oneShots.size(), 1u);
    // The queue outlives the engine, so a handler left in it would call into a destroyed object on
    // a later Dispatch.
    engine.reset();
    EXPECT_EQ(queue->HandlerCount(MESSAGE_PLAY_AUDIO_EVENT), 0u) << "a destroyed engine leaves no handler behind";
}

TEST_F(AudioEngineTest, ErrorCheckNamesTheResult)
{
    AudioEngine::ErrorCheck(FMOD_OK);
    EXPECT_EQ(console, "");
    AudioEngine::ErrorCheck(FMOD_ERR_INVALID_PARAM);
    EXPECT_NE(console.find("There was an fmod error:  FMOD_ERR_INVALID_PARAM\n"), std::string::npos);
}

// Without a sound card the engine falls back to SDL's dummy driver, which still consumes the
// mix in real time: a voice line ends and its stopped callbacks arrive.
TEST_F(AudioEngineTest, MissingDeviceFallsBackToTheDummyDriverAndKeepsTime)
{
    WriteWav(root.path + "Audio/short.wav", Sine(440, 0.1, 0.5));
    WriteText(root.path + "Banks/Main.bank", Bank({Event("event:/SFX/VO/GameExit", R"({"file": "Audio/short.wav"})")}));
    {
        ScopedEnv noCard("SDL_AUDIODRIVER", "no-such-driver");
        engine = std::make_unique<AudioEngine>(root.path);
    }
    // Puts the driver hint back to its default, so that a value set during the fallback cannot
    // steer later tests.
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);

    EXPECT_EQ(Lines(console), 1) << console;
    EXPECT_NE(console.find("dummy driver"), std::string::npos) << console;
    char driver[32] = {};
    engine->GetBase()->coreSystem->getOutputName(driver, sizeof driver);
    EXPECT_STREQ(driver, "dummy");

    auto* voice = engine->PlayEvent("event:/SFX/VO/GameExit", 1.0f);
    ASSERT_NE(voice, nullptr);
    // Static because a lambda passed as a plain function pointer cannot capture; zeroed separately
    // so a repeated run does not start from the old count.
    static int soundStopped;
    soundStopped = 0;
    voice->setCallback([](FMOD_STUDIO_EVENT_CALLBACK_TYPE type, FMOD::Studio::EventInstance*, void*) {
        soundStopped += type == FMOD_STUDIO_EVENT_CALLBACK_SOUND_STOPPED;
        return FMOD_OK;
    });
    // Waits up to 500 times 10 ms, about five seconds, for a line of 0.1 s. Nothing calls Mix
    // here, so the stop depends on the driver using up the mix.
    for (int i = 0; i < 500 && !soundStopped; ++i) {
        SDL_Delay(10);
        engine->GetBase()->Update();
    }
    EXPECT_EQ(soundStopped, 1);
}

} // namespace
