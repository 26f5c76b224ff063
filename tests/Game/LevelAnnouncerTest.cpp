// The announcer's lines drive the match's start and end: the countdown follows the voice's markers
// and its end starts the fight; the game-over voice's end asks for the winners' circle. Sound comes
// from small banks written here, mixed on demand, so time passes only when the test mixes.
#include "Game/LevelScene.h"

#include "Middleware/Audio/AudioFixtures.h"

using namespace AudioFixtures;
using namespace System::Graphics::GUI;

class LevelAnnouncerTest : public LevelScene {
protected:
    struct Banks {
        bool music = true;
        bool countdown = true;
        bool countdownEnds = true;
        bool gameOver = true;
        bool gameOverEnds = true;
    };

    void SetUp() override
    {
        LevelScene::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        WriteWav(root.path + "Audio/short.wav", Sine(440, 0.1, 0.2));
        WriteWav(root.path + "Audio/voice.wav", Sine(220, 0.3, 0.2));
    }

    // Replaces the bench's silent engine with one that holds the chosen events.
    void UseBanks(const Banks& b)
    {
        const std::string marks = R"("markers": [{"name": "Battle_Starts", "time": 0.0}, {"name": "3", "time": 0.05},
            {"name": "2", "time": 0.1}, {"name": "1", "time": 0.15}, {"name": "Battle", "time": 0.2}])";
        std::string clips;
        for (int i = 0; i < 9; ++i) clips += std::string(i ? ", " : "") + R"({"file": "Audio/voice.wav", )" + marks + "}";
        std::vector<std::string> events = {Event("event:/SFX/Ingame/Timer", R"({"file": "Audio/short.wav"})"),
                                           Event("event:/SFX/VO/Mid Game", R"({"file": "Audio/short.wav"})")};
        if (b.music)
            events.push_back(Event("event:/Music/Level/music_Level", R"({"file": "Audio/short.wav"})",
                                   R"("loop": true, "parameters": [{"name": "GameOver", "min": 0, "max": 1, "default": 1}])"));
        if (b.countdown)
            events.push_back(Event("event:/SFX/VO/Game Starting", clips,
                                   std::string(b.countdownEnds ? "" : R"("loop": true, )") +
                                       R"("parameters": [{"name": "Clip Select", "min": 1, "max": 9, "default": 1}], "clipParameter": "Clip Select")"));
        if (b.gameOver)
            events.push_back(Event("event:/SFX/VO/Game over", R"({"file": "Audio/short.wav"})", b.gameOverEnds ? "" : R"("loop": true)"));
        WriteText(root.path + "Banks/Test.bank", Bank(events));
        Game::UseGameplayAudio(nullptr);
        audio = std::make_unique<System::Audio::AudioEngine>(root.path, FMOD_INIT_MIX_ON_DEMAND);
        Game::UseGameplayAudio(audio.get());
    }

    // Lets the mixer play for about `seconds`, then hands out the callbacks, as the frame's audio
    // update does.
    void Play(float seconds)
    {
        const int blocks = std::max(1, static_cast<int>(seconds * 48000.0f / 1024.0f));
        std::vector<float> out;
        audio->GetBase()->coreSystem->mixBlocks(blocks, &out);
        audio->GetBase()->Update();
    }

    FMOD::Studio::EventInstance* Instance(int sound) const
    {
        const auto events = audio->GetActiveEvents();
        const auto it = events.find(audio->GetSoundPath(sound));
        return it == events.end() ? nullptr : it->second;
    }

    bool Fighting() const
    {
        return ObjectComponent::Brawler::TakesControls() && level->getReadyTimer == 0.0f;
    }

    bool GetReadyShown() const { return level->getReadyLabel && level->getReadyLabel->GetParent() == gui().GetHUDRoot().get(); }

    // A running match whose clock has just run out.
    void EndTheMatch()
    {
        level->StartBattle();
        record.timeLeft = -0.01f;
        LevelFrame();
        ASSERT_TRUE(level->bGameOver);
    }

    TempRoot root;
};

TEST_F(LevelAnnouncerTest, CountdownFollowsTheMarkersAndTheVoiceEndStartsTheFight)
{
    UseBanks({});
    Match("Korvex.tmx", 2, true);
    ASSERT_TRUE(GetReadyShown());
    EXPECT_EQ(level->getReadyLabel->GetText()->source, "Get Ready");
    EXPECT_FALSE(Fighting());
    float clip = 0.0f;
    ASSERT_EQ(Instance(System::Audio::VO_GameStarting)->getParameterValue("Clip Select", &clip), FMOD_OK);
    EXPECT_TRUE(clip >= 1.0f && clip <= 9.0f && clip == std::floor(clip)) << clip;

    std::vector<std::string> shown;
    for (int i = 0; i < 40 && !Fighting(); ++i) {
        LevelFrame();
        Play(0.025f);
        const std::string text = level->getReadyLabel->GetText()->source;
        if (shown.empty() || shown.back() != text) shown.push_back(text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Get Ready", "3", "2", "1", "Battle!"}));
    EXPECT_TRUE(Fighting());
    EXPECT_FALSE(GetReadyShown());
}

TEST_F(LevelAnnouncerTest, WithoutMusicOrCountdownTheFightStartsAtOnce)
{
    struct Case {
        const char* name;
        Banks banks;
        bool muted;
    };
    Banks noMusic, noVoice;
    noMusic.music = false;
    noVoice.countdown = false;
    const Case cases[] = {{"music muted", {}, true}, {"no music event", noMusic, false}, {"no countdown voice", noVoice, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete level;
        level = nullptr;
        UseBanks(c.banks);
        audio->SetMusicMuted(c.muted);
        Match("Korvex.tmx", 2, true);
        EXPECT_TRUE(Fighting());
        EXPECT_FALSE(GetReadyShown());
        Play(0.5f);
        LevelFrame();
    }
}

TEST_F(LevelAnnouncerTest, CountdownThatNeverEndsGivesUpAfterItsBound)
{
    Banks silent;
    silent.countdownEnds = false;
    UseBanks(silent);
    Match("Korvex.tmx", 2, true);
    int frames = 0;
    while (!Fighting() && frames < 2000) {
        LevelFrame();
        ++frames;
    }
    EXPECT_TRUE(Fighting());
    EXPECT_NEAR(static_cast<float>(frames) * kStep, Game::Level::kGetReadyTimeout, 2.0f * kStep);
}

// The countdown voice may end late: after the fight began without it and the pause menu was opened,
// or while a lost pad's prompt holds the match. Its end wakes nobody; the resume does.
TEST_F(LevelAnnouncerTest, CountdownEndingUnderAPauseWakesNobody)
{
    struct Case {
        const char* name;
        bool menu; // the pause menu, the fight having begun without the voice; else a lost pad's prompt
    };
    for (const Case& c : {Case{"pause menu", true}, Case{"lost pad", false}}) {
        SCOPED_TRACE(c.name);
        delete level;
        level = nullptr;
        UseBanks({});
        Match("Korvex.tmx", 2, true);
        LevelFrame();
        ASSERT_TRUE(GetReadyShown());
        if (c.menu) {
            level->getReadyWaited = Game::Level::kGetReadyTimeout; // the voice is that late
            LevelFrame();
            ASSERT_TRUE(Fighting());
            Press(0, PadStart);
            LevelFrame();
            ReleaseAll();
            ASSERT_TRUE(level->bPaused);
        } else {
            // What the input manager does when a player's pad goes.
            HoldFight(Game::FightHold::LostPad);
        }
        LevelFrame(); // the pause reaches the brawlers
        Play(1.0f);   // the voice line ends
        for (int i = 0; i < 5; ++i) LevelFrame();
        EXPECT_FALSE(GetReadyShown());
        EXPECT_FALSE(ObjectComponent::Brawler::TakesControls());
        for (int v = 1; v <= 2; ++v) EXPECT_TRUE(BrawlerOf(Player(v)).IsPaused()) << "player " << v;

        if (c.menu) {
            Press(0, PadB);
            LevelFrame();
            ReleaseAll();
        } else {
            ReleaseFight(Game::FightHold::LostPad);
        }
        LevelFrame();
        EXPECT_TRUE(Fighting());
    }
}

TEST_F(LevelAnnouncerTest, GameOverVoiceLeadsToTheWinnersCircle)
{
    struct Case {
        const char* name;
        Banks banks;
        int pending;   // a change already asked for when the match ends
        float play;    // seconds of mixing after the end
        int frames;    // frames after the end
        int requested; // then
    };
    Banks noVoice, silent;
    noVoice.gameOver = false;
    silent.gameOverEnds = false;
    const int bound = static_cast<int>(Game::Level::kGameOverVoiceTimeout / kStep) + 2;
    const Case cases[] = {
        {"voice ends", {}, GAME_STATE_NONE, 0.3f, 0, GAME_STATE_WINNERS_CIRCLE},
        {"voice not yet ended", {}, GAME_STATE_NONE, 0.0f, 0, GAME_STATE_NONE},
        {"no voice", noVoice, GAME_STATE_NONE, 0.0f, 0, GAME_STATE_WINNERS_CIRCLE},
        {"silent voice, before its bound", silent, GAME_STATE_NONE, 0.3f, bound - 5, GAME_STATE_NONE},
        {"silent voice, past its bound", silent, GAME_STATE_NONE, 0.3f, bound, GAME_STATE_WINNERS_CIRCLE},
        {"quit asked meanwhile", {}, GAME_STATE_QUIT, 0.3f, bound, GAME_STATE_QUIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete level;
        level = nullptr;
        machine->requestedState = GAME_STATE_NONE;
        UseBanks(c.banks);
        Match("Korvex.tmx", 2, true);
        EndTheMatch();
        if (c.pending != GAME_STATE_NONE) Engine::RequestState(c.pending);
        if (c.play > 0.0f) Play(c.play);
        for (int i = 0; i < c.frames; ++i) LevelFrame();
        EXPECT_EQ(Requested(), c.requested);
    }
}

// The engine keeps one instance per event path: once the level is gone, neither a stop nor a late
// marker on either voice may reach it (ASan watches).
TEST_F(LevelAnnouncerTest, LevelGoneMidVoiceLeavesNothingBehind)
{
    UseBanks({});
    for (bool atEnd : {false, true}) {
        SCOPED_TRACE(atEnd ? "game-over voice" : "countdown voice");
        Match("Korvex.tmx", 2, true);
        if (atEnd) EndTheMatch();
        Play(0.06f); // a marker or two waiting
        FMOD::Studio::EventInstance* voice = Instance(atEnd ? System::Audio::VO_GameOver : System::Audio::VO_GameStarting);
        ASSERT_NE(voice, nullptr);
        delete level;
        level = nullptr;
        void* owner = &owner;
        FMOD_STUDIO_EVENT_CALLBACK callback = &Game::Level::OnAnnouncerCallback;
        voice->getUserData(&owner);
        voice->getCallback(&callback);
        EXPECT_EQ(owner, nullptr);
        EXPECT_EQ(callback, nullptr);
        Play(0.1f);
        audio->StopAllEvents();
        audio->GetBase()->Update();
        EXPECT_EQ(Requested(), GAME_STATE_NONE);
    }
}
